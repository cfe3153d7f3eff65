// The timed jobs inside the running server: ZELK32 started just before
// midnight (ZELK_CLOCK) does the day's maintenance with the real cleaner and
// runs the board event of 00:00 on the first ticks of the new day.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include "server/core/ServerConfig.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

TEST(TimedJobsServer, AtMidnightTheServerMaintainsTheBoardAndRunsTheEventsOfTheMinute) {
    ServerBoard board;
    board.linkStandins();
    ASSERT_TRUE(QFile::link(qEnvironmentVariable("ZELK_BIN") + QStringLiteral("/Mopper"),
                            board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE"))));
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.dailymaint = 1;
    cfg.zelkevents = 1;
    board.writeServerCfg(cfg);
    board.writeMainCfg();  // maintdate 261214: today's maintenance has been done
    for (qint16 n = 0; n <= 4; ++n) {
        qint16 flag = 0;
        PutControlDat(n, idleNode(0), flag);
    }
    board.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray(88, '\0'));
    board.write(QStringLiteral("dat/BBS.LOG"), "the old day\r\n");
    board.write(QStringLiteral("main/MIDNIGHT.BAT"), "@ECHO OFF\r\nECHO midnight>>MIDNIGHT.TXT\r\n");
    board.write(QStringLiteral("main/EVENTS.CFG"),
                ByteImage(45).text(0, 5, "00:00").text(5, 6, "261214").i16(11, 1).text(13, 32, "midnight.bat"));

    QProcess server;
    ASSERT_TRUE(ServerProcess::startIn(server, board,
                                       ServerProcess::environment({}, QStringLiteral("2026-12-14T23:59:59.500"))))
        << server.readAllStandardError().toStdString();
    auto log = [&board] { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); };

    EXPECT_TRUE(pumpUntil([&] { return log().contains(QLatin1String("Daily Maintenance Performed")); }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return log().contains(QLatin1String("1 Event Executed")); }));
    EXPECT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("main/MIDNIGHT.TXT")) &&
                                       !board.exists(QStringLiteral("main/EVNT0000.BAT")); }, 30000));
    EXPECT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("dat/BBSLOG.1")) &&
                                       !board.exists(QStringLiteral("main/ZK32DMNT.BAT")); }, 10000));

    EXPECT_EQ(board.read(QStringLiteral("main/MIDNIGHT.TXT")), QByteArray("midnight\r\n"));
    EXPECT_TRUE(board.read(QStringLiteral("dat/BBSLOG.1")).startsWith("the old day\r\n"));
    EXPECT_EQ(rec::decodeRecord<MainCfg>(board.read(QStringLiteral("main/MAIN.CFG"))).maintdate, QStringLiteral("261215"));
    EXPECT_EQ(rec::decodeRecord<EventsCfg>(board.read(QStringLiteral("main/EVENTS.CFG"))).evtdate, QStringLiteral("261215"));
    EXPECT_EQ(log().count(QLatin1String("Daily Maintenance Performed")), 1);

    ::kill(pid_t(server.processId()), SIGTERM);
    EXPECT_TRUE(server.waitForFinished(15000));
}

// The server stopped between the day's first step and the cleaner's start:
// killed (SIGKILL) or stopped (SIGTERM) just as its batch lands, or stopped
// just after it started the batch. The next start runs the day exactly once:
// BBS.LOG is set aside once (BBSLOG.1, no BBSLOG.2) and the day's figures
// are one line. Before, the stopped server's leftover batch was removed and
// the stamped day never ran; after SIGTERM the log said it had.
TEST(TimedJobsServer, ADayStoppedBeforeItsCleanerRunsIsRunOnceByTheNextStart) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* what;
        const char* signal;  // injected at the batch's rename into place; null: SIGTERM once it started
    };
    const Case cases[] = {{"SIGKILL as the batch lands", "SIGKILL"},
                          {"SIGTERM as the batch lands", "SIGTERM"},
                          {"SIGTERM once the batch started", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerBoard board;
        board.linkStandins();
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("ZELK_BIN") + QStringLiteral("/Mopper"),
                                board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE"))));
        Zelk32Cfg cfg = ServerBoard::serverCfg();
        cfg.dailymaint = 1;
        board.writeServerCfg(cfg);
        MainCfg m = board.mainCfg();
        m.maintdate = QStringLiteral("261214");
        board.writeMainCfg(m);
        for (qint16 n = 0; n <= 4; ++n) {
            qint16 flag = 0;
            PutControlDat(n, idleNode(0), flag);
        }
        board.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray(88, '\0'));
        board.write(QStringLiteral("dat/BBS.LOG"), "the old day\r\n");
        const QString batch = board.path(QStringLiteral("main"), QStringLiteral("ZK32DMNT.BAT"));
        auto log = [&board] { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); };

        // The new day has begun when the server starts.
        const QProcessEnvironment env = ServerProcess::environment({}, QStringLiteral("2026-12-15T00:00:02"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.setWorkingDirectory(board.path(QStringLiteral("main")));
        if (c.signal)
            first.start(strace, {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-P"),
                                 batch, QStringLiteral("-e"), QStringLiteral("trace=rename,renameat,renameat2"),
                                 QStringLiteral("-e"),
                                 QStringLiteral("inject=rename,renameat,renameat2:signal=%1:when=1").arg(QLatin1String(c.signal)),
                                 ServerProcess::program()});
        else
            first.start(ServerProcess::program(), {});
        ASSERT_TRUE(first.waitForStarted(10000));
        if (!c.signal) {
            ASSERT_TRUE(pumpUntil([&] { return log().contains(QLatin1String("Daily Maintenance Performed")); }, 30000));
            ::kill(pid_t(first.processId()), SIGTERM);
        }
        ASSERT_TRUE(first.waitForFinished(30000)) << c.what;
        // A batch the stopped server started runs on to its end.
        pumpUntil([&] { return !QFileInfo::exists(batch); }, 15000);

        QProcess second;
        ASSERT_TRUE(ServerProcess::startIn(second, board, env)) << second.readAllStandardError().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("dat/BBSLOG.1")) && !QFileInfo::exists(batch); },
                              30000));
        // A few more ticks: nothing runs the day again.
        pumpUntil([] { return false; }, 3000);
        ::kill(pid_t(second.processId()), SIGTERM);
        EXPECT_TRUE(second.waitForFinished(15000));

        EXPECT_TRUE(board.read(QStringLiteral("dat/BBSLOG.1")).startsWith("the old day\r\n"));
        EXPECT_FALSE(board.exists(QStringLiteral("dat/BBSLOG.2")));
        EXPECT_EQ(board.read(QStringLiteral("dat/DAYSTATS.LOG")).count("\r\n"), 1);
        EXPECT_EQ(rec::decodeRecord<MainCfg>(board.read(QStringLiteral("main/MAIN.CFG"))).maintdate,
                  QStringLiteral("261215"));
        EXPECT_LE(log().count(QLatin1String("Daily Maintenance Performed")), 2);
    }
}
