// The timed jobs with the clock set: which tick runs what, and the exact
// files, records and log lines each job leaves. Batch files are not run
// here (the start is recorded); the end-to-end tests run them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <limits>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/DayEnd.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "tests/common/HeldFile.h"
#include "tests/common/LoopPulse.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/TempBoard.h"

namespace {

// Builds a local date and time from its parts. Every test pins the jobs' clock with it through
// plat::Clock::setFixed.
QDateTime at(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

// A board with MAIN.CFG, the server's settings in memory, and the jobs'
// outside world recorded: batch starts, reloads, the busy test and the
// system's time-zone offset.
struct JobsBoard : TempBoard {
    TimedJobs jobs;
    // Each entry is the path exactly as startBatch received it: the main directory joined to the
    // batch name with a backslash, e.g. m() + "\ZK32TOSS.BAT".
    QStringList started;     // board paths of the batches started
    QString startError;      // non-empty: starts fail with it
    bool running = false;    // started batches count as still running
    // A day's batch that has ended: true, it removed itself (the cleaner
    // succeeded); false, it stays and leaves the cleaner's level 5 and a
    // line of the cleaner in the error log.
    bool dayCloses = true;
    // The text ZK32DMNT.BAT held when it was started, one entry per start; the maintenance test
    // compares it line by line.
    QStringList dayBatches;  // the texts of the day's batches started
    bool busy = false;
    // Matches MainConfig.timezone, so CheckTimeZone finds nothing to change unless a test sets a
    // different or empty value.
    QString offset = QStringLiteral("-0500");
    // Counts reloadConfig calls. The time-zone update must make exactly one, and a check that
    // changes nothing must make none.
    int reloads = 0;

    JobsBoard() {
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.maxlogsize = 0;
        // Both stamps are set to 261213, the day before 2026-12-14, the date most tests pin. The
        // day's jobs are therefore due unless a test stamps today. The stamps are YYMMDD, as
        // 2026-12-14 written as 261214 shows.
        ServerConfig.eventbatchdate = QStringLiteral("261213");
        MainConfig = rec::freshRecord<MainCfg>();
        MainConfig.bbsname = QStringLiteral("Jobs Board");
        MainConfig.maintdate = QStringLiteral("261213");
        MainConfig.timezone = QStringLiteral("-0500");
        // MAIN.CFG is written from the settings in memory, so the file and memory agree at the
        // start.
        write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(MainConfig));
        DebugPane::instance().clear();
        jobs.anyNodeBusy = [this] { return busy; };
        jobs.timeZoneOffset = [this] { return offset; };
        jobs.reloadConfig = [this] { ++reloads; };
        // Records every start, then fails it with startError when one is set. For the day's batch,
        // it keeps the text and, when the batch has ended, acts as the cleaner: it removes the
        // batch when the day closes, or otherwise leaves level 5 in ZK32DMNT.LVL and appends a
        // cleaner's line to Z32ERROR.LOG. Only the day's batch gets this treatment; other batches
        // are just recorded.
        jobs.startBatch = [this](const QString& dosPath) {
            started << dosPath;
            jobs::BatchStart b;
            if (!startError.isEmpty()) {
                b.error = startError;
                return b;
            }
            if (dosPath.endsWith(QLatin1String("ZK32DMNT.BAT"))) {
                dayBatches << QString::fromLatin1(mainFile(QStringLiteral("ZK32DMNT.BAT")));
                if (!running && dayCloses) QFile::remove(path(QStringLiteral("main"), QStringLiteral("ZK32DMNT.BAT")));
                if (!running && !dayCloses) {
                    write(QStringLiteral("main/ZK32DMNT.LVL"), "MOPPER 5 \r\n");
                    QFile log(path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
                    if (log.open(QIODevice::Append))
                        log.write("Tue 2026-12-15 00:00:01 Mopper v3.0.060711  modDaily DayStats - Cannot write C:\\DAT\\DAYSTATS.LOG\r\n");
                }
            }
            // This test process stands for the batch: alive with its own
            // start time, ended with any other.
            b.pid = plat::currentProcessId();
            b.startTime = plat::processStartTime(b.pid) + (running ? 0 : 1);
            return b;
        };
    }
    // Puts the globals back to empty values, so the next test's JobsBoard starts from defaults.
    ~JobsBoard() {
        ServerConfig = Zelk32Cfg{};
        MainConfig = MainCfg{};
        DebugPane::instance().clear();
    }

    QStringList debugLines() const {
        // Splits the pane's text at CR LF and drops empty pieces, so a trailing line end adds no
        // empty line.
        QStringList l = DebugPane::instance().text().split(QStringLiteral("\r\n"));
        l.removeAll(QString());
        return l;
    }
    QByteArray mainFile(const QString& name) const { return read(QStringLiteral("main/") + name); }
    // The main directory, which prefixes every path startBatch receives.
    QString m() const { return path(QStringLiteral("main")); }
};

// Fills all 22 slots with 100 + k, then slot 0 takes the calls, slot 6 the idle total and slot 7
// today's idle minutes. The idle tests start from 7 and 3 in slots 6 and 7 and expect 8 and 4
// after one idle minute.
StatKorbDat stats(qint32 calls, qint32 idleTotal = 0, qint32 idleToday = 0) {
    StatKorbDat s;
    for (int k = 0; k < 22; ++k) s.c[size_t(k)] = 100 + k;
    s.c[0] = calls;
    s.c[6] = idleTotal;
    s.c[7] = idleToday;
    return s;
}

QByteArray eventRecord(const QByteArray& time, const QByteArray& date, const QByteArray& command) {
    // One 45-byte event record: the time in 5 bytes at offset 0, the date in 6 bytes at 5, a
    // 16-bit 1 at 11 and the command in 32 bytes at 13. Record n of a file starts at n × 45, so
    // its date lies at n × 45 + 5; for the fourth record, 3 × 45 + 5 = 140.
    return ByteImage(45).text(0, 5, time).text(5, 6, date).i16(11, 1).text(13, 32, command);
}

}  // namespace

// ---- which tick runs what ---------------------------------------------------------

TEST(TimedJobsTicks, DecisionsFollowTheClockAndTheSwitches) {
    JobsBoard b;
    struct Case {
        const char* what;
        QDateTime now;
        std::function<void()> setup;
        std::function<bool(const QDateTime&)> decide;
        bool expected;
    };
    auto none = [] {};
    // The event batch is due only from 00:01:00 on, the time-zone check only at second 0 of
    // minutes 0, 1, 30 and 31, and an idle minute counts in any minute except 00:00. Maintenance
    // is due from 00:00:00 whenever its stamp names an earlier day.
    const Case cases[] = {
        {"maintenance: not run today", at(2026, 12, 14, 5, 0, 0), none, jobs::maintenanceDue, true},
        {"maintenance: already run today", at(2026, 12, 14, 5, 0, 0), [] { MainConfig.maintdate = QStringLiteral("261214"); },
         jobs::maintenanceDue, false},
        {"maintenance: dailymaint 2", at(2026, 12, 14, 5, 0, 0), [] { ServerConfig.dailymaint = 2; }, jobs::maintenanceDue, false},
        {"maintenance: first second of a new day", at(2026, 12, 15, 0, 0, 0), [] { MainConfig.maintdate = QStringLiteral("261214"); },
         jobs::maintenanceDue, true},
        {"event batch: 00:00:30", at(2026, 12, 14, 0, 0, 30), [] { ServerConfig.eventbatch = 1; }, jobs::eventBatchDue, false},
        {"event batch: 00:00:59", at(2026, 12, 14, 0, 0, 59), [] { ServerConfig.eventbatch = 1; }, jobs::eventBatchDue, false},
        {"event batch: 00:01:00", at(2026, 12, 14, 0, 1, 0), [] { ServerConfig.eventbatch = 1; }, jobs::eventBatchDue, true},
        {"event batch: afternoon", at(2026, 12, 14, 15, 0, 0), [] { ServerConfig.eventbatch = 1; }, jobs::eventBatchDue, true},
        {"event batch: stamped today", at(2026, 12, 14, 0, 1, 0),
         [] { ServerConfig.eventbatch = 1; ServerConfig.eventbatchdate = QStringLiteral("261214"); }, jobs::eventBatchDue, false},
        {"event batch: switched off", at(2026, 12, 14, 0, 1, 0), [] { ServerConfig.eventbatch = 0; }, jobs::eventBatchDue, false},
        {"time zone: hh:00:00", at(2026, 12, 14, 7, 0, 0), none, jobs::timeZoneCheckDue, true},
        {"time zone: hh:01:00", at(2026, 12, 14, 7, 1, 0), none, jobs::timeZoneCheckDue, true},
        {"time zone: hh:30:00", at(2026, 12, 14, 7, 30, 0), none, jobs::timeZoneCheckDue, true},
        {"time zone: hh:31:00", at(2026, 12, 14, 7, 31, 0), none, jobs::timeZoneCheckDue, true},
        {"time zone: hh:00:01", at(2026, 12, 14, 7, 0, 1), none, jobs::timeZoneCheckDue, false},
        {"time zone: hh:02:00", at(2026, 12, 14, 7, 2, 0), none, jobs::timeZoneCheckDue, false},
        {"time zone: hh:29:00", at(2026, 12, 14, 7, 29, 0), none, jobs::timeZoneCheckDue, false},
        {"time zone: monitoring off", at(2026, 12, 14, 7, 0, 0), [] { ServerConfig.monitortimezone = 0; }, jobs::timeZoneCheckDue, false},
        {"idle minute: 00:00:00", at(2026, 12, 14, 0, 0, 0), none, jobs::idleMinuteCounts, false},
        {"idle minute: 00:00:59", at(2026, 12, 14, 0, 0, 59), none, jobs::idleMinuteCounts, false},
        {"idle minute: 00:01:00", at(2026, 12, 14, 0, 1, 0), none, jobs::idleMinuteCounts, true},
        {"idle minute: 23:59:00", at(2026, 12, 14, 23, 59, 0), none, jobs::idleMinuteCounts, true},
    };
    // Each case starts from the default settings with both stamps on the 13th, so only its own
    // setup differs. The plain cases show that the defaults have maintenance and time-zone
    // monitoring switched on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.eventbatchdate = QStringLiteral("261213");
        MainConfig.maintdate = QStringLiteral("261213");
        c.setup();
        EXPECT_EQ(c.decide(c.now), c.expected);
    }
}

