// The send engine: every file a sending touches, byte for byte.
#include <gtest/gtest.h>

#include <QDir>

#include <functional>

#include <QDirIterator>
#include <QProcess>
#include <sys/stat.h>

#include "platform/SingleInstance.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"

#include "mailreader/ComposerWindow.h"
#include "mailreader/SendMail.h"
#include "tests/common/Accounts.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

using sendfix::Mail;

namespace {

// The send below passes "Hi there  ", so the stored text shows the trailing spaces dropped and a
// CRLF added: "Hi there" plus "\r\n" makes 10 bytes.
const QByteArray kText = "Hi there\r\n";  // "Hi there" as stored

// One case's outcome. The keys of files are compared exactly against the changed paths, so a file
// the send touches but the case does not list fails the case. A removed file would appear as a
// null array, as changes() reports it.
struct Expect {
    QMap<QString, QByteArray> files;  // every file that changes, as it must be afterwards
    QStringList messages;             // message boxes shown
    bool success = true;
};

// The files of one local message: the mail, its sent copy, the notices,
// the counters and the sender's total.
void local(Expect& e, const TempBoard& b, const Mail& m, const QList<int>& nodes, bool sentCopy = true) {
    // The standard board has no EMAIL base, so EMAIL.BIN holds only this text and the header's
    // MsgPos is 1, its first byte.
    e.files["db/EMAIL.DAT"] = sendfix::headerImage(m, "EMAIL", 1);
    e.files["db/EMAIL.BIN"] = m.text;
    // The SNTEMAIL image differs from the EMAIL one: headerImage sets the copy flag at offset 374
    // and blanks the attachment fields for it.
    if (sentCopy) {
        e.files["db/SNTEMAIL.DAT"] = sendfix::headerImage(m, "SNTEMAIL", 1);
        e.files["db/SNTEMAIL.BIN"] = m.text;
    }
    // Each node number gets an IN<n>.QUE holding the notice. On the standard board user 2 is on
    // nodes 1 and 3 and user 9 is on node 2.
    for (int n : nodes)
        e.files[QStringLiteral("control/IN%1.QUE").arg(n)] = sendfix::notice(m.fromHandle + " just sent you some email!");
    // The counters start at 1017 and 1018 and DBSEQ.DAT at 41. One message raises both counters by
    // one and takes sequence number 42, the default Mail::seqNo.
    e.files["dat/STATKORB.DAT"] = sendfix::counters(1018, 1019);
    e.files["dat/DBSEQ.DAT"] = sendfix::seq(42);
    // The user file is read at arrange time, before the send, so a case that rewrote the users
    // gets its own image back. The sender's totalemails, at byte 842 of the 1048-byte record, goes
    // up by one.
    e.files["dat/USERFILE.DAT"] = sendfix::usersCounted(b.read("dat/USERFILE.DAT"), m.from, 1);
}

// A network message goes nowhere in EMAIL and queues no notice. The spool gets the header with
// MsgPos 0, then the text; the sent copy, counters and sequence are as for local mail.
void network(Expect& e, const TempBoard& b, const Mail& m) {
    e.files["dat/SPOOL.NET"] = sendfix::headerImage(m, "EMAIL", 0) + m.text;
    e.files["db/SNTEMAIL.DAT"] = sendfix::headerImage(m, "SNTEMAIL", 1);
    e.files["db/SNTEMAIL.BIN"] = m.text;
    e.files["dat/STATKORB.DAT"] = sendfix::counters(1018, 1019);
    e.files["dat/DBSEQ.DAT"] = sendfix::seq(42);
    e.files["dat/USERFILE.DAT"] = sendfix::usersCounted(b.read("dat/USERFILE.DAT"), m.from, 1);
}

// The local mail to Bob. The header keeps toNode "0" and network 1 even when the address was typed
// as "0*0" or "100*1", as the first two cases show.
Mail toBob() {
    Mail m;
    m.to = 2;
    m.toHandle = "Bob";
    m.subject = "Hello";
    m.text = kText;
    return m;
}

// to is the recipient exactly as typed. attachment is relative to the board root, and empty means
// none. arrange runs after the standard board is written and before the snapshot, so its own
// writes are not counted as changes.
struct Case {
    const char* name;
    QString to;
    QString subject = QStringLiteral("Hello");
    QString attachment;
    // Prepares the board and says what must come of the sending.
    std::function<Expect(TempBoard&)> arrange;
};

}  // namespace

