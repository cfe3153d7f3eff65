/*
 * Runs the new-message window, which composes a message or, in ReplyMode, a reply to message
 * CurrentMessage. Form_Load fills the network list and, for a reply, fills in the recipient,
 * subject and quoted text. The address book, user list and send-to-all pickers each answer through
 * DialogParameter and fill the To box. Send checks the recipient and subject, disables the
 * controls and hands off to outmail's SendEmail or SendAllUsers; the sending_ flag blocks every
 * other action, closing included, until the send ends. CompleteRecipient and MayAttach hold the
 * address and attachment rules apart from the widgets.
 */
#include "mailreader/ComposerWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "mailreader/AddressBookWindow.h"
#include "mailreader/FerroAbout.h"
#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroIcons.h"
#include "mailreader/FerroMessage.h"
#include "mailreader/FerroState.h"
#include "mailreader/FerroUserListing.h"
#include "mailreader/PrintSave.h"
#include "mailreader/SendMail.h"
#include "platform/DosPath.h"
#include "mailreader/SendToAllDialog.h"
#include "msgbase/MessageBase.h"
#include "shared/CommonFunctions.h"
#include "shared/NetLookup.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace ferro {

using namespace ferro;

namespace {

const QString kTitle = QString::fromLatin1(outmail::kSendTitle);

// The message text holds at most this many characters.
constexpr int kMaxMessageText = 32767;

// Keeps a text box at `limit` characters, as a single-line box's maximum
// length does: what is typed or pasted beyond it is dropped from the end of
// the insertion.
void limitText(QPlainTextEdit* box, int limit) {
    QTextDocument* doc = box->document();
    // The insertion end is shared by both handlers: contentsChange records where the latest
    // insertion ended, and textChanged consumes it and resets it to -1.
    auto insertedEnd = std::make_shared<int>(-1);
    QObject::connect(doc, &QTextDocument::contentsChange, box,
                     [insertedEnd](int position, int, int added) { if (added > 0) *insertedEnd = position + added; });
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, doc, limit, insertedEnd] {
        const int end = *insertedEnd;
        *insertedEnd = -1;
        // characterCount counts the document's closing paragraph separator, hence the -1 to get
        // the real length.
        const int over = doc->characterCount() - 1 - limit;
        if (over <= 0) return;
        const int last = doc->characterCount() - 1;
        // Cuts `over` characters ending at the insertion's end, or at the document's end if
        // nothing was recorded. Example: limit 10 with 8 characters, then 5 pasted at position 3:
        // insertedEnd 8, length 13, over 3, to 8, so 5..8 goes, the last three pasted characters.
        // The max with `over` keeps the start from going below 0.
        const int to = std::max(end < 0 ? last : std::min(end, last), over);
        QTextCursor c(doc);
        c.setPosition(to - over);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        QTextCursor caret = box->textCursor();
        caret.setPosition(to - over);
        box->setTextCursor(caret);
    });
}

bool isNumber(const QString& s) {
    // Matches plain decimals with an optional sign, such as "1", "+1.", "1.0" or ".5"; exponents
    // and empty text do not match.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(s).hasMatch();
}

// A modal window's answer through DialogParameter: cleared before, taken
// and cleared after.
template <class Dialog>
QString askThrough(QWidget* parent) {
    // Cleared first so that a window closed without choosing leaves an empty answer.
    DialogParameter.clear();
    {
        // The dialog is destroyed in this inner scope before DialogParameter is read, so anything
        // it writes while closing is part of the answer.
        Dialog d(parent);
        d.exec();
    }
    const QString answer = DialogParameter;
    DialogParameter.clear();
    return answer;
}

}  // namespace

