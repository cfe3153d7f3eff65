#include "server/board/BoardPair.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "server/forms/FieldKit.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace board {

forms::RecordEditor boardEditor(const RecordFileLayout& file) {
    forms::RecordEditor d;
    d.records.file = file;
    d.records.createOnOpen = true;
    d.records.removeEmptyOnClose = false;
    d.form.move = true;
    return d;
}

forms::RecordDialogSetup boardDialog(forms::EditDialogSetup texts, const RecordFileLayout& file) {
    return {std::move(texts), file};
}

forms::TextLineSetup boardLineFile(const QString& name, int limit) {
    return forms::entryLines(forms::PlainLineFile{.dir = BoardDir::Main, .name = name, .loadLimit = limit});
}

forms::ListFormSetup boardLineForm(const QString& task) {
    forms::ListFormSetup f = forms::reloadingList(QString());
    f.caption = QStringLiteral("ZELK - ") + task;
    f.failureTitle = f.caption;
    return f;
}

forms::TextLineEditor boardLineEditor(const QString& task, forms::TextLineSetup file) {
    forms::TextLineEditor d;
    d.form = boardLineForm(task);
    d.form.failureText = QStringLiteral("Error accessing %1. The list shows the file as it now stands.")
                             .arg(std::get<forms::PlainLineFile>(file.source).name);
    d.lines = std::move(file);
    return d;
}

void retip(forms::ListEditForm& form, const char* button, const QString& tip) {
    if (auto* b = form.findChild<QPushButton*>(QLatin1String(button))) b->setToolTip(tip);
}

}  // namespace board
