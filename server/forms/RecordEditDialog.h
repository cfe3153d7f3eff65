#pragma once
// The edit dialog of a list-and-edit pair over a record file: it shows the
// record handed over (RecordNumber when none is) in controls named like the
// record's members and writes it back on OK; Cancel writes nothing. What it
// does when the record cannot be read or written is EditDialog's.
//
// TableRecordDialog<R> is the dialog built from R's field table: the rows
// make the controls, show the record, refuse what a field cannot store and
// collect it back; the final class adds only its own rules (check) and calls
// formLoad() at the end of its constructor.
#include <QByteArray>
#include <QString>

#include "server/forms/EditDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/RecordListStore.h"
#include "shared/Record.h"

namespace forms {

// The dialog's texts and its file:
//     {{.formName = ..., .caption = ..., .frameName = ..., .frameWord = ..., .itemWord = ...}, layout}
struct RecordDialogSetup : EditDialogSetup {
    RecordFileLayout file;
};

class RecordEditDialog : public EditDialog {
    Q_OBJECT
public:
    RecordEditDialog(RecordDialogSetup setup, QWidget* parent = nullptr, int entry = 0);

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

template <class R>
class TableRecordDialog : public TypedRecordEditDialog<R> {
public:
    forms::FieldForm<R>& form() { return form_; }

protected:
    // The rows' controls go into the frame in `columns` columns.
    TableRecordDialog(RecordDialogSetup setup, std::vector<forms::FieldRow<R>> rows, QWidget* parent, int entry,
                      int columns = 1)
        : TypedRecordEditDialog<R>(std::move(setup), parent, entry), form_(std::move(rows)) {
        form_.build(this->frame(), this->frameGrid(), columns);
        this->setInputs(form_.inputs());
    }

    // Rules across the fields, on the record collected from the controls;
    // false keeps the dialog open (the sysop has been told why).
    virtual bool check(R&) { return true; }

    bool display(const R& r, QString&) override {
        form_.show(r);
        for (const auto& [member, value] : form_.unlisted()) this->noteUnlisted(member, value);
        return true;
    }
    bool collect(R& r) override { return forms::takeFields(this, this->windowTitle(), form_, r) && check(r); }

private:
    forms::FieldForm<R> form_;
};

}  // namespace forms