RecipientCheck CompleteRecipient(const QString& typed, const QString& netEntry) {
    RecipientCheck r;
    QString t = typed.trimmed();
    // A bare handle, such as "bob", becomes "bob@0" before the format checks.
    if (!t.contains(QLatin1Char('@')) && !t.contains(QLatin1Char('*'))) t += QStringLiteral("@0");
    const qsizetype at = t.indexOf(QLatin1Char('@'));
    const qsizetype star = t.indexOf(QLatin1Char('*'));
    // A '*' with no '@' before it is refused, for example "bob*2" or "x*1@y".
    if (star >= 0 && (at < 0 || star < at)) {
        r.refusal = QStringLiteral("Invalid TO: Format");
        return r;
    }
    if (star >= 0) {
        const qint16 net = ValInteger(t.mid(star + 1));
        QString id, unreadable;
        // Only networks above 1 are looked up. 0 and 1 pass without a lookup, and negatives are
        // refused below.
        if (net > 1 && !ReadNetEntry(net, QStringLiteral("SYSTEMID"), id, unreadable)) {
            // Whether the network is one cannot be told: the sysop learns why.
            r.refusal = QStringLiteral("The message cannot be sent: ") + unreadable + QLatin1Char('.');
            return r;
        }
        if (net < 0 || (net > 1 && id.trimmed().isEmpty())) {
            r.refusal = QStringLiteral("The network you specified is invalid.");
            return r;
        }
    } else {
        // With no '*' typed, the network comes from the chosen row's leading field, the same field
        // selectNetwork compares with a network number.
        t += QLatin1Char('*') + Explode(QStringLiteral(","), netEntry, 0, 1)[0].trimmed();
    }
    r.address = t;
    return r;
}

bool MayAttach(qint16 level, const QString& recipient, int netRow, qint16 emlsysfile, qint16 emlotherfile) {
    const QString to = recipient.trimmed();
    // The sysop limit applies only on row 0 with a recipient that reads as the number 1: "1" or
    // "1.0" use emlsysfile, while "bob" or "2" use emlotherfile.
    const bool toSysop = netRow == 0 && isNumber(to) && to.toDouble() == 1.0;
    return level >= (toSysop ? emlsysfile : emlotherfile);
}

