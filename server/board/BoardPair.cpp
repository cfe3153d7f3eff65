#include "server/board/BoardPair.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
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
    texts.stayOpenOnSaveError = true;
    return {std::move(texts), file};
}

forms::TextLineSetup boardLineFile(const QString& name, int limit) {
    forms::TextLineSetup s;
    s.source = forms::PlainLineFile{.dir = BoardDir::Main, .name = name, .loadLimit = limit};
    s.createOnOpen = true;
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteEntries");
    return s;
}

forms::ListFormSetup boardLineForm(const QString& task) {
    forms::ListFormSetup f;
    f.caption = QStringLiteral("ZELK - ") + task;
    f.loaderName = QStringLiteral("ReadEntries");
    f.onFailure = forms::ListFailure::ReportAndReload;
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

void warnUnlisted(const QString& formName, const QString& what, int record, const QString& value) {
    ErrorLog(QStringLiteral("LoadRecord"), ProgramVersion, formName,
             QStringLiteral("Record %1: %2 \"%3\" is not in the list; kept as stored").arg(record).arg(what, value));
}

QLineEdit* namedBox(QWidget* parent, const char* name, const char* tip) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(tip));
    return b;
}

QString showFlag(QComboBox* box, const QString& stored, const QString& formName, int record) {
    const QChar flag = stored.isEmpty() ? QLatin1Char(' ') : stored.at(0);
    if (forms::selectEntry(box, forms::flagEntry(flag))) return {};
    warnUnlisted(formName, QStringLiteral("access flag"), record, QString(flag));
    return QString(flag);
}

QString flagToStore(const QComboBox* box, const QString& kept) {
    const int entry = box->currentIndex();
    return entry < 0 ? kept : QString(forms::flagOfEntry(entry));
}

}  // namespace board
