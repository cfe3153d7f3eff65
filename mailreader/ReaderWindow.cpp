/*
 * Implements the message reader dialog and one helper that posts a short notice to a user of this
 * board. The constructor builds the actions, menus, toolbar, header labels and text pane, then
 * shows the message named by the shared CurrentMessage. Each message command returns early when
 * the list is empty or the base was packed. It then finds the message again by its identity, and
 * when the message is gone it only emits baseChanged. ShowMessage fills the labels, marks an
 * unread message read and may send the read receipt through SendOneLiner. The busy_ and packed_
 * flags, with CurrentListIndex, decide which commands applyCommandState leaves enabled.
 */
#include "mailreader/ReaderWindow.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "mailreader/AddressBook.h"
#include "mailreader/AddressBookWindow.h"
#include "mailreader/FerroAbout.h"
#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroIcons.h"
#include "mailreader/FerroMarks.h"
#include "mailreader/FerroSettings.h"
#include "mailreader/FerroState.h"
#include "mailreader/MessageInfoWindow.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/PrintSave.h"
#include "msgbase/MessageBase.h"
#include "platform/Clock.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace ferro {

using namespace ferro;

// Returns true only when AppendMessage reports a positive result; an empty trimmed text, a user
// below 1, an unreadable user record or a missing own address all leave it false.
bool SendOneLiner(qint32 user, const QString& text) {
    const QString notice = text.trimmed();
    if (notice.isEmpty() || user < 1) return false;
    bool sent = false;
    trapped("SendOneLiner", QStringLiteral("frmOpenMessage"), [&] {
        qint16 flag = 0;
        const User to = GetUser(user, flag);
        // A nonzero flag means the recipient's record was not read, so nothing is written.
        if (flag != 0) return;
        // A notice is mail of this board: with NET.1 unreadable its address
        // cannot be told, and nothing is written.
        QString address, unreadable;
        if (!OwnAddress(address, unreadable)) {
            ErrorLog(QStringLiteral("SendOneLiner"), ProgramVersion, QStringLiteral("frmOpenMessage"), unreadable);
            return;
        }
        MessageHeader h = rec::freshRecord<MessageHeader>();
        h.FromUserNo = CurrentUser;
        h.ToUserNo = user;
        h.FromHandle = CurrentUserRecord.handle;
        h.ToHandle = to.handle;
        // Both ends carry this board's address and net id 1, so the notice stays on this board.
        h.FromNetNode = address;
        h.ToNetNode = address;
        h.FromNetId = 1;
        h.ToNetId = 1;
        h.TimeStamp = UnixTime(0);
        h.Subject = notice;
        h.Creation = CreationText(plat::Clock::now());
        h.Filename = QStringLiteral("ONELINE");
        // The notice's text is one empty line.
        sent = AppendMessage(QStringLiteral("ONELINE"), h, QByteArray("\r\n"), flag, Numbering::Next) > 0;
    });
    // Still false when the trapped body returned early or did not reach the append.
    return sent;
}

