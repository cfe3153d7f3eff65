#include "server/forms/RecordEditDialog.h"

#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace forms {

RecordEditDialog::RecordEditDialog(RecordDialogSetup setup, QWidget* parent, int entry)
    : EditDialog(static_cast<const EditDialogSetup&>(setup), parent, entry),
      file_(setup.file) {}

void RecordEditDialog::prepareFile() {
    QString err;
    if (!file_.create(err)) ErrorLog(QStringLiteral("CreateFile"), ProgramVersion, QStringLiteral("modCommonFunctions"), err);
}

bool RecordEditDialog::showEntry(int n, QString& error) {
    QByteArray image(file_.length(), '\0');
    // Only an empty file shows a blank record; a file that is missing even
    // after opening (or something else in its place) is a failed read.
    if (file_.size() != 0 && !file_.get(n, image, error)) return false;
    return showRecord(image, error);
}

bool RecordEditDialog::saveEntry(int n, bool& kept, QString& error) {
    QByteArray image;
    kept = collectRecord(image);
    if (!kept) return true;
    // The marker typed as the key text would have the record removed by the
    // next delete of any record.
    if (file_.isMarked(image)) {
        ui::message(this, dialogSetup().caption,
                    QStringLiteral("\"%1\" marks an entry for removal and cannot be stored.").arg(kDeleteMarker),
                    ui::Icon::Warning);
        kept = false;
        return true;
    }
    return file_.put(n, image, error);
}

}  // namespace forms