frmNewMessage::frmNewMessage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewMessage"));
    setWindowTitle(QStringLiteral("Ferro - New Message"));

    auto action = [this](const char* text, const char* tip, const char* icon) {
        return ferroAction(this, text, tip, icon);
    };
    mnuClose = action("&Close", nullptr, nullptr);
    mnuSend = action("&Send", "Send", "send");
    mnuAttach = action("&Attach a File", "Attach a File", "attach");
    mnuAddressBook = action("Address &Book", "Address Book", "book");
    mnuUserListing = action("&User Listing", "User Listing", "user");
    mnuSendToAll = action("Send to A&ll Users", "Send to All Users", "group");
    mnuAbout = action("&About", nullptr, nullptr);

    menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(mnuClose);
    QMenu* actions = menuBar->addMenu(QStringLiteral("&Actions"));
    for (QAction* a : {mnuSend, mnuAttach, mnuAddressBook, mnuUserListing, mnuSendToAll}) actions->addAction(a);
    menuBar->addMenu(QStringLiteral("&Help"))->addAction(mnuAbout);

    Toolbar1 = new QToolBar(QStringLiteral("Toolbar1"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->addAction(mnuSend);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuAttach);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuAddressBook);
    Toolbar1->addAction(mnuUserListing);
    Toolbar1->addAction(mnuSendToAll);

    cmdTo = new QPushButton(QStringLiteral("To..."), this);
    cmdTo->setObjectName(QStringLiteral("cmdTo"));
    MailTo = new QLineEdit(this);
    MailTo->setObjectName(QStringLiteral("MailTo"));
    MailTo->setMaxLength(255);
    MailToNetid = new QComboBox(this);
    MailToNetid->setObjectName(QStringLiteral("MailToNetid"));
    cmdAttach = new QPushButton(QStringLiteral("Attach..."), this);
    cmdAttach->setObjectName(QStringLiteral("cmdAttach"));
    // Enter in a box is no click of a picker's button.
    for (QPushButton* b : {cmdTo, cmdAttach}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    MailAttach = new QLineEdit(this);
    MailAttach->setObjectName(QStringLiteral("MailAttach"));
    MailAttach->setMaxLength(255);
    lblMailSubject = new QLabel(QStringLiteral("Subject:"), this);
    lblMailSubject->setObjectName(QStringLiteral("lblMailSubject"));
    MailSubject = new QLineEdit(this);
    MailSubject->setObjectName(QStringLiteral("MailSubject"));
    MailSubject->setMaxLength(64);
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setFont(fixedFont());
    lblMailSubject->setBuddy(MailSubject);
    // The buttons name the boxes beside them for assistive technology.
    MailTo->setAccessibleName(QStringLiteral("To"));
    MailAttach->setAccessibleName(QStringLiteral("Attach"));
    txtMessage->setAccessibleName(QStringLiteral("Message"));
    limitText(txtMessage, kMaxMessageText);

    auto* grid = new QGridLayout;
    grid->addWidget(cmdTo, 0, 0);
    grid->addWidget(MailTo, 0, 1);
    grid->addWidget(MailToNetid, 0, 2);
    grid->addWidget(cmdAttach, 1, 0);
    grid->addWidget(MailAttach, 1, 1, 1, 2);
    grid->addWidget(lblMailSubject, 2, 0);
    grid->addWidget(MailSubject, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(Toolbar1);
    layout->addLayout(grid);
    layout->addWidget(txtMessage, 1);
    resize(640, 480);

    connect(mnuClose, &QAction::triggered, this, &QDialog::reject);
    connect(mnuSend, &QAction::triggered, this, &frmNewMessage::mnuSend_Click);
    connect(mnuAttach, &QAction::triggered, this, &frmNewMessage::mnuAttach_Click);
    connect(cmdAttach, &QPushButton::clicked, this, &frmNewMessage::mnuAttach_Click);
    connect(mnuAddressBook, &QAction::triggered, this, &frmNewMessage::mnuAddressBook_Click);
    connect(cmdTo, &QPushButton::clicked, this, &frmNewMessage::mnuAddressBook_Click);
    connect(mnuUserListing, &QAction::triggered, this, &frmNewMessage::mnuUserListing_Click);
    connect(mnuSendToAll, &QAction::triggered, this, &frmNewMessage::mnuSendToAll_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmNewMessage::mnuAbout_Click);
    connect(MailTo, &QLineEdit::textChanged, this, &frmNewMessage::MailTo_Change);
    // The attach rule looks at the network row too.
    connect(MailToNetid, &QComboBox::currentIndexChanged, this, [this] { applyAvailability(); });

    // Uses the same pattern as askThrough: an empty DialogParameter opens the book to pick, and
    // the book answers "address*network".
    pickAddress = [this] {
        DialogParameter.clear();  // select mode
        QString answer;
        {
            frmAddressBook book(this);
            book.exec();
        }
        answer = DialogParameter;
        DialogParameter.clear();
        return answer;
    };
    pickUser = [this] { return askThrough<frmUserListing>(this); };
    pickAllUsers = [this] { return askThrough<frmSendToAll>(this); };

    trapped("Form_Load", objectName(), [this] { Form_Load(); });
}

void frmNewMessage::Form_Load() {
    FillNetList();
    if (MailToNetid->count() > 0) MailToNetid->setCurrentIndex(0);
    applyAvailability();
    if (!ReplyMode) return;

    // Looked up again at load time because the message may have gone since the command found it.
    const FoundMessage replied = findMessage(CurrentMessage, true);
    if (!replied.here()) return;  // gone since the command found it: nothing to reply to
    Header = replied.header;
    MessageText = replied.text;
    const QString own = BoardAddress();
    const QString fromHandle = Header.FromHandle.trimmed();
    const QString fromNode = Header.FromNetNode.trimmed();
    // A sender from this board on network 1 is addressed by handle alone on row 0. A sender on a
    // listed network gets "handle@node" with that row selected. Any other sender gets
    // "handle@node*net" on row 0, and the '*' then turns the network box off through
    // MailTo_Change.
    if (Header.FromNetId == 1 && fromNode == own) {
        MailTo->setText(fromHandle);
        MailToNetid->setCurrentIndex(0);
    } else if (selectNetwork(Header.FromNetId)) {
        MailTo->setText(fromHandle + QLatin1Char('@') + fromNode);
    } else {
        MailTo->setText(fromHandle + QLatin1Char('@') + fromNode + QLatin1Char('*') +
                        QString::number(Header.FromNetId));
        MailToNetid->setCurrentIndex(0);
    }
    MailSubject->setText(Header.Subject.trimmed());
    QString body = QuoteMessage(MessageText, Header.Subject) + QStringLiteral("\r\n\r\n");
    // The quote's CR LF line ends become LF for the text box; mnuSend_Click turns them back.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    txtMessage->setPlainText(body);
    // Read by Form_Activate, which puts the caret at the end of the quote instead of in the To
    // box.
    FocusText = true;
}

void frmNewMessage::FillNetList() {
    NetList = outmail::FillNetList();
    MailToNetid->clear();
    for (const QString& entry : NetList) MailToNetid->addItem(outmail::netListRow(entry));
}

bool frmNewMessage::selectNetwork(qint16 net) {
    for (qsizetype i = 0; i < NetList.size(); ++i) {
        if (ValInteger(Explode(QStringLiteral(","), NetList[i], 0, 1)[0]) == net) {
            MailToNetid->setCurrentIndex(int(i));
            return true;
        }
    }
    return false;
}

void frmNewMessage::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!FirstActivation) return;
    FirstActivation = false;
    // After the window is up, so that the focus sticks.
    QTimer::singleShot(0, this, [this] { trapped("Form_Activate", objectName(), [this] { Form_Activate(); }); });
}

