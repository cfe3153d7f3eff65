#pragma once
// The list form of a list-and-edit pair: one line per entry of a file, in
// the fixed-pitch "Courier New", numbered "n: " with the numbers padded to
// the width of the count, with Edit, Insert, Delete (or Clear), Move Up,
// Move Down and Close. Every change goes to the file at once through the
// store; the edit dialog is opened modally for the chosen entry, handed over
// as the argument of openEditor (and in RecordNumber, which the edit forms
// of the board read across the two windows).
//
// Busy is set from the start of the load and of every command until the
// list has been refilled; while it is set the commands do nothing and the
// form will not close (Close, Escape, the window's close box or its owner).
// CloseRequested is set by a failure; the form then closes as soon as it is
// shown. An editor that keeps its form open on failure (the text-line
// editors) says so in its setup (ListFailure::ReportAndReload): the failure
// is reported and the list read again; a file that cannot be read then
// lists as empty, and the form stays open.
//
// A new editor describes itself in a ListFormSetup and a RecordListSetup (or
// a text-line store) - see EditorDescription.h - and adds no subclass.
#include <QDialog>
#include <QString>
#include <concepts>
#include <functional>
#include <memory>
#include <vector>

#include "server/forms/ListStore.h"

class QGroupBox;
class QListWidget;
class QPushButton;

namespace forms {

class ListEditForm;

// What a list form does when a step fails.
enum class ListFailure {
    Close,            // "An error occurred; closing configuration.", the log line, the form closes
    ReportAndReload,  // the editor's failure text, the log line, the list is read again
};

// A button of the editor's own beside the standard ones (after Move Down).
struct ListButton {
    QString name;  // "cmdCopy"
    QString text;
    QString tip;
    // Enabled for the list as it is now; unset: always.
    std::function<bool(const ListEditForm&)> enabled;
    // The click; the list is read again afterwards.
    std::function<void(ListEditForm&)> click;
    // Asked before the click; false stops it and leaves the window as it is
    // (the sysop has been told why). Unset: the click always runs.
    std::function<bool(ListEditForm&)> may = {};
};

// Shows the edit dialog of one entry modally and returns when it has
// closed: `owner` the list form, `entry` the entry's number in the file. An
// editor made from a callable of the owner alone reads the entry from
// RecordNumber.
class EntryEditor {
public:
    EntryEditor() = default;
    template <class F>
        requires std::invocable<F&, QWidget*, int>
    EntryEditor(F f) : open_(std::move(f)) {}
    template <class F>
        requires(!std::invocable<F&, QWidget*, int> && std::invocable<F&, QWidget*>)
    EntryEditor(F f) : open_([f = std::move(f)](QWidget* owner, int) mutable { f(owner); }) {}

    explicit operator bool() const { return bool(open_); }
    void operator()(QWidget* owner, int entry) const { open_(owner, entry); }

private:
    std::function<void(QWidget*, int)> open_;
};

struct ListFormSetup {
    QString formName;    // window name, also the module of its error-log lines ("frmStartupEvents")
    QString caption;     // window caption
    QString frameName;   // "fraEvents"
    QString listName;    // "lstEvents"
    QString title;       // frame caption before " (" count ")"
    QString loaderName;  // the list loader as the error log names it ("LoadEvents")
    QString itemWord;    // word of the tooltips ("event", "entry")
    // Insert allowed while the list has fewer lines than this; 0: no Insert.
    int limit = 0;
    bool move = true;  // Move Up and Move Down present
    // The button that takes an entry away: Delete (the entry goes), Clear
    // (blanked in place, never disabled; what a list of a fixed count of
    // entries has, and the description of such a list sets it), or none.
    enum class Removal { Delete, Clear, None };
    Removal removal = Removal::Delete;
    // Shows the edit dialog of the chosen entry modally and returns when it
    // has closed. RecordNumber (set to the entry while it runs) and
    // DialogParameter are put back afterwards.
    EntryEditor openEditor;

