#include "server/forms/RecordEditDialog.h"

#include "shared/ErrorLog.h"
#include "shared/Globals.h"

RecordEditDialog::RecordEditDialog(RecordDialogSetup setup, QWidget* parent)
    : EditDialog(static_cast<const EditDialogSetup&>(setup), parent),
      file_(setup.file) {}

void RecordEditDialog::prepareFile() {
    QString err;
    if (!file_.create(err)) ErrorLog(QStringLiteral("CreateFile"), ProgramVersion, QStringLiteral("modCommonFunctions"), err);
}

bool RecordEditDialog::showEntry(int n, QString& error) {
    QByteArray image(file_.length(), '\0');
    if (file_.size() > 0 && !file_.get(n, image, error)) return false;
    return showRecord(image, error);
}

bool RecordEditDialog::saveEntry(int n, bool& kept, QString& error) {
    QByteArray image;
    kept = collectRecord(image);
    if (!kept) return true;
    return file_.put(n, image, error);
}
