// Sending to all users: the expression, who gets the message, the summary;
// and the dialog that builds the expression.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "mailreader/FerroState.h"
#include "mailreader/SendMail.h"
#include "msgbase/SendJob.h"
#include "mailreader/SendToAllDialog.h"
#include "msgbase/MessageHeader.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

// Recipients as the written mail shows them: ToUserNo of every EMAIL record,
// and ToHandle of every spool entry.
QList<qint32> emailRecipients(const TempBoard& b) {
    QList<qint32> out;
    for (const MessageHeader& h : fixture::readHeaders(b, "EMAIL")) out << h.ToUserNo;
    return out;
}

QStringList spoolRecipients(const TempBoard& b) {
    const QByteArray spool = b.read("dat/SPOOL.NET");
    QStringList out;
    for (qsizetype at = 0; at + 582 <= spool.size();) {
        const MessageHeader h = rec::decodeRecord<MessageHeader>(spool.mid(at, 582));
        out << h.ToHandle;
        at += 582 + h.MsgLength;
    }
    return out;
}

QString summary(int matched, int sent, int failed) {
    return QStringLiteral("Users matched: %1\r\nMessages sent: %2\r\nFailed: %3").arg(matched).arg(sent).arg(failed);
}

}  // namespace

TEST(SendAllUsers, ExpressionTable) {
    struct Case {
        const char* expression;
        QList<qint32> email;  // in user order; user 5 forwards to 9
        QStringList spool;    // user 6 forwards over FidoNet
        int matched;
    } cases[] = {
        {"all users > 10", {1, 4, 9, 7}, {}, 4},
        {"allusers>254", {1}, {}, 1},
        {"all users < 10", {8}, {}, 1},  // the free slot (level 0) is nobody
        {"ALL USERS = 10", {2, 9}, {"eve.smith"}, 3},
        {"all users = 10.5", {}, {}, 0},
        {"all users ! a", {1, 7}, {"eve.smith"}, 3},
        {"all users $ c", {1, 4}, {}, 2},
        {"all users$Z", {7}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TempBoard b;
        sendfix::writeStandardBoard(b);
        const QByteArray users = b.read("dat/USERFILE.DAT");
        ui::Script script;
        bool ok = false;
        const auto r = outmail::SendAllUsers(1, 255, QString::fromLatin1(c.expression), "To all", "Notice", {}, ok);
        EXPECT_EQ(r.matched, c.matched);
        EXPECT_EQ(r.sent, c.matched);
        EXPECT_EQ(r.failed, 0);
        EXPECT_EQ(ok, c.matched > 0);
        EXPECT_EQ(emailRecipients(b), c.email);
        EXPECT_EQ(spoolRecipients(b), c.spool);
        EXPECT_FALSE(b.exists("db/SNTEMAIL.DAT"));  // no sent copies
        EXPECT_EQ(script.messages(), QStringList{summary(c.matched, c.matched, 0)});
        // Counted once per message written.
        EXPECT_EQ(b.read("dat/STATKORB.DAT"), sendfix::counters(1017 + c.matched, 1018 + c.matched));
        EXPECT_EQ(b.read("dat/USERFILE.DAT"), sendfix::usersCounted(users, 1, c.matched));
        EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join('\n').toStdString();
    }
}

TEST(SendAllUsers, RefusedExpressionsSendNothing) {
    const QString noParameters =
        QStringLiteral("You are attempting to send a message to all users, but have not provided any parameters.");
    const QString improper = QStringLiteral(
        "Improper format to send to all users.\r\nSend to \"all users <>= securitylevel\" or \"all users !$ flag\".");
    const QString notNumber = QStringLiteral("The security level to compare with must be a number.");
    struct Case {
        const char* expression;
        qint16 level;
        QString message;
    } cases[] = {
        {"all users", 255, noParameters},
        {"all users $", 255, noParameters},
        {"all users ? 5", 255, improper},
        {"all users # A", 255, improper},
        {"all users > abc", 255, notNumber},  // read as 0 it would reach everybody
        {"all users > 1x", 255, notNumber},
        {"all users = .", 255, notNumber},
        {"all users > 10", 254, QStringLiteral("Only a user with SysOp access may use this option.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        TempBoard b;
        sendfix::writeStandardBoard(b);
        const auto before = sendfix::snapshot(b);
        ui::Script script;
        bool ok = true;
        const auto r = outmail::SendAllUsers(1, c.level, QString::fromLatin1(c.expression), "S", "T", {}, ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(r.matched, 0);
        EXPECT_EQ(script.messages(), QStringList{c.message});
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("Ferro - Send Message"));
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        EXPECT_TRUE(sendfix::changes(before, sendfix::snapshot(b)).isEmpty());
    }
}

// A write that fails stops the send: the users after it are left to the
// next holder, which sends them the message once the file mends.
TEST(SendAllUsers, AFailedWriteLeavesTheRestToTheNextHolder) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    QDir().mkpath(b.path("db", "EMAIL.BIN"));  // local mail cannot be written
    ui::Script script;
    bool ok = true;
    const auto r = outmail::SendAllUsers(1, 255, "all users = 10", "S", "T", {}, ok);
    // User 2 is the first; users 6 (forwarding to FidoNet) and 9 wait.
    EXPECT_EQ(r.matched, 3);
    EXPECT_EQ(r.sent, 0);
    EXPECT_FALSE(ok);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("The message was sent to 0 of 3 users; the rest could not be sent now ("))
        << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("EMAIL.BIN")) << script.messages()[0].toStdString();
    EXPECT_TRUE(spoolRecipients(b).isEmpty());
    EXPECT_TRUE(b.exists("db/SENDALL.JOB"));

    QDir(b.path("db", "EMAIL.BIN")).removeRecursively();
    const mb::PendingSend left = mb::finishPendingSend();
    EXPECT_TRUE(left.found);
    EXPECT_TRUE(left.ok) << left.error.toStdString();
    QList<qint32> to;
    for (const MessageHeader& h : fixture::readHeaders(b, "EMAIL"))
        if (h.Subject == QStringLiteral("S")) to << h.ToUserNo;
    EXPECT_EQ(to, (QList<qint32>{2, 9}));
    EXPECT_EQ(spoolRecipients(b), QStringList{"eve.smith"});
    EXPECT_EQ(b.read("dat/STATKORB.DAT"), sendfix::counters(1020, 1021));
    EXPECT_FALSE(b.exists("db/SENDALL.JOB"));
}

