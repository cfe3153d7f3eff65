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

RecordEditor boardEditor(const RecordFileLayout& file, const QString& formName, const QString& caption,
                         const QString& frameName, const QString& listName, const QString& title,
                         const QString& loaderName, const QString& itemWord, int limit) {
    RecordEditor d;
    d.records.file = file;
    d.records.createOnOpen = true;
    d.records.removeEmptyOnClose = false;
    ListFormSetup& f = d.form;
    f.formName = formName;
    f.caption = caption;
    f.frameName = frameName;
    f.listName = listName;
    f.title = title;
    f.loaderName = loaderName;
    f.itemWord = itemWord;
    f.limit = limit;
    f.move = true;
    return d;
}

TextLineSetup boardLineFile(const QString& name, int limit, const QString& newLine,
                            std::function<QString(const QString&)> lineText) {
    TextLineSetup s;
    s.dir = BoardDir::Main;
    s.name = name;
    s.loadLimit = limit;
    s.newLine = newLine;
    s.createOnOpen = true;
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteEntries");
    s.lineText = std::move(lineText);
    return s;
}

ListFormSetup boardLineForm(const QString& formName, const QString& task, const QString& frameName,
                            const QString& listName, const QString& title, const QString& itemWord, int limit,
                            const QString& failureText) {
    ListFormSetup f;
    f.formName = formName;
    f.caption = QStringLiteral("ZELK - ") + task;
    f.frameName = frameName;
    f.listName = listName;
    f.title = title;
    f.loaderName = QStringLiteral("ReadEntries");
    f.itemWord = itemWord;
    f.limit = limit;
    f.onFailure = ListFailure::ReportAndReload;
    f.failureTitle = f.caption;
    f.failureText = failureText;
    return f;
}

RecordDialogSetup boardDialog(const QString& formName, const QString& caption, const QString& frameName,
                              const QString& frameWord, const QString& itemWord, const RecordFileLayout& file) {
    RecordDialogSetup s;
    s.formName = formName;
    s.caption = caption;
    s.frameName = frameName;
    s.frameWord = frameWord;
    s.itemWord = itemWord;
    s.file = file;
    return s;
}

void retip(ListEditForm& form, const char* button, const QString& tip) {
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
