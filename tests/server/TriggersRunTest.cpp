// The minute job's file triggers: which kill files are served and what a
// node that does not end leaves behind; configured triggers with wildcards,
// deletion, parameters and the window the command gets.
#include <gtest/gtest.h>

#include "server/console/TriggersRun.h"
#include "server/core/DebugPane.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

QByteArray trigger(const QByteArray& file, const QByteArray& command, const QByteArray& parameters, qint16 del) {
    return ByteImage(600).text(0, 250, file).text(250, 250, command).text(500, 80, parameters).i16(580, del);
}

class TriggersRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        MainConfig.maxchannelno = 5;
        ServerConfig.showeventwindow = 0;
        ServerConfig.maxlogsize = 0;
        DebugPane::instance().clear();
        fake_.processId = [](qint16 n) { return n == 2 ? 0 : n * 111; };
        fake_.owned = [](qint16 n, qint32) { return n != 5; };
        fake_.killTree = [this](qint32 pid, bool spare) {
            events_ << QStringLiteral("kill %1%2").arg(pid).arg(spare ? " spare" : "");
            return pid == 444 ? 0 : 1;
        };
        fake_.reset = [this](qint16 n) { events_ << QStringLiteral("reset %1").arg(n); };
        fake_.purge = [this](qint16 n) { events_ << QStringLiteral("purge %1").arg(n); };
    }
    QString main(const QString& name) const { return board_.path(QStringLiteral("main"), name); }
    bool inMain(const char* name) const { return board_.exists(QStringLiteral("main/") + QLatin1String(name)); }
    QStringList eventLog() const {
        QStringList out;
        for (const QByteArray& l : board_.read(QStringLiteral("main/ZELK32.LOG")).split('\n'))
            if (l.contains("File Trigger")) out << QString::fromLatin1(l.trimmed()).mid(25);
        return out;
    }

    toolstest::ToolBoard board_;
    NodeCloser fake_;
    QStringList events_;
};

TEST_F(TriggersRunTest, KillFilesCloseOnlyNodesWhoseProcessesEnded) {
    for (const char* name : {"KILLNODE.0", "KILLNODE.03", "KILLNODE.6", "KILLNODE.2", "KILLNODE.3", "KILLNODE.4",
                             "ZK32N3.BAT", "ZK32N4.BAT"})
        board_.write(QStringLiteral("main/") + QLatin1String(name), "x");
    int refreshed = 0;
    RunTriggers([&] { ++refreshed; }, fake_);

    // Node 2 has no tracking file; node 3 ends; node 4 does not.
    EXPECT_EQ(events_, (QStringList{QStringLiteral("kill 333"), QStringLiteral("reset 3"), QStringLiteral("purge 3"),
                                    QStringLiteral("kill 444")}));
    for (const char* gone : {"KILLNODE.2", "KILLNODE.3", "KILLNODE.4", "ZK32N3.BAT"}) EXPECT_FALSE(inMain(gone)) << gone;
    for (const char* kept : {"KILLNODE.0", "KILLNODE.03", "KILLNODE.6", "ZK32N4.BAT"}) EXPECT_TRUE(inMain(kept)) << kept;
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(str(DebugPane::instance().text()), "05:48:06 : File Trigger : Node 3 Closed\r\n"
                                                 "05:48:06 : File Trigger : Node 4 Could Not Be Closed\r\n");
    EXPECT_EQ(eventLog(), (QStringList{QStringLiteral("(3) File Trigger : Node Closed"),
                                       QStringLiteral("(4) File Trigger : Node Could Not Be Closed")}));
    const QStringList errors = board_.errorLogLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("frmMain RunTriggers - The processes of node 4 could not be ended")))
        << str(errors[0]);

    // Nothing left to serve: no refresh.
    RunTriggers([&] { ++refreshed; }, fake_);
    EXPECT_EQ(refreshed, 1);
}

