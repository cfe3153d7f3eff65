// The composer: the recipient's checks and completion, the attach rule,
// replies, the pickers, and what a send writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>
#include <algorithm>

#include "mailreader/ComposerWindow.h"
#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/mailreader/FerroFixture.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

// The standard board with user `user` (level `level`) at the keyboard.
struct Desk {
    // Fixture for a standard board with user 1's record loaded. Its security level is then
    // overridden with level: 255 by default, which is sysop level, while 254 is already below it
    // in PickersFillInTheRecipient. The constructor and the destructor both reset ReplyMode,
    // MessageSent and CurrentMessage, so a send or a reply in one case leaves nothing for the
    // next.
    TempBoard b;
    explicit Desk(qint16 level = 255) {
        sendfix::writeStandardBoard(b);
        qint16 flag = 0;
        ferro::CurrentUser = 1;
        ferro::CurrentUserRecord = GetUser(1, flag);
        ferro::CurrentUserRecord.securitylevel = level;
        ferro::ReplyMode = false;
        ferro::MessageSent = false;
        ferro::CurrentMessage = {};
        CurrentFolder = 1;
    }
    ~Desk() {
        ferro::ReplyMode = false;
        ferro::MessageSent = false;
        ferro::CurrentMessage = {};
    }
};

// A negative row leaves the network box as it is. The recipient is set before the row, so a '*' in
// it can take effect first.
void fill(frmNewMessage& w, const QString& to, int row, const QString& subject, const QString& text) {
    w.MailTo->setText(to);
    if (row >= 0) w.MailToNetid->setCurrentIndex(row);
    w.MailSubject->setText(subject);
    w.txtMessage->setPlainText(text);
}

// A header from handle at node on network net, sent to user 1 (Sysop). Only network 1 gets a
// sender user number, 2, and every other network gets 0.
MessageHeader from(const QString& handle, const QString& node, qint16 net, const QString& subject) {
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = net == 1 ? 2 : 0;
    h.ToUserNo = 1;
    h.FromHandle = handle;
    h.FromNetNode = node;
    h.FromNetId = net;
    h.ToHandle = QStringLiteral("Sysop");
    h.ToNetNode = QStringLiteral("0");
    h.ToNetId = 1;
    h.Subject = subject;
    return h;
}

}  // namespace

TEST(ComposerRules, RecipientIsCheckedAndCompleted) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    // In each case exactly one of want and refusal is set. entry is the network box's line,
    // "first,second,name". The cases show a bare name getting "@0", and an address without '*'
    // getting '*' and the first field, as "joe@x" with "5,4,FullNet" gives "joe@x*5". A typed '*'
    // network is kept whatever the entry says.
    struct Case {
        const char* typed;
        const char* entry;
        const char* want;     // the completed address, or
        const char* refusal;  // the message
    } cases[] = {
        {" bob ", "0,0,Local", "bob@0*0", nullptr},
        {"bob", "4,4,FidoNet", "bob@0*4", nullptr},
        {"joe@x", "5,4,FullNet", "joe@x*5", nullptr},
        {"joe@1:2/3*4", "0,0,Local", "joe@1:2/3*4", nullptr},
        {"joe@x*0", "4,4,FidoNet", "joe@x*0", nullptr},  // 0 and 1 need no SYSTEMID
        {"joe@x*1", "0,0,Local", "joe@x*1", nullptr},
        {"bob*4", "0,0,Local", nullptr, "Invalid TO: Format"},
        {"bob*4@x", "0,0,Local", nullptr, "Invalid TO: Format"},
        {"joe@x*7", "0,0,Local", nullptr, "The network you specified is invalid."},
        {"joe@x*-2", "0,0,Local", nullptr, "The network you specified is invalid."},
    };
    for (const Case& c : cases) {
        // For refusals only the text is compared, and the address is not looked at.
        const RecipientCheck r = CompleteRecipient(QString::fromLatin1(c.typed), QString::fromLatin1(c.entry));
        if (c.want) {
            EXPECT_TRUE(r.ok()) << c.typed;
            EXPECT_EQ(r.address, QString::fromLatin1(c.want)) << c.typed;
        } else {
            EXPECT_EQ(r.refusal, QString::fromLatin1(c.refusal)) << c.typed;
        }
    }
}

