#pragma once
// The list form of a list-and-edit pair: one line per entry of a file, in
// the fixed-pitch "Courier New", numbered "n: " with the numbers padded to
// the width of the count, with Edit, Insert, Delete (or Clear), Move Up,
// Move Down and Close. Every change goes to the file at once through the
// store; the edit dialog is opened modally for the chosen entry, handed over
// through RecordNumber.
//
// Busy is set from the start of the load and of every command until the
// list has been refilled; while it is set the commands do nothing and the
// form will not close (Close, Escape, the window's close box or its owner).
// CloseRequested is set by a failure; the form then closes as soon as it is
// shown.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "server/settings/ListStore.h"

class QGroupBox;
class QListWidget;
class QPushButton;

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
    bool move = true;    // Move Up and Move Down present
    bool clear = false;  // Clear (blank in place, never disabled) instead of Delete
    // Shows the edit dialog for RecordNumber modally and returns when it has
    // closed.
    std::function<void(QWidget* owner)> openEditor;
};

class ListEditForm : public QDialog {
    Q_OBJECT
public:
    ListEditForm(ListFormSetup setup, std::unique_ptr<ListStore> store, QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    bool closeRequested() const { return closeRequested_; }
    ListStore& store() { return *store_; }

    QListWidget* list() const { return list_; }

    // Closing is refused while busy; a real close lets the store tidy up.
    void done(int r) override;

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
    void formLoad();
    // The list loader: refills the list, the frame caption and the buttons,
    // and ends the busy state.
    bool loadList();
    void moveBy(int delta, const char* procedure);
    // A failed step: the error box, one error-log line, the form closes.
    void failed(const QString& procedure, const StoreError& error);
    void select(int row);
    int selectedRow() const;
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
};

// Shows a configuration window modally from the main window, with
// DialogOpen set for as long as it is open.
int showConfigWindow(QDialog& window);