TEST(TimedJobsTicks, AroundMidnightTheMaintenanceRunsAtOnceAndTheEventBatchFromOneMinutePast) {
    JobsBoard b;
    ServerConfig.eventbatch = 1;
    b.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\n");
    // Both stamps already name the 14th, so neither job runs before midnight.
    MainConfig.maintdate = QStringLiteral("261214");
    ServerConfig.eventbatchdate = QStringLiteral("261214");
    // ZELK32.CFG is written so the event batch's new stamp has a file to go to.
    b.write(QStringLiteral("main/ZELK32.CFG"), rec::encodeRecord(ServerConfig));

    struct Tick {
        QDateTime now;
        bool maintenance;
        QStringList startedNow;
    };
    const QString dmnt = b.m() + QStringLiteral("\\ZK32DMNT.BAT");
    const QString evnt = b.m() + QStringLiteral("\\ZK32EVNT.BAT");
    const Tick ticks[] = {
        {at(2026, 12, 14, 23, 59, 59), false, {}},
        {at(2026, 12, 15, 0, 0, 0), true, {dmnt}},
        {at(2026, 12, 15, 0, 0, 1), false, {}},
        {at(2026, 12, 15, 0, 0, 59), false, {}},
        {at(2026, 12, 15, 0, 1, 0), false, {evnt}},
        {at(2026, 12, 15, 0, 1, 1), false, {}},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.now.toString(Qt::ISODate).toStdString());
        plat::Clock::setFixed(t.now);
        b.started.clear();
        // secondJobs returns true only on the tick that started the maintenance, 00:00:00. The
        // event batch waits until 00:01:00, and the remaining ticks start nothing because both
        // stamps now name the 15th.
        EXPECT_EQ(b.jobs.secondJobs(), t.maintenance);
        EXPECT_EQ(b.started, t.startedNow);
    }
    EXPECT_EQ(MainConfig.maintdate, QStringLiteral("261215"));
    EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("261215"));
}

TEST(TimedJobsTicks, MinuteJobsFollowTheirSwitches) {
    JobsBoard b;
    // The calls counter is 10 and the idle minutes are 0; SPOOL.NET has content, so a toss has
    // work to do.
    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(10)));
    b.write(QStringLiteral("dat/SPOOL.NET"), "packet");
    // 10:00 lies outside the minute 00:00, in which idle minutes are never counted.
    plat::Clock::setFixed(at(2026, 12, 14, 10, 0, 0));

    ServerConfig.dailymaint = 0;
    ServerConfig.networktossing = 0;
    // With both switches off, idle slot 7 stays 0 and nothing starts. With both on, the same call
    // adds one idle minute and starts the toss.
    b.jobs.minuteJobs();
    EXPECT_TRUE(b.exists(QStringLiteral("dat/STATKORB.BAK")));  // the guard always runs
    EXPECT_EQ(rec::decodeRecord<StatKorbDat>(b.read(QStringLiteral("dat/STATKORB.DAT"))).c[7], 0);
    EXPECT_TRUE(b.started.isEmpty());

    ServerConfig.dailymaint = 1;
    ServerConfig.networktossing = 1;
    b.jobs.minuteJobs();
    EXPECT_EQ(rec::decodeRecord<StatKorbDat>(b.read(QStringLiteral("dat/STATKORB.DAT"))).c[7], 1);
    EXPECT_EQ(b.started, QStringList{b.m() + QStringLiteral("\\ZK32TOSS.BAT")});
}

// ---- daily maintenance ---------------------------------------------------------------

TEST(TimedJobsMaintenance, WritesTheBatchStampsOnlyMaintdateAndLogs) {
    JobsBoard b;
    // Another program changed MAIN.CFG since the server read it: those bytes stay.
    const QByteArray onDisk = ByteImage(372, 7).text(135, 6, "261213");
    b.write(QStringLiteral("main/MAIN.CFG"), onDisk);
    plat::Clock::setFixed(at(2026, 12, 14, 5, 48, 6));

    // Returns true on the tick that starts the batch.
    ASSERT_TRUE(b.jobs.DoDailyMaintenance());

    QByteArray expected = onDisk;
    // Only the six stamp bytes are rewritten in place: 261213 becomes 261214, and the other 366
    // bytes stay as the other program left them.
    expected.replace(135, 6, "261214");
    EXPECT_EQ(b.mainFile(QStringLiteral("MAIN.CFG")), expected);
    EXPECT_EQ(MainConfig.maintdate, QStringLiteral("261214"));
    // The name in memory is kept, which shows the file is not read back into MainConfig.
    EXPECT_EQ(MainConfig.bbsname, QStringLiteral("Jobs Board"));

    const QString m = b.m(), fdx = b.path(QStringLiteral("fdx"));
    // The batch, line by line: the header names the version and the clock's time and date
    // (05:48:06 on 12-14-2026); MOPPER.EXE /DAILY runs; an error level of 1 or more jumps to
    // FAILED, which writes the level to ZK32DMNT.LVL. Otherwise the FDX files are deleted, then
    // the batch itself.
    const QString batch = QStringLiteral("@ECHO OFF\r\n"
                                         "REM This file created by ZELK32 v") + ProgramVersion +
                          QStringLiteral(" @ 05:48:06 on 12-14-2026\r\n"
                                         "CD /D ") + m + QStringLiteral("\r\n"
                                         "START /B /W CMD.EXE /C MOPPER.EXE /DAILY\r\n"
                                         "IF ERRORLEVEL 1 GOTO FAILED\r\n"
                                         "DEL ") + fdx + QStringLiteral("\\*.FDX > NUL.\r\n"
                                         "CD /D ") + m + QStringLiteral("\r\n"
                                         "DEL ") + m + QStringLiteral("\\ZK32DMNT.BAT > NUL.\r\n"
                                         "EXIT\r\n"
                                         ":FAILED\r\n"
                                         "ECHO MOPPER %ERRORLEVEL% > ") + m + QStringLiteral("\\ZK32DMNT.LVL\r\n"
                                         "EXIT\r\n");
    EXPECT_EQ(b.dayBatches, QStringList{batch});
    EXPECT_EQ(b.started, QStringList{m + QStringLiteral("\\ZK32DMNT.BAT")});
    // Said only once the batch has ended (at the next tick) with the day closed.
    EXPECT_TRUE(b.eventLog().isEmpty());
    // The day stays owed while the batch is out. The next call finds the batch ended and the day
    // closed, starts nothing, returns false, and only then writes the lines.
    EXPECT_TRUE(b.jobs.maintenanceOwed());
    EXPECT_FALSE(b.jobs.DoDailyMaintenance());
    EXPECT_FALSE(b.jobs.maintenanceOwed());
    // The debug-pane line carries the time and the date as MM/DD/YYYY before the text; the event
    // log holds the text alone.
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("05:48:06 : 12/14/2026 : Daily Maintenance Performed")});
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("Daily Maintenance Performed")});
}

TEST(TimedJobsMaintenance, RunsOnceADayEvenWhenTheStampCannotBeStored) {
    JobsBoard b;
    QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("MAIN.CFG")));  // the stamp has nowhere to go
    plat::Clock::setFixed(at(2026, 12, 14, 5, 0, 0));
    // The batch starts even though the stamp cannot be written.
    EXPECT_TRUE(b.jobs.DoDailyMaintenance());
    // The minute timer's reload brings back the old date from the file.
    MainConfig.maintdate = QStringLiteral("261213");
    plat::Clock::setFixed(at(2026, 12, 14, 5, 1, 0));
    // One minute later, with memory back on the 13th, nothing starts again. The day's run is
    // therefore not judged from the stamp alone.
    EXPECT_FALSE(b.jobs.DoDailyMaintenance());
    EXPECT_EQ(b.started.size(), 1);
    plat::Clock::setFixed(at(2026, 12, 15, 0, 0, 0));
    // The next day counts as new, and the batch starts a second time.
    EXPECT_TRUE(b.jobs.DoDailyMaintenance());
    EXPECT_EQ(b.started.size(), 2);
}

TEST(TimedJobsMaintenance, OffUnlessDailymaintIsOne) {
    JobsBoard b;
    // 0, 2 and -1 all count as off, so only the value 1 turns maintenance on. No batch is even
    // written.
    for (qint16 v : {qint16(0), qint16(2), qint16(-1)}) {
        ServerConfig.dailymaint = v;
        EXPECT_FALSE(b.jobs.DoDailyMaintenance());
    }
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.BAT")));
    EXPECT_TRUE(b.started.isEmpty());
}

TEST(TimedJobsMaintenance, AFailedStartLogsNoSuccess) {
    JobsBoard b;
    b.startError = QStringLiteral("CMD.EXE not found next to the program");
    plat::Clock::setFixed(at(2026, 12, 14, 5, 0, 0));
    // A failed start still returns true, because a start was attempted.
    EXPECT_TRUE(b.jobs.DoDailyMaintenance());
    const QStringList failed{QStringLiteral("Daily Maintenance Failed: ZK32DMNT.BAT: CMD.EXE not found next to the program")};
    EXPECT_EQ(b.eventLog(), failed);
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QLatin1String("DoDailyMaintenance")));
    // The batch written for the failed start is not left behind.
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.BAT")));
    // Tried again from the next minute, the same failure not said again.
    plat::Clock::setFixed(at(2026, 12, 14, 5, 0, 59));
    // The same minute brings no second try.
    EXPECT_FALSE(b.jobs.DoDailyMaintenance());
    plat::Clock::setFixed(at(2026, 12, 14, 5, 1, 0));
    // The next minute tries again, and the hook counts both tries. Neither the event line nor the
    // error line is written a second time.
    EXPECT_TRUE(b.jobs.DoDailyMaintenance());
    EXPECT_EQ(b.started.size(), 2);
    EXPECT_EQ(b.eventLog(), failed);
    EXPECT_EQ(b.errorLogLines().size(), 1);
}