frmOpenMessage::frmOpenMessage(const MessageListModel* list, QWidget* parent) : QDialog(parent), list_(list) {
    setObjectName(QStringLiteral("frmOpenMessage"));
    setWindowTitle(QStringLiteral("Ferro - Message"));
    setMinimumSize(twipsToPixels(3000), twipsToPixels(3500));
    resize(twipsToPixels(9000), twipsToPixels(6500));

    // Builds an action and connects it to a slot when one is given; Close passes null and is wired
    // to reject by hand.
    auto action = [this](const char* text, const char* tip, const char* icon, void (frmOpenMessage::*slot)()) {
        QAction* a = ferroAction(this, text, tip, icon);
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    mnuSaveAs = action("Save &As...", nullptr, nullptr, &frmOpenMessage::mnuSaveAs_Click);
    mnuClose = action("&Close", nullptr, nullptr, nullptr);
    // Close rejects the dialog, while Reply accepts it, so the caller can tell the two endings
    // apart.
    connect(mnuClose, &QAction::triggered, this, &QDialog::reject);
    mnuPrint = action("&Print Message", "Print", "print", &frmOpenMessage::mnuPrint_Click);
    mnuReply = action("&Reply to Message", "Reply", "reply", &frmOpenMessage::mnuReply_Click);
    mnuDelete = action("&Delete Message", "Delete", "delete", &frmOpenMessage::mnuDelete_Click);
    mnuInfo = action("Message &Information", "Message Information", "info", &frmOpenMessage::mnuInfo_Click);
    mnuAddSender = action("&Add Sender to Address Book", "Add Sender to Address Book", "book_add",
                          &frmOpenMessage::mnuAddSender_Click);
    mnuPrevious = action("&Previous Message", "Previous", "previous", &frmOpenMessage::mnuPrevious_Click);
    mnuNext = action("&Next Message", "Next", "next", &frmOpenMessage::mnuNext_Click);
    mnuAbout = action("&About", nullptr, nullptr, &frmOpenMessage::mnuAbout_Click);
    // The popup item shares the toolbar's Add Sender handler, so both paths pass the same guards.
    mnuPopUpAddSender = action("Add to Address Book", nullptr, nullptr, &frmOpenMessage::mnuAddSender_Click);

    menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(mnuSaveAs);
    file->addAction(mnuClose);
    QMenu* actions = menuBar->addMenu(QStringLiteral("&Actions"));
    for (QAction* a : {mnuPrint, mnuReply, mnuDelete, mnuInfo, mnuAddSender, mnuPrevious, mnuNext})
        actions->addAction(a);
    menuBar->addMenu(QStringLiteral("&Help"))->addAction(mnuAbout);
    mnuPopUp = new QMenu(QStringLiteral("Options"), this);
    mnuPopUp->addAction(mnuPopUpAddSender);

    Toolbar1 = new QToolBar(this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->addAction(mnuPrint);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuReply);
    Toolbar1->addAction(mnuDelete);
    Toolbar1->addAction(mnuInfo);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuAddSender);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuPrevious);
    Toolbar1->addAction(mnuNext);

    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);  // header texts come from outside: never markup
        return l;
    };
    lblMailFrom = label("lblMailFrom", "From:");
    lblMailFromValue = label("lblMailFromValue", "");
    lblMailTo = label("lblMailTo", "To:");
    lblMailToValue = label("lblMailToValue", "");
    lblMailSubject = label("lblMailSubject", "Subject:");
    lblMailSubjectValue = label("lblMailSubjectValue", "");
    lblMailDate = label("lblMailDate", "Sent:");
    lblMailDateValue = label("lblMailDateValue", "");
    lblMailDeleteValue = label("lblMailDeleteValue", "This message is marked for deletion.");
    lblMailDeleteValue->setStyleSheet(QStringLiteral("color: red"));
    lblMailDeleteValue->setVisible(false);
    // A right click on the sender's value opens mnuPopUp at the click point, mapped to screen
    // coordinates.
    lblMailFromValue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lblMailFromValue, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        trapped("lblMailFromValue_MouseUp", objectName(), [&] { mnuPopUp->popup(lblMailFromValue->mapToGlobal(at)); });
    });

    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    txtMessage->setFont(fixedFont());

    auto* grid = new QGridLayout;
    grid->addWidget(lblMailFrom, 0, 0);
    grid->addWidget(lblMailFromValue, 0, 1);
    grid->addWidget(lblMailTo, 1, 0);
    grid->addWidget(lblMailToValue, 1, 1);
    grid->addWidget(lblMailSubject, 2, 0);
    grid->addWidget(lblMailSubjectValue, 2, 1);
    grid->addWidget(lblMailDate, 3, 0);
    grid->addWidget(lblMailDateValue, 3, 1);
    // The deletion notice spans both columns of the fifth row.
    grid->addWidget(lblMailDeleteValue, 4, 0, 1, 2);
    // Only the value column stretches, so long senders and subjects take the spare width.
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(Toolbar1);
    layout->addLayout(grid);
    // The stretch factor of 1 gives the message text all the spare height.
    layout->addWidget(txtMessage, 1);

    // Loading uses findMessage directly, so a message that is gone shows as an empty one and emits
    // no signal.
    trapped("Form_Load", objectName(), [this] { ShowMessage(findMessage(CurrentMessage, true)); });
}

// False for a null list as well as for a list with no rows.
bool frmOpenMessage::hasRows() const { return list_ && list_->rowCount() > 0; }

// A message that is merely not found returns false with no signal; only Found::Gone tells the
// list, tagged with the deed that was skipped.
bool frmOpenMessage::find(Deed deed, FoundMessage& message, bool withText) {
    message = findMessage(CurrentMessage, withText);
    if (message.found == Found::Gone) emit baseChanged(deed);
    return message.here();
}