TEST_F(TriggersRunTest, AKillFileNeverEndsAProcessThatIsNotThisServersNode) {
    // Node 5's tracking file names pid 555, which is not one of ours.
    board_.write(QStringLiteral("main/KILLNODE.5"), "x");
    board_.write(QStringLiteral("main/ZK32N5.BAT"), "x");
    RunTriggers([] {}, fake_);

    EXPECT_TRUE(events_.isEmpty()) << str(events_.join(QLatin1Char(',')));
    EXPECT_FALSE(inMain("KILLNODE.5"));
    EXPECT_TRUE(inMain("ZK32N5.BAT"));
    EXPECT_EQ(eventLog(), (QStringList{QStringLiteral("(5) File Trigger : Node Could Not Be Closed")}));
    const QStringList errors = board_.errorLogLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("RunTriggers - Process 555 named for node 5 is not this server's node")))
        << str(errors[0]);
}

TEST_F(TriggersRunTest, TriggersFireTheirCommandWithItsArgumentsInTheConfiguredWindow) {
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/My Tools/Run Me.exe")).isEmpty());
    // Stored in lower case, as the editor saves them.
    const QByteArray command = QFile::encodeName(main(QStringLiteral("my tools/run me.exe")));
    for (qint16 show : {0, 1}) {
        SCOPED_TRACE(show);
        ServerConfig.showeventwindow = show;
        QFile::remove(board_.callLog());
        board_.write(QStringLiteral("main/TRIG1.FLG"), "1");
        board_.write(QStringLiteral("main/trig2.flg"), "2");
        board_.write(QStringLiteral("main/KEEP.SEM"), "k");
        board_.write(QStringLiteral("main/ZELK32TR.DAT"),
                     trigger("trig*.flg", command, "\"x y\" z", 1) + trigger("keep.sem", command, "kept", 0) +
                         trigger("keep.sem", "c:\\missing\\prog.exe", "", 1) + trigger("absent.sem", command, "", 1) +
                         trigger("", command, "", 1) + trigger("keep.sem", "", "", 1));
        RunTriggers({}, fake_);
        ASSERT_TRUE(board_.waitForCalls(2));
        QList<toolstest::Call> calls = board_.calls();
        std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.args.size() > b.args.size(); });
        EXPECT_EQ(calls[0].program, QStringLiteral("Run Me.exe"));
        EXPECT_EQ(calls[0].args, (QStringList{QStringLiteral("x y"), QStringLiteral("z")}));
        EXPECT_EQ(calls[1].args, QStringList{QStringLiteral("kept")});
        for (const toolstest::Call& c : calls) EXPECT_EQ(c.window, show == 0 ? QStringLiteral("hidden") : QStringLiteral("minimized"));
        EXPECT_FALSE(inMain("TRIG1.FLG"));
        EXPECT_FALSE(inMain("trig2.flg"));
        // Without deletion, or with a missing command, the file stays.
        EXPECT_TRUE(inMain("KEEP.SEM"));
        EXPECT_TRUE(board_.errorLogLines().isEmpty()) << board_.errorLogLines().join("\n").toStdString();
    }
}

TEST_F(TriggersRunTest, ACommandThatCannotStartEndsTheRunWithAnErrorLine) {
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/RUN.EXE")).isEmpty());
    board_.write(QStringLiteral("main/BROKEN.EXE"), "not a program");  // no execute permission
    board_.write(QStringLiteral("main/GO1.FLG"), "1");
    board_.write(QStringLiteral("main/GO2.FLG"), "2");
    board_.write(QStringLiteral("main/ZELK32TR.DAT"),
                 trigger("go1.flg", "broken.exe", "", 1) + trigger("go2.flg", "run.exe", "", 1));
    RunTriggers({}, fake_);
    const QStringList errors = board_.errorLogLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("frmMain RunTriggers - "))) << str(errors[0]);
    // The trigger file went before the start; the run ended there, so the
    // second trigger waits for the next minute.
    EXPECT_FALSE(inMain("GO1.FLG"));
    EXPECT_TRUE(inMain("GO2.FLG"));
    EXPECT_TRUE(DebugPane::instance().text().isEmpty());
}

}  // namespace
