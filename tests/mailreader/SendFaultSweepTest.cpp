// Ferro's send of a local message, as a process, with a kill, a full disk
// or a failed write at each of its calls on the board's files: after the
// next holder of the base the board holds either what it held before the
// send (and sending again gives exactly what one uninterrupted send gives)
// or that uninterrupted send's files; a send that met a failure said so
// unless the message was in. Beside it, the sends a marked base refuses
// whole and the one an append-only base takes.
#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "mailreader/SendMail.h"
#include "msgbase/BasePack.h"
#include "msgbase/MessageBase.h"
#include "msgbase/SendJob.h"
#include "platform/Clock.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/SystemMark.h"
#include "tests/mailreader/SendMailBoard.h"

using fixture::Msg;

namespace {

const QStringList kAside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK"};

const QStringList kCalls = {"write", "pwrite64", "rename", "renameat2", "unlink", "unlinkat",
                            "fsync", "fdatasync", "ftruncate"};

// A text over a few pages, so that the text file grows in more than one write.
QString longText() {
    QString text;
    for (int i = 0; text.size() < 10000; ++i) text += QStringLiteral("line %1 of a long message\r\n").arg(i);
    return text;
}

// The standard board without counters, EMAIL with two messages of which
// one is deleted, and, with `leftovers`, the new files of a pack of EMAIL
// that stopped once they were whole.
void fillBoard(const TempBoard& b, bool leftovers) {
    sendfix::writeStandardBoard(b);
    QFile::remove(b.path("dat", "STATKORB.DAT"));
    fixture::writeBase(b, "EMAIL", {Msg("earlier", 0, 2, 4), Msg("gone", 1, 2, 4)});
    if (!leftovers) return;
    mb::setPackInterruption([](mb::PackPhase p) { return p != mb::PackPhase::Built; });
    EXPECT_FALSE(mb::packBase("EMAIL", mb::PackOptions()).ok);
    mb::setPackInterruption({});
    EXPECT_TRUE(b.exists("db/EMAIL.~zk32~PKD") && b.exists("db/EMAIL.~zk32~PKB"));
}

faults::Job helper(const TempBoard& b, const char* test) {
    faults::Job j;
    j.program = QCoreApplication::applicationFilePath();
    j.args = {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=SendFaultSweepHelper.") + test};
    j.workDir = b.path("main");
    j.env.insert("ZELK_TEST_BOARD", b.root());
    j.env.insert("QT_QPA_PLATFORM", "offscreen");
    j.env.insert("TZ", "UTC");
    return j;
}

QString outputOf(const faults::Result& r) { return QString::fromLocal8Bit(r.output).right(600); }

struct Ends {
    QMap<QString, QByteArray> before, sent;
};

// What the next holder makes of the board as it was, and what one send
// leaves.
Ends ends(bool leftovers) {
    Ends e;
    {
        TempBoard b;
        fillBoard(b, leftovers);
        EXPECT_EQ(faults::run(helper(b, "DISABLED_HoldBase")).exitCode, 0);
        e.before = faults::snapshot(b.root(), kAside);
    }
    TempBoard b;
    fillBoard(b, leftovers);
    const faults::Result r = faults::run(helper(b, "DISABLED_Send"));
    EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
    e.sent = faults::snapshot(b.root(), kAside);
    return e;
}

faults::Check stepCheck(bool leftovers, const faults::Step& step, const Ends& e) {
    auto board = std::make_shared<TempBoard>();
    fillBoard(*board, leftovers);
    return [board, step, e]() -> QString {
        const faults::Result r = faults::runWith(helper(*board, "DISABLED_Send"), step);
        if (r.timedOut) return QStringLiteral("the send with the fault did not end");
        const faults::Result held = faults::run(helper(*board, "DISABLED_HoldBase"));
        if (held.exitCode != 0) return QStringLiteral("the next holder failed: ") + outputOf(held);
        const QMap<QString, QByteArray> now = faults::snapshot(board->root(), kAside);
        if (now == e.sent) return {};  // the message is in, whole
        if (!r.killed && r.exitCode == 0)
            return QStringLiteral("success reported, but the message is not in:\n") + faults::differences(e.sent, now);
        if (now != e.before)
            return QStringLiteral("neither the old files nor the sent ones:\n") + faults::differences(e.before, now);
        const faults::Result again = faults::run(helper(*board, "DISABLED_Send"));
        if (again.exitCode != 0) return QStringLiteral("sending again failed: ") + outputOf(again);
        return faults::differences(e.sent, faults::snapshot(board->root(), kAside));
    };
}

void sweepSend(bool leftovers) {
    const Ends e = ends(leftovers);
    ASSERT_NE(e.before, e.sent);
    QString why;
    QList<faults::Step> found;
    {
        TempBoard b;
        fillBoard(b, leftovers);
        found = faults::tracedSteps(helper(b, "DISABLED_Send"), kCalls, b.root(), &why);
    }
    ASSERT_FALSE(found.isEmpty()) << why.toStdString();
    const QList<faults::Step> all =
        faults::withFaults(found, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
    const QStringList failures =
        faults::sweep(all, 4, [&](const faults::Step& s) { return stepCheck(leftovers, s, e); });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " steps:\n"
                                    << failures.join("\n").toStdString();
}

void loadBoard() {
    ASSERT_TRUE(fixture::useHelperBoard());
    // Every run stamps its message with the same moment.
    plat::Clock::setFixed(testNow());
}

}  // namespace

// Run by the sweeps in their own processes: one send, and a reader that
// takes the base after it.
TEST(SendFaultSweepHelper, DISABLED_Send) {
    loadBoard();
    // A box the send shows is answered, never left open.
    ui::Script script;
    bool ok = false;
    ferro::outmail::SendEmail("0", "Carol@0*0", "Long", longText(), {}, false, ok);
    ASSERT_TRUE(ok);
}

TEST(SendFaultSweepHelper, DISABLED_HoldBase) {
    loadBoard();
    // As Ferro's start: a send cut short is finished or taken back first.
    ASSERT_TRUE(mb::finishPendingSend().ok);
    qint16 flag = 0;
    GetMessageInfo("EMAIL", 1, flag);
    ASSERT_EQ(flag, 0);
}

TEST(SendFaultSweep, ASendEndsWholeOrNotAtAllAfterAFaultAtAnyStep) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepSend(false);
}

// The send is the next holder of a base an uncommitted pack left its new
// files beside: their discard, cut short at any step, never leaves the new
// texts taken as committed.
TEST(SendFaultSweep, ASendAfterAnUncommittedPackEndsWholeAfterAFaultAtAnyStep) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    sweepSend(true);
}