void frmNewMessage::Form_Activate() {
    if (FocusText) {
        FocusText = false;
        txtMessage->setFocus();
        txtMessage->moveCursor(QTextCursor::End);
    } else {
        MailTo->setFocus();
    }
}

void frmNewMessage::applyAvailability() {
    const qint16 level = CurrentUserRecord.securitylevel;
    // While a send runs, applyAvailability keeps every control it governs off.
    const bool on = !sending_;
    mnuSendToAll->setEnabled(on && level >= 255);
    const bool attach =
        on && MayAttach(level, MailTo->text(), MailToNetid->currentIndex(), MainConfig.emlsysfile, MainConfig.emlotherfile);
    mnuAttach->setEnabled(attach);
    cmdAttach->setEnabled(attach);
    // An address with '*' names its own network, so the network box is locked while one is typed.
    MailToNetid->setEnabled(on && !MailTo->text().contains(QLatin1Char('*')));
}

void frmNewMessage::MailTo_Change() {
    trapped("MailTo_Change", objectName(), [this] { applyAvailability(); });
}

void frmNewMessage::DisableControls() {
    sending_ = true;
    for (QAction* a : {mnuClose, mnuSend, mnuAttach, mnuAddressBook, mnuUserListing, mnuSendToAll, mnuAbout})
        a->setEnabled(false);
    cmdTo->setEnabled(false);
    cmdAttach->setEnabled(false);
    MailToNetid->setEnabled(false);
    for (QLineEdit* box : {MailTo, MailSubject, MailAttach}) box->setReadOnly(true);
    txtMessage->setReadOnly(true);
}