TEST(SendEmail, TableOfSendings) {
    const Case cases[] = {
        {"local by handle, any letter case", " bob @0*0 ", "Hello", {},
         [](TempBoard& b) {
             Expect e;
             // The leading and trailing spaces and the lower-case handle still find user 2.
             local(e, b, toBob(), {1, 3});
             return e;
         }},
        {"this board's own address on network 1 is local", "Bob@100*1", "Hello", {},
         [](TempBoard& b) {
             Expect e;
             // NET.1 holds SYSTEMID=100, so address 100 on network 1 counts as this board and
             // gives exactly the local result.
             local(e, b, toBob(), {1, 3});
             return e;
         }},
        {"by user number", "9@0*0", "Hello", {},
         [](TempBoard& b) {
             Mail m = toBob();
             // A bare number names the user record: 9 is Nina, who is on node 2.
             m.to = 9, m.toHandle = "Nina";
             Expect e;
             local(e, b, m, {2});
             return e;
         }},
        {"by real name", "carol jones@0*0", "Hello", {},
         [](TempBoard& b) {
             Mail m = toBob();
             // The real name matches regardless of case. Carol is on no node, so no queue is
             // written.
             m.to = 4, m.toHandle = "Carol";
             Expect e;
             local(e, b, m, {});
             return e;
         }},
        {"network mail goes to the spool", "Joe Far@1:2/3*4", "Hello", {},
         [](TempBoard& b) {
             Mail m = toBob();
             // The name and address are kept as typed; network 4's entry in the list is FidoNet.
             m.to = 0, m.toHandle = "Joe Far", m.toNode = "1:2/3", m.toNet = 4;
             Expect e;
             network(e, b, m);
             return e;
         }},
        {"a full-name network gets the real name", "Joe@2:5/9*5", "Hello", {},
         [](TempBoard& b) {
             Mail m = toBob();
             // Network 5 is the list's full-name network, so the sender appears by real name "Sys
             // Op" instead of handle "Sysop".
             m.to = 0, m.toHandle = "Joe", m.toNode = "2:5/9", m.toNet = 5, m.fromHandle = "Sys Op";
             Expect e;
             network(e, b, m);
             return e;
         }},
        {"forward to a user of this board", "Dave@0*0", "Hello", {},
         [](TempBoard& b) {
             // Dave forwards to user 9 on node "100" of network 1, that is this board, so the mail
             // is written to Nina and Dave's record is untouched.
             Mail m = toBob();
             m.to = 9, m.toHandle = "Nina";
             Expect e;
             local(e, b, m, {2});
             return e;
         }},
        {"forward over a network", "eve@0*0", "Hello", {},
         [](TempBoard& b) {
             // Eve's forward points to network 4, so the message becomes a spool entry addressed
             // to the forward handle and node.
             Mail m = toBob();
             m.to = 0, m.toHandle = "eve.smith", m.toNode = "1:2/3", m.toNet = 4;
             Expect e;
             network(e, b, m);
             return e;
         }},
        {"forward on this board to a free slot stays with the recipient", "Dave@0*0", "Hello", {},
         [](TempBoard& b) {
             // users[4] is user 5, Dave. Pointing his forward at the free record 3 makes the mail
             // stay with Dave. writeUsers runs before local() reads the user file, so the
             // expectation is built from this image.
             auto users = sendfix::standardUsers();
             users[4].forwarduserno = 3;  // the free slot
             sendfix::writeUsers(b, users);
             Mail m = toBob();
             m.to = 5, m.toHandle = "Dave";
             Expect e;
             local(e, b, m, {});
             return e;
         }},
        {"the tag follows the text", "Bob@0*0", "Hello", {},
         [](TempBoard& b) {
             // The tag's own trailing CRLFs are dropped, and two empty lines separate it from the
             // text: "Hi there\r\n" + "\r\n\r\n" + "-- Zelk tag line".
             b.write("txt/EMAIL.TAG", "-- Zelk tag line\r\n\r\n");
             Mail m = toBob();
             m.text = "Hi there\r\n\r\n\r\n-- Zelk tag line";
             Expect e;
             local(e, b, m, {1, 3});
             return e;
         }},
        {"a long subject is cut to 64", "Bob@0*0", QString(70, QLatin1Char('s')) + QStringLiteral("   "), {},
         [](TempBoard& b) {
             Mail m = toBob();
             m.subject = QByteArray(64, 's');
             Expect e;
             local(e, b, m, {1, 3});
             return e;
         }},
        {"an attachment is copied under its own name", "Bob@0*0", "Hello", "spare/report.txt",
         [](TempBoard& b) {
             // The file is copied into sysop/1, the sender's number, under an upper-case 8.3 name.
             // attSize 14 is the length of "attached bytes", and the stored path uses backslashes.
             b.write("spare/report.txt", "attached bytes");
             Mail m = toBob();
             m.attName = "REPORT.TXT", m.attSize = 14;
             m.attPath = plat::toCp1252(b.path("sysop") + "\\1\\REPORT.TXT");
             Expect e;
             local(e, b, m, {1, 3});
             e.files["sysop/1/REPORT.TXT"] = "attached bytes";
             return e;
         }},
        {"an earlier attachment of that name is kept", "Bob@0*0", "Hello", "spare/longname.txt",
         [](TempBoard& b) {
             // LONGNAME.TXT and LONGNA~1.TXT exist already, so the copy takes LONGNA~2.TXT.
             // Neither earlier file appears among the changes, so both are left as they were.
             b.write("spare/longname.txt", "new one");
             b.write("sysop/1/LONGNAME.TXT", "earlier message's file");
             b.write("sysop/1/LONGNA~1.TXT", "and another");
             Mail m = toBob();
             m.attName = "LONGNA~2.TXT", m.attSize = 7;
             m.attPath = plat::toCp1252(b.path("sysop") + "\\1\\LONGNA~2.TXT");
             Expect e;
             local(e, b, m, {1, 3});
             e.files["sysop/1/LONGNA~2.TXT"] = "new one";
             return e;
         }},
        {"a path that names no file sends without attachment", "Bob@0*0", "Hello", "spare/nothing.txt",
         [](TempBoard& b) {
             // A missing file gives no box and the same result as a send with no attachment.
             Expect e;
             local(e, b, toBob(), {1, 3});
             return e;
         }},
        {"nobody of that name: nothing is written, nothing copied", "nobody@0*0", "Hello", "spare/report.txt",
         [](TempBoard& b) {
             // The attachment exists, yet an unknown recipient leaves no copy in sysop/1 and no
             // other file changed.
             b.write("spare/report.txt", "attached bytes");
             return Expect{{}, {"The user specified is invalid."}, false};
         }},
        {"a free slot's old handle is nobody", "Ghost@0*0", "Hello", {},
         [](TempBoard&) { return Expect{{}, {"The user specified is invalid."}, false}; }},
        {"a free slot's number is nobody", "3@0*0", "Hello", {},
         [](TempBoard&) { return Expect{{}, {"The user specified is invalid."}, false}; }},
        {"a number past the user file is nobody", "99@0*0", "Hello", {},
         [](TempBoard&) { return Expect{{}, {"The user specified is invalid."}, false}; }},
        {"a negative network is refused", "Joe@1:2/3*-4", "Hello", {},
         [](TempBoard&) { return Expect{{}, {"The network you specified is invalid."}, false}; }},
        {"an attachment whose stored path cannot fit is refused", "Bob@0*0", "Hello", "spare/report.txt",
         [](TempBoard& b) {
             // The sysop folder is moved to one whose name alone is 70 characters. The stored path
             // then cannot fit the 64-byte field at header offset 394, and the box quotes that
             // path.
             b.write("spare/report.txt", "attached bytes");
             const QString longDir = b.path(QStringLiteral("sysop-") + QString(64, QLatin1Char('x')));
             QDir().mkpath(longDir);
             SysPaths.sysop = longDir;
             const QString stored = longDir + QStringLiteral("\\1\\REPORT.TXT");
             return Expect{{},
                           {QStringLiteral("The file cannot be attached: the path of its stored copy (") + stored +
                            QStringLiteral(") is longer than 64 characters.")},
                           false};
         }},
    };
    // Each case gets a fresh board, so no case sees another's files or counters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        sendfix::writeStandardBoard(b);
        const Expect want = c.arrange(b);
        const auto before = sendfix::snapshot(b);
        ui::Script script;
        // ok starts as the opposite of the expected result, so the check below proves SendEmail
        // set it.
        bool ok = !want.success;
        const QString attachment = c.attachment.isEmpty() ? QString() : b.root() + QLatin1Char('/') + c.attachment;
        // The sixth argument asks for a sent copy: the wrap test passes false and finds no
        // SNTEMAIL base.
        outmail::SendEmail("1", c.to, c.subject, QStringLiteral("Hi there  "), attachment, true, ok);
        EXPECT_EQ(ok, want.success);
        EXPECT_EQ(script.messages(), want.messages);
        // Every box shown during a send must carry this title.
        for (const auto& a : script.asked) EXPECT_EQ(a.title, QStringLiteral("Ferro - Send Message"));
        const auto changed = sendfix::changes(before, sendfix::snapshot(b));
        EXPECT_EQ(changed.keys(), want.files.keys());
        for (auto it = want.files.begin(); it != want.files.end(); ++it)
            EXPECT_EQ(changed.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join('\n').toStdString();
    }
}