// Every message in, but the statistics cannot be raised: the box says the
// message went to everybody and is not yet counted; the next holder counts
// it once, the sender's count (raised already) not again.
TEST(SendAllUsers, CountersLeftToTheNextHolderAreRaisedOnce) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    const QByteArray users = b.read("dat/USERFILE.DAT");
    const QByteArray stats = b.read("dat/STATKORB.DAT");
    QFile::remove(b.path("dat", "STATKORB.DAT"));
    QDir().mkpath(b.path("dat", "STATKORB.DAT"));
    ui::Script script;
    bool ok = true;
    const auto r = outmail::SendAllUsers(1, 255, "all users > 10", "S", "T", {}, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.sent, 4);
    EXPECT_EQ(emailRecipients(b), (QList<qint32>{1, 4, 9, 7}));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("The message was sent to 4 users, but it is not yet counted"))
        << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("STATKORB.DAT")) << script.messages()[0].toStdString();

    QDir(b.path("dat", "STATKORB.DAT")).removeRecursively();
    b.write("dat/STATKORB.DAT", stats);
    const mb::PendingSend left = mb::finishPendingSend();
    EXPECT_TRUE(left.ok) << left.error.toStdString();
    EXPECT_EQ(emailRecipients(b), (QList<qint32>{1, 4, 9, 7}));
    EXPECT_EQ(b.read("dat/STATKORB.DAT"), sendfix::counters(1021, 1022));
    EXPECT_EQ(b.read("dat/USERFILE.DAT"), sendfix::usersCounted(users, 1, 4));
    EXPECT_FALSE(b.exists("db/SENDALL.JOB"));
}

