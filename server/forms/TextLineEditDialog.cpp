#include "server/forms/TextLineEditDialog.h"

#include "shared/ErrorLog.h"
#include "shared/Globals.h"

TextLineEditDialog::TextLineEditDialog(EditDialogSetup setup, TextLineSetup file, QWidget* parent)
    : EditDialog(std::move(setup), parent), file_(std::move(file)) {}

void TextLineEditDialog::prepareFile() {
    QString err;
    if (!file_.load(err)) ErrorLog(file_.setup().loadName, ProgramVersion, dialogSetup().formName, err);
}

bool TextLineEditDialog::showEntry(int n, QString& error) {
    if (n < 1 || n > file_.entries.size()) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    return showLine(file_.entries[n - 1], error);
}

bool TextLineEditDialog::saveEntry(int n, bool& kept, QString& error) {
    QString line;
    kept = collectLine(line);
    if (!kept) return true;
    // The file as it is now, so a change made meanwhile is not undone.
    if (!file_.load(error)) return false;
    if (n < 1 || n > file_.entries.size()) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    // A line left blank is no entry: the line goes.
    if (line.trimmed().isEmpty())
        file_.entries.removeAt(n - 1);
    else
        file_.entries[n - 1] = line;
    return file_.save(error);
}