    // --- variation points; the defaults are the plain list ---
    // The list's rows for the store's lines (one each); unset: each line
    // after its number, "n: ", the numbers padded to the width of the count.
    std::function<QStringList(const QStringList& lines)> rows;
    // The plain rows' numbers are padded to the digits of this count for
    // `lines` list lines (a file whose header lines count too); unset: the
    // number of lines.
    std::function<int(int lines)> numberWidthCount;
    // The frame caption for `count` lines; unset: title + " (" count ")".
    std::function<QString(int count)> frameCaption;
    ListFailure onFailure = ListFailure::Close;
    // The box of ReportAndReload ("Error saving the list.") and its title
    // (empty: "ZELK32 - Error").
    QString failureText;
    QString failureTitle;
    // After Delete the entry that took the deleted one's place is selected;
    // false: no entry is.
    bool selectAfterDelete = true;
    // After Edit the edited entry is selected again. When the dialog took
    // it away (an emptied entry is dropped) true selects the new last entry;
    // false: no entry is.
    bool selectLastAfterEdit = false;
    std::vector<ListButton> buttons;
    // The list's double click; unset: Edit.
    std::function<void(ListEditForm&)> doubleClick;
    // The name of the default button for the list as it is now; unset or
    // empty: "cmdEdit". It and the own buttons' enable rules are applied
    // again whenever the selection changes.
    std::function<QString(const ListEditForm&)> defaultButton;
    // Controls of the editor's own above the list, made once with the form;
    // they come before the list in the tab order, and the form opens with
    // the focus in the first of them.
    std::function<QWidget*(ListEditForm&)> header;
    // Runs each time the list has been read (to show what else the file
    // holds in those controls).
    std::function<void(ListEditForm&)> afterLoad;
    // Asked before Insert; false stops it (the sysop has been told why).
    std::function<bool(ListEditForm&)> mayInsert;
    // Asked before Delete of list line `row`; false
    // stops it (the sysop said No, or has been told why).
    std::function<bool(ListEditForm&, int row)> mayDelete;
};

class ListEditForm : public QDialog {
    Q_OBJECT
public:
    ListEditForm(ListFormSetup setup, std::unique_ptr<ListStore> store, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool closeRequested() const { return closeRequested_; }
    ListStore& store() { return *store_; }

    QListWidget* list() const { return list_; }
    const ListFormSetup& setup() const { return setup_; }
    // Selected line (0-based), -1 when none.
    int selectedRow() const;
    // The file's number for a list line (RecordNumber of its edit dialog).
    int entryNumber(int row) const { return store_->entryNumber(row); }
    // Read the list again, keeping the selection where it can.
    void reload();

    // Closing is refused while busy; a real close lets the store tidy up.
    void done(int r) override;
    // Clicks the form's button of that name (an own button or a standard one).
    void press(const QString& buttonName);

public slots:
    void cmdEdit_Click();
    void cmdInsert_Click();
    void cmdDelete_Click();  // Delete, or Clear in a fixed-count list
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool clears() const { return setup_.removal == ListFormSetup::Removal::Clear; }
    void formLoad();
    // The list loader: refills the list, the frame caption and the buttons,
    // and ends the busy state.
    bool loadList();
    void showLines(const QStringList& lines);
    void moveBy(int delta, const char* procedure);
    // A failed step: the error box, one error-log line, the form closes.
    void failed(const QString& procedure, const StoreError& error);
    void select(int row);
    void applyDefaultButton();
    // The own buttons' enable rules and the default button, for the list
    // and its selection as they are now.
    void applyButtonRules();
    // Edit, Delete (or Clear) and the move buttons act on the selected row:
    // enabled while there is one (the moves with a second row to go to).
    void applyRowCommands(int row);
    template <class F> void trapped(const char* procedure, F&& step);

    ListFormSetup setup_;
    std::unique_ptr<ListStore> store_;
    bool busy_ = false;
    bool closeRequested_ = false;

    QGroupBox* frame_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* cmdEdit_ = nullptr;
    QPushButton* cmdInsert_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QPushButton* cmdMoveUp_ = nullptr;
    QPushButton* cmdMoveDown_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    std::vector<QPushButton*> extra_;  // setup_.buttons, in order
};

// Shows a configuration window modally from the main window, with
// DialogOpen set for as long as it is open.
int showConfigWindow(QDialog& window);

}  // namespace forms