// Words of 21 characters: three make 63 characters, and a fourth would pass 79. So the
// 105-character line breaks after three words, keeping the trailing space, and the rest of the
// line keeps its two words.
TEST(SendEmail, TextIsWrappedAt79AndAppendedBehindEarlierMail) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    fixture::writeBase(b, "EMAIL", {{"earlier text"}});
    const QString words = QString(20, QLatin1Char('w')) + QLatin1Char(' ');
    const QString text = words.repeated(5) + QStringLiteral("\r\nlast");  // 105 characters on the first line
    bool ok = false;
    outmail::SendEmail("1", "Bob@0*0", "Wrapped", text, {}, false, ok);
    ASSERT_TRUE(ok);
    const auto headers = fixture::readHeaders(b, "EMAIL");
    ASSERT_EQ(headers.size(), 2);
    // The second header's MsgPos points past the earlier message's text in EMAIL.BIN, so the new
    // text is appended, not written over it.
    EXPECT_EQ(headers[1].MsgPos, 13);
    const QByteArray line = QByteArray(20, 'w') + ' ';
    EXPECT_EQ(fixture::texts(b, "EMAIL")[1], line.repeated(3) + "\r\n" + line + line + "\r\nlast\r\n");
    EXPECT_FALSE(b.exists("db/SNTEMAIL.DAT"));  // no copy asked for
}

