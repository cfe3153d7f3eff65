#pragma once
// frmNewMessage: the composer. The current user writes a new message, or a
// reply to message CurrentMessage of the current folder (ReplyMode; found by
// its identity, and left empty when the base no longer holds it): the
// recipient, the network, the subject, the text and an optional attachment.
// The address book, the user list and the "all users" dialog fill in the
// recipient. Send checks the recipient's form, completes it to
// "handle@node*network" and hands the message to the sending rules
// (SendMail.h); after a successful send MessageSent is set and the window
// closes.
#include <QDialog>
#include <QStringList>
#include <functional>

#include "msgbase/MessageHeader.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QToolBar;

namespace ferro {

// A typed recipient checked and completed to "handle@node*network".
struct RecipientCheck {
    QString address;  // the completed address
    QString refusal;  // not empty: refused with this message
    bool ok() const { return refusal.isEmpty(); }
};
// `netEntry` is the NetList entry of the selected network row.
RecipientCheck CompleteRecipient(const QString& typed, const QString& netEntry);

// Whether the current user may attach a file for this recipient and network
// row: for the sysop (recipient 1 on Local) from level emlsysfile, for
// anybody else from level emlotherfile.
bool MayAttach(qint16 level, const QString& recipient, int netRow, qint16 emlsysfile, qint16 emlotherfile);

class frmNewMessage : public QDialog {
    Q_OBJECT
public:
    explicit frmNewMessage(QWidget* parent = nullptr);

    // The pickers: each opens its window modally and gives back its answer,
    // empty when nothing was chosen. They start as the address book (select
    // mode), the user list and the send-to-all dialog.
    std::function<QString()> pickAddress, pickUser, pickAllUsers;

    MessageHeader Header;
    QString MessageText;
    QStringList NetList;
    bool FirstActivation = true;
    bool FocusText = false;

    QMenuBar* menuBar = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QAction *mnuClose = nullptr, *mnuSend = nullptr, *mnuAttach = nullptr, *mnuAddressBook = nullptr,
            *mnuUserListing = nullptr, *mnuSendToAll = nullptr, *mnuAbout = nullptr;
    QPushButton *cmdTo = nullptr, *cmdAttach = nullptr;
    QLineEdit *MailTo = nullptr, *MailAttach = nullptr, *MailSubject = nullptr;
    QComboBox* MailToNetid = nullptr;
    QLabel* lblMailSubject = nullptr;
    QPlainTextEdit* txtMessage = nullptr;

public slots:
    void mnuSend_Click();
    void mnuAttach_Click();
    void mnuAddressBook_Click();
    void mnuUserListing_Click();
    void mnuSendToAll_Click();
    void mnuAbout_Click();
    void MailTo_Change();
    // Whether the sysop has typed into the message (a reply's quote alone is not typing).
    bool draftTyped() const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Form_Load();
    void Form_Activate();
    void FillNetList();
    void DisableControls();
    void EnableControls();
    void applyAvailability();
    // Selects the first network row whose number is `net`; false when there
    // is none.
    bool selectNetwork(qint16 net);
    // Sets the recipient after a pick and moves on to the subject.
    void takeRecipient(const QString& recipient);

    bool sending_ = false;
};

}  // namespace ferro