// The day's cleaner fails: its status and its own line are said once, no
// "Performed"; the day runs again from each next minute until a run closes
// it, which is said once; the earlier day it was told to close first is
// told again at each run.
TEST(TimedJobsMaintenance, AFailedDayIsSaidAndRunAgainFromTheNextMinuteUntilClosed) {
    JobsBoard b;
    b.dayCloses = false;
    plat::Clock::setFixed(at(2026, 12, 15, 0, 0, 30));
    QStringList told;
    // The hook is wrapped to capture ZELK_MAINT_DAY at each start, which is the day the cleaner is
    // told to close.
    const auto start = b.jobs.startBatch;
    b.jobs.startBatch = [&](const QString& dosPath) {
        told << QString::fromLatin1(qgetenv("ZELK_MAINT_DAY"));
        return start(dosPath);
    };
    MainConfig.maintdate = QStringLiteral("261214");
    b.write(QStringLiteral("main/ZK32DMNT.BAT"), "@ECHO OFF\r\n");  // left by a stopped server on the 14th
    // The leftover batch from the 14th is noted before the first tick; this is what produces the
    // "Cut Short" line.
    b.jobs.noteUnfinishedMaintenance();
    for (int second = 30; second < 180; ++second) {
        plat::Clock::setFixed(at(2026, 12, 15, 0, second / 60, second % 60));
        // From 00:01:50 the cleaner succeeds, so the run at 00:02:00 closes the day while the runs
        // at 00:00:30 and 00:01:00 fail.
        if (second == 110) b.dayCloses = true;
        b.jobs.DoDailyMaintenance();
    }
    // 00:00:30 and 00:01:00 fail, 00:02:00 closes the day.
    EXPECT_EQ(b.started.size(), 3);
    // Every run is told the stamped day, 261214, not the 15th the clock shows.
    EXPECT_EQ(told, (QStringList{QStringLiteral("261214"), QStringLiteral("261214"), QStringLiteral("261214")}));
    // The failure line carries status 5 and the cleaner's error-log line without its leading
    // weekday, date and time: from "Tue 2026-12-15 00:00:01 Mopper ..." only "Mopper ..." is kept.
    // It is said once, although two runs fail.
    const QString failed = QStringLiteral("Daily Maintenance Failed: Mopper /DAILY ended with status 5 (it logged an error): "
                                          "Mopper v3.0.060711  modDaily DayStats - Cannot write C:\\DAT\\DAYSTATS.LOG");
    EXPECT_EQ(b.eventLog(), (QStringList{QStringLiteral("Daily Maintenance Was Cut Short; Running It Again"), failed,
                                         QStringLiteral("Daily Maintenance Performed")}))
        << b.eventLog().join(u'|').toStdString();
    // The level file is removed once its status has been read.
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.LVL")));
    EXPECT_FALSE(b.jobs.maintenanceOwed());
}

// What stands at the name the day's batch writes its level to and is no
// file of its own goes aside as itself before the batch starts, said; the
// batch then starts, and what a link or a second name led to is untouched.
TEST(TimedJobsMaintenance, AStrangerAtTheDaysLevelNameGoesAsideBeforeItsBatch) {
    const struct {
        const char* what;
        std::function<void(const JobsBoard&)> lay;
        const char* said;
    } cases[] = {
        {"a link to a file outside",
         [](const JobsBoard& b) { QFile::link(b.root() + "/OUTSIDE.TXT", b.path("main", "ZK32DMNT.LVL")); }, "A link at "},
        {"a folder", [](const JobsBoard& b) { QDir().mkpath(b.path("main", "ZK32DMNT.LVL")); }, "A folder at "},
        {"a second name of a file outside",
         [](const JobsBoard& b) {
             ::link(QFile::encodeName(b.root() + "/OUTSIDE.TXT").constData(),
                    QFile::encodeName(b.path("main", "ZK32DMNT.LVL")).constData());
         },
         "A file with another name elsewhere at "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        b.write(QStringLiteral("OUTSIDE.TXT"), "the sysop's own\r\n");
        c.lay(b);
        plat::Clock::setFixed(at(2026, 12, 14, 5, 0, 0));
        // The set-aside happens on the starting tick, before the start, so its line comes first in
        // the log.
        EXPECT_TRUE(b.jobs.DoDailyMaintenance());
        plat::Clock::setFixed(at(2026, 12, 14, 5, 0, 1));
        // The second tick finds the batch ended and the day closed, and says Performed.
        b.jobs.DoDailyMaintenance();
        EXPECT_EQ(b.started.size(), 1);
        const QStringList log = b.eventLog();
        ASSERT_EQ(log.size(), 2) << log.join(u'|').toStdString();
        EXPECT_TRUE(log[0].startsWith(QLatin1String(c.said)) &&
                    log[0].contains(QLatin1String("ZK32DMNT.LVL, a name of the cleaner's batch's own, set aside as ")) &&
                    log[0].endsWith(QLatin1String("ZK32DMNT.LVL.BAD")))
            << log[0].toStdString();
        EXPECT_EQ(log[1], QStringLiteral("Daily Maintenance Performed"));
        // exists() follows a link to its target, so isSymLink covers the case where the moved name
        // is itself a link.
        EXPECT_TRUE(QFileInfo(b.path("main", "ZK32DMNT.LVL.BAD")).exists() ||
                    QFileInfo(b.path("main", "ZK32DMNT.LVL.BAD")).isSymLink());
        EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.LVL")));
        EXPECT_EQ(b.read(QStringLiteral("OUTSIDE.TXT")), QByteArray("the sysop's own\r\n"));
    }
}

// A batch whose cleaner failed after the server had ended: the next start
// says the failure with the level it left, and runs the day again.
TEST(TimedJobsMaintenance, AFailureLeftByAStoppedServersBatchIsSaidAtTheStart) {
    JobsBoard b;
    // The stamp already names today, yet the leftover batch and its level 6 make the day run
    // again.
    MainConfig.maintdate = QStringLiteral("261215");
    plat::Clock::setFixed(at(2026, 12, 15, 9, 0, 0));
    b.write(QStringLiteral("main/ZK32DMNT.BAT"), "@ECHO OFF\r\n");
    b.write(QStringLiteral("main/ZK32DMNT.LVL"), "MOPPER 6 \r\n");
    b.jobs.noteUnfinishedMaintenance();
    // The note itself writes nothing; the failure is said on the first tick.
    EXPECT_TRUE(b.eventLog().isEmpty());
    for (int tick = 1; tick <= 2; ++tick) {
        plat::Clock::setFixed(at(2026, 12, 15, 9, 0, tick));
        b.jobs.DoDailyMaintenance();
    }
    // Status 6 gets its own wording, different from the one status 5 gets in the failed-day test.
    // The second tick finds the day closed.
    EXPECT_EQ(b.eventLog(), (QStringList{QStringLiteral("Daily Maintenance Failed: Mopper /DAILY ended with status 6 (another "
                                                        "job holds the board's job lock, or it cannot be taken); Running It Again"),
                                         QStringLiteral("Daily Maintenance Performed")}));
    EXPECT_EQ(b.started.size(), 1);
}

// With the maintenance off, a batch left from an earlier run is removed,
// not run, and said.
TEST(TimedJobsMaintenance, ALeftoverBatchIsRemovedAndSaidWhenTheMaintenanceIsOff) {
    JobsBoard b;
    ServerConfig.dailymaint = 0;
    b.write(QStringLiteral("main/ZK32DMNT.BAT"), "@ECHO OFF\r\n");
    b.write(QStringLiteral("main/ZK32DMNT.BAK"), "the sysop's");
    b.jobs.noteUnfinishedMaintenance();
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.BAT")));
    // Only ZK32DMNT.BAT is removed; the .BAK with the same stem belongs to the sysop and stays.
    EXPECT_TRUE(b.exists(QStringLiteral("main/ZK32DMNT.BAK")));
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("Daily Maintenance is Off: the Unfinished ZK32DMNT.BAT was Removed, not Run")});
    EXPECT_TRUE(b.started.isEmpty());
}