void frmOpenMessage::ShowMessage(const FoundMessage& message) {
    // Commands are enabled before the message is read, since the enabled state depends only on the
    // flags and the list position.
    UpdateNavigation();
    Header = message.here() ? message.header : MessageHeader{};
    MessageText = message.here() ? message.text : QString();
    ShowDeletedMark();
    // Offline 0 is treated here as unread; the mark is tried only for a message that was found.
    if (message.here() && Header.Offline == 0) {
        // Only the mark is written, and only into this very message; the
        // receipt goes to its sender once the mark is in, and only from the
        // reading that set it.
        bool turnedOn = false;
        const MarkResult marked = MarkRead(currentBase(), CurrentMessage, turnedOn);
        if (marked == MarkResult::Written) {
            // Keeps the shown header in step with the mark just written, so the window does not
            // treat the message as unread again.
            Header.Offline = 1;
            // Only the reading that turned the mark on sends a receipt, and only to a sender on
            // net 1. Example: handle "Ann", user 7, subject "Hi" gives "Ann #7 Read Email: Hi".
            // The result of the send is not checked.
            if (turnedOn && Header.FromNetId == 1)
                SendOneLiner(Header.FromUserNo, CurrentUserRecord.handle.trimmed() + QStringLiteral(" #") +
                                                    QString::number(CurrentUser) + QStringLiteral(" Read Email: ") +
                                                    Header.Subject.trimmed());
        } else if (marked == MarkResult::BaseChanged) {
            emit baseChanged(Deed::Marked);  // packed again since it was found
        }
    }
    const QString address = BoardAddress();
    // A net-1 recipient whose stored node has numeric value 0 is shown with this board's address;
    // any other recipient shows the stored node, trimmed.
    const QString toNode =
        Header.ToNetId == 1 && ValNumber(Header.ToNetNode) == 0 ? address : Header.ToNetNode.trimmed();
    lblMailFromValue->setText(Header.FromHandle.trimmed() + QStringLiteral(" @") + Header.FromNetNode.trimmed() +
                              QStringLiteral(" (") + NetworkName(Header.FromNetId) + QLatin1Char(')'));
    lblMailToValue->setText(Header.ToHandle.trimmed() + QStringLiteral(" @") + toNode + QStringLiteral(" (") +
                            NetworkName(Header.ToNetId) + QLatin1Char(')'));
    lblMailSubjectValue->setText(Header.Subject.trimmed());
    lblMailDateValue->setText(Header.Creation.trimmed());
    QString shown = StripTrailingCrLf(MessageText);
    // Trailing spaces and trailing CR LF pairs are stripped in turn until the text ends with
    // neither.
    while (shown.endsWith(QLatin1Char(' ')) || shown.endsWith(QLatin1String("\r\n"))) {
        while (shown.endsWith(QLatin1Char(' '))) shown.chop(1);
        shown = StripTrailingCrLf(shown);
    }
    // The attachment note is added only to the displayed text, after a "---" line, with the stored
    // name and size in bytes.
    if (!Header.AttFileName.trimmed().isEmpty())
        shown += QStringLiteral("\r\n\r\n---\r\nAttached File: ") + Header.AttFileName.trimmed() + QStringLiteral(" (") +
                 QString::number(Header.AttFileSize) + QStringLiteral(" bytes)");
    txtMessage->setPlainText(shown);
}

void frmOpenMessage::ShowDeletedMark() { lblMailDeleteValue->setVisible(Header.Deleted != 0); }

void frmOpenMessage::UpdateNavigation() { applyCommandState(); }

// CurrentListIndex is 1-based. With 5 rows and index 5, Next is disabled; with index 1, Previous
// is disabled. Close and About depend only on busy_, so they stay usable after a pack.
void frmOpenMessage::applyCommandState() {
    const bool onMessage = !busy_ && !packed_;
    for (QAction* a : {mnuSaveAs, mnuPrint, mnuDelete, mnuInfo}) a->setEnabled(onMessage);
    for (QAction* a : {mnuReply, mnuAddSender, mnuPopUpAddSender}) a->setEnabled(onMessage);
    const int rows = list_ ? list_->rowCount() : 0;
    mnuPrevious->setEnabled(onMessage && CurrentListIndex > 1);
    mnuNext->setEnabled(onMessage && CurrentListIndex < rows);
    mnuClose->setEnabled(!busy_);
    mnuAbout->setEnabled(!busy_);
}

// Paired with EnableControls around print and save, so no second command starts while one is
// running.
void frmOpenMessage::DisableControls() {
    busy_ = true;
    applyCommandState();
}