// The window's events run between a batch's messages and the sync of its
// record, not only after both: on a busy disk the sync alone may take as
// long as the batch. Seen from the events: EMAIL holds messages the record
// on the disk does not yet name.
TEST(SendAllUsers, EventsRunBeforeABatchRecordIsSynced) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    // Recipients the record names as settled, or in the batch being raised.
    const auto named = [&b] {
        qint64 reached = 0;
        for (const QByteArray& line : b.read("db/SENDALL.JOB").split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() > 1 && (words[0] == "DONE" || words[0] == "RAISE"))
                reached = qMax(reached, words[1].toLongLong());
        }
        return reached;
    };
    qint64 ahead = 0;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (!b.exists("db/SENDALL.JOB")) return;
        qint64 in = 0;
        for (const MessageHeader& h : fixture::readHeaders(b, "EMAIL")) in += h.Subject == QStringLiteral("S");
        ahead = qMax(ahead, in - named());
    });
    tick.start();
    ui::Script script;
    bool ok = false;
    const auto r = outmail::SendAllUsers(1, 255, "all users > 10", "S", "T", {}, ok);
    tick.stop();
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.sent, 4);
    EXPECT_GT(ticks, 0);
    EXPECT_GT(ahead, 0);
    EXPECT_FALSE(b.exists("db/SENDALL.JOB"));
}

TEST(SendAllUsers, OneAttachmentCopyServesEveryMessage) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    b.write("spare/notes.txt", "shared file");
    b.write("sysop/1/NOTES.TXT", "an earlier message's file");
    ui::Script script;
    bool ok = false;
    outmail::SendAllUsers(1, 255, "all users > 10", "S", "T", b.path("spare", "notes.txt"), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(QDir(b.path("sysop", "1")).entryList(QDir::Files), (QStringList{"NOTES.TXT", "NOTES~1.TXT"}));
    EXPECT_EQ(b.read("sysop/1/NOTES.TXT"), QByteArray("an earlier message's file"));
    EXPECT_EQ(b.read("sysop/1/NOTES~1.TXT"), QByteArray("shared file"));
    const auto headers = fixture::readHeaders(b, "EMAIL");
    ASSERT_EQ(headers.size(), 4);
    for (const MessageHeader& h : headers) {
        EXPECT_EQ(h.AttFileName, QStringLiteral("NOTES~1.TXT"));
        EXPECT_EQ(h.AttFilePath, b.path("sysop") + QStringLiteral("\\1\\NOTES~1.TXT"));
        EXPECT_EQ(h.AttFileSize, 11);
    }
}

TEST(SendToAllDialog, BuildsTheExpression) {
    ferro::DialogParameter = QStringLiteral("left over");
    struct Case {
        int option;
        const char* keys;
        const char* want;  // nullptr: the dialog stays open
        const char* message;
    } cases[] = {
        {0, "10", "all users > 10", nullptr},
        {1, "1a0", "all users < 10", nullptr},   // letters refused for a level
        {2, "2550", "all users = 255", nullptr},  // three characters at most
        {3, "a", "all users ! A", nullptr},      // made upper case
        {4, "z9", "all users $ Z", nullptr},
        {3, "5", nullptr, "Please enter a value."},
        {0, "", nullptr, "Please enter a value."},
        {0, ".", nullptr, "The security level must be a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        frmSendToAll d;
        EXPECT_TRUE(ferro::DialogParameter.isEmpty());
        EXPECT_TRUE(d.Option1[0]->isChecked());
        d.Option1[size_t(c.option)]->click();
        QTest::keyClicks(d.ValueValue, QString::fromLatin1(c.keys));
        ui::Script script;
        d.cmdOk_Click();
        if (c.want) {
            EXPECT_EQ(ferro::DialogParameter, QString::fromLatin1(c.want));
            EXPECT_EQ(d.result(), QDialog::Accepted);
            EXPECT_TRUE(script.asked.empty());
        } else {
            EXPECT_TRUE(ferro::DialogParameter.isEmpty());
            EXPECT_EQ(script.messages(), QStringList{QString::fromLatin1(c.message)});
            EXPECT_EQ(script.asked[0].title, QStringLiteral("Ferro - Send to All Users"));
        }
        ferro::DialogParameter.clear();
    }
}

TEST(SendToAllDialog, SwitchingBetweenLevelAndLetterClearsTheValue) {
    frmSendToAll d;
    QTest::keyClicks(d.ValueValue, "10");
    d.Option1[3]->click();
    EXPECT_EQ(d.ValueValue->text(), QString());
    EXPECT_EQ(d.ValueValue->maxLength(), 1);
    QTest::keyClicks(d.ValueValue, "a");
    d.Option1[4]->click();  // a letter stays a letter
    EXPECT_EQ(d.ValueValue->text(), QStringLiteral("A"));
    d.Option1[0]->click();
    EXPECT_EQ(d.ValueValue->text(), QString());
    EXPECT_EQ(d.ValueValue->maxLength(), 3);
    d.cmdCancel->click();
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}