// At the start the day is judged by what was done, and said after the
// start's own lines: a leftover batch runs again, "Cut Short" said on the
// tick that runs it; a day the cleaner closed while the stopped server did
// not say so is said "Performed" once, without a batch; one the event log
// already holds, or a day not closed (its batch could not start), is not.
TEST(TimedJobsMaintenance, TheStartJudgesTheDayByWhatWasDone) {
    struct Case {
        const char* what;
        bool batch;
        const char* closed;  // MOPPER.END's day; null: none
        bool saidBefore;     // the event log holds today's "Performed"
        QStringList lines;   // said by the first tick
        int starts;
    };
    const QString cut = QStringLiteral("Daily Maintenance Was Cut Short; Running It Again");
    const QString done = QStringLiteral("Daily Maintenance Performed");
    const Case cases[] = {
        {"a batch left, the day not said", true, nullptr, false, {cut, done}, 1},
        {"a batch left, the day said", true, "261214", true, {cut}, 1},
        {"no batch, the day closed, not said", false, "261214", false, {done}, 0},
        {"no batch, the day closed and said", false, "261214", true, {}, 0},
        {"no batch, the day not closed", false, "261213", false, {}, 0},
        {"no batch, no day closed", false, nullptr, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        // Only maintenance is switched on, so every start the hook counts belongs to maintenance.
        ServerConfig.dailymaint = 1;
        ServerConfig.eventbatch = 0;
        ServerConfig.zelkevents = 0;
        ServerConfig.monitortimezone = 0;
        // The stamp already names today, the 14th, so the outcome rests on the leftover batch and
        // the record of closed days.
        MainConfig.maintdate = QStringLiteral("261214");
        plat::Clock::setFixed(at(2026, 12, 14, 9, 0, 0));
        if (c.batch) b.write(QStringLiteral("main/ZK32DMNT.BAT"), "@ECHO OFF\r\n");
        QString error;
        if (c.closed) {
            // dayend::write records the closed day the case names; if the write fails, the case
            // stops.
            ASSERT_TRUE(dayend::write({QLatin1String(c.closed), 77}, error)) << error.toStdString();
        }
        // Writing the line through Zelk32Log puts today's Performed into the event log, as a
        // previous run would have.
        if (c.saidBefore) Zelk32Log(done);
        const int before = b.eventLog().size();

        b.jobs.noteUnfinishedMaintenance();
        EXPECT_EQ(b.eventLog().size(), before) << "said before the start's own lines";
        plat::Clock::setFixed(at(2026, 12, 14, 9, 0, 1));
        b.jobs.secondJobs();
        plat::Clock::setFixed(at(2026, 12, 14, 9, 0, 2));
        b.jobs.secondJobs();
        // Traced: a leftover batch with no Performed logged gives Cut Short, then Performed, over
        // the two ticks, with one start. A closed day and no batch gives Performed without a
        // start. A Performed already logged is not repeated. A closed day that is not today
        // (261213) gives nothing.
        EXPECT_EQ(b.eventLog().mid(before), c.lines);
        EXPECT_EQ(b.started.size(), c.starts);
        EXPECT_FALSE(b.jobs.maintenanceOwed());
    }
}

// A start only on a later day than the stamp: the batch run again tells
// the cleaner the stamped day; one the records of the days closed tell open
// is closed as its own day, and said "Performed" under its own date; one
// closed while the stopped server never said so is said under its own
// date; one settled without a rotation, closed after, or that nothing tells
// open, is never said; today's maintenance follows, said under today's date.
TEST(TimedJobsMaintenance, AStampedDayIsSaidUnderItsOwnDateOnlyWhenPerformed) {
    struct Case {
        const char* what;
        bool batch;
        const char* closed;  // MOPPER.END's day; null: none
        bool rotated;
        const char* told;    // the day the cleaner is told
        QStringList dates;   // of the "Performed" lines said
        const char* history = nullptr;  // DAYSTATS.LOG; null: none
        const char* begun = nullptr;    // the day MOPPER.DAY closes; null: none
    };
    // The header line of DAYSTATS.LOG; each case's history lines follow it.
    const QByteArray header = "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle\r\n";
    const Case cases[] = {
        {"a batch left, the day not closed", true, "261213", true, "261214", {"2026-12-14", "2026-12-15"}},
        // Without a record of the days closed nothing tells whether the
        // stamped day was closed: it goes with today's, never a second
        // rotation, and is not said.
        {"a batch left, no record of a day closed", true, nullptr, true, "261214", {"2026-12-15"}},
        {"a batch left, only a history of earlier days", true, nullptr, true, "261214", {"2026-12-14", "2026-12-15"},
         "261213    76      3\r\n261212    75      3\r\n"},
        {"a batch left, a history naming the day", true, nullptr, true, "261214", {"2026-12-15"},
         "261214    76      3\r\n261213    75      3\r\n"},
        {"a batch left, a history naming no day", true, nullptr, true, "261214", {"2026-12-15"}, ""},
        {"a batch left, the day's steps begun", true, nullptr, true, "261214", {"2026-12-14", "2026-12-15"},
         "261214    76      3\r\n", "261214"},
        {"a batch left, the day closed", true, "261214", true, "261214", {"2026-12-14", "2026-12-15"}},
        {"a batch left, the day settled unrotated", true, "261214", false, "261214", {"2026-12-15"}},
        {"a batch left, a later day closed", true, "261215", true, "261214", {"2026-12-15"}},
        {"no batch, the day closed", false, "261214", true, "", {"2026-12-14", "2026-12-15"}},
        {"no batch, the day settled unrotated", false, "261214", false, "", {"2026-12-15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        ServerConfig.dailymaint = 1;
        ServerConfig.eventbatch = 0;
        ServerConfig.zelkevents = 0;
        ServerConfig.monitortimezone = 0;
        MainConfig.maintdate = QStringLiteral("261214");
        QStringList told;
        const auto start = b.jobs.startBatch;
        b.jobs.startBatch = [&](const QString& dosPath) {
            told << QString::fromLatin1(qgetenv("ZELK_MAINT_DAY"));
            return start(dosPath);
        };
        if (c.batch) b.write(QStringLiteral("main/ZK32DMNT.BAT"), "@ECHO OFF\r\n");
        QString error;
        if (c.closed) {
            // The third value says whether the closed day was rotated; in the unrotated cases the
            // 14th is never said Performed.
            ASSERT_TRUE(dayend::write({QLatin1String(c.closed), 77, c.rotated}, error)) << error.toStdString();
        }
        // An empty history string still writes the header, whereas null writes no file at all.
        if (c.history) b.write(QStringLiteral("dat/DAYSTATS.LOG"), header + c.history);
        if (c.begun) {
            // A journal in MOPPER.DAY whose LINE starts with the begun day, e.g. "261214    76",
            // so the closing of that day counts as started.
            const QByteArray steps = jobrec::Writer(dayend::journalKind())
                                         .set(QStringLiteral("STEP"), 3)
                                         .set(QStringLiteral("ASIDE"), 0)
                                         .set(QStringLiteral("DAYNO"), 76)
                                         .set(QStringLiteral("LINE"), QLatin1String(c.begun) + QStringLiteral("    76"))
                                         .bytes(error);
            ASSERT_FALSE(steps.isEmpty()) << error.toStdString();
            b.write(QStringLiteral("dat/MOPPER.DAY"), steps);
        }
        // The clock is on the 15th while the stamp says the 14th, so both the stamped day and
        // today are owed at the start.
        plat::Clock::setFixed(at(2026, 12, 15, 9, 0, 0));
        b.jobs.noteUnfinishedMaintenance();
        for (int tick = 1; tick <= 3; ++tick) {
            plat::Clock::setFixed(at(2026, 12, 15, 9, 0, tick));
            b.jobs.secondJobs();
        }
        // Exactly one batch starts in every case. With a leftover batch it is told the stamped
        // day, 261214. Without one it is told nothing, which reads as an empty string because
        // qgetenv returns empty bytes for an unset variable.
        EXPECT_EQ(told, QStringList{QLatin1String(c.told)});
        // The variable is not left set after the start.
        EXPECT_FALSE(qEnvironmentVariableIsSet("ZELK_MAINT_DAY"));
        QStringList dates;
        for (const QByteArray& line : b.mainFile(QStringLiteral("ZELK32.LOG")).split('\n'))
            if (line.trimmed().endsWith("  Daily Maintenance Performed")) dates << QString::fromLatin1(line.mid(4, 10));
        // Traced: a leftover batch after a closed 13th leaves the 14th open, so the 14th is said
        // under 2026-12-14 and today under 2026-12-15. With no record of closed days, only
        // 2026-12-15 is said. A history that already names 261214 likewise leaves only today.
        EXPECT_EQ(dates, c.dates);
        EXPECT_EQ(MainConfig.maintdate, QStringLiteral("261215"));
        EXPECT_FALSE(b.jobs.maintenanceOwed());
    }
}

TEST(TimedJobsMaintenance, BatchWindowFollowsShowEventWindow) {
    JobsBoard b;
    ServerConfig.showeventwindow = 1;
    // With showeventwindow 1 the batch's window shows minimized without taking the focus; with 0
    // it is hidden.
    EXPECT_EQ(jobs::batchShowMode(), plat::SW_SHOWMINNOACTIVE);
    ServerConfig.showeventwindow = 0;
    EXPECT_EQ(jobs::batchShowMode(), plat::SW_HIDE);
}

// ---- statistics guard ------------------------------------------------------------------

TEST(TimedJobsStats, BackupFollowsTheCountersAndIsRestoredAfterAReset) {
    JobsBoard b;
    const QByteArray live = rec::encodeRecord(stats(5000));
    b.write(QStringLiteral("dat/STATKORB.DAT"), live);
    b.jobs.CheckStats();  // start-up: the baseline, and a fresh backup
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.BAK")), live);

    const QByteArray later = rec::encodeRecord(stats(5001));
    // A higher calls counter, 5001, counts as progress: the backup is copied again and nothing is
    // said.
    b.write(QStringLiteral("dat/STATKORB.DAT"), later);
    b.jobs.CheckStats();
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.BAK")), later);
    EXPECT_TRUE(b.eventLog().isEmpty());

    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(0)));  // reset
    b.jobs.CheckStats();
    // The calls counter dropping from 5001 to 0 is taken as a reset. STATKORB.DAT gets the
    // backup's bytes back, the line is written, and the cached counters take the backup's 5001.
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.DAT")), later);
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("STATKORB.DAT Reset; Backup was restored.")});
    EXPECT_EQ(b.jobs.statsCache().c[0], 5001);

    b.jobs.CheckStats();  // the restored counters are normal again
    // The restored counters equal the cache, so a further check says nothing.
    EXPECT_EQ(b.eventLog().size(), 1);
}

TEST(TimedJobsStats, WithoutABackupTheLowerCountersBecomeTheBaseline) {
    JobsBoard b;
    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(5000)));
    b.jobs.CheckStats();
    QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("STATKORB.BAK")));
    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(0)));
    // Without a backup, the reset is said once over two checks. The cache takes 0 as the new
    // baseline, and a new backup is written from it.
    b.jobs.CheckStats();
    b.jobs.CheckStats();
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("STATKORB.DAT Reset; No backup was available to restore.")});
    EXPECT_EQ(b.jobs.statsCache().c[0], 0);
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.BAK")), rec::encodeRecord(stats(0)));
}

TEST(TimedJobsStats, AStatisticsFileThatCannotBeReadIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(JobsBoard&)> spoil;
    };
    const Case cases[] = {
        {"empty", [](JobsBoard& b) { b.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray()); }},
        {"short", [](JobsBoard& b) { b.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray(40, '\0')); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        const QByteArray live = rec::encodeRecord(stats(5000, 7, 3));
        b.write(QStringLiteral("dat/STATKORB.DAT"), live);
        b.jobs.CheckStats();
        // An empty file and one of 40 bytes, shorter than a full record, cannot be read as
        // counters.
        c.spoil(b);
        const QByteArray spoiled = b.read(QStringLiteral("dat/STATKORB.DAT"));
        b.jobs.CheckStats();
        b.jobs.IncreaseIdleMins();
        // Neither the guard nor the idle minute touches a file it cannot read, so the cache keeps
        // 5000 and no reset is said.
        EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.DAT")), spoiled);  // nothing restored, nothing added
        EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.BAK")), live);     // the backup kept
        EXPECT_TRUE(b.eventLog().isEmpty());
        EXPECT_EQ(b.jobs.statsCache().c[0], 5000);
    }
}

// A statistics file that is gone has counted nothing: its zeros are a reset
// like any other, and the backup is put back, without an error line.
TEST(TimedJobsStats, AMissingStatisticsFileIsAResetTheBackupMends) {
    JobsBoard b;
    const QByteArray live = rec::encodeRecord(stats(5000, 7, 3));
    b.write(QStringLiteral("dat/STATKORB.DAT"), live);
    b.jobs.CheckStats();
    QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("STATKORB.DAT")));
    b.jobs.CheckStats();
    // The calls counter drops from 5000 to nothing. The restored file is byte for byte the 5000
    // record, including idle minutes 7 and 3.
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.DAT")), live);
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("STATKORB.DAT Reset; Backup was restored.")});
    EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join("\n").toStdString();
    EXPECT_EQ(b.jobs.statsCache().c[0], 5000);
}

