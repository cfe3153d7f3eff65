// Ferro's whole send, as a process, with a kill, a full disk or a failed
// write at each of its calls on the board's files: the attachment's copy,
// the message (EMAIL, or DBSEQ.DAT and SPOOL.NET), the sent copy, the
// sender's totalemails and the statistics. After the next holder (what
// Ferro, Mopper and ZELK32 run at their start) the board holds either what
// it held before the send or exactly what one uninterrupted send leaves,
// and a send that met a failure told the sysop in a box unless it was whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>

#include "mailreader/SendMail.h"
#include "msgbase/MessageBase.h"
#include "msgbase/PackSafety.h"
#include "msgbase/SendJob.h"
#include "platform/Clock.h"
#include "shared/ui/Ui.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"
#include "tests/mailreader/SendMailBoard.h"

using fixture::Msg;

namespace {

// Lock files are empty and every holder may make them.
const QStringList kAside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK"};

const QStringList kCalls = {"write",  "pwrite64",  "rename",    "renameat2", "unlink", "unlinkat",
                            "rmdir",  "mkdir",     "mkdirat",   "fsync",     "fdatasync", "ftruncate"};

struct Case {
    const char* name;
    const char* to;
    bool folderThere;  // the sender's attachment folder holds a file of the sysop's already
    bool spoolThere;   // SPOOL.NET holds an earlier entry
    int emails = 2;    // messages in EMAIL before the send
    // Another node raises the sender's totalemails and the statistics'
    // e-mail counters between the kill (or failure) and the finish.
    bool othersRaise = false;
};

const Case kCases[] = {
    {"local", "Carol@0*0", false, false},
    {"localIntoFolder", "Carol@0*0", true, false},
    {"ownNetwork", "Zed@200*1", false, false},
    {"fidoNet", "Joe Blow@1:2/3*4", false, true},
};

// Seven headers end at 4074: the new one crosses the 4 KB page boundary and
// is written in two pieces, its last first.
const Case kAcrossAPage{"acrossAPage", "Carol@0*0", false, false, 7};
static_assert(7 * 582 < 4096 && 8 * 582 > 4096);
const Case kOthersRaise{"othersRaise", "Carol@0*0", false, false, 2, true};

// Another node's raise of the counters the send raises: the sender's
// totalemails (user 1) and STATKORB.DAT's two e-mail counters.
void raiseAsAnotherNode(const TempBoard& b) {
    const auto bump = [&](const QString& file, qint64 at) {
        const QByteArray bytes = b.read(file);
        if (bytes.size() < at + 4) return;
        QByteArray n(4, '\0');
        qToLittleEndian<qint32>(qFromLittleEndian<qint32>(bytes.constData() + at) + 1, n.data());
        b.patch(file, at, n);
    };
    bump(QStringLiteral("dat/USERFILE.DAT"), 842);
    bump(QStringLiteral("dat/STATKORB.DAT"), 68);
    bump(QStringLiteral("dat/STATKORB.DAT"), 72);
}

QString longText() {
    QString text;
    for (int i = 0; text.size() < 10000; ++i) text += QStringLiteral("line %1 of a long message\r\n").arg(i);
    return text;
}

void fillBoard(const TempBoard& b, const Case& c) { sendfix::fillSendBoard(b, c.emails, c.folderThere, c.spoolThere); }

faults::Job helper(const TempBoard& b, const Case& c, const char* test) {
    faults::Job j;
    j.program = QCoreApplication::applicationFilePath();
    j.args = {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=SendJobSweepHelper.") + test};
    j.workDir = b.path("main");
    j.env.insert("ZELK_TEST_BOARD", b.root());
    j.env.insert("ZELK_SEND_TO", QString::fromUtf8(c.to));
    j.env.insert("QT_QPA_PLATFORM", "offscreen");
    j.env.insert("TZ", "UTC");
    return j;
}

// The board's files, the board's own folder (which the stored attachment's
// path names) written the same for every board.
QMap<QString, QByteArray> snapshotOf(const TempBoard& b) {
    QMap<QString, QByteArray> files = faults::snapshot(b.root(), kAside);
    const QByteArray root = QFile::encodeName(b.root());
    for (QByteArray& bytes : files) bytes.replace(root, "<board>");
    return files;
}

QString outputOf(const faults::Result& r) { return QString::fromLocal8Bit(r.output).right(800); }

struct Ends {
    QMap<QString, QByteArray> before, sent;
};

Ends ends(const Case& c) {
    Ends e;
    {
        TempBoard b;
        fillBoard(b, c);
        if (c.othersRaise) raiseAsAnotherNode(b);
        EXPECT_EQ(faults::run(helper(b, c, "DISABLED_NextHolder")).exitCode, 0);
        e.before = snapshotOf(b);
    }
    TempBoard b;
    fillBoard(b, c);
    const faults::Result r = faults::run(helper(b, c, "DISABLED_Send"));
    EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
    EXPECT_FALSE(r.output.contains("BOX:")) << outputOf(r).toStdString();
    if (c.othersRaise) raiseAsAnotherNode(b);
    e.sent = snapshotOf(b);
    return e;
}

faults::Check stepCheck(const Case& c, const faults::Step& step, const Ends& e) {
    auto board = std::make_shared<TempBoard>();
    fillBoard(*board, c);
    return [board, step, e, c]() -> QString {
        const faults::Result r = faults::runWith(helper(*board, c, "DISABLED_Send"), step);
        if (r.timedOut) return QStringLiteral("the send with the fault did not end");
        const bool told = r.output.contains("BOX:");
        const bool reportedSent = r.output.contains("RESULT: SENT");
        // A marker of ours that could not be removed once all was done
        // leaves the send whole; the next holder removes it.
        QMap<QString, QByteArray> left = snapshotOf(*board);
        left.remove(QStringLiteral("db/EMAIL.~zk32~PKA"));
        left.remove(QStringLiteral("db/SNTEMAIL.~zk32~PKA"));
        left.remove(QStringLiteral("db/SENDMAIL.JOB"));
        if (!r.killed && !c.othersRaise && left != e.sent && !told)
            return QStringLiteral("the send met a failure and said nothing:\n") + faults::differences(e.sent, left);
        if (c.othersRaise) raiseAsAnotherNode(*board);
        const faults::Result held = faults::run(helper(*board, c, "DISABLED_NextHolder"));
        if (held.exitCode != 0) return QStringLiteral("the next holder failed: ") + outputOf(held);
        const QMap<QString, QByteArray> now = snapshotOf(*board);
        if (now == e.sent) return {};
        // What no finish can tell: the record, written once before the
        // first change, keeps the values the counters held then. Killed
        // after it and before a counter's raise landed, with another node's
        // raise since, the counter holds one more than that value whether
        // or not the send's raise landed; it is taken as landed, and the
        // other node's raise stands alone (one count short, never one too
        // many).
        if (c.othersRaise && r.killed && now != e.before) {
            const auto lessOne = [](QMap<QString, QByteArray> files, bool user, bool stats) {
                const auto down = [&files](const QString& file, qint64 at) {
                    QByteArray& bytes = files[file];
                    qToLittleEndian<qint32>(qFromLittleEndian<qint32>(bytes.constData() + at) - 1, bytes.data() + at);
                };
                if (user) down(QStringLiteral("dat/USERFILE.DAT"), 842);
                if (stats) down(QStringLiteral("dat/STATKORB.DAT"), 68), down(QStringLiteral("dat/STATKORB.DAT"), 72);
                return files;
            };
            if (now == lessOne(e.sent, true, false) || now == lessOne(e.sent, false, true) ||
                now == lessOne(e.sent, true, true))
                return {};
        }
        if (now != e.before)
            return QStringLiteral("neither the old files nor the sent ones:\n") + faults::differences(e.sent, now) +
                   QStringLiteral("\nagainst the old ones:\n") + faults::differences(e.before, now);
        if (reportedSent) return QStringLiteral("success reported, but nothing was sent");
        if (!r.killed && !r.output.contains("Nothing was sent"))
            return QStringLiteral("nothing was sent, and the box did not say so: ") + outputOf(r);
        return {};
    };
}

void loadBoard() {
    ASSERT_TRUE(fixture::useHelperBoard());
    plat::Clock::setFixed(testNow());
}

}  // namespace

// Run by the sweep in its own processes: the composer's send of one e-mail
// with its attachment and sent copy, the boxes it shows said on the output.
TEST(SendJobSweepHelper, DISABLED_Send) {
    loadBoard();
    ui::Script script;
    bool ok = false;
    const QString attachment = qEnvironmentVariable("ZELK_TEST_BOARD") + QStringLiteral("/outside/ATT.TXT");
    ferro::outmail::SendEmail("1", qEnvironmentVariable("ZELK_SEND_TO"), "Long", longText(), attachment, true, ok);
    for (const ui::Asked& a : script.asked) std::printf("BOX: %s\n", a.text.toLocal8Bit().constData());
    std::printf("RESULT: %s\n", ok ? "SENT" : "NOT SENT");
    std::fflush(stdout);
}

// What ZELK32 runs at its start: the look for appends and packs cut short,
// then the send's finishing (Ferro and Mopper run the latter, and settle a
// base's append when they take the base).
TEST(SendJobSweepHelper, DISABLED_NextHolder) {
    loadBoard();
    EXPECT_TRUE(mb::recoverInterruptedPacks().failed.isEmpty());
    const mb::PendingSend left = mb::finishPendingSend();
    ASSERT_TRUE(left.ok) << left.error.toStdString();
}

static void sweepCase(const Case& c, const QList<faults::Fault>& kinds) {
    SCOPED_TRACE(c.name);
    const Ends e = ends(c);
    ASSERT_NE(e.before, e.sent);
    QString why;
    QList<faults::Step> found;
    {
        TempBoard b;
        fillBoard(b, c);
        found = faults::tracedSteps(helper(b, c, "DISABLED_Send"), kCalls, b.root(), &why);
    }
    ASSERT_FALSE(found.isEmpty()) << why.toStdString();
    const QList<faults::Step> all = faults::withFaults(found, kinds);
    const QStringList failures = faults::sweep(all, 4, [&](const faults::Step& s) { return stepCheck(c, s, e); });
    std::printf("[%s] %lld calls, %lld runs, %lld failed\n", c.name, qint64(found.size()), qint64(all.size()),
                qint64(failures.size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " runs:\n"
                                    << failures.join("\n").toStdString();
}

TEST(SendJobSweep, ASendEndsWholeOrAsItWasAfterAFaultAtAnyCall) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    // ZELK_SEND_CASE names one case to sweep alone.
    const QString only = qEnvironmentVariable("ZELK_SEND_CASE");
    for (const Case& c : kCases) {
        if (!only.isEmpty() && only != QLatin1String(c.name)) continue;
        sweepCase(c, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
    }
}

// A header that crosses a 4 KB boundary of EMAIL.DAT is written in two
// pieces: one cut short between them is never kept as a message.
TEST(SendJobSweep, AHeaderAcrossAPageEndsWholeOrAsItWas) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepCase(kAcrossAPage, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
}

// Another node raises the counters between the kill and the finish: its
// raise and the send's are both kept.
TEST(SendJobSweep, AnotherNodesRaiseBeforeTheFinishIsKept) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepCase(kOthersRaise, {faults::Fault::Kill, faults::Fault::IoError});
}

// The next send takes back one cut short before its message was in, before
// it makes anything of its own: the attachment's copy and the folder that
// send made go, the number it took comes back; then it sends.
TEST(SendJob, TheNextSendTakesBackOneCutShortBeforeItsMessage) {
    TempBoard b;
    sendfix::writeStandardBoard(b);
    b.write("sysop/1/LEFT.TXT", "a copy of a send cut short");
    // The copy as the send makes it: with its mark of ours.
    ASSERT_EQ(::link(QFile::encodeName(b.path("sysop/1/LEFT.TXT")).constData(),
                     QFile::encodeName(b.path("sysop/1/LEFT.TXT.~zk32~OWN")).constData()),
              0);
    b.write("dat/DBSEQ.DAT", sendfix::seq(42));
    mb::SendJob job;
    job.sender = 1;
    job.local = false;
    job.folderMade = true;
    job.attachment = "LEFT.TXT";
    job.net.seqTaken = true;
    job.net.seqWas = 41;
    job.net.seqNow = 42;
    job.net.spoolMarked = true;
    job.net.spoolSize = -1;
    job.header = QByteArray(582, '\0');
    job.text = "never sent\r\n";
    b.write("dat/SPOOL.NET", "");  // made by the append that never came
    QString error;
    ASSERT_TRUE(mb::writeSendJob(job, error)) << error.toStdString();
    ui::Script script;
    bool ok = false;
    ferro::outmail::SendEmail("1", "Carol@0*0", "Hello", "text", {}, false, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_FALSE(b.exists("db/SENDMAIL.JOB"));
    EXPECT_FALSE(b.exists("sysop/1/LEFT.TXT"));
    EXPECT_FALSE(QFileInfo(b.path("sysop", "1")).isDir());
    EXPECT_FALSE(b.exists("dat/SPOOL.NET"));
    // 41 given back, then 42 taken by this send's message.
    EXPECT_EQ(b.read("dat/DBSEQ.DAT"), sendfix::seq(42));
    const QList<MessageHeader> mail = fixture::readHeaders(b, "EMAIL");
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0].SysMsgNo, 42);
}

// A send of Ferro's and Mopper's clean on one board from two sessions (two
// session folders): they never run beside each other. The clean held at its
// pack's first rename, the send waits for the board's lock, then is refused
// naming it, having sent nothing; sent again once the clean has ended, the
// board holds what the clean then the send leave. The send held at its
// record's rename, the clean waits, saying so, and goes on once the send
// has ended: the board holds what the send then the clean leave.
TEST(SendJobSweep, ASendAndACleanFromTwoSessionsNeverRunBesideEachOther) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const Case& c = kCases[0];
    QTemporaryDir sessions;
    const auto clean = [&](const TempBoard& b, const char* session) {
        faults::Job j;
        j.program = cleanfix::mopperProgram();
        j.args = {"/SUPERCLEAN", "/QUIET", "/OVERRIDE"};
        j.workDir = b.path("main");
        const QString folder = sessions.filePath(QLatin1String(session));
        QDir().mkpath(folder);
        j.env = cleanfix::mopperEnv(QStringLiteral("2026-12-14T05:48:06"), folder);
        return j;
    };
    const auto send = [&](const TempBoard& b, const char* session) {
        faults::Job j = helper(b, c, "DISABLED_Send");
        const QString folder = sessions.filePath(QLatin1String(session));
        QDir().mkpath(folder);
        j.env.insert("XDG_RUNTIME_DIR", folder);
        return j;
    };
    // The board's files, the cleaning log aside (its heading holds the
    // clock's time, later for a run held a while).
    const auto boardOf = [](const TempBoard& b) {
        QMap<QString, QByteArray> files = snapshotOf(b);
        files.remove(QStringLiteral("main/MOPPER.LOG"));
        return files;
    };
    const auto inTurn = [&](bool cleanFirst) {
        TempBoard b;
        fillBoard(b, c);
        for (bool cleaning : {cleanFirst, !cleanFirst}) {
            const faults::Result r = faults::run(cleaning ? clean(b, "a") : send(b, "b"));
            EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
            EXPECT_FALSE(r.output.contains("BOX:")) << outputOf(r).toStdString();
        }
        return boardOf(b);
    };
    const QMap<QString, QByteArray> cleanThenSend = inTurn(true), sendThenClean = inTurn(false);