TEST(SendEmail, FailedWriteCountsNothingAndLeavesNoAttachment) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    b.write("spare/report.txt", "attached bytes");
    // A folder where EMAIL.BIN belongs makes the text write fail.
    QDir().mkpath(b.path("db", "EMAIL.BIN"));  // the text file cannot be written
    const auto before = sendfix::snapshot(b);
    ui::Script script;
    bool ok = true;
    outmail::SendEmail("1", "Bob@0*0", "Hello", "text", b.path("spare", "report.txt"), true, ok);
    EXPECT_FALSE(ok);
    // The sysop is told that nothing was sent, and why.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("Nothing was sent: ")) << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("EMAIL.BIN")) << script.messages()[0].toStdString();
    const auto changed = sendfix::changes(before, sendfix::snapshot(b));
    // Only an empty header file came to be; no sequence number was taken,
    // no counter, no copy, no notice.
    EXPECT_EQ(changed.keys(), (QStringList{"db/EMAIL.DAT"}));
    // The empty EMAIL.DAT shows the header file is created even though the write then fails. No
    // header bytes, sequence number, counter or notice follow.
    EXPECT_TRUE(changed.value("db/EMAIL.DAT").isEmpty());
    EXPECT_FALSE(b.exists("sysop/1/REPORT.TXT"));
    const QStringList log = b.errorLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains("frmNewMessage SendEmail - ")) << log.last().toStdString();
}