// ---- idle minutes ------------------------------------------------------------------------

TEST(TimedJobsIdle, OneMinuteWhenNoNodeIsBusyAndNotAtMidnight) {
    struct Case {
        const char* what;
        QTime time;
        bool busy;
        qint32 total, today;  // expected afterwards, from 7 and 3
    };
    const Case cases[] = {
        {"idle at 10:15", QTime(10, 15, 0), false, 8, 4},
        {"idle at 00:01", QTime(0, 1, 0), false, 8, 4},
        {"idle at 00:00", QTime(0, 0, 0), false, 7, 3},
        {"busy at 10:15", QTime(10, 15, 0), true, 7, 3},
    };
    // From 7 in total and 3 today, an idle minute at 10:15 or 00:01 gives 8 and 4. The minute
    // 00:00 and a busy node both leave 7 and 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(42, 7, 3)));
        b.busy = c.busy;
        plat::Clock::setFixed(QDateTime(QDate(2026, 12, 14), c.time));
        b.jobs.IncreaseIdleMins();
        const QByteArray after = b.read(QStringLiteral("dat/STATKORB.DAT"));
        // The whole record is compared, so no other counter may change.
        EXPECT_EQ(after, rec::encodeRecord(stats(42, c.total, c.today)));
    }
}

TEST(TimedJobsIdle, ACounterAtItsLargestValueIsNotWritten) {
    JobsBoard b;
    const QByteArray full = rec::encodeRecord(stats(42, std::numeric_limits<qint32>::max(), 3));
    b.write(QStringLiteral("dat/STATKORB.DAT"), full);
    b.jobs.IncreaseIdleMins();
    // With the total at the largest 32-bit value, nothing is written, not even today's counter,
    // and one error-log line names IncreaseIdleMins.
    EXPECT_EQ(b.read(QStringLiteral("dat/STATKORB.DAT")), full);
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QLatin1String("IncreaseIdleMins")));
}

// ---- time zone ------------------------------------------------------------------------------

TEST(TimedJobsTimeZone, OnlyTheTimeZoneMemberChangesAndBothLinesNameTheOffset) {
    JobsBoard b;
    // MAIN.CFG holds "EST" in a 12-byte field at offset 143.
    const QByteArray onDisk = ByteImage(372, 3).text(143, 12, "EST");
    b.write(QStringLiteral("main/MAIN.CFG"), onDisk);
    MainConfig.timezone = QStringLiteral("EST");
    plat::Clock::setFixed(at(2026, 12, 14, 7, 30, 0));

    b.jobs.CheckTimeZone();

    QByteArray expected = onDisk;
    // The offset -0500 from the hook fills the field, padded with blanks to 12 bytes; no other
    // byte changes.
    expected.replace(143, 12, "-0500       ");
    EXPECT_EQ(b.mainFile(QStringLiteral("MAIN.CFG")), expected);
    // The configuration is reloaded exactly once after the write.
    EXPECT_EQ(b.reloads, 1);
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("07:30:00 : ZELK Timezone Updated (-0500)")});
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("ZELK Timezone Updated (-0500)")});
}

TEST(TimedJobsTimeZone, NothingHappensWhenInStepOrUnknown) {
    // An offset equal to the stored one, and an empty one the system could not supply, both leave
    // the file, the reload count and the log untouched.
    for (const QString& offset : {QStringLiteral("-0500"), QString()}) {
        JobsBoard b;
        b.offset = offset;
        MainConfig.timezone = QStringLiteral("-0500");
        const QByteArray before = b.mainFile(QStringLiteral("MAIN.CFG"));
        b.jobs.CheckTimeZone();
        EXPECT_EQ(b.mainFile(QStringLiteral("MAIN.CFG")), before);
        EXPECT_EQ(b.reloads, 0);
        EXPECT_TRUE(b.eventLog().isEmpty());
    }
}

// ---- board events ------------------------------------------------------------------------

TEST(TimedJobsEvents, DueEventsRunInRecordOrderFromOneBatchAndAreStamped) {
    JobsBoard b;
    const QByteArray records[] = {
        eventRecord("02:30", "261213", "backup.bat c:\\data"),
        eventRecord("03:00", "261213", "later.bat"),
        eventRecord("02:30", "261214", "done.bat"),  // ran today already
        eventRecord("2:30", "261213", "  pack.bat  "),  // hour without its zero
    };
    QByteArray file;
    for (const QByteArray& r : records) file += r;
    b.write(QStringLiteral("main/EVENTS.CFG"), file);
    // At 02:30:00 records 0 and 3 are due. Record 1 is set for 03:00, record 2 was stamped today,
    // and record 3's "2:30", without a leading zero, matches the same minute.
    plat::Clock::setFixed(at(2026, 12, 14, 2, 30, 0));

    b.jobs.RunEvents();

    const QString m = b.m();
    // Commands are upper-cased and trimmed, e.g. "backup.bat c:\data" becomes "BACKUP.BAT
    // C:\DATA". Each command runs from the main directory, and the batch, named EVNT plus the hour
    // and minute, deletes itself at the end.
    const QString batch = QStringLiteral("@ECHO OFF\r\nREM This file created by ZELK32 v") + ProgramVersion +
                          QStringLiteral(" @ 02:30:00 on 12-14-2026\r\n") +
                          QStringLiteral("CD /D ") + m + QStringLiteral("\r\nSTART /B /W CMD.EXE /C BACKUP.BAT C:\\DATA\r\n\r\n") +
                          QStringLiteral("CD /D ") + m + QStringLiteral("\r\nSTART /B /W CMD.EXE /C PACK.BAT\r\n\r\n") +
                          QStringLiteral("CD /D ") + m + QStringLiteral("\r\nDEL ") + m + QStringLiteral("\\EVNT0230.BAT\r\nEXIT\r\n\r\n");  // ends with an empty line
    EXPECT_EQ(QString::fromLatin1(b.mainFile(QStringLiteral("EVNT0230.BAT"))), batch);
    EXPECT_EQ(b.started, QStringList{m + QStringLiteral("\\EVNT0230.BAT")});

    QByteArray expected = file;
    // The dates are stamped in place at n × 45 + 5, for records 0 and 3 only.
    expected.replace(5, 6, "261214");
    expected.replace(3 * 45 + 5, 6, "261214");  // the stored time "2:30" stays as it was
    EXPECT_EQ(b.mainFile(QStringLiteral("EVENTS.CFG")), expected);
    // The count of 2 comes with the plural "Events".
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("02:30:00 : 2 Events Executed")});
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("2 Events Executed")});

    // The later ticks of the same minute find them stamped.
    plat::Clock::setFixed(at(2026, 12, 14, 2, 30, 1));
    b.jobs.RunEvents();
    EXPECT_EQ(b.started.size(), 1);
    EXPECT_EQ(b.eventLog().size(), 1);
}

TEST(TimedJobsEvents, OneEventIsReportedInTheSingular) {
    JobsBoard b;
    b.write(QStringLiteral("main/EVENTS.CFG"), eventRecord("23:59", "261213", "nightly.bat"));
    // At 23:59:30 the record set for 23:59 is still due, since any second of its minute runs it. A
    // single event gives the singular "Event".
    plat::Clock::setFixed(at(2026, 12, 14, 23, 59, 30));
    b.jobs.RunEvents();
    EXPECT_TRUE(b.exists(QStringLiteral("main/EVNT2359.BAT")));
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("23:59:30 : 1 Event Executed")});
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("1 Event Executed")});
}

TEST(TimedJobsEvents, NothingDueWritesNothing) {
    struct Case {
        const char* what;
        QByteArray events;
        bool createFile;
    };
    const Case cases[] = {
        {"other minute", eventRecord("02:31", "261213", "x.bat"), true},
        {"stamped today", eventRecord("02:30", "261214", "x.bat"), true},
        {"no EVENTS.CFG", QByteArray(), false},
    };
    // A record for 02:31, a record stamped today and no EVENTS.CFG at all each leave no
    // EVNT0230.BAT, no start and no line. An absent EVENTS.CFG is not created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        if (c.createFile) b.write(QStringLiteral("main/EVENTS.CFG"), c.events);
        plat::Clock::setFixed(at(2026, 12, 14, 2, 30, 0));
        b.jobs.RunEvents();
        EXPECT_FALSE(b.exists(QStringLiteral("main/EVNT0230.BAT")));
        EXPECT_TRUE(b.started.isEmpty());
        EXPECT_TRUE(b.eventLog().isEmpty());
        EXPECT_EQ(b.mainFile(QStringLiteral("EVENTS.CFG")), c.events);
        EXPECT_EQ(b.exists(QStringLiteral("main/EVENTS.CFG")), c.createFile);
    }
}

TEST(TimedJobsEvents, EventsWhoseBatchCouldNotStartStayDue) {
    JobsBoard b;
    const QByteArray file = eventRecord("02:30", "261213", "backup.bat");
    b.write(QStringLiteral("main/EVENTS.CFG"), file);
    plat::Clock::setFixed(at(2026, 12, 14, 2, 30, 0));
    b.startError = QStringLiteral("CMD.EXE not found next to the program");
    b.jobs.RunEvents();
    // A failed start leaves no stamps, no EVNT0230.BAT and no event line; it writes only one
    // error-log line, which names RunEvents.
    EXPECT_EQ(b.mainFile(QStringLiteral("EVENTS.CFG")), file);
    EXPECT_FALSE(b.exists(QStringLiteral("main/EVNT0230.BAT")));
    EXPECT_TRUE(b.eventLog().isEmpty());
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QLatin1String("RunEvents")));

    b.startError.clear();  // the next tick of the same minute runs them
    plat::Clock::setFixed(at(2026, 12, 14, 2, 30, 1));
    // With starts working again, the next second of the same minute still finds the event due.
    b.jobs.RunEvents();
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("1 Event Executed")});
}

