#pragma once
// The edit dialog of a list-and-edit pair over text lines (TextLineStore):
// it shows the entry handed over (RecordNumber when none is) of the setup's
// source in its controls and, on OK, writes the entries back with that one
// replaced; Cancel writes nothing. Failures are EditDialog's.
//
// TableLineDialog<L> is the dialog built from a field table over L, the line
// taken apart: the final class says how a line is read into L and written
// from it, and calls formLoad() at the end of its constructor.
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/EditDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/TextLineStore.h"

namespace forms {

class TextLineEditDialog : public EditDialog {
    Q_OBJECT
public:
    TextLineEditDialog(EditDialogSetup setup, TextLineSetup file, QWidget* parent = nullptr, int entry = 0);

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

template <class L>
class TableLineDialog : public TextLineEditDialog {
public:
    forms::FieldForm<L>& form() { return form_; }

protected:
    TableLineDialog(EditDialogSetup setup, TextLineSetup file, std::vector<forms::FieldRow<L>> rows, QWidget* parent,
                    int entry)
        : TextLineEditDialog(std::move(setup), std::move(file), parent, entry), form_(std::move(rows)) {
        form_.build(frame(), frameGrid());
        setInputs(form_.inputs());
    }

    // The line taken apart into the fields.
    virtual L parse(const QString& line) const = 0;
    // The line written from the fields, which passed every field's rule;
    // false keeps the dialog open (the sysop has been told why).
    virtual bool compose(const L& fields, QString& line) = 0;

    bool showLine(const QString& line, QString&) override {
        form_.show(parse(line));
        return true;
    }
    bool collectLine(QString& line) override {
        L fields{};
        return forms::takeFields(this, windowTitle(), form_, fields) && compose(fields, line);
    }

private:
    forms::FieldForm<L> form_;
};

}  // namespace forms