namespace {

// Every file and folder below the board's root with its bytes (a folder
// as its name alone): lock files and the error log included.
QMap<QString, QByteArray> everything(const TempBoard& b) {
    // Unlike snapshot(), this includes folders, lock files and the error log, so a new folder,
    // lock or log line left behind shows up as a change.
    QMap<QString, QByteArray> out;
    QDirIterator it(b.root(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        out.insert(p.mid(b.root().size() + 1), it.fileInfo().isDir() ? QByteArray("<folder>")
                                                   : (f.open(QIODevice::ReadOnly), f.readAll()));
    }
    return out;
}

// The board open to every account, so that only NET.1 stands in the way.
void openToAll(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), 0777);
    // Folders get 0777 and files 0666, so an unprivileged account reaches everything on the board
    // except a NET.1 made unreadable afterwards.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        ::chmod(QFile::encodeName(p).constData(), it.fileInfo().isDir() ? 0777 : 0666);
    }
}

}  // namespace

// When NET.1 is there but cannot be read, no address can be told this
// board's: a send to the board's own address (which would otherwise go out
// to the network) is refused with a box that names the file and the reason,
// and nothing on the board changes - no base, spool, counter, sequence
// number or log line.
TEST(SendEmail, AnUnreadableOwnNetworkRefusesTheSendAndWritesNothing) {
    // NET.1 is made unreadable in two ways, and reason holds the system error text each way must
    // produce in the box.
    enum class Spoil { Folder, NoRights };
    for (const Spoil spoil : {Spoil::Folder, Spoil::NoRights}) {
        SCOPED_TRACE(spoil == Spoil::Folder ? "NET.1 a folder" : "NET.1 mode 000");
        TempBoard b;
        sendfix::writeStandardBoard(b);
        const QString net = b.path("dat", "NET.1");
        if (spoil == Spoil::Folder) {
            QFile::remove(net);
            QDir().mkpath(net);
        }
        openToAll(b.root());
        // This comes after openToAll, which would otherwise set NET.1 back to 0666.
        if (spoil == Spoil::NoRights) ::chmod(QFile::encodeName(net).constData(), 0);
        const auto before = everything(b);
        const QString reason = spoil == Spoil::Folder ? QStringLiteral("Is a directory") : QStringLiteral("Permission denied");
        // The sender tells by its status how the send went; the details go
        // to the test's output.
        const auto send = [&]() -> int {
            ui::Script script;
            bool ok = true;
            // "Bob@100*1" is the address the second table case sends locally when NET.1 can be
            // read.
            outmail::SendEmail("1", "Bob@100*1", "Hello", "Hi there", {}, true, ok);
            const QStringList said = script.messages();
            const bool told = said.size() == 1 && said[0].contains(QLatin1String("NET.1")) && said[0].contains(reason);
            if (ok || !told) std::fprintf(stderr, "sent: %d, boxes: %s\n", int(ok), qPrintable(said.join(" | ")));
            return !ok && told ? 0 : 1;
        };
        // Root can read a file of mode 000, so that case is sent as an unprivileged account
        // instead.
        if (spoil == Spoil::NoRights && accounts::runningAsRoot()) {
            EXPECT_EQ(accounts::runAs(accounts::unprivileged(), send), 0);
        } else {
            EXPECT_EQ(send(), 0);
        }
        // The board is captured before NET.1's rights are changed back, so the comparison sees it
        // exactly as the send left it.
        const auto after = everything(b);
        ::chmod(QFile::encodeName(net).constData(), 0777);
        EXPECT_EQ(sendfix::changes(before, after).keys(), QStringList());
    }
    // A network whose NET.<n> cannot be read is no network the composer can
    // call invalid: it says why the message cannot go.
    TempBoard b;
    sendfix::writeStandardBoard(b);
    QFile::remove(b.path("dat", "NET.5"));
    QDir().mkpath(b.path("dat", "NET.5"));
    // Network 5's NET.5 is a folder here; the check is expected to return a refusal naming the
    // file and the system error.
    const RecipientCheck r = CompleteRecipient(QStringLiteral("Joe@2:5/9*5"), QStringLiteral("5,4,FullNet"));
    EXPECT_TRUE(r.refusal.contains(QLatin1String("Cannot read ")) && r.refusal.contains(QLatin1String("NET.5: Is a directory"))) << r.refusal.toStdString();
}