// A timed job that ran but whose record cannot take its stamp (a file the
// sysop made read-only) runs once in its slot, over two minutes of ticks
// with the settings reloaded at each minute; its failure to stamp is said
// once, and the stamp is written once the file takes it.
TEST(TimedJobsStamps, AJobWhoseStampCannotBeWrittenRunsOnceInItsSlot) {
    JobsBoard b;
    // Only the board events and the event batch are switched on, and both are due at 00:01.
    ServerConfig.dailymaint = 0;
    ServerConfig.zelkevents = 1;
    ServerConfig.eventbatch = 1;
    ServerConfig.monitortimezone = 0;
    b.write(QStringLiteral("main/EVENTS.CFG"), eventRecord("00:01", "261213", "one.bat"));
    b.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\n");
    // SaveCfg writes ZELK32.CFG now, before the file is made read-only. saved keeps the 261213
    // stamp that the simulated reloads bring back.
    ASSERT_TRUE(SaveCfg());
    const Zelk32Cfg saved = ServerConfig;
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Both files lose their write permission, so neither stamp can be stored.
    for (const char* f : {"EVENTS.CFG", "ZELK32.CFG"})
        ASSERT_TRUE(QFile::setPermissions(b.path(QStringLiteral("main"), QLatin1String(f)), readOnly));
    const auto ticks = [&b, &saved](int from, int to) {
        for (int second = from; second < to; ++second) {
            // The minute timer's reload brings the file's stamp back.
            if (second % 60 == 0) ServerConfig.eventbatchdate = saved.eventbatchdate;
            plat::Clock::setFixed(at(2026, 12, 14, 0, second / 60, second % 60));
            b.jobs.secondJobs();
        }
    };
    // Two minutes of ticks, 00:01:00 to 00:02:59: each batch starts once, although each minute
    // brings back the old stamp.
    ticks(60, 180);
    EXPECT_EQ(b.started, (QStringList{b.m() + QStringLiteral("\\ZK32EVNT.BAT"), b.m() + QStringLiteral("\\EVNT0001.BAT")}));
    EXPECT_EQ(b.eventLog(), (QStringList{QStringLiteral("Error While Saving ZELK32.CFG"), QStringLiteral("ZK32EVNT.BAT was Executed"),
                                         QStringLiteral("1 Event Executed")}));
    // Two error-log lines in all, while the event log says the save failure only once.
    EXPECT_EQ(b.errorLogLines().size(), 2) << b.errorLogLines().join(u'\n').toStdString();

    for (const char* f : {"EVENTS.CFG", "ZELK32.CFG"})
        ASSERT_TRUE(QFile::setPermissions(b.path(QStringLiteral("main"), QLatin1String(f)), readOnly | QFile::WriteOwner));
    // With write permission back, 00:03:00 to 00:04:00 starts nothing more, both files now hold
    // 261214, and the event log gains nothing.
    ticks(180, 241);
    EXPECT_EQ(b.started.size(), 2);
    EXPECT_EQ(rec::decodeRecord<EventsCfg>(b.mainFile(QStringLiteral("EVENTS.CFG"))).evtdate, QStringLiteral("261214"));
    EXPECT_EQ(rec::decodeRecord<Zelk32Cfg>(b.mainFile(QStringLiteral("ZELK32.CFG"))).eventbatchdate, QStringLiteral("261214"));
    EXPECT_EQ(b.eventLog().size(), 3);
}

// ---- the sysop's event batch ---------------------------------------------------------------

TEST(TimedJobsEventBatch, StartedStampedAndLogged) {
    JobsBoard b;
    b.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\n");
    plat::Clock::setFixed(at(2026, 12, 14, 0, 1, 0));
    b.jobs.RunEventBatch();
    EXPECT_EQ(b.started, QStringList{b.m() + QStringLiteral("\\ZK32EVNT.BAT")});
    // The stamp goes into memory and into ZELK32.CFG.
    EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("261214"));
    EXPECT_EQ(rec::decodeRecord<Zelk32Cfg>(b.mainFile(QStringLiteral("ZELK32.CFG"))).eventbatchdate, QStringLiteral("261214"));
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("00:01:00 : 12/14/2026 : ZK32EVNT.BAT was Executed")});
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("ZK32EVNT.BAT was Executed")});
}

TEST(TimedJobsEventBatch, AMissingBatchIsReportedOnceADayByTheTimerAndEveryTimeFromTheMenu) {
    JobsBoard b;
    const QString missing = QStringLiteral("ZK32EVNT.BAT is Missing");
    // Three ticks by the day timer report the absent batch once and leave the stamp on 261213, so
    // the batch stays due.
    for (int s = 0; s < 3; ++s) {
        plat::Clock::setFixed(at(2026, 12, 14, 0, 1, s));
        b.jobs.RunEventBatch(TimedJobs::Caller::DayTimer);
    }
    EXPECT_EQ(b.eventLog(), QStringList{missing});
    EXPECT_EQ(b.debugLines(), QStringList{QStringLiteral("00:01:00 : 12/14/2026 : ZK32EVNT.BAT is Missing")});
    EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("261213"));

    b.jobs.RunEventBatch(TimedJobs::Caller::Menu);
    b.jobs.RunEventBatch(TimedJobs::Caller::Menu);
    // Each menu call reports it again: 1 + 2 = 3 lines.
    EXPECT_EQ(b.eventLog().size(), 3);

    // Still checked every tick: once the file is there it starts at once.
    b.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\n");
    b.jobs.RunEventBatch(TimedJobs::Caller::DayTimer);
    // Because the batch is still due, it starts on the next timer call once it exists, adding an
    // Executed line and stamping 261214.
    EXPECT_EQ(b.started.size(), 1);

    QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("ZK32EVNT.BAT")));
    plat::Clock::setFixed(at(2026, 12, 15, 0, 1, 0));
    b.jobs.RunEventBatch(TimedJobs::Caller::DayTimer);
    EXPECT_EQ(b.eventLog().last(), missing);
    // On the 15th the stamp is old again, so the absent batch is reported: 3 + 1 Executed + 1 = 5
    // lines.
    EXPECT_EQ(b.eventLog().size(), 5);
}

// ---- network toss ---------------------------------------------------------------------------

TEST(TimedJobsToss, EmptyPacketsGoAndWhatRemainsIsTossed) {
    struct Case {
        const char* what;
        QList<QPair<QString, QByteArray>> files;  // relative path, content
        QStringList gone, kept;
        bool tossed;
    };
    const Case cases[] = {
        {"only an empty LOCAL.NET", {{"dat/LOCAL.NET", ""}}, {"dat/LOCAL.NET"}, {}, false},
        {"empty DISTRIB.NET and SPOOL.NET", {{"dat/DISTRIB.NET", ""}, {"dat/SPOOL.NET", ""}},
         {"dat/DISTRIB.NET", "dat/SPOOL.NET"}, {}, false},
        {"empty SPOOL3, full SPOOL5", {{"dat/SPOOL3.NET", ""}, {"dat/SPOOL5.NET", "pkt"}}, {"dat/SPOOL3.NET"}, {"dat/SPOOL5.NET"}, true},
        {"a full SPOOLX.NET", {{"dat/SPOOLX.NET", "pkt"}}, {}, {"dat/SPOOLX.NET"}, true},
        {"an empty SPOOLX.NET stays and counts", {{"dat/SPOOLX.NET", ""}}, {}, {"dat/SPOOLX.NET"}, true},
        {"a full LOCAL.NET", {{"dat/LOCAL.NET", "pkt"}}, {}, {"dat/LOCAL.NET"}, true},
        {"poll snippets only, claimed by the toss", {{"main/POLL1.NET", "ECHO 1\r\n"}, {"main/POLL2.NET", "ECHO 2\r\n"}},
         {"main/POLL1.NET", "main/POLL2.NET"}, {"main/ZK32T001.TSS", "main/ZK32T002.TSS"}, true},
        {"an empty poll snippet", {{"main/POLL4.NET", ""}}, {"main/POLL4.NET"}, {}, false},
        {"a joined batch a stopped toss left, run once more", {{"main/POLL.BAT", "ECHO 1\r\n"}}, {"main/POLLAGN.BAT"}, {"main/POLL.BAT"}, true},
        {"a snippet claimed by a toss that could not start", {{"main/ZK32T007.TSS", "ECHO 1\r\n"}}, {}, {"main/ZK32T007.TSS"}, true},
        {"only a snippet whose name cannot be tossed", {{"main/POLL\".NET", "ECHO 1\r\n"}}, {}, {"main/POLL\".NET"}, false},
        {"nothing at all", {}, {}, {}, false},
    };
    // Empty LOCAL.NET, DISTRIB.NET and numbered SPOOLn.NET files are removed and start no toss by
    // themselves, whereas SPOOLX.NET counts even when empty. POLLn.NET snippets are claimed as
    // ZK32T001.TSS, ZK32T002.TSS and so on, and an empty snippet is removed. A POLL.BAT or a
    // claimed .TSS left from before starts a toss, while a snippet whose name has a double quote
    // stays untouched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        for (const auto& [file, content] : c.files) b.write(file, content);
        b.jobs.TossNetworkMail();
        for (const QString& f : c.gone) EXPECT_FALSE(b.exists(f)) << f.toStdString();
        for (const QString& f : c.kept) EXPECT_TRUE(b.exists(f)) << f.toStdString();
        // The hook does not remove ZK32TOSS.BAT, so the file remains exactly when a toss was
        // written.
        EXPECT_EQ(b.exists(QStringLiteral("main/ZK32TOSS.BAT")), c.tossed);
        EXPECT_EQ(b.started.size(), c.tossed ? 1 : 0);
    }
}

// The poll batch a stopped toss left waits, as it is, through a toss whose
// batch cannot start: the next toss that starts runs it once more, and
// nothing says it was cut short at that run.
TEST(TimedJobsToss, APollBatchLeftWaitsThroughATossThatCannotStart) {
    JobsBoard b;
    b.write(QStringLiteral("main/POLL.BAT"), "ECHO 1\r\n");
    b.startError = QStringLiteral("CMD.EXE not found next to the program");
    b.jobs.TossNetworkMail();
    // The hook counts the failed start, but POLL.BAT keeps its text and no POLLAGN.BAT is made.
    EXPECT_EQ(b.started.size(), 1);
    EXPECT_EQ(b.read(QStringLiteral("main/POLL.BAT")), QByteArray("ECHO 1\r\n"));
    EXPECT_FALSE(b.exists(QStringLiteral("main/POLLAGN.BAT")));
    b.startError.clear();
    b.jobs.TossNetworkMail();
    ASSERT_EQ(b.started.size(), 2);
    // The move to POLLAGN.BAT is a line of the started batch; it does not happen before the start.
    EXPECT_TRUE(b.read(QStringLiteral("main/ZK32TOSS.BAT")).contains("MOVE /Y POLL.BAT POLLAGN.BAT"));
    EXPECT_EQ(b.eventLog().filter(QStringLiteral("run again")).size(), 0) << b.eventLog().join(u'|').toStdString();
    EXPECT_FALSE(b.exists(QStringLiteral("main/POLLAGN.BAT.BAD")));
}

