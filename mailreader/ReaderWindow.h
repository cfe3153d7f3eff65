#pragma once
// frmOpenMessage: the reader. It shows message CurrentMessage of the current
// folder (list row CurrentListIndex of the main window): sender, recipient,
// subject, creation time, text and attachment note. The first opening of an
// unread message marks it read and, when the sender is a user of this board,
// sends him a read receipt in the base "ONELINE". From here the sysop steps
// through the list, prints, saves, marks the message deleted or not, looks
// at its header, adds the sender to the address book, and asks for a reply
// (ReplyMode), which the main window opens once this window has closed.
// Every command finds its message by its identity first (findMessage); one
// the base no longer holds is acted on by none (signal baseChanged).
#include <QDialog>

#include "mailreader/FerroMessage.h"
#include "msgbase/MessageHeader.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QToolBar;

namespace ferro {

class MessageListModel;

// Appends a one-line notice from the current user to `user` into the base
// "ONELINE": the trimmed text is the header's subject (cut to 64
// characters), the notice's own text one CR LF. False, with nothing written,
// for an empty text, a user number below 1 or a user record that cannot be
// read; false after a logged failure ("SendOneLiner", frmOpenMessage).
bool SendOneLiner(qint32 user, const QString& text);

class frmOpenMessage : public QDialog {
    Q_OBJECT
public:
    // `list` is the main window's message list, through which Previous and
    // Next find the neighbouring messages.
    explicit frmOpenMessage(const ferro::MessageListModel* list, QWidget* parent = nullptr);

    // The base under the list was packed: record numbers have changed, so
    // every command that works on the message stays unavailable until the
    // window closes. Close and About remain.
    void disableAfterPack();

signals:
    // A command of this window found its message gone from the base (it was
    // packed), and did nothing: `deed` says what was not done.
    void baseChanged(ferro::Deed deed);

public:

    MessageHeader Header;
    QString MessageText;

    QLabel *lblMailFrom = nullptr, *lblMailFromValue = nullptr, *lblMailTo = nullptr, *lblMailToValue = nullptr,
           *lblMailSubject = nullptr, *lblMailSubjectValue = nullptr, *lblMailDate = nullptr,
           *lblMailDateValue = nullptr, *lblMailDeleteValue = nullptr;
    QPlainTextEdit* txtMessage = nullptr;
    QMenuBar* menuBar = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QMenu* mnuPopUp = nullptr;
    QAction *mnuSaveAs = nullptr, *mnuClose = nullptr, *mnuPrint = nullptr, *mnuReply = nullptr,
            *mnuDelete = nullptr, *mnuInfo = nullptr, *mnuAddSender = nullptr, *mnuPrevious = nullptr,
            *mnuNext = nullptr, *mnuAbout = nullptr, *mnuPopUpAddSender = nullptr;

public slots:
    void mnuSaveAs_Click();
    void mnuPrint_Click();
    void mnuDelete_Click();
    void mnuInfo_Click();
    void mnuReply_Click();
    void mnuAddSender_Click();
    void mnuPrevious_Click();
    void mnuNext_Click();
    void mnuAbout_Click();

private:
    // Shows the message as found (an empty one when it was not); marks it
    // read when it was unread.
    void ShowMessage(const FoundMessage& message);
    // Finds CurrentMessage for a command; false when it was not found, and
    // when it is gone the list is told (baseChanged).
    bool find(Deed deed, FoundMessage& message, bool withText = false);
    void ShowDeletedMark();
    void UpdateNavigation();
    void DisableControls();
    void EnableControls();
    void applyCommandState();
    void step(int delta);
    bool hasRows() const;

    const ferro::MessageListModel* list_;
    bool busy_ = false;    // a print or save runs
    bool packed_ = false;  // the base was packed under the window
};

}  // namespace ferro