// Run by SpoolAppendsWaitForTheSpoolLock in its own process.
TEST(SendMailHelper, DISABLED_SendToSpool) {
    // Runs only as the child of SpoolAppendsWaitForTheSpoolLock, on the board whose root the
    // parent passes in ZELK_TEST_BOARD.
    ASSERT_TRUE(fixture::useHelperBoard());
    bool ok = false;
    outmail::SendEmail("1", "Joe@1:2/3*4", "Hello", "Hi there", {}, false, ok);
    ASSERT_TRUE(ok);
}

TEST(SendEmail, SpoolAppendsWaitForTheSpoolLock) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    b.write("dat/SPOOL.NET", "earlier entry");
    // Another program of ours is busy with the spool.
    plat::LockFile held;
    // An exclusive hold on SPOOL.LCK stands for another program writing the spool.
    ASSERT_TRUE(held.lock(b.path("dat", "SPOOL.LCK"), plat::LockFile::Mode::Exclusive, true));
    QProcess sender;
    fixture::startHelper(sender, "SendMailHelper.DISABLED_SendToSpool", {"ZELK_TEST_BOARD=" + b.root()});
    // Waits until one process is blocked on the lock, so the check below runs while the helper is
    // waiting, not before it started.
    ASSERT_TRUE(fixture::waitForBlocked(b.path("dat", "SPOOL.LCK"), 1));
    EXPECT_EQ(b.read("dat/SPOOL.NET"), QByteArray("earlier entry"));
    held.unlock();
    ASSERT_TRUE(sender.waitForFinished(60000));
    EXPECT_EQ(sender.exitCode(), 0);
    const QByteArray spool = b.read("dat/SPOOL.NET");
    // 13 bytes of the earlier entry, a 582-byte header and the 10-byte text: 605 bytes appended
    // behind the old entry.
    ASSERT_EQ(spool.size(), 13 + 582 + kText.size());
    EXPECT_TRUE(spool.startsWith("earlier entry"));
    EXPECT_EQ(qFromLittleEndian<qint32>(spool.constData() + 13 + 478), 0);  // MsgPos of a spool entry
    EXPECT_EQ(spool.mid(13 + 582), kText);
}

