// The Tools menu's batch files run for real under our command interpreter:
// a DOS tool holds its flag file while it runs, so a second click does
// nothing, and both are gone when it ends; the cleaner's batch finds the
// real Mopper and, with a busy node and the sysop's Yes, forces it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <unistd.h>
#include <QTest>

#include "platform/Process.h"
#include "server/console/ToolsMenu.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

class RuntimeToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ConnectingNode = 0;
        MainCfg m = rec::freshRecord<MainCfg>();
        m.bbsname = QStringLiteral("Test Board");
        m.maxchannelno = 2;
        qint16 flag = 0;
        PutMainCfg(m, flag);
        ASSERT_EQ(flag, 0);
        MainConfig = m;
    }
    bool inMain(const QString& name) const { return board_.exists(QStringLiteral("main/") + name); }
    bool waitGone(const QString& name, int ms = 20000) const {
        return QTest::qWaitFor([&] { return !inMain(name); }, ms);
    }

    toolstest::ToolBoard board_;
};

TEST_F(RuntimeToolsTest, ADosToolHoldsItsFlagWhileItRuns) {
    board_.hold();
    EXPECT_EQ(tools::runDosTool(tools::DosTool::Pluvo), tools::Outcome::Started);
    ASSERT_TRUE(board_.waitForCalls(1));
    const toolstest::Call c = board_.calls()[0];
    EXPECT_EQ(c.program, QStringLiteral("PLUVO.EXE"));
    EXPECT_EQ(c.cwd, board_.path(QStringLiteral("main")));
    EXPECT_EQ(c.window, QStringLiteral("normal"));
    EXPECT_TRUE(c.args.isEmpty());
    EXPECT_EQ(str(board_.read(QStringLiteral("main/ZK32PLVO.FLG"))), "ZK32PLVO \r\n");

    // Still running: the second click changes nothing.
    const QByteArray batch = board_.read(QStringLiteral("main/ZK32PLVO.BAT"));
    ASSERT_FALSE(batch.isEmpty());
    EXPECT_EQ(tools::runDosTool(tools::DosTool::Pluvo), tools::Outcome::StillRunning);
    EXPECT_EQ(board_.read(QStringLiteral("main/ZK32PLVO.BAT")), batch);

    board_.release();
    EXPECT_TRUE(waitGone(QStringLiteral("ZK32PLVO.BAT")));
    EXPECT_FALSE(inMain(QStringLiteral("ZK32PLVO.FLG")));
    EXPECT_EQ(board_.calls().size(), 1);
    // Free again: the next click starts the tool anew.
    EXPECT_EQ(tools::runDosTool(tools::DosTool::Pluvo), tools::Outcome::Started);
    EXPECT_TRUE(board_.waitForCalls(2));
    EXPECT_TRUE(waitGone(QStringLiteral("ZK32PLVO.BAT")));
}

TEST_F(RuntimeToolsTest, TheCleanersBatchRunsMopperAndYesForcesItPastABusyNode) {
    // Node 1 has a caller.
    Node busy = idleNode(0);
    busy.status = QStringLiteral("On Line");
    qint16 flag = 0;
    PutControlDat(0, idleNode(0), flag);
    PutControlDat(1, busy, flag);
    PutControlDat(2, idleNode(0), flag);
    board_.write(QStringLiteral("fdx/GENERAL.FDX"), "index");

    ui::Script script;
    script.answer(ui::Answer::Yes);
    EXPECT_EQ(tools::runMopper(nullptr, {}), tools::Outcome::Started);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_TRUE(waitGone(QStringLiteral("ZK32MOPR.BAT"), 60000));
    EXPECT_FALSE(inMain(QStringLiteral("ZK32MOPR.FLG")));
    // Mopper ran: it stamped its version and, forced, cleaned (the index files go).
    EXPECT_EQ(board_.read(QStringLiteral("main/Z32DATA.DAT")).mid(81, 10), QByteArray("1.0.060711"));
    EXPECT_FALSE(board_.exists(QStringLiteral("fdx/GENERAL.FDX")));
}