void frmNewMessage::EnableControls() {
    sending_ = false;
    // Attach, Send to All, cmdAttach and the network box are left to applyAvailability, which runs
    // after sending_ is cleared so their rules apply again.
    for (QAction* a : {mnuClose, mnuSend, mnuAddressBook, mnuUserListing, mnuAbout}) a->setEnabled(true);
    cmdTo->setEnabled(true);
    for (QLineEdit* box : {MailTo, MailSubject, MailAttach}) box->setReadOnly(false);
    txtMessage->setReadOnly(false);
    applyAvailability();
}

void frmNewMessage::takeRecipient(const QString& recipient) {
    MailTo->setText(recipient);
    MailSubject->setFocus();
}

void frmNewMessage::mnuAddressBook_Click() {
    if (sending_) return;
    trapped("mnuAddressBook_Click", objectName(), [this] {
        const QString answer = pickAddress ? pickAddress() : QString();
        if (answer.isEmpty()) return;
        // The last '*' splits off the network; an answer without one counts as network 0.
        const qsizetype star = answer.lastIndexOf(QLatin1Char('*'));
        const QString address = star >= 0 ? answer.left(star) : answer;
        const qint16 net = star >= 0 ? ValInteger(answer.mid(star + 1)) : 0;
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        const QString handle = (at >= 0 ? address.left(at) : address).trimmed();
        const QString node = at >= 0 ? address.mid(at + 1).trimmed() : QStringLiteral("0");
        // Only an entry on this board's address and network 1 becomes a bare local handle.
        // Example: "bob@2:5/7*5" with network 5 listed fills "bob@2:5/7" and selects 5's row; if 5
        // is not listed it fills "bob@2:5/7*5" on row 0.
        if (node != BoardAddress() || net != 1) {
            const QString to = handle + QLatin1Char('@') + node;
            if (selectNetwork(net)) {
                takeRecipient(to);
            } else {
                MailToNetid->setCurrentIndex(0);
                takeRecipient(to + QLatin1Char('*') + QString::number(net));
            }
        } else {
            MailToNetid->setCurrentIndex(0);
            takeRecipient(handle);
        }
    });
}

void frmNewMessage::mnuUserListing_Click() {
    if (sending_) return;
    trapped("mnuUserListing_Click", objectName(), [this] {
        const QString answer = pickUser ? pickUser() : QString();
        if (answer.isEmpty()) return;
        MailToNetid->setCurrentIndex(0);
        takeRecipient(answer);
    });
}

void frmNewMessage::mnuSendToAll_Click() {
    if (sending_) return;
    trapped("mnuSendToAll_Click", objectName(), [this] {
        if (CurrentUserRecord.securitylevel < 255) {
            ui::information(this, kTitle, QStringLiteral("Only a user with SysOp access may use this option."));
            return;
        }
        const QString answer = pickAllUsers ? pickAllUsers() : QString();
        if (answer.isEmpty()) return;
        MailToNetid->setCurrentIndex(0);
        takeRecipient(answer);
    });
}

void frmNewMessage::mnuAttach_Click() {
    // The menu item and cmdAttach both land here; the enabled check enforces the attach rule
    // however the slot is reached.
    if (sending_ || !mnuAttach->isEnabled()) return;
    trapped("mnuAttach_Click", objectName(), [this] {
        const QString chosen = ui::pickPath(this, QStringLiteral("Please select a file."), MailAttach->text(), true);
        if (chosen.isEmpty()) return;
        // In the board's form, as the board's files name their folders; a
        // file outside every mapped drive keeps its host path as it is.
        const QString picked = GetShortFilename(chosen).trimmed();
        const QString board = plat::boardPath(picked);
        // A path with no mapped drive comes back unchanged from boardPath and keeps the host form;
        // a mapped one is stored in upper case.
        MailAttach->setText(board == picked ? picked : board.toUpper());
    });
}

void frmNewMessage::mnuAbout_Click() {
    trapped("mnuAbout_Click", objectName(), [this] {
        frmAbout about(this);
        about.exec();
    });
}