// The early ends' notes of the last toss cannot be read (an I/O error): they
// stay for the next toss, which says why, and this one does not start. The
// notes are a file whose every read fails, put at their name in a mount
// namespace of this test's own (skipped where none can be made).
TEST(TimedJobsToss, NotesThatCannotBeReadStayAndNoTossStarts) {
    // The test first runs itself again in a child process under unshare -rm, with a new user and
    // mount namespace. ZELK_TEST_IN_NAMESPACE is set so the child takes the other branch.
    if (!qEnvironmentVariableIsSet("ZELK_TEST_IN_NAMESPACE")) {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_TEST_IN_NAMESPACE"), QStringLiteral("1"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QCoreApplication::applicationFilePath(),
                                              QStringLiteral("--gtest_filter=TimedJobsToss.NotesThatCannotBeReadStayAndNoTossStarts")});
        // If unshare cannot start, or prints its own "unshare:" error, the test is skipped rather
        // than failed.
        if (!run.waitForStarted(30000)) GTEST_SKIP() << "unshare cannot be run here";
        ASSERT_TRUE(run.waitForFinished(120000));
        const QByteArray out = run.readAll();
        if (out.contains("unshare:")) GTEST_SKIP() << "no namespace of its own here: " << out.toStdString();
        EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
        // The child must report its single test as passed in the gtest summary.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
        return;
    }
    JobsBoard b;
    b.write(QStringLiteral("main/POLL1.NET"), "ECHO 1\r\n");
    b.write(QStringLiteral("main/POLLEND.TMP"), "");
    // A plain file of one name, whose reads fail with an I/O error.
    ASSERT_EQ(::mount("/proc/self/mem", QFile::encodeName(b.path("main", "POLLEND.TMP")).constData(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    b.jobs.TossNetworkMail();
    // With the notes unreadable, no toss starts, the notes stay, and one error-log line names them
    // with "Cannot read".
    EXPECT_TRUE(b.started.isEmpty());
    EXPECT_TRUE(b.exists(QStringLiteral("main/POLLEND.TMP")));
    const QStringList errors = b.errorLogLines();
    ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
    EXPECT_TRUE(errors[0].contains(QLatin1String("Cannot read")) && errors[0].contains(QLatin1String("POLLEND.TMP")))
        << errors[0].toStdString();
    ::umount(QFile::encodeName(b.path("main", "POLLEND.TMP")).constData());
}

// A main directory that names no place here, or that no batch line can
// carry (a double quote): the toss says why once, writes and starts nothing.
TEST(TimedJobsToss, AMainDirectoryNoBatchCanTakeIsSaidOnce) {
    struct Case {
        const char* what;
        const char* folder;  // below the root; null: a drive that names no place
        const char* said;
    } cases[] = {
        {"a folder with a double quote", "main\"x", "ZK32TOSS.BAT: "},
        {"a drive that names no place", nullptr, "ZK32TOSS.BAT: Cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        b.write(QStringLiteral("dat/SPOOL5.NET"), "pkt");
        if (c.folder) {
            QDir().mkpath(b.root() + QLatin1Char('/') + QLatin1String(c.folder));
            SysPaths.main = b.root() + QLatin1Char('/') + QLatin1String(c.folder);
        } else {
            // Q:\NOWHERE names a drive that leads nowhere on this system.
            SysPaths.main = QStringLiteral("Q:\\NOWHERE");
        }
        b.jobs.TossNetworkMail();
        // Two tosses produce one error-log line, so the reason is said only once.
        b.jobs.TossNetworkMail();
        EXPECT_TRUE(b.started.isEmpty());
        const QStringList errors = b.errorLogLines();
        ASSERT_EQ(errors.size(), 1) << errors.join(u'|').toStdString();
        EXPECT_TRUE(errors[0].contains(QLatin1String(c.said))) << errors[0].toStdString();
        if (c.folder) {
            EXPECT_FALSE(QFileInfo::exists(b.root() + QLatin1Char('/') + QLatin1String(c.folder) + "/ZK32TOSS.BAT"));
        }
    }
}

// Another program holds the spool's lock (a send's append): the toss, on
// the server's thread, waits for it with the window answering (never 100 ms
// without a turn of its events or a posted event handled), the main
// window's title saying what it waits for; a toss that comes up inside the
// wait leaves the work to the one under way; once the lock is let go the
// toss goes, once, and the title is as it was.
TEST(TimedJobsToss, AWaitForTheSpoolsLockKeepsTheWindowAnswering) {
    JobsBoard b;
    // An empty SPOOL.NET, which is removed once the toss gets the lock, and a full SPOOL5.NET that
    // gives the toss work.
    b.write(QStringLiteral("dat/SPOOL.NET"), "");
    b.write(QStringLiteral("dat/SPOOL5.NET"), "pkt");
    const auto window = makeServerWindow();
    const QString title = window->windowTitle();
    const QString lock = b.path(QStringLiteral("dat"), QStringLiteral("SPOOL.LCK"));
    // HeldFile holds SPOOL.LCK; heldElsewhere confirms the lock is seen as held before the toss
    // begins.
    HeldFile holder(lock, QStringLiteral(">>"), true);  // another program holding the lock
    ASSERT_TRUE(holder.ready());
    ASSERT_TRUE(heldElsewhere(lock));

    QStringList titles;
    qint64 nestedMs = -1;
    QElapsedTimer clock;
    clock.start();
    LoopPulse pulse;
    // The window's answers through the wait, up to the moment the holder
    // lets go (the toss's own work after it is not the wait's).
    qint64 longest = -1, longestPosted = -1;
    int posted = 0;
    QTimer watch;
    // Every 10 ms the watch notes each new title. After one second it calls a second toss inside
    // the first one's wait, which must return within 100 ms. It then records the gaps the pulse
    // measured up to that moment and lets the holder go.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (titles.isEmpty() || titles.last() != window->windowTitle()) titles << window->windowTitle();
        if (nestedMs < 0 && clock.elapsed() >= 1000) {
            QElapsedTimer inner;
            inner.start();
            b.jobs.TossNetworkMail();
            nestedMs = inner.elapsed();
            longest = pulse.longest();
            longestPosted = pulse.longestPosted();
            posted = pulse.posted();
            holder.letGo();
        }
    });
    watch.start(10);
    // This call blocks until the lock is released, turning the event loop meanwhile; the watch's
    // timer can only fire because of that.
    b.jobs.TossNetworkMail();
    pulse.stop();
    watch.stop();
    const qint64 took = clock.elapsed();
    holder.release();

    EXPECT_GE(took, 1000);
    EXPECT_GE(longest, 0);
    // No gap between event-loop turns and no wait for a posted event may reach 100 ms, and more
    // than 10 posted events must have been handled.
    EXPECT_LT(longest, 100);
    EXPECT_GT(posted, 10);
    EXPECT_GE(longestPosted, 0);
    EXPECT_LT(longestPosted, 100);
    EXPECT_GE(nestedMs, 0);
    EXPECT_LT(nestedMs, 100);
    // The title shows the lock's board path during the wait and returns to the original
    // afterwards.
    EXPECT_TRUE(titles.contains(title + QStringLiteral(" - Waiting for ") + plat::boardPath(lock) +
                                QStringLiteral(", which another program holds")))
        << titles.join('\n').toStdString();
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_FALSE(b.exists(QStringLiteral("dat/SPOOL.NET")));
    EXPECT_TRUE(b.exists(QStringLiteral("dat/SPOOL5.NET")));
    // One start in all, from the outer call.
    EXPECT_EQ(b.started.size(), 1);
}

TEST(TimedJobsToss, TheTossBatchLineByLine) {
    JobsBoard b;
    b.write(QStringLiteral("dat/SPOOL.NET"), "pkt");
    // Snippets with & and % in their names test the escaping inside the batch.
    b.write(QStringLiteral("main/POLL&.NET"), "ECHO poll");
    b.write(QStringLiteral("main/POLL%.NET"), "ECHO poll");
    plat::Clock::setFixed(at(2026, 12, 14, 13, 5, 9));
    b.jobs.TossNetworkMail();
    const QString m = b.m();
    // POLL%.NET is claimed first here. Its early-end line doubles the % as POLL%%.NET, while
    // POLL&.NET is written with a caret as POLL^&.NET. Each snippet is joined behind @ECHO OFF,
    // with EXIT 234 at its end, and any failed join step jumps to :Tossed.
    const QString expected = QStringLiteral("@ECHO OFF\r\nREM This file created by ZELK32 v") + ProgramVersion +
                             QStringLiteral(" @ 13:05:09 on 12-14-2026\r\n"
                                            "\r\n"
                                            "SET DSZLOG=") + m + QStringLiteral("\\DSZ1.LOG\r\n"
                                            "\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "WEX.EXE 0 /TOSS\r\n") +
                             QStringLiteral("CD /D ") + m + QStringLiteral("\r\n"
                                            "IF NOT EXIST \"ZK32T001.TSS\" GOTO Next1\r\n"
                                            "ECHO @ECHO OFF> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "COPY POLLJOIN.TMP+\"ZK32T001.TSS\" > NUL.|| GOTO Tossed\r\n"
                                            "ECHO.>> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "ECHO EXIT 234 >> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "MOVE /Y POLLJOIN.TMP POLL.BAT > NUL.|| GOTO Tossed\r\n"
                                            "DEL \"ZK32T001.TSS\" > NUL.\r\n"
                                            "CMD.EXE /C POLL.BAT\r\n"
                                            "IF NOT ERRORLEVEL 234 GOTO Early1\r\n"
                                            "IF NOT ERRORLEVEL 235 GOTO Ran1\r\n"
                                            ":Early1\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "ECHO POLL%%.NET>> POLLEND.TMP\r\n"
                                            ":Ran1\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "DEL POLL.BAT > NUL.\r\n"
                                            ":Next1\r\n") +
                             QStringLiteral("CD /D ") + m + QStringLiteral("\r\n"
                                            "IF NOT EXIST \"ZK32T002.TSS\" GOTO Next2\r\n"
                                            "ECHO @ECHO OFF> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "COPY POLLJOIN.TMP+\"ZK32T002.TSS\" > NUL.|| GOTO Tossed\r\n"
                                            "ECHO.>> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "ECHO EXIT 234 >> POLLJOIN.TMP|| GOTO Tossed\r\n"
                                            "MOVE /Y POLLJOIN.TMP POLL.BAT > NUL.|| GOTO Tossed\r\n"
                                            "DEL \"ZK32T002.TSS\" > NUL.\r\n"
                                            "CMD.EXE /C POLL.BAT\r\n"
                                            "IF NOT ERRORLEVEL 234 GOTO Early2\r\n"
                                            "IF NOT ERRORLEVEL 235 GOTO Ran2\r\n"
                                            ":Early2\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "ECHO POLL^&.NET>> POLLEND.TMP\r\n"
                                            ":Ran2\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "DEL POLL.BAT > NUL.\r\n"
                                            ":Next2\r\n") +
                             QStringLiteral(":Tossed\r\n"
                                            "CD /D ") + m + QStringLiteral("\r\n"
                                            "SET DSZLOG=\r\n"
                                            "DEL ") + m + QStringLiteral("\\ZK32TOSS.BAT > NUL.\r\n"
                                            "EXIT 0\r\n");
    // The two error-level tests single out 234. EXIT 234 at the snippet's end goes to Ran. A lower
    // level, e.g. 1, or a higher one, e.g. 255, falls into Early and appends the snippet's name to
    // POLLEND.TMP, so only a snippet that reached its end counts as run.
    EXPECT_EQ(QString::fromLatin1(b.mainFile(QStringLiteral("ZK32TOSS.BAT"))), expected);
    EXPECT_EQ(b.started, QStringList{m + QStringLiteral("\\ZK32TOSS.BAT")});
    // A normal toss writes neither an event line nor a debug line.
    EXPECT_TRUE(b.eventLog().isEmpty());
    EXPECT_TRUE(b.debugLines().isEmpty());
}

TEST(TimedJobsToss, NoSecondTossWhileTheFirstStillRuns) {
    JobsBoard b;
    b.write(QStringLiteral("dat/SPOOL.NET"), "pkt");
    b.running = true;
    // With running set, the first toss counts as still running.
    b.jobs.TossNetworkMail();
    ASSERT_EQ(b.started.size(), 1);
    QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("ZK32TOSS.BAT")));

    b.jobs.TossNetworkMail();  // the first batch still runs: nothing written, nothing started
    EXPECT_EQ(b.started.size(), 1);
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32TOSS.BAT")));

    b.running = false;
    b.jobs = TimedJobs();  // a new server run knows no earlier toss
    // Assigning a fresh TimedJobs also drops the hooks, so startBatch is set again, this time
    // always returning an ended process.
    b.jobs.startBatch = [&b](const QString& p) {
        b.started << p;
        jobs::BatchStart s;
        s.pid = plat::currentProcessId();
        s.startTime = plat::processStartTime(s.pid) + 1;
        return s;
    };
    b.jobs.TossNetworkMail();
    b.jobs.TossNetworkMail();  // the one before has ended
    // One start from the first run, plus one for each of the last two calls: neither is held back,
    // since each earlier batch has ended.
    EXPECT_EQ(b.started.size(), 3);
}

