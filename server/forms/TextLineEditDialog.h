#pragma once
// The edit dialog of a list-and-edit pair over text lines (TextLineStore):
// it shows entry RecordNumber of the setup's source in its controls and, on
// OK, writes the entries back with that one replaced; Cancel writes nothing.
// Failures are EditDialog's.
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/EditDialog.h"
#include "server/forms/TextLineStore.h"

class TextLineEditDialog : public EditDialog {
    Q_OBJECT
public:
    TextLineEditDialog(EditDialogSetup setup, TextLineSetup file, QWidget* parent = nullptr);

    // The entries as the dialog read them at opening.
    const QStringList& entries() const { return entries_; }
    LineSource& source() const { return *source_; }

protected:
    // Put the line into the controls; false (with a description) when it
    // cannot be shown.
    virtual bool showLine(const QString& line, QString& error) = 0;
    // Build the line from the controls; false keeps the dialog open and
    // writes nothing. A blank line removes the entry.
    virtual bool collectLine(QString& line) = 0;

    int entryCount() const override { return int(entries_.size()); }
    void prepareFile() override;
    bool showEntry(int n, QString& error) override;
    bool saveEntry(int n, bool& kept, QString& error) override;

private:
    TextLineSetup setup_;
    std::shared_ptr<LineSource> source_;
    QStringList entries_;
};