void frmNewMessage::mnuSend_Click() {
    if (sending_) return;
    bool sent = false;
    trapped("mnuSend_Click", objectName(), [&] {
        // Another program's send holding SENDMAIL.LCK is waited for with
        // this window answering (its controls are off while it sends), its
        // title saying so.
        const WindowLockWait waiting(this, true);
        const QString to = MailTo->text().trimmed();
        if (to.isEmpty()) {
            ui::information(this, kTitle, QStringLiteral("You must enter a recipient for this message."));
            MailTo->setFocus();
            return;
        }
        if (MailSubject->text().trimmed().isEmpty()) {
            ui::information(this, kTitle, QStringLiteral("You must enter a subject for this message."));
            MailSubject->setFocus();
            return;
        }
        // Read at send time, so an attachment chosen before the recipient changed to one who may
        // not receive it is dropped.
        const QString attachment = mnuAttach->isEnabled() ? MailAttach->text() : QString();
        // The box's lines end in LF; a message's lines end in CR LF.
        const QString text = txtMessage->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        // Compares the first nine characters regardless of case, so "All Users" or "ALL USERS x"
        // take this path.
        if (to.left(9).toLower() == QLatin1String("all users")) {
            if (MailToNetid->currentIndex() != 0) {
                ui::information(this, kTitle,
                                QStringLiteral("You may only send email to \"all users\" if the chosen network is Local."));
                return;
            }
            DisableControls();
            // How far the send is, in the window's title while it goes.
            const QString title = windowTitle();
            // The progress callback writes "Sending done of total" into the title, and the title
            // is restored once SendAllUsers returns.
            outmail::SendAllUsers(CurrentUser, CurrentUserRecord.securitylevel, MailTo->text(), MailSubject->text(), text,
                                  attachment, sent, this, [this, &title](qint32 done, qint32 total) {
                                      setWindowTitle(title + QStringLiteral(" - Sending %1 of %2").arg(done).arg(total));
                                  });
            setWindowTitle(title);
            return;
        }
        const int row = MailToNetid->currentIndex();
        // A row outside NetList passes an empty entry, which leaves CompleteRecipient nothing to
        // take a network from.
        const RecipientCheck check = CompleteRecipient(to, row >= 0 && row < NetList.size() ? NetList[row] : QString());
        if (!check.ok()) {
            ui::information(this, kTitle, check.refusal);
            return;
        }
        DisableControls();
        outmail::SendEmail(QString::number(CurrentUser), check.address, MailSubject->text(), text, attachment, true,
                           sent, this);
    });
    // `sent` is set by the outmail call. Checks that fail before DisableControls leave sending_
    // false, so those failures skip the re-enable.
    if (sent) {
        MessageSent = true;
        // Cleared before accept so the close and reject guards no longer hold the window.
        sending_ = false;
        accept();
    } else if (sending_) {
        EnableControls();
    }
}

void frmNewMessage::closeEvent(QCloseEvent* e) {
    // Not while a message is on its way.
    if (sending_) {
        e->ignore();
        return;
    }
    // The dialog's own close asks through reject().
    QDialog::closeEvent(e);
}

bool frmNewMessage::draftTyped() const {
    // QLineEdit::setText clears a box's modified flag, so a recipient filled by a picker or a
    // reply does not count as typed.
    return MailTo->isModified() || MailSubject->isModified() || MailAttach->isModified() ||
           txtMessage->document()->isModified();
}

void frmNewMessage::reject() {
    if (sending_) return;
    // Esc and Close drop a typed message only when the sysop says so.
    bool drop = true;
    trapped("reject", objectName(), [&] {
        if (draftTyped())
            drop = ui::question(this, QStringLiteral("Ferro - New Message"),
                                QStringLiteral("Close this message without sending it?"), ui::Answer::No);
    });
    // `drop` starts true, so a window with nothing typed closes without asking.
    if (drop) QDialog::reject();
}

}  // namespace ferro