// ---- listing service (no request) ---------------------------------------------------------

TEST(TimedJobsLodestar, LabelsForEveryAnswer) {
    // Twelve blanks and the time in brackets form the second line of the labels that carry a
    // stamp.
    const QString stamp = QStringLiteral("            (10:20:30)");
    struct Case {
        bool ok;
        const char* body;
        QString label;
    };
    const Case cases[] = {
        {true, "0", QStringLiteral("Lodestar: Successful Update\r\n") + stamp},
        {true, "  0  ", QStringLiteral("Lodestar: Successful Update\r\n") + stamp},
        {true, "0\r\n", QStringLiteral("Lodestar: Successful Update\r\n") + stamp},
        {true, "1\n", QStringLiteral("Lodestar: Invalid Username\r\n            or Password")},
        {true, "1", QStringLiteral("Lodestar: Invalid Username\r\n            or Password")},
        {true, "OK", QStringLiteral("Lodestar: Unknown Response\r\n") + stamp},
        {true, "<html>error</html>", QStringLiteral("Lodestar: Unknown Response\r\n") + stamp},
        {true, "", QStringLiteral("Lodestar: Unknown Response\r\n") + stamp},
        {true, "\t0", QStringLiteral("Lodestar: Unknown Response\r\n") + stamp},
        {false, "0", QStringLiteral("Lodestar: No Response\r\n") + stamp},
    };
    // Blanks and line ends around the body are ignored, but a tab is not, so "\t0" is Unknown. "1"
    // gives Invalid Username with no stamp, and a failed request gives No Response whatever the
    // body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(jobs::lodestarLabelFor(c.ok, QString::fromLatin1(c.body), QStringLiteral("10:20:30")), c.label);
    }
}

TEST(TimedJobsLodestar, BothValuesArePercentEncodedAndTheServiceIsHttpsByDefault) {
    qunsetenv("ZELK_LODESTAR_URL");
    EXPECT_TRUE(jobs::lodestarBaseUrl().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(jobs::lodestarBaseUrl().endsWith(QLatin1Char('/')));
    qputenv("ZELK_LODESTAR_URL", "lodestar.example");
    EXPECT_EQ(jobs::lodestarBaseUrl(), QStringLiteral("https://lodestar.example/"));
    qputenv("ZELK_LODESTAR_URL", "http://127.0.0.1:8080/list");
    // Both values are percent-encoded: blank as %20, & as %26, = as %3D, # as %23 and + as %2B. é
    // becomes the single byte %E9, not the two UTF-8 bytes C3 A9. update.asp is appended to the
    // base path.
    EXPECT_EQ(jobs::lodestarUrl(QStringLiteral("Joe Sysop&co"), QString::fromUtf8("p=w#1+\xC3\xA9")),
              QStringLiteral("http://127.0.0.1:8080/list/update.asp?un=Joe%20Sysop%26co&pw=p%3Dw%231%2B%E9"));
    qunsetenv("ZELK_LODESTAR_URL");
}

TEST(TimedJobsLodestar, OffWithoutACompleteAccountAndNoRequestIsMade) {
    JobsBoard b;
    // Nothing listens here: a request would end in "No Response".
    qputenv("ZELK_LODESTAR_URL", "http://127.0.0.1:9/");
    QStringList labels;
    b.jobs.onLodestarLabel = [&labels](const QString& l) { labels << l; };
    ServerConfig.lodestarenable = 1;
    ServerConfig.lodestarusername = QStringLiteral("sysop");
    ServerConfig.lodestarpassword = QString();

    // An empty password makes the account incomplete, so the label says Disabled and no request
    // reaches the port.
    b.jobs.UpdateLodestar();  // start-up
    EXPECT_EQ(labels, QStringList{QStringLiteral("Lodestar: Disabled")});
    EXPECT_EQ(b.jobs.lodestarTicks(), 4);
    b.jobs.lodestarMinute();  // reaches 5: called, stays at 5, label untouched
    EXPECT_EQ(b.jobs.lodestarTicks(), 5);
    b.jobs.lodestarMinute();
    EXPECT_EQ(b.jobs.lodestarTicks(), 5);
    EXPECT_EQ(labels.size(), 1);
    EXPECT_TRUE(b.errorLogLines().isEmpty());

    ServerConfig.lodestarenable = 0;
    ServerConfig.lodestarpassword = QStringLiteral("secret");
    b.jobs.lodestarMinute();  // the minute count runs only while enabled
    EXPECT_EQ(b.jobs.lodestarTicks(), 5);
    qunsetenv("ZELK_LODESTAR_URL");
}

// ---- a file that is there but cannot be read -------------------------------------------------

// A folder where a job's file should be is no missing file: the toss, the
// event batch and the statistics guard name it in the error log with the
// system's reason and do nothing else (no batch, no stamp, no reset taken
// as the new baseline). A toss or a guard repeated every minute tells it
// once.
TEST(TimedJobsUnreadable, AFolderInAFilesPlaceIsNamedAndNothingIsDone) {
    struct Case {
        const char* what;
        const char* folder;  // relative to the board's root
        std::function<void(JobsBoard&)> before, run;
        std::function<void(JobsBoard&)> nothingDone;
    };
    const Case cases[] = {
        {"toss", "dat/LOCAL.NET", nullptr,
         [](JobsBoard& b) {
             b.jobs.TossNetworkMail();
             b.jobs.TossNetworkMail();
         },
         [](JobsBoard& b) { EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32TOSS.BAT"))); }},
        {"event batch", "main/ZK32EVNT.BAT", nullptr,
         [](JobsBoard& b) { b.jobs.RunEventBatch(TimedJobs::Caller::Menu); },
         [](JobsBoard& b) {
             EXPECT_TRUE(b.eventLog().isEmpty());
             EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("261213"));
         }},
        {"statistics backup", "dat/STATKORB.BAK",
         [](JobsBoard& b) {
             b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(5000)));
             b.jobs.CheckStats();
             // The backup is removed so the folder can take its name.
             QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("STATKORB.BAK")));
         },
         [](JobsBoard& b) {
             b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(stats(0)));
             b.jobs.CheckStats();
             b.jobs.CheckStats();  // the next minute: told once
         },
         [](JobsBoard& b) {
             EXPECT_TRUE(b.eventLog().isEmpty());
             EXPECT_EQ(b.jobs.statsCache().c[0], 5000);
         }},
    };
    // Each case first runs its setup, then puts a folder where the file should be: LOCAL.NET for
    // the toss, ZK32EVNT.BAT for the event batch, and STATKORB.BAK for the guard after a baseline
    // of 5000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobsBoard b;
        if (c.before) c.before(b);
        ASSERT_TRUE(QDir().mkpath(b.root() + QLatin1Char('/') + QLatin1String(c.folder)));
        c.run(b);
        const QStringList log = b.errorLogLines();
        EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
        const QString name = QFileInfo(QLatin1String(c.folder)).fileName();
        const QString line = log.value(0);
        // The error line names the file and carries "Is a directory", the system's text for a
        // folder where a file was expected.
        EXPECT_TRUE(line.contains(name) && line.contains(QLatin1String("Is a directory"))) << line.toStdString();
        // No batch starts in any of the three cases.
        EXPECT_TRUE(b.started.isEmpty());
        c.nothingDone(b);
    }
}