// A cleaning that fails is said once its batch has ended, in the debug
// pane and the event log, with what the status means and the cleaner's own
// line in the error log. What stands at the name its batch writes the level
// to and is no file of its own goes aside as itself first, said: the level
// never reaches where a link leads.
TEST_F(RuntimeToolsTest, ACleaningThatFailsIsSaidOnceItsBatchEnds) {
    const QString mainCfg = board_.path(QStringLiteral("main"), QStringLiteral("MAIN.CFG"));
    ASSERT_TRUE(QFile::remove(mainCfg));
    ASSERT_TRUE(QDir().mkpath(mainCfg));  // the cleaner cannot read the board's settings
    const QString level = board_.path(QStringLiteral("main"), QStringLiteral("ZK32MOPR.LVL"));
    const QString outside = board_.root() + QStringLiteral("/OUTSIDE.TXT");
    const struct {
        const char* name;
        std::function<void()> lay;  // what stands at the level's name
        const char* asideAs;        // the line that says it went aside
    } cases[] = {
        {"nothing", [] {}, nullptr},
        {"a link to a file outside", [&] { QFile::link(outside, level); }, "A link at "},
        {"a folder", [&] { QDir().mkpath(level); }, "A folder at "},
        {"a second name of a file outside",
         [&] { ::link(QFile::encodeName(outside).constData(), QFile::encodeName(level).constData()); },
         "A file with another name elsewhere at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("ZELK32.LOG")));
        for (const QString& f : {level + QStringLiteral(".BAD"), level})
            if (QFileInfo(f).isDir() && !QFileInfo(f).isSymLink()) {
                QDir(f).removeRecursively();
            } else {
                QFile::remove(f);
            }
        board_.write(QStringLiteral("OUTSIDE.TXT"), "the sysop's own\r\n");
        c.lay();
        ui::Script script;
        EXPECT_EQ(tools::runMopper(nullptr, [] { return false; }), tools::Outcome::Started);
        const auto failed = [&] {
            return board_.eventLog().filter(QStringLiteral("Database Cleaning Failed: ")).size();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed() > 0; }, 60000)) << str(board_.eventLog().join(QLatin1Char('\n')));
        const QString line = board_.eventLog().filter(QStringLiteral("Database Cleaning Failed: "))[0];
        EXPECT_TRUE(line.contains(QStringLiteral("Mopper /SUPERCLEAN ended with status 2 (MAIN.CFG could not be read): "))) << str(line);
        EXPECT_TRUE(line.contains(QStringLiteral("MAIN.CFG"))) << str(line);
        EXPECT_EQ(failed(), 1);
        EXPECT_EQ(board_.eventLog().filter(QStringLiteral("ZK32MOPR.LVL, a name of the cleaner's batch's own, set aside as ")).size(),
                  c.asideAs ? 1 : 0) << str(board_.eventLog().join(QLatin1Char('\n')));
        if (c.asideAs) {
            EXPECT_EQ(board_.eventLog().filter(QLatin1String(c.asideAs)).size(), 1);
        }
        EXPECT_EQ(board_.read(QStringLiteral("OUTSIDE.TXT")), QByteArray("the sysop's own\r\n"));
        EXPECT_FALSE(inMain(QStringLiteral("ZK32MOPR.LVL")));
        EXPECT_FALSE(inMain(QStringLiteral("ZK32MOPR.FLG")));
        EXPECT_TRUE(script.asked.empty());
    }
}

// A cleaning whose batch is ended before its end (its file still there,
// no level written) is said as stopped.
TEST_F(RuntimeToolsTest, ACleaningWhoseBatchIsStoppedIsSaidAsStopped) {
    ui::Script script;
    EXPECT_EQ(tools::runMopper(nullptr, [] { return false; }), tools::Outcome::Started);
    // The batch's interpreter, this process's child: ended at once, long
    // before it can have run the cleaner through.
    qint64 batch = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (pid.toLongLong() <= 0 || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.value(1).toLongLong() == qint64(::getpid()) && text.contains("(CMD.EXE)")) batch = pid.toLongLong();
    }
    ASSERT_GT(batch, 0);
    board_.track(batch);
    KillProcessTree(qint32(batch), false);
    const auto failed = [&] { return board_.eventLog().filter(QStringLiteral("Database Cleaning Failed: ")); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed().isEmpty(); }, 60000)) << str(board_.eventLog().join(QLatin1Char('\n')));
    EXPECT_EQ(failed(), QStringList{QStringLiteral("Database Cleaning Failed: ZK32MOPR.BAT was stopped before its end")});
    EXPECT_FALSE(inMain(QStringLiteral("ZK32MOPR.LVL")));
    EXPECT_TRUE(script.asked.empty());
}

}  // namespace
