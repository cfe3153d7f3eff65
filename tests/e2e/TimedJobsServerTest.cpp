// The timed jobs inside the running server: ZELK32 started just before
// midnight (ZELK_CLOCK) does the day's maintenance with the real cleaner and
// runs the board event of 00:00 on the first ticks of the new day. A day
// whose cleaner fails is said and run again until it is closed; an event and
// the event batch whose stamp cannot be written run once all the same.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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


namespace {

// A board whose day 261215 is due, with the real cleaner as the batch's
// MOPPER.EXE (or `mopper`, a stand-in of the test's, in its place).
void maintainedBoard(ServerBoard& board, const QByteArray& mopper = {}) {
    board.linkStandins();
    if (mopper.isEmpty())
        ASSERT_TRUE(QFile::link(ServerBoard::binDir() + QStringLiteral("/Mopper"),
                                board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE"))));
    else {
        board.write(QStringLiteral("main/MOPPER.EXE"), mopper);
        ASSERT_TRUE(QFile::setPermissions(board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.dailymaint = 1;
    board.writeServerCfg(cfg);
    board.writeMainCfg();  // maintdate 261214
    for (qint16 n = 0; n <= 4; ++n) {
        qint16 flag = 0;
        PutControlDat(n, idleNode(0), flag);
    }
    board.write(QStringLiteral("dat/STATKORB.DAT"), ByteImage(88).i32(0, 5000).i32(4, 12).i32(40, 77));
    board.write(QStringLiteral("dat/BBS.LOG"), "day one\r\n");
    board.write(QStringLiteral("fdx/GENERAL.FDX"), "index");
}

int countOf(const QString& text, const QString& line) {
    return int(text.count(QRegularExpression(QStringLiteral("  ") + QRegularExpression::escape(line) + QStringLiteral("\\r?$"),
                                             QRegularExpression::MultilineOption)));
}

}  // namespace

// The day's cleaner fails once (killed; or failing with its own reason, its
// error log writable or not): the event log says what failed, not
// "Performed"; the next minute's run closes the day, which is then said
// once, its line in DAYSTATS.LOG once, the batch and the index files gone.
TEST(TimedJobsServer, ADayWhoseCleanerFailsIsSaidAndRunAgainUntilItIsClosed) {
    struct Case {
        const char* name;
        QByteArray mopper;        // a stand-in in the cleaner's place; empty: the real one
        const char* spoiled;      // a folder in a file's place until the failure is said
        QString failure;          // what the failure line says
    };
    // A cleaner killed at its first run; the real one after.
    const QByteArray killedOnce = "#!/bin/sh\nif [ ! -e KILLED.TXT ]; then echo once > KILLED.TXT; kill -9 $$; fi\n"
                                  "exec \"$ZELK_BIN/Mopper\" \"$@\"\n";
    const Case cases[] = {
        {"killed", killedOnce, nullptr, QStringLiteral("Mopper /DAILY ended with status 137 (ended by signal 9)")},
        {"its day's line cannot be written", {}, "dat/DAYSTATS.LOG",
         QStringLiteral("Mopper /DAILY ended with status 5 (it logged an error): Mopper v")},
        {"neither the day's line nor its error log can be written", {}, "dat/DAYSTATS.LOG+main/Z32ERROR.LOG",
         QStringLiteral("Mopper /DAILY ended with status 5 (it logged an error); its error log cannot take its reason: "
                        "Cannot write ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerBoard board;
        maintainedBoard(board, c.mopper);
        const QStringList spoiled = c.spoiled ? QString::fromLatin1(c.spoiled).split(u'+') : QStringList();
        for (const QString& f : spoiled) ASSERT_TRUE(QDir().mkpath(board.path(f.section(u'/', 0, 0), f.section(u'/', 1))));

        QProcess server;
        ASSERT_TRUE(ServerProcess::startIn(server, board, ServerProcess::environment({}, QStringLiteral("2026-12-15T00:00:50"))));
        auto log = [&board] { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); };
        const bool failed = pumpUntil([&] { return log().contains(QLatin1String("Daily Maintenance Failed: ")); }, 30000);
        EXPECT_TRUE(failed) << log().toStdString();
        const QString said = log();
        EXPECT_FALSE(said.contains(QLatin1String("Daily Maintenance Performed"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String("Daily Maintenance Failed: ") + c.failure)) << said.toStdString();
        if (spoiled.size() > 1) {
            EXPECT_TRUE(said.contains(QLatin1String("Z32ERROR.LOG: Is a directory\r\n"))) << said.toStdString();
        }
        EXPECT_TRUE(board.exists(QStringLiteral("main/ZK32DMNT.BAT")));
        for (const QString& f : spoiled) ASSERT_TRUE(QDir(board.path(f.section(u'/', 0, 0), f.section(u'/', 1))).removeRecursively());

        // The next minute's run closes the day.
        const bool closed = pumpUntil([&] { return log().contains(QLatin1String("Daily Maintenance Performed")); }, 40000);
        EXPECT_TRUE(closed) << log().toStdString();
        ::kill(pid_t(server.processId()), SIGTERM);
        EXPECT_TRUE(server.waitForFinished(15000));
        const QString events = log();
        EXPECT_EQ(countOf(events, QStringLiteral("Daily Maintenance Performed")), 1) << events.toStdString();
        EXPECT_EQ(events.count(QLatin1String("Daily Maintenance Failed: ")), 1) << events.toStdString();
        const QByteArray stats = board.read(QStringLiteral("dat/DAYSTATS.LOG"));
        EXPECT_EQ(stats.count("\r\n261215 "), 1) << stats.toStdString();
        EXPECT_EQ(board.read(QStringLiteral("dat/BBSLOG.1")), QByteArray("day one\r\n\r\n"));
        EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32DMNT.BAT")));
        EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32DMNT.LVL")));
        EXPECT_FALSE(board.exists(QStringLiteral("fdx/GENERAL.FDX")));
    }
}

// EVENTS.CFG and ZELK32.CFG read-only: the event of 00:01 and the event
// batch run once over more than a minute of ticks (past the minute's reload
// of the settings), each failure to stamp said once; EVENTS.CFG writable
// again takes its stamp at the next tick.
TEST(TimedJobsServer, AnEventAndTheEventBatchWhoseStampCannotBeWrittenRunOnce) {
    ServerBoard board;
    board.linkStandins();
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.zelkevents = 1;
    cfg.eventbatch = 1;
    cfg.eventbatchdate = QStringLiteral("261214");
    board.writeServerCfg(cfg);
    board.writeMainCfg();
    board.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\nECHO batch>>RUNS.TXT\r\n");
    board.write(QStringLiteral("main/ONE.BAT"), "@ECHO OFF\r\nECHO event>>RUNS.TXT\r\n");
    board.write(QStringLiteral("main/EVENTS.CFG"),
                ByteImage(45).text(0, 5, "00:01").text(5, 6, "261214").i16(11, 1).text(13, 32, "one.bat"));
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    for (const char* f : {"EVENTS.CFG", "ZELK32.CFG"})
        ASSERT_TRUE(QFile::setPermissions(board.path(QStringLiteral("main"), QLatin1String(f)), readOnly));

    QProcess server;
    ASSERT_TRUE(ServerProcess::startIn(server, board, ServerProcess::environment({}, QStringLiteral("2026-12-15T00:01:00.200"))));
    QElapsedTimer ticking;
    ticking.start();
    auto runs = [&board](const char* what) { return int(board.read(QStringLiteral("main/RUNS.TXT")).count(what)); };
    EXPECT_TRUE(pumpUntil([&] { return runs("event") == 1 && runs("batch") == 1; }, 30000));
    // A run more, at any tick of the minute or after the reload, fails.
    EXPECT_FALSE(pumpUntil([&] { return runs("event") > 1 || runs("batch") > 1; }, int(qMax<qint64>(0, 66000 - ticking.elapsed()))));
    const QString held = QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG")));
    EXPECT_EQ(countOf(held, QStringLiteral("1 Event Executed")), 1) << held.toStdString();
    EXPECT_EQ(countOf(held, QStringLiteral("ZK32EVNT.BAT was Executed")), 1) << held.toStdString();
    EXPECT_EQ(countOf(held, QStringLiteral("Error While Saving ZELK32.CFG")), 1) << held.toStdString();
    EXPECT_EQ(board.errorLogLines().filter(QStringLiteral("EVENTS.CFG")).size(), 1) << board.errorLogLines().join(u'\n').toStdString();

    ASSERT_TRUE(QFile::setPermissions(board.path(QStringLiteral("main"), QStringLiteral("EVENTS.CFG")), readOnly | QFile::WriteOwner));
    EXPECT_TRUE(pumpUntil([&] {
        return rec::decodeRecord<EventsCfg>(board.read(QStringLiteral("main/EVENTS.CFG"))).evtdate == QLatin1String("261215");
    }, 10000));
    ::kill(pid_t(server.processId()), SIGTERM);
    EXPECT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(runs("event"), 1);
    EXPECT_EQ(runs("batch"), 1);
}
