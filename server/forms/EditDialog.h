#pragma once
// What every edit dialog of a list-and-edit pair shares, whatever the entry
// is (a record, a text line): the frame with "<word> r / t", OK and Cancel,
// and giving up - "Error reading <item> n, closing configuration." when the
// entry cannot be read or shown (the dialog closes as soon as it is shown);
// "Error saving <item> n; it was not saved." with the file and the reason
// when it cannot be written, the dialog staying open with the sysop's values.
// The entry is the one the list form hands over as the constructor's
// argument (0: RecordNumber, which the list form sets as well).
//
// A dialog built from field tables puts its controls into frameGrid(),
// names them with setInputs() and, at the end of its constructor, calls
// formLoad(): the entry is shown and the window finished (forms::
// finishWindow: Tab order the inputs then OK and Cancel, the first focus in
// the first input, a size that fits its title).
#include <QDialog>
#include <QGroupBox>
#include <QList>
#include <QString>

class QGridLayout;
class QPushButton;

namespace forms {

struct EditDialogSetup {
    QString formName;   // window name, the module of its error-log lines ("frmStartupEventsEdit")
    QString caption;    // window caption
    QString frameName;  // "fraEvents"
    QString frameWord;  // frame caption before "r / t" ("Events ")
    QString itemWord;   // word of the error messages ("event")
};

class EditDialog : public QDialog {
    Q_OBJECT
public:
    // `entry`: the entry to show, as the list hands it over; 0: RecordNumber.
    EditDialog(EditDialogSetup setup, QWidget* parent = nullptr, int entry = 0);

    bool closeRequested() const { return closeRequested_; }
    QGroupBox* frame() const { return frame_; }
    QPushButton* cmdOk() const { return cmdOk_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    const EditDialogSetup& dialogSetup() const { return setup_; }

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    // The dialog's opening; the final class calls it at the end of its
    // constructor, once its controls exist.
    void formLoad();
    // The grid of the frame, made on first use.
    QGridLayout* frameGrid();
    // The controls in Tab order, for the window's finishing at formLoad; a
    // dialog that names none keeps the order and focus it set itself.
    void setInputs(const QList<QWidget*>& inputs) { inputs_ = inputs; }
    void addInputs(const QList<QWidget*>& more) { inputs_ << more; }
    // The one note of a stored value outside its list, which the dialog keeps
    // unless the sysop picks an entry.
    void noteUnlisted(const QString& member, const QString& value) const;
    // Shows entry n (RecordNumber when n is below 1) in the controls.
    void loadEntry(int n);

    // The entry the dialog shows: the one handed over, else RecordNumber.
    virtual int entryNumber() const;

    // Fixed choices of the drop-down lists.
    virtual void fillCombos() {}
    // After the entry is shown at opening (box colours).
    virtual void afterLoad() {}

    // --- the entry's side, given by RecordEditDialog and TextLineEditDialog ---
    // Make the file ready at opening; a failure is logged, not shown.
    virtual void prepareFile() {}
    // Entries in the file (the frame's "t"; at least 1 is shown).
    virtual int entryCount() const = 0;
    // Read entry n and put it into the controls.
    virtual bool showEntry(int n, QString& error) = 0;
    // Build the entry from the controls and write it as entry n. `kept`
    // false: the dialog stays open and nothing is written (the sysop
    // answered No to a question).
    virtual bool saveEntry(int n, bool& kept, QString& error) = 0;

    void showEvent(QShowEvent* e) override;

private:
    EditDialogSetup setup_;
    bool closeRequested_ = false;
    QGroupBox* frame_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QWidget*> inputs_;
    int entry_ = 0;
};

}  // namespace forms
