#pragma once
// The address book's three windows:
// - frmAddressBook, the list: opened with DialogParameter "view" to look at
//   and change the book, or empty to pick a recipient, whom it hands back in
//   DialogParameter as "address*network";
// - frmAddressBookEdit, one entry of the book, which it writes itself;
// - frmAddToAddressBook, a new entry for the other party of message
//   CurrentMessage (found by its identity), handed back in DialogParameter
//   as an entry line.
// The windows hold every entry of the book; Insert is offered only while
// the book has fewer than 100.
#include <QDialog>
#include <QStringList>
#include <functional>

#include "msgbase/MessageHeader.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ferro {

class frmAddressBook : public QDialog {
    Q_OBJECT
public:
    explicit frmAddressBook(QWidget* parent = nullptr);

    // Opens the edit window for entry `record` (1-based). Starts as the
    // modal frmAddressBookEdit; tests replace it.
    std::function<void(int record)> openEditor;

    // The list row of entry i (1-based) of `count`: i padded on the left to
    // the width of the count, ": ", the trimmed description padded or cut
    // to 23.
    static QString entryRow(int i, int count, const QString& entry);

    QStringList AddressBookEntries;  // the book, in file order
    bool ViewMode = false;
    bool Busy = false;

    QGroupBox* fraAddressBook = nullptr;
    QListWidget* lstAddressBook = nullptr;
    QPushButton *cmdInsert = nullptr, *cmdEdit = nullptr, *cmdDelete = nullptr, *cmdMoveUp = nullptr,
                *cmdMoveDown = nullptr, *cmdOk = nullptr, *cmdCancel = nullptr;

public slots:
    void cmdInsert_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    void cmdMoveUp_Click();
    void cmdMoveDown_Click();
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void LoadAddressBook();
    // Writes the book; a failure is told to the sysop. The list is loaded
    // again either way.
    void SaveAddressBook();
    void FillList();
    void selectRow(int row);
    void rowDoubleClicked();

    bool readFailed_ = false;  // the book could not be read: nothing is written over it
};

class frmAddressBookEdit : public QDialog {
    Q_OBJECT
public:
    // Edits entry `record` (1-based) of the current user's book.
    explicit frmAddressBookEdit(int record, QWidget* parent = nullptr);

    int RecordNumber = 0;
    QStringList AddressBookEntries;

    QGroupBox* fraAddressBook = nullptr;
    QLineEdit *DescriptionValue = nullptr, *AddressValue = nullptr, *NetIdValue = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;

public slots:
    void cmdOk_Click();

private:
    void LoadAddressBook();
    bool SaveAddressBook();
    void ParseEntry();
    void FormatEntry();

    bool readFailed_ = false;
};

// Add Sender: the other party of message CurrentMessage, whose header the
// command found (findMessage), goes into the current user's book. When it is
// there already the sysop is told; otherwise he describes the new entry
// (frmAddToAddressBook) and it is appended. DialogParameter is empty after.
void AddSenderToAddressBook(const MessageHeader& header, QWidget* over);

class frmAddToAddressBook : public QDialog {
    Q_OBJECT
public:
    explicit frmAddToAddressBook(QWidget* parent = nullptr);

    MessageHeader Header;
    bool CloseRequested = true;

    QGroupBox* fraAddressBook = nullptr;
    QLabel* lblAddressValue = nullptr;
    QLineEdit* DescriptionValue = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;

public slots:
    void cmdOk_Click();
    void cmdCancel_Click();

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace ferro
