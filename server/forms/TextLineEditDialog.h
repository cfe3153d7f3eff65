#pragma once
// The edit dialog of a list-and-edit pair over a text file of one entry per
// line (TextLineStore): it shows entry RecordNumber in its controls and, on
// OK, writes the file back with that entry replaced; Cancel writes nothing.
// Failures are EditDialog's.
#include <QString>

#include "server/forms/EditDialog.h"
#include "server/forms/TextLineStore.h"

class TextLineEditDialog : public EditDialog {
    Q_OBJECT
public:
    TextLineEditDialog(EditDialogSetup setup, TextLineSetup file, QWidget* parent = nullptr);

    const TextLineFile& file() const { return file_; }

protected:
    // Put the line into the controls; false (with a description) when it
    // cannot be shown.
    virtual bool showLine(const QString& line, QString& error) = 0;
    // Build the line from the controls; false keeps the dialog open and
    // writes nothing. A blank line removes the entry.
    virtual bool collectLine(QString& line) = 0;

    int entryCount() const override { return int(file_.entries.size()); }
    void prepareFile() override;
    bool showEntry(int n, QString& error) override;
    bool saveEntry(int n, bool& kept, QString& error) override;

private:
    TextLineFile file_;
};
