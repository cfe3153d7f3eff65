#include "server/forms/TextLineEditDialog.h"

#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace forms {

TextLineEditDialog::TextLineEditDialog(EditDialogSetup setup, TextLineSetup file, QWidget* parent, int entry)
    : EditDialog(std::move(setup), parent, entry), setup_(std::move(file)), source_(lineSourceOf(setup_)) {}

void TextLineEditDialog::prepareFile() {
    QString err;
    if (setup_.createOnOpen && !source_->prepare(err))
        ErrorLog(setup_.saveName, ProgramVersion, dialogSetup().formName, err);
    if (!source_->read(entries_, err)) ErrorLog(setup_.loadName, ProgramVersion, dialogSetup().formName, err);
}

bool TextLineEditDialog::showEntry(int n, QString& error) {
    if (n < 1 || n > entries_.size()) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    return showLine(entries_[n - 1], error);
}

bool TextLineEditDialog::saveEntry(int n, bool& kept, QString& error) {
    QString line;
    kept = collectLine(line);
    if (!kept) return true;
    // The file as it is now, so a change made meanwhile is not undone.
    QStringList now;
    if (!source_->read(now, error)) return false;
    if (n < 1 || n > now.size()) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    // A line left blank is no entry: the line goes.
    if (line.trimmed().isEmpty())
        now.removeAt(n - 1);
    else
        now[n - 1] = line;
    return source_->write(now, error);
}

}  // namespace forms
