#pragma once
// The edit dialog of a list-and-edit pair over a record file: it shows
// record RecordNumber in controls named like the record's members and
// writes it back on OK; Cancel writes nothing. What it does when the record
// cannot be read or written is EditDialog's.
#include <QByteArray>
#include <QString>

#include "server/forms/EditDialog.h"
#include "server/forms/RecordListStore.h"
#include "shared/Record.h"

// The dialog's texts and its file: {formName, caption, frameName, frameWord,
// itemWord, file}.
struct RecordDialogSetup : EditDialogSetup {
    RecordFileLayout file;
};

class RecordEditDialog : public EditDialog {
    Q_OBJECT
public:
    RecordEditDialog(RecordDialogSetup setup, QWidget* parent = nullptr);

    const RecordListFile& file() const { return file_; }

protected:
    // Shows record n (RecordNumber when n is below 1) in the controls.
    void loadRecord(int n) { loadEntry(n); }

    // Put the record into the controls; false (with a description) when it
    // cannot be shown.
    virtual bool showRecord(const QByteArray& image, QString& error) = 0;
    // Build the record from the controls. Returning false keeps the dialog
    // open and writes nothing (the sysop answered No to a question).
    virtual bool collectRecord(QByteArray& image) = 0;

    void prepareFile() override;
    int entryCount() const override { return file_.count(); }
    bool showEntry(int n, QString& error) override;
    bool saveEntry(int n, bool& kept, QString& error) override;

private:
    RecordListFile file_;
};

// The same in terms of the record structure R. `collect` gets a new record:
// numbers 0, texts blank, unnamed bytes zero. `display` fills the controls.
template <class R>
class TypedRecordEditDialog : public RecordEditDialog {
public:
    using RecordEditDialog::RecordEditDialog;

protected:
    virtual bool display(const R& r, QString& error) = 0;
    virtual bool collect(R& r) = 0;

    bool showRecord(const QByteArray& image, QString& error) override {
        return display(rec::decodeRecord<R>(image), error);
    }
    bool collectRecord(QByteArray& image) override {
        R r = rec::freshRecord<R>();
        if (!collect(r)) return false;
        image = rec::encodeRecord(r);
        return true;
    }
};