// User -1 reaches every node with someone on line, and so does user 0 with node -1. Node 0 is idle
// on the standard board and never gets a queue.
TEST(SendOneLine, NoticesGoWhereTheUserIs) {
    struct Case {
        qint32 user;
        qint16 node;
        QList<int> queues;
    } cases[] = {
        {2, -1, {1, 3}},     // wherever user 2 is on line
        {4, -1, {}},         // not on line
        {0, 2, {2}},         // one node
        {-1, -1, {1, 2, 3}}, // everybody on line
        {0, -1, {1, 2, 3}},
    };
    const QString long80 = QString(80, QLatin1Char('n'));
    for (const Case& c : cases) {
        // The trace value is unique per case: user 2 on node -1 gives 199, user 0 on node 2 gives
        // 2.
        SCOPED_TRACE(c.user * 100 + c.node);
        TempBoard b;
        sendfix::writeStandardBoard(b);
        bool ok = false;
        // The 80-character line arrives cut to 75 characters inside the notice.
        outmail::SendOneLine(long80, c.user, c.node, ok);
        EXPECT_TRUE(ok);
        for (int n = 0; n <= 3; ++n) {
            const QString q = QStringLiteral("control/IN%1.QUE").arg(n);
            if (c.queues.contains(n))
                EXPECT_EQ(b.read(q), sendfix::notice(QByteArray(75, 'n'))) << n;
            else
                EXPECT_FALSE(b.exists(q)) << n;
        }
    }
    TempBoard b;
    bool ok = true;
    // This board was never filled. A blank line is refused before any queue is written.
    outmail::SendOneLine("   ", 2, -1, ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(b.exists("control/IN1.QUE"));
}

TEST(FillNetList, OnlyMailNetworksWithAnAddress) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    const QStringList list = outmail::FillNetList();
    // Network 7 has no NET.7 and network 8 has an ID but type 2, and both are left out. The empty
    // line in the list is skipped, and Local always comes first.
    EXPECT_EQ(list, (QStringList{"0,0,Local", "1,1,ZelkNet", "4,4,FidoNet", "5,4,FullNet"}));
    QStringList rows;
    for (const QString& e : list) rows << outmail::netListRow(e);
    EXPECT_EQ(rows, (QStringList{"Local (0)", "ZelkNet (1)", "FidoNet (4)", "FullNet (5)"}));
    EXPECT_TRUE(b.errorLogLines().isEmpty());

    // No list: a board without networks, Local alone and nothing wrong.
    QFile::remove(b.path("dat", "NETWORKS.LST"));
    // A missing list is no error: only Local, and nothing in the log.
    EXPECT_EQ(outmail::FillNetList(), QStringList{"0,0,Local"});
    EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join("\n").toStdString();

    // A list that cannot be read is told with its file and reason, once
    // however many messages are begun, and again when it fails after it was
    // read again.
    ASSERT_TRUE(QDir(b.path("dat")).mkdir("NETWORKS.LST"));
    for (int message = 0; message < 5; ++message) EXPECT_EQ(outmail::FillNetList(), QStringList{"0,0,Local"});
    // The unreadable list is logged once over five calls, with the file and the system error.
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains("frmNewMessage FillNetList - ")) << b.errorLogLines()[0].toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].contains("NETWORKS.LST")) << b.errorLogLines()[0].toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].endsWith("Is a directory")) << b.errorLogLines()[0].toStdString();
    ASSERT_TRUE(QDir(b.path("dat")).rmdir("NETWORKS.LST"));
    // After a successful read the once-only logging starts over, so the next failure is logged
    // again.
    sendfix::writeStandardBoard(b);
    EXPECT_EQ(outmail::FillNetList().size(), 4);
    ASSERT_TRUE(QFile::remove(b.path("dat", "NETWORKS.LST")));
    ASSERT_TRUE(QDir(b.path("dat")).mkdir("NETWORKS.LST"));
    outmail::FillNetList();
    outmail::FillNetList();
    EXPECT_EQ(b.errorLogLines().size(), 2) << "said again when it failed again";
}

// A name already in the folder counts regardless of case, so Taken.TXT clashes with taken.txt.
// VERYLO~1.DOC is taken, so the next is ~2. Only the last extension is kept. A + becomes _ and
// gets ~1 with no clash. A name with no base becomes FILE~1 with its extension cut to three
// letters.
TEST(ShortNames, UniqueEightThreeNames) {
    QTemporaryDir dir;
    // Creates an empty file only to occupy the name.
    auto touch = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
    };
    touch("taken.txt");
    touch("VERYLO~1.DOC");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"report.txt", "REPORT.TXT"},
        {"Taken.TXT", "TAKEN~1.TXT"},
        {"very long name.document", "VERYLO~2.DOC"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"no_ext", "NO_EXT"},
        {"a+b.txt", "A_B~1.TXT"},
        {".hidden", "FILE~1.HID"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outmail::uniqueShortName(dir.path(), QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}