// MayAttach takes the level, the recipient, the network row and two level thresholds, 5 and 20.
// From 5 a user may attach only to user "1" on row 0, where spaces and a leading zero are allowed.
// From 20 a user may attach to anyone on any row.
TEST(ComposerRules, AttachPermission) {
    struct Case {
        qint16 level;
        const char* to;
        int row;
        bool may;
    } cases[] = {
        {4, "1", 0, false},       // below emlsysfile
        {5, "1", 0, true},        // the sysop on Local
        {5, " 01 ", 0, true},
        {5, "1", 1, false},       // another network: the rule for everybody else
        {5, "1@0*0", 0, false},
        {5, "bob", 0, false},
        {19, "bob", 0, false},
        {20, "bob", 0, true},
        {20, "joe@x*4", 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayAttach(c.level, QString::fromLatin1(c.to), c.row, 5, 20), c.may) << c.level << " " << c.to;

    // At level 10 only the sysop rule applies. Attach is enabled as soon as the recipient is "1"
    // on the Local row, and disabled again on another row. Send to all stays off below sysop
    // level.
    Desk d(10);
    frmNewMessage w;
    EXPECT_FALSE(w.mnuAttach->isEnabled());
    EXPECT_FALSE(w.mnuSendToAll->isEnabled());
    w.MailTo->setText("1");
    EXPECT_TRUE(w.mnuAttach->isEnabled());
    EXPECT_TRUE(w.cmdAttach->isEnabled());
    w.MailToNetid->setCurrentIndex(1);
    EXPECT_FALSE(w.cmdAttach->isEnabled());
}

// Each refused send shows one box titled "Ferro - Send Message" and keeps the window open and
// editable, with the typed recipient unchanged. The snapshot comparison shows that no file of the
// board was written or removed.
TEST(Composer, ValidationKeepsTheWindowOpenAndWritesNothing) {
    struct Case {
        const char* to;
        int row;
        const char* subject;
        const char* message;
    } cases[] = {
        {"  ", 0, "Hi", "You must enter a recipient for this message."},
        {"Bob", 0, "  ", "You must enter a subject for this message."},
        {"All Users > 10", 1, "Hi", "You may only send email to \"all users\" if the chosen network is Local."},
        {"bob*4", 0, "Hi", "Invalid TO: Format"},
        {"joe@x*7", 0, "Hi", "The network you specified is invalid."},
        {"nobody", 0, "Hi", "The user specified is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Desk d;
        frmNewMessage w;
        fill(w, QString::fromLatin1(c.to), c.row, QString::fromLatin1(c.subject), "Text");
        const auto before = sendfix::snapshot(d.b);
        ui::Script script;
        w.mnuSend_Click();
        EXPECT_EQ(script.messages(), QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(script.asked[0].title, QStringLiteral("Ferro - Send Message"));
        EXPECT_FALSE(ferro::MessageSent);
        EXPECT_EQ(w.result(), 0);
        EXPECT_TRUE(w.mnuSend->isEnabled());  // editable again
        EXPECT_FALSE(w.MailTo->isReadOnly());
        EXPECT_EQ(w.MailTo->text(), QString::fromLatin1(c.to));
        EXPECT_TRUE(sendfix::changes(before, sendfix::snapshot(d.b)).isEmpty());
    }
}

TEST(Composer, SendCompletesTheAddressAndCloses) {
    struct Case {
        const char* to;
        int row;
        qint32 toUser;      // EMAIL record, or 0 for a spool entry
        const char* node;
        qint16 net;
    } cases[] = {
        {"Bob", 0, 2, "0", 1},
        {"Bob@100*1", 0, 2, "0", 1},
        {"joe", 2, 0, "0", 4},           // network row FidoNet
        {"joe@1:2/3*4", 0, 0, "1:2/3", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Desk d;
        frmNewMessage w;
        fill(w, QString::fromLatin1(c.to), c.row, "Subject", "Line one\nLine two");
        // The network box is disabled while the typed address carries its own '*' network.
        EXPECT_EQ(w.MailToNetid->isEnabled(), !QString::fromLatin1(c.to).contains('*'));
        ui::Script script;
        w.mnuSend_Click();
        EXPECT_TRUE(script.asked.empty());
        EXPECT_TRUE(ferro::MessageSent);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        QList<MessageHeader> written;
        if (c.toUser) {
            written = fixture::readHeaders(d.b, "EMAIL");
        } else {
            const QByteArray spool = d.b.read("dat/SPOOL.NET");
            // The first 582 bytes of the spool are decoded as one header record, so a shorter
            // spool means no record was written.
            ASSERT_GE(spool.size(), 582);
            written << rec::decodeRecord<MessageHeader>(spool.left(582));
        }
        ASSERT_EQ(written.size(), 1);
        EXPECT_EQ(written[0].ToUserNo, c.toUser);
        EXPECT_EQ(written[0].ToNetNode, QString::fromLatin1(c.node));
        EXPECT_EQ(written[0].ToNetId, c.net);
        EXPECT_EQ(written[0].Subject, QStringLiteral("Subject"));
        const auto copies = fixture::readHeaders(d.b, "SNTEMAIL");
        ASSERT_EQ(copies.size(), 1);
        // The text's LF line ends become CR LF, and a CR LF is added after the last line.
        EXPECT_EQ(fixture::texts(d.b, "SNTEMAIL")[0], QByteArray("Line one\r\nLine two\r\n"));
        ferro::MessageSent = false;
    }
}

// A send that cannot be made stops before its first change: the composer
// stays open and a box says that nothing was sent, naming the file and the
// reason; the board is as it was.
TEST(Composer, ASendRefusedBeforeItsFirstChangeSaysNothingWasSentAndStaysOpen) {
    // The named file is replaced by a directory so that reading it fails. The attachment lies
    // outside the board, and the send must not copy it either, so no sysop/1 folder may appear.
    struct Case {
        const char* to;
        const char* file;  // made a folder, so that it cannot be read
        const char* named;
    } cases[] = {
        {"Bob", "dat/DBSEQ.DAT", "DBSEQ.DAT"},
        {"joe@1:2/3*4", "dat/DBSEQ.DAT", "DBSEQ.DAT"},
        {"joe@1:2/3*4", "dat/SPOOL.NET", "SPOOL.NET"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + c.file);
        Desk d;
        // The path is split at its first '/' into the folder and the file name.
        QFile::remove(d.b.path(QString(c.file).section('/', 0, 0), QString(c.file).section('/', 1)));
        ASSERT_TRUE(QDir().mkpath(d.b.path(QString(c.file).section('/', 0, 0), QString(c.file).section('/', 1))));
        d.b.write("outside/NOTE.TXT", "attached");
        const auto before = sendfix::snapshot(d.b);
        frmNewMessage w;
        fill(w, QString::fromLatin1(c.to), 0, "Subject", "Text");
        w.MailAttach->setText(d.b.path("outside", "NOTE.TXT"));
        ui::Script script;
        w.mnuSend_Click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(script.asked[0].text.startsWith("Nothing was sent: ")) << script.asked[0].text.toStdString();
        EXPECT_TRUE(script.asked[0].text.contains(c.named)) << script.asked[0].text.toStdString();
        EXPECT_FALSE(ferro::MessageSent);
        EXPECT_NE(w.result(), QDialog::Accepted);
        EXPECT_TRUE(w.mnuSend->isEnabled());
        EXPECT_TRUE(sendfix::changes(before, sendfix::snapshot(d.b)).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(d.b.path("sysop", "1")));
    }
}

TEST(Composer, ReplyAddressesTheSender) {
    struct Case {
        MessageHeader h;
        const char* to;
        int row;
    } cases[] = {
        {from("Bob", "100", 1, " Lunch "), "Bob", 0},                   // local mail
        {from("Joe", "1:2/3", 4, "Lunch"), "Joe@1:2/3", 2},             // a network with a row
        {from("Max", "9:9/9", 6, "Lunch"), "Max@9:9/9*6", 0},           // a network without one
        {from("Ann", "200", 1, "Lunch"), "Ann@200", 1},                 // another board on ZelkNet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Desk d;
        MessageHeader h = c.h;
        qint16 flag = 0;
        // The literal is split so that "\x03" does not run on into "\x034", which C++ would read
        // as one longer escape. The reply's quote shows the \x03 and the digit after it dropped,
        // as "Second line".
        AppendMessage("EMAIL", h, QByteArray("First line\r\nSecond \x03" "4line\r\n"), flag);
        ferro::ReplyMode = true;
        ferro::CurrentMessage = ferrofx::messageAt(1);
        frmNewMessage w;
        EXPECT_EQ(w.MailTo->text(), QString::fromLatin1(c.to));
        EXPECT_EQ(w.MailToNetid->currentIndex(), c.row);
        EXPECT_EQ(w.MailSubject->text(), QStringLiteral("Lunch"));
        // The subject is trimmed and repeated as a "Re:" line. Each line of the text is quoted
        // with "> ", and the result ends in a blank line.
        EXPECT_EQ(w.txtMessage->toPlainText(), QStringLiteral("Re: Lunch\n\n> First line\n> Second line\n\n"));
        EXPECT_TRUE(w.FocusText);
    }
}

TEST(Composer, PickersFillInTheRecipient) {
    Desk d;
    struct Case {
        const char* answer;
        const char* to;
        int row;
    } cases[] = {
        {"Joe@1:2/3*4", "Joe@1:2/3", 2},
        {"Bob@100*1", "Bob", 0},
        {"Max@9:9/9*6", "Max@9:9/9*6", 0},
        {"Amy@0*0", "Amy@0", 0},
    };
    frmNewMessage w;
    for (const Case& c : cases) {
        // The row is moved to 3 before each pick, to show that the picker always sets the row
        // itself. Network 4 selects row 2 and drops the '*'. Network 6 has no row, so the full
        // address stays with row 0. Local addresses lose what the Local row implies.
        w.MailToNetid->setCurrentIndex(3);
        w.pickAddress = [&] { return QString::fromLatin1(c.answer); };
        w.mnuAddressBook_Click();
        EXPECT_EQ(w.MailTo->text(), QString::fromLatin1(c.to)) << c.answer;
        EXPECT_EQ(w.MailToNetid->currentIndex(), c.row) << c.answer;
    }
    w.MailTo->setText("unchanged");
    // A picker that returns an empty string leaves the recipient untouched.
    w.pickAddress = [] { return QString(); };
    w.mnuAddressBook_Click();
    EXPECT_EQ(w.MailTo->text(), QStringLiteral("unchanged"));

    w.MailToNetid->setCurrentIndex(2);
    w.pickUser = [] { return QStringLiteral("12"); };
    // The user picker puts in the number and switches back to the Local row.
    w.mnuUserListing_Click();
    EXPECT_EQ(w.MailTo->text(), QStringLiteral("12"));
    EXPECT_EQ(w.MailToNetid->currentIndex(), 0);

    w.pickAllUsers = [] { return QStringLiteral("all users > 10"); };
    w.mnuSendToAll_Click();
    EXPECT_EQ(w.MailTo->text(), QStringLiteral("all users > 10"));

    // Below sysop level the dialog is not even opened.
    ferro::CurrentUserRecord.securitylevel = 254;
    bool asked = false;
    w.pickAllUsers = [&] {
        asked = true;
        return QStringLiteral("all users > 1");
    };
    ui::Script script;
    w.mnuSendToAll_Click();
    EXPECT_FALSE(asked);
    EXPECT_EQ(script.messages(), QStringList{"Only a user with SysOp access may use this option."});
}

TEST(Composer, AttachmentGoesOnlyWhereItIsAllowed) {
    for (qint16 level : {qint16(255), qint16(10)}) {
        SCOPED_TRACE(level);
        Desk d(level);
        d.b.write("spare/report.txt", "attached");
        frmNewMessage w;
        // The board lies on drive C:.
        const EnvScope drive("ZELK_DRIVE_C", QFile::encodeName(d.b.root()));
        if (level == 255) {
            ui::Script script;
            script.answerText(d.b.path("spare", "report.txt"));
            w.mnuAttach_Click();
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_EQ(script.asked[0].title, QStringLiteral("Please select a file."));
            // The board's form of the path, never the host path in capitals.
            EXPECT_EQ(w.MailAttach->text(), QStringLiteral("C:\\SPARE\\REPORT.TXT"));
            // Outside every mapped drive the host path stays as it is.
            script.answerText(d.b.path("spare", "report.txt"));
            {
                const EnvScope unmapped("ZELK_DRIVE_C");
                qunsetenv("ZELK_DRIVE_C");
                w.mnuAttach_Click();
            }
            EXPECT_EQ(w.MailAttach->text(), d.b.path("spare", "report.txt"));
            w.MailAttach->setText(QStringLiteral("C:\\SPARE\\REPORT.TXT"));
        } else {
            // At level 10 a typed attachment is not allowed. The header's AttFileName stays empty
            // and nothing is copied under sysop/1.
            w.MailAttach->setText(d.b.path("spare", "report.txt"));  // typed, but not allowed
        }
        fill(w, "Bob", 0, "With file", "See attached");
        w.mnuSend_Click();
        ASSERT_TRUE(ferro::MessageSent);
        const auto mail = fixture::readHeaders(d.b, "EMAIL");
        ASSERT_EQ(mail.size(), 1);
        EXPECT_EQ(mail[0].AttFileName, level == 255 ? QStringLiteral("REPORT.TXT") : QString());
        EXPECT_EQ(d.b.exists("sysop/1/REPORT.TXT"), level == 255);
    }
}

// Enter in the recipient or subject box clicks no button; Esc and Close
// drop a typed message only when the sysop agrees, an untouched one at once.
TEST(Composer, EnterAndEscKeepWhatWasTyped) {
    Desk d;
    {
        frmNewMessage w;
        int picks = 0;
        w.pickAddress = [&] {
            ++picks;
            return QString();
        };
        w.show();
        // Neither button is default or autoDefault, so Return in a line edit has no button to
        // click. picks staying 0 proves it.
        EXPECT_FALSE(w.cmdTo->isDefault() || w.cmdTo->autoDefault());
        EXPECT_FALSE(w.cmdAttach->isDefault() || w.cmdAttach->autoDefault());
        for (QLineEdit* box : {w.MailTo, w.MailSubject}) {
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("x"));
            QTest::keyClick(box, Qt::Key_Return);
        }
        EXPECT_EQ(picks, 0);
        EXPECT_TRUE(w.isVisible());

        ui::Script script;
        // No keeps the window and what was typed, and Yes to the same question from Close rejects
        // the window.
        script.answer(ui::Answer::No);
        QTest::keyClick(w.MailSubject, Qt::Key_Escape);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("Ferro - New Message"));
        EXPECT_EQ(script.asked[0].text, QStringLiteral("Close this message without sending it?"));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(w.MailTo->text(), QStringLiteral("x"));
        script.answer(ui::Answer::Yes);
        w.mnuClose->trigger();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    {
        // A reply's quote alone is not typing.
        frmNewMessage w;
        // The text holds only quoted lines, and the recipient is set through setText. Neither
        // counts as typing, so Esc closes the window without asking.
        w.txtMessage->setPlainText(QStringLiteral("> quoted"));
        w.MailTo->setText(QStringLiteral("Bob"));
        w.show();
        ui::Script script;
        QTest::keyClick(w.txtMessage, Qt::Key_Escape);
        EXPECT_TRUE(script.asked.empty());
        EXPECT_FALSE(w.isVisible());
    }
}

TEST(Composer, SendToAllFromTheComposer) {
    Desk d;
    frmNewMessage w;
    EXPECT_TRUE(w.mnuSendToAll->isEnabled());
    // "all users = 10" matches three users on the standard board. A title change is recorded on
    // each send step, from "Sending 0 of 3" through "3 of 3", before the title is restored. The
    // send ends with one summary box.
    fill(w, "all users = 10", 0, "Notice", "For everybody at level 10");
    // The window's title tells how far the send is while it goes.
    const QString title = w.windowTitle();
    QStringList titles;
    QObject::connect(&w, &QWidget::windowTitleChanged, [&](const QString& t) { titles << t; });
    ui::Script script;
    w.mnuSend_Click();
    EXPECT_EQ(script.messages(), QStringList{"Users matched: 3\r\nMessages sent: 3\r\nFailed: 0"});
    ASSERT_GE(titles.size(), 2) << titles.join('|').toStdString();
    EXPECT_EQ(titles.first(), title + QStringLiteral(" - Sending 0 of 3"));
    EXPECT_TRUE(titles.contains(title + QStringLiteral(" - Sending 3 of 3"))) << titles.join('|').toStdString();
    EXPECT_EQ(titles.last(), title);
    EXPECT_TRUE(ferro::MessageSent);
    EXPECT_EQ(fixture::readHeaders(d.b, "EMAIL").size(), 2);
}

// The box holds at most 32767 characters, and an insertion is cut to what still fits. For example,
// 20 characters pasted at 10 into 32760 keep 32767 - 32760 = 7, and they stay together at position
// 10.
TEST(Composer, MessageTextHoldsAtMost32767Characters) {
    struct Case {
        const char* what;
        int before;       // characters already in the box
        int at;           // where the insertion goes
        int inserted;     // 'b's inserted there
        int keptInserted; // of those, how many stay
    } cases[] = {
        {"a long text set at once", 0, 0, 40000, 32767},
        {"typing at the end of a full box", 32767, 32767, 1, 0},
        {"typing up to the limit", 32764, 32764, 3, 3},
        {"a paste into the middle", 32760, 10, 20, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desk d;
        frmNewMessage w;
        w.txtMessage->setPlainText(QString(c.before, QLatin1Char('a')));
        QTextCursor cursor = w.txtMessage->textCursor();
        cursor.setPosition(c.at);
        w.txtMessage->setTextCursor(cursor);
        w.txtMessage->insertPlainText(QString(c.inserted, QLatin1Char('b')));
        const QString text = w.txtMessage->toPlainText();
        EXPECT_EQ(text.size(), std::min(c.before + c.inserted, 32767));
        EXPECT_EQ(text.count(QLatin1Char('b')), c.keptInserted);
        EXPECT_EQ(text.mid(c.at, c.keptInserted), QString(c.keptInserted, QLatin1Char('b')));
    }
}