void frmOpenMessage::EnableControls() {
    busy_ = false;
    applyCommandState();
}

// Nothing here clears packed_, so the message commands stay off until the window closes.
void frmOpenMessage::disableAfterPack() {
    packed_ = true;
    applyCommandState();
}

void frmOpenMessage::mnuSaveAs_Click() {
    // Save reads the message with its text, so the text is saved as it is now in the base, not as
    // it is shown.
    if (!hasRows() || packed_) return;
    DisableControls();
    trapped("mnuSaveAs_Click", objectName(), [this] {
        FoundMessage message;
        if (find(Deed::Saved, message, true)) SaveMessage(message, this);
    });
    EnableControls();
}

void frmOpenMessage::mnuPrint_Click() {
    if (!hasRows() || packed_) return;
    DisableControls();
    trapped("mnuPrint_Click", objectName(), [this] {
        FoundMessage message;
        if (find(Deed::Printed, message, true)) PrintMessage(message, this);
    });
    EnableControls();
}

// Delete does not use the busy bracket. It reloads only the header afterwards, to refresh the
// deletion notice.
void frmOpenMessage::mnuDelete_Click() {
    if (!hasRows() || packed_) return;
    trapped("mnuDelete_Click", objectName(), [this] {
        // Only while the record still holds the message shown here.
        QString said;
        const MarkResult marked = DeleteMessage({CurrentMessage}, said);
        // The record no longer holds the shown message, so nothing is refreshed here.
        if (marked == MarkResult::BaseChanged) {
            emit baseChanged(Deed::Marked);
            return;
        }
        // A failure is reported, but the header is still read again so the notice matches the
        // base.
        if (marked == MarkResult::Failed) tellMarkFailed(this, said);
        // Called without the text flag; only the header is taken from the result.
        const FoundMessage fresh = findMessage(CurrentMessage);
        if (fresh.here()) Header = fresh.header;
        ShowDeletedMark();
    });
}

void frmOpenMessage::mnuInfo_Click() {
    if (!hasRows() || packed_) return;
    trapped("mnuInfo_Click", objectName(), [this] {
        FoundMessage message;
        if (!find(Deed::Shown, message)) return;
        // The info dialog is given only this window as its parent and runs modally.
        frmMessageInfo info(this);
        info.exec();
    });
}

void frmOpenMessage::step(int delta) {
    if (!hasRows() || packed_) return;
    // The target is checked against 1 to rowCount. For example, index 3 with delta -1 gives target
    // 2, which is list row 1 because refAt is 0-based.
    const qint32 target = CurrentListIndex + delta;
    if (target < 1 || target > list_->rowCount()) return;
    trapped(delta < 0 ? "mnuPrevious_Click" : "mnuNext_Click", objectName(), [&] {
        // The row of the list as the sysop sees it, its message found by
        // its identity; one the base no longer holds is not stepped to.
        MessageRef next = list_->refAt(target - 1);
        const FoundMessage message = findMessage(next, true);
        // A gone message leaves CurrentListIndex and CurrentMessage unchanged, so the window stays
        // on the message it shows.
        if (message.found == Found::Gone) {
            emit baseChanged(Deed::Opened);
            return;
        }
        CurrentListIndex = target;
        CurrentMessage = next;
        // Stepping away cancels any reply request made for the earlier message.
        ReplyMode = false;
        ShowMessage(message);
    });
}

void frmOpenMessage::mnuReply_Click() {
    if (!hasRows() || packed_) return;
    trapped("mnuReply_Click", objectName(), [this] {
        FoundMessage message;
        if (!find(Deed::RepliedTo, message)) return;
        // The list window opens the composer once this window has closed.
        ReplyMode = true;
        accept();
    });
}

void frmOpenMessage::mnuAddSender_Click() {
    if (!hasRows() || packed_) return;
    trapped("mnuAddSender_Click", objectName(), [this] {
        FoundMessage message;
        if (find(Deed::Added, message)) AddSenderToAddressBook(message.header, this);
    });
    // DialogParameter is cleared after every attempt, whether or not the sender was added.
    DialogParameter.clear();
}

void frmOpenMessage::mnuPrevious_Click() { step(-1); }
void frmOpenMessage::mnuNext_Click() { step(1); }

// About has no row or pack guard, so it works on an empty or packed list.
void frmOpenMessage::mnuAbout_Click() {
    trapped("mnuAbout_Click", objectName(), [this] {
        frmAbout about(this);
        about.exec();
    });
}

}  // namespace ferro
