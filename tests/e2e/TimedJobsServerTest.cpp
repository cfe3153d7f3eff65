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