// A base the system keeps from changing refuses the send whole: no file
// changes, the sequence number included, and the error names the file.
// One it lets only grow takes the message.
TEST(SendEmail, AMarkedBaseRefusesTheSendWholeAndAnAppendOnlyOneTakesIt) {
    struct Case {
        const char* file;
        SystemMark::Kind kind;
        bool sent;
    } cases[] = {{"db/EMAIL.DAT", SystemMark::Immutable, false},
                 {"db/EMAIL.BIN", SystemMark::Immutable, false},
                 {"db/EMAIL.BIN", SystemMark::AppendOnly, true},
                 {"*", SystemMark::AppendOnly, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + SystemMark::name(c.kind));
        TempBoard b;
        sendfix::writeStandardBoard(b);
        fixture::writeBase(b, "EMAIL", {Msg("earlier", 0, 2, 4)});
        const QStringList files = QString(c.file) == "*" ? QStringList{"db/EMAIL.DAT", "db/EMAIL.BIN"} : QStringList{c.file};
        std::vector<std::unique_ptr<SystemMark>> marks;
        for (const QString& f : files) {
            marks.push_back(std::make_unique<SystemMark>(b.path(f.section('/', 0, 0), f.section('/', 1)), c.kind));
            if (!marks.back()->ok()) GTEST_SKIP() << marks.back()->why().toStdString();
        }
        const auto before = sendfix::snapshot(b);
        ui::Script script;
        bool ok = !c.sent;
        ferro::outmail::SendEmail("1", "Carol@0*0", "Hello", "text", {}, false, ok);
        EXPECT_EQ(ok, c.sent);
        const auto changed = sendfix::changes(before, sendfix::snapshot(b));
        if (!c.sent) {
            // The lock file may come to be; nothing else does.
            QStringList keys = changed.keys();
            keys.removeAll("db/EMAIL.LCK");
            EXPECT_TRUE(keys.isEmpty()) << keys.join(", ").toStdString();
            const QString log = b.errorLogLines().join("\n");
            EXPECT_TRUE(log.contains("SendEmail - Nothing was sent: ") && log.contains(QFileInfo(c.file).fileName()))
                << log.toStdString();
            continue;
        }
        EXPECT_EQ(b.read("dat/DBSEQ.DAT"), sendfix::seq(42));
        const QList<MessageHeader> headers = fixture::readHeaders(b, "EMAIL");
        ASSERT_EQ(headers.size(), 2);
        EXPECT_EQ(headers[1].SysMsgNo, 42);
        EXPECT_EQ(fixture::texts(b, "EMAIL"), (QList<QByteArray>{"earlier", "text\r\n"}));
    }
}

// A send looks for its own record, its marks and the late messages a pack
// keeps by their names: where the base's files are all there, it lists the
// database folder not once, however many files the folder holds (a board
// with many bases), where a listing would cost in proportion to them.
TEST(SendLookups, ASendListsNotTheDatabaseFolderWhenTheBasesFilesAreThere) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    TempBoard b;
    fillBoard(b, false);
    b.write("db/EMAIL.QSC", QByteArray());
    b.write("db/EMAIL.LCK", QByteArray());
    for (int i = 0; i < 2000; ++i) b.write(QStringLiteral("db/F%1.DAT").arg(i, 5, 10, QLatin1Char('0')), QByteArray());
    QString why;
    const QList<faults::Step> listings = faults::tracedSteps(helper(b, "DISABLED_Send"), {"getdents64"}, b.root(), &why);
    QStringList ofDb;
    for (const faults::Step& s : listings)
        if (s.target == QDir::cleanPath(b.root() + QStringLiteral("/db"))) ofDb << s.describe(b.root());
    EXPECT_TRUE(ofDb.isEmpty()) << ofDb.join('\n').toStdString();
    // The send went: its message is in the base.
    EXPECT_EQ(fixture::readHeaders(b, "EMAIL").size(), 3);
}