    {
        SCOPED_TRACE("the clean held at its pack's first rename");
        TempBoard b;
        fillBoard(b, c);
        faults::Step at;
        {
            TempBoard traced;
            fillBoard(traced, c);
            for (const faults::Step& s : faults::tracedSteps(clean(traced, "t"), {"rename"}, traced.root()))
                if (at.nth == 0 && s.target.contains(QLatin1String("EMAIL.~zk32~PK"))) at = s;
        }
        ASSERT_GT(at.nth, 0);
        faults::PausedRun held(clean(b, "a"), at);
        ASSERT_TRUE(held.reached());
        const QMap<QString, QByteArray> before = snapshotOf(b);
        const faults::Result refused = faults::run(send(b, "b"));
        EXPECT_TRUE(refused.output.contains("BOX: Nothing was sent: Cannot lock "));
        EXPECT_TRUE(refused.output.contains("SENDMAIL.LCK: another job on the board holds it (Mopper, process "))
            << outputOf(refused).toStdString();
        EXPECT_TRUE(refused.output.contains("RESULT: NOT SENT"));
        EXPECT_EQ(faults::differences(before, snapshotOf(b)), QString());
        EXPECT_EQ(held.release().exitCode, 0);
        const faults::Result again = faults::run(send(b, "b"));
        EXPECT_TRUE(again.output.contains("RESULT: SENT")) << outputOf(again).toStdString();
        EXPECT_EQ(faults::differences(cleanThenSend, boardOf(b)), QString());
    }
    {
        SCOPED_TRACE("the send held at its record's rename");
        TempBoard b;
        fillBoard(b, c);
        faults::Step at;
        {
            TempBoard traced;
            fillBoard(traced, c);
            for (const faults::Step& s : faults::tracedSteps(send(traced, "t"), {"rename"}, traced.root()))
                if (at.nth == 0 && s.target.contains(QLatin1String("SENDMAIL.JOB.~zk32~job"))) at = s;
        }
        ASSERT_GT(at.nth, 0);
        faults::PausedRun held(send(b, "b"), at);
        ASSERT_TRUE(held.reached());
        faults::BesideRun cleaning(clean(b, "a"));
        ASSERT_TRUE(cleaning.says("Waiting up to")) << cleaning.said().toStdString();
        EXPECT_TRUE(cleaning.said().contains(QStringLiteral("SENDMAIL.LCK: another job on the board holds it (tests_mailreade")))
            << cleaning.said().toStdString();
        EXPECT_EQ(held.release().exitCode, 0);
        EXPECT_EQ(cleaning.end().exitCode, 0) << cleaning.said().toStdString();
        EXPECT_EQ(faults::differences(sendThenClean, boardOf(b)), QString());
    }
}
