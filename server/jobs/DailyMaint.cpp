// The daily maintenance, the statistics guard, the idle-minute count and the
// time-zone check.
#include <QFileInfo>
#include <QLocale>
#include <limits>
#include <utility>


#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/jobs/CleanerOutcome.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/DayEnd.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"

namespace {

const QString kForm = QStringLiteral("frmMain");

const ModuleLog logError{kForm};

QString clockText(const QDateTime& now) { return QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss")); }
QString dateText(const QDateTime& now) { return QLocale::c().toString(now.date(), QStringLiteral("MM/dd/yyyy")); }

QString statKorbDat() { return statKorbDatLayout().dosPath(); }
QString statKorbBak() { return dataFile(BoardDir::Dat, QStringLiteral("STATKORB.BAK")); }

// The statistics record. A missing file has counted nothing yet: zeros,
// which the guard takes for a reset when the calls counted so far were more,
// and to which a minute is added. A short or unreadable file is no
// statistics at all: its zeros must neither be taken for a reset nor have a
// minute added and be written back. The statistics are read every minute:
// a file that cannot be read is told once, until it can be again.
bool readWholeStats(StatKorbDat& out, const char* procedure) {
    QString error;
    if (boardFileState(statKorbDat(), error) == BoardFile::Missing) {
        out = rec::freshRecord<StatKorbDat>();
        tellFileOnce(true, QStringLiteral("read"), statKorbDat(), QString(), kForm, QString());
        return true;
    }
    const bool ok = ReadWholeStatKorbDat(out, error);
    tellFileOnce(ok, QStringLiteral("read"), statKorbDat(), QLatin1String(procedure), kForm, error);
    return ok;
}

// Puts the backup in place of the statistics file in one step.
bool restoreBackup(QString& error) {
    const QString bak = plat::hostPath(statKorbBak());
    const QString dat = plat::hostPath(statKorbDat());
    if (bak.isEmpty() || dat.isEmpty()) {
        error = bak.isEmpty() ? plat::pathFault(QStringLiteral("Cannot read"), statKorbBak())
                              : plat::pathFault(QStringLiteral("Cannot write"), statKorbDat());
        return false;
    }
    const plat::WholeFile in = plat::readWholeFile(bak);
    if (!in.ok()) {
        error = plat::readFailure(in, statKorbBak());
        return false;
    }
    return plat::writeFileAtomic(dat, in.bytes, error);
}

}  // namespace

namespace {

QString maintenanceBatch() { return dataFile(BoardDir::Main, QStringLiteral("ZK32DMNT.BAT")); }

const QLatin1String kPerformed("Daily Maintenance Performed");

// Whether the event log, or the log it was last moved to, holds the line
// "Daily Maintenance Performed" of `day`: the log itself is the one record
// of what it has said, so a start after a stop at any moment says the day
// once. A log that cannot be read has said nothing that can be found.
bool performedLoggedOn(const QDate& day) {
    const QByteArray date = QLocale::c().toString(day, QStringLiteral("ddd yyyy-MM-dd ")).toLatin1();
    const QByteArray tail = QByteArrayLiteral("  ") + QByteArray(kPerformed.data(), kPerformed.size());
    for (const char* name : {"ZELK32.LOG", "ZELK32.OLD"}) {
        const QString host = plat::hostPath(dataFile(BoardDir::Main, QLatin1String(name)));
        if (host.isEmpty()) continue;
        const plat::WholeFile log = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
        for (const QByteArray& line : plat::splitLineBytes(log.bytes))
            if (line.startsWith(date) && line.endsWith(tail)) return true;
    }
    return false;
}

void logPerformed(const QDateTime& now) {
    if (performedLoggedOn(now.date())) return;
    DebugText(clockText(now) + QStringLiteral(" : ") + dateText(now) + QStringLiteral(" : ") + kPerformed);
    Zelk32Log(kPerformed);
}

// The line of an earlier day, said only now (a day closed, or run again,
// by a later start): under its own date, at that day's end.
void logPerformedOn(const QDate& day) {
    if (performedLoggedOn(day)) return;
    const QDateTime at(day, QTime(23, 59, 59));
    DebugText(clockText(plat::Clock::now()) + QStringLiteral(" : ") + dateText(at) + QStringLiteral(" : ") + kPerformed);
    Zelk32Log(kPerformed, at);
}

// The day of a stamp "yymmdd" (invalid for none).
QDate stampDay(const QString& stamp) { return dayend::dayOf(stamp); }

// The cleaner is told the stamped day its batch, run again on a later day,
// closes as its own day before today's.
const char* const kMaintDay = "ZELK_MAINT_DAY";

// Where the day's batch leaves the cleaner's error level when the cleaner
// failed (the batch then keeps itself and the index files).
QString levelFile() { return dataFile(BoardDir::Main, QStringLiteral("ZK32DMNT.LVL")); }

int leftLevel(QString& seen) { return jobs::takeCleanerLevel(levelFile(), seen, QStringLiteral("DoDailyMaintenance")); }

// The line that says how the day's cleaner failed.
QString cleanerFailure(int level, const QString& seen, qint64 mark) {
    return jobs::cleanerFailure(QStringLiteral("Mopper /DAILY"), QStringLiteral("ZK32DMNT"), level, seen, mark);
}

// The first second of the next minute.
QDateTime nextMinute(const QDateTime& now) {
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(60);
}

}  // namespace

void TimedJobs::noteUnfinishedMaintenance() {
    owed_ = lineOwed_ = cutShort_ = false;
    owedDay_ = {};
    rerunDay_.clear();
    leftFailure_.clear();
    maintRetry_ = {};
    bool there = false;
    QString error;
    if (!fileThere(maintenanceBatch(), there, error)) {
        logError("CheckMaintenance", error);
        return;
    }
    if (ServerConfig.dailymaint != 1) {
        if (!there) return;
        // The maintenance is off: an earlier batch is not run, and said so.
        if (!plat::removeFile(plat::hostPath(maintenanceBatch()), error)) {
            logError("CheckMaintenance", error);
            return;
        }
        QString seen;
        leftLevel(seen);
        Zelk32Log(QStringLiteral("Daily Maintenance is Off: the Unfinished ZK32DMNT.BAT was Removed, not Run"));
        return;
    }
    const QDate today = plat::Clock::now().date();
    const QString stamped = MainConfig.maintdate.trimmed();
    const QDate stampedDay = stampDay(stamped);
    // The stamped day the cleaner closed (rotated, not only settled) is
    // said "Performed" on the first tick, under its own date, unless the
    // stopped server said it already (the log tells): it may have been
    // stopped between the batch's start and that line.
    dayend::Day closed;
    QString why;
    jobrec::Reader record(dayend::place());
    const jobrec::Found found = dayend::read(record, closed, why);
    const bool whole = found == jobrec::Found::Whole;
    const bool closedStamped =
        stampedDay.isValid() && stampedDay <= today && whole && closed.stamp == stamped && closed.rotated;
    // (Today's, with its batch still here, is said when that batch is run
    // again.)
    if (closedStamped && (!there || stampedDay < today)) {
        lineOwed_ = true;
        owedDay_ = stampedDay;
    }
    // No batch: the stamped day either ran to its end, or its batch could
    // not be started (said then, not run again).
    if (!there) return;
    // The batch removes itself at its end: one still here was never started
    // or was stopped before its end. It runs again on the first tick, after
    // the start's own lines: the cleaner finishes a day it had begun and
    // does nothing for a day it closed, so no day is rotated twice. On a
    // later day, the stamped day it was to close is closed as its own day
    // (its line and figures under its date), and today's after it.
    owed_ = true;
    // A batch whose cleaner failed while the server was stopped left its
    // level: that failure is said, in place of "Cut Short".
    QString seen;
    const int level = leftLevel(seen);
    if (level == -1) cutShort_ = true;
    else leftFailure_ = cleanerFailure(level, seen, -1);
    // The cleaner is told the stamped day of a batch run again on a later
    // day whatever is known of it: it closes it as its own when it is known
    // open, and names it in the error log when nothing tells.
    if (stampedDay.isValid() && stampedDay < today) rerunDay_ = stamped;
}

bool TimedJobs::maintenanceFailed(const QDateTime& now, const QString& what) {
    // The day is not closed: it runs again from the next minute, until it
    // is. The same failure again is not said again.
    owed_ = true;
    maintRetry_ = nextMinute(now);
    if (what == maintFailureSaid_) return false;
    maintFailureSaid_ = what;
    DebugText(clockText(now) + QStringLiteral(" : ") + dateText(now) + QStringLiteral(" : Daily Maintenance Failed: ") + what);
    Zelk32Log(QStringLiteral("Daily Maintenance Failed: ") + what);
    return true;
}

void TimedJobs::judgeMaintenance(const QDateTime& now) {
    maintBatch_ = {};
    // The batch removes itself only after the cleaner closed the day and
    // the index files are gone: one still here did not get there.
    bool there = true;
    QString error;
    if (!fileThere(maintenanceBatch(), there, error)) {
        logError("DoDailyMaintenance", error);
        there = true;
    }
    if (there) {
        QString seen;
        const int level = leftLevel(seen);
        if (!maintRerun_.isEmpty()) rerunDay_ = maintRerun_;
        maintenanceFailed(now, cleanerFailure(level, seen, errorLogMark_));
        return;
    }
    maintFailureSaid_.clear();
    if (const QDate earlier = stampDay(maintRerun_); maintRerunOpen_ && earlier.isValid()) logPerformedOn(earlier);
    if (maintDay_ == now.date()) logPerformed(now);
    else logPerformedOn(maintDay_);
}

bool TimedJobs::DoDailyMaintenance() {
    if (ServerConfig.dailymaint != 1) return false;
    const QDateTime now = plat::Clock::now();
    // The day's batch started: judged once it has ended.
    if (maintBatch_.ok()) {
        if (!plat::isSameProcessAlive(maintBatch_.pid, maintBatch_.startTime)) judgeMaintenance(now);
        return false;
    }
    if (cutShort_) {
        cutShort_ = false;
        Zelk32Log(QStringLiteral("Daily Maintenance Was Cut Short; Running It Again"));
    }
    if (!leftFailure_.isEmpty()) {
        maintFailureSaid_ = std::exchange(leftFailure_, QString());
        Zelk32Log(QStringLiteral("Daily Maintenance Failed: ") + maintFailureSaid_ + QStringLiteral("; Running It Again"));
    }
    if (lineOwed_) {
        lineOwed_ = false;
        if (owedDay_ == now.date()) {
            if (maintenanceRun_ != now.date()) logPerformed(now);
            maintenanceRun_ = now.date();
            if (!owed_) return false;
        } else {
            // An earlier day's: today's maintenance is still to come.
            logPerformedOn(owedDay_);
            if (!owed_ && !jobs::maintenanceDue(now)) return false;
        }
    }
    // A day whose run failed runs again from the next minute.
    if (owed_ && maintRetry_.isValid() && now < maintRetry_) return false;
    // Else once a day per run, whatever MAIN.CFG says: should the stamp not
    // reach the file, the rereads of MAIN.CFG must not start the cleaner
    // again.
    if (maintenanceRun_ == now.date() && !owed_) return false;
    maintenanceRun_ = now.date();
    owed_ = false;
    maintRetry_ = {};

    // The batch is written before the stamp, so a server stopped anywhere
    // between the stamp and the batch's end leaves it for the next start to
    // run (noteUnfinishedMaintenance); a stop before the stamp leaves the
    // day due. The day is judged by the cleaner's own record (dayend): a
    // batch run again never rotates a day twice. The batch removes the
    // index files and itself only when the cleaner closed the day; else it
    // leaves the cleaner's level beside itself, for the server to learn
    // the failure (also a later start, when the server ended first).
    const QString main = boardDir(BoardDir::Main);
    const QString fdx = boardDir(BoardDir::Fdx);
    const QString batch = maintenanceBatch();
    jobs::BatchText lines(now);
    lines.line(u"CD /D {}", {main})
        .line(u"START /B /W CMD.EXE /C MOPPER.EXE /DAILY")
        .line(u"IF ERRORLEVEL 1 GOTO FAILED")
        .line(u"DEL {path}\\*.FDX > NUL.", {fdx})
        .line(u"CD /D {}", {main})
        .line(u"DEL {path}\\ZK32DMNT.BAT > NUL.", {main})
        .line(u"EXIT")
        .line(u":FAILED");
    jobs::addLevelLine(lines, main, QStringLiteral("ZK32DMNT"), false);
    lines.line(u"EXIT");
    QString error;
    const bool written = jobs::writeBatchFile(batch, lines, error);

    // Then the stamp, before the start: the day is owed by the batch (or,
    // unwritten, by this run of the server) until it is closed. Only
    // maintdate changes, on the record as it is now on disk.
    const QString today = jobs::dayStamp(now.date());
    if (MainConfig.maintdate.trimmed() != today) {
        qint16 flag = 0;
        UpdateMainCfg([&today](MainCfg& r) { r.maintdate = today; }, flag);
        MainConfig.maintdate = today;
    }

    if (!written) {
        const QString what = QStringLiteral("ZK32DMNT.BAT: ") + error;
        if (maintenanceFailed(now, what)) logError("DoDailyMaintenance", what);
        return true;
    }
    // A batch of an earlier stamped day run again: the cleaner it starts is
    // told that day, to close it as its own before today's.
    const QString rerunDay = std::exchange(rerunDay_, QString());
    // Whether the cleaner has still to close that day, judged as the cleaner
    // judges it (dayend::stampedDayOpen): its record names an earlier one
    // (not one it could not take: that day is settled without a rotation
    // by the cleaner, and said by nobody), or, before it has closed a day
    // with its record, the history of the days closed holds only earlier
    // ones. With neither there is nothing to tell by: a stamp not yet
    // written when the server stopped leaves the day before's, perhaps
    // closed, and closing that day again would rotate twice; the cleaner
    // then closes the stamped day's logs with today's, and the stamped day
    // is said "Performed" by nobody.
    const bool rerunOpen = !rerunDay.isEmpty() && dayend::stampedDayOpen(rerunDay);
    QString cleared;
    if (!jobs::prepareCleanerRun(main, QStringLiteral("ZK32DMNT"), QStringLiteral("DoDailyMaintenance"), now, errorLogMark_,
                                 cleared)) {
        // Not started: the level's name is no file of the batch's own; the
        // day runs again from the next minute.
        rerunDay_ = rerunDay;
        if (maintenanceFailed(now, cleared)) logError("DoDailyMaintenance", cleared);
        return true;
    }
    if (!rerunDay.isEmpty()) qputenv(kMaintDay, rerunDay.toLatin1());
    const jobs::BatchStart started = startBatch(batch);
    if (!rerunDay.isEmpty()) qunsetenv(kMaintDay);
    if (!started.ok()) {
        // Not started at all: nothing of the day was done, and the batch
        // goes; this run of the server starts it again from the next minute.
        QString why;
        if (!plat::removeFile(plat::hostPath(batch), why)) logError("DoDailyMaintenance", why);
        rerunDay_ = rerunDay;
        const QString what = QStringLiteral("ZK32DMNT.BAT: ") + started.error;
        if (maintenanceFailed(now, what)) logError("DoDailyMaintenance", what);
        return true;
    }
    // Said "Performed" once it has ended with the day closed.
    maintBatch_ = started;
    maintDay_ = now.date();
    maintRerun_ = rerunDay;
    maintRerunOpen_ = rerunOpen;
    return true;
}

void TimedJobs::CheckStats() {
    StatKorbDat current;
    if (!readWholeStats(current, "CheckStats")) return;
    if (!statsPrimed_) {
        statsCache_ = current;
        statsPrimed_ = true;
    }
    if (current.c[0] >= statsCache_.c[0]) {
        QString error;
        const bool kept = rec::writeOwnRecord(statKorbBak(), 1, current, error);
        tellFileOnce(kept, QStringLiteral("write"), statKorbBak(), QStringLiteral("CheckStats"), kForm, error);
        if (!kept) return;
        statsCache_ = current;
        return;
    }

    // The all-time call counter went backwards: the file was reset. A backup
    // that is there but cannot be looked at is no "no backup": the reset is
    // not taken, and the cache stays, so the next minute tries again.
    QString error;
    const BoardFile backup = boardFileState(statKorbBak(), error);
    // (Looked at every minute: a backup that cannot be looked at is told
    // once, until it can be again; so is a restore that fails.)
    tellFileOnce(backup != BoardFile::Unreadable, QStringLiteral("read"), statKorbBak(), QStringLiteral("CheckStats"),
                 kForm, error);
    if (backup == BoardFile::Unreadable) return;
    if (backup == BoardFile::Present) {
        const bool putBack = restoreBackup(error);
        tellFileOnce(putBack, QStringLiteral("restore"), statKorbDat(), QStringLiteral("CheckStats"), kForm, error);
        if (!putBack) return;
        Zelk32Log(QStringLiteral("STATKORB.DAT Reset; Backup was restored."));
        StatKorbDat restored;
        if (readWholeStats(restored, "CheckStats")) statsCache_ = restored;
        return;
    }
    Zelk32Log(QStringLiteral("STATKORB.DAT Reset; No backup was available to restore."));
    statsCache_ = current;
}

void TimedJobs::IncreaseIdleMins() {
    if (!jobs::idleMinuteCounts(plat::Clock::now())) return;
    if (anyNodeBusy && anyNodeBusy()) return;
    StatKorbDat r;
    if (!readWholeStats(r, "IncreaseIdleMins")) return;
    constexpr qint32 kMax = std::numeric_limits<qint32>::max();
    const bool room = r.c[6] != kMax && r.c[7] != kMax;
    tellFileOnce(room, QStringLiteral("count idle minutes in"), statKorbDat(), QStringLiteral("IncreaseIdleMins"), kForm,
                 QStringLiteral("Overflow of the idle minutes in ") + statKorbDat());
    if (!room) return;
    ++r.c[7];  // today, byte 28
    ++r.c[6];  // all-time, byte 24
    qint16 flag = 0;
    PutStatKorbDat(r, flag);
}

void TimedJobs::CheckTimeZone() {
    const QString offset = timeZoneOffset ? timeZoneOffset() : QString();
    if (offset.isEmpty() || offset == MainConfig.timezone.trimmed()) return;
    // Only the time zone changes, on the record as it is now on disk.
    qint16 flag = 0;
    // A MAIN.CFG that cannot be read or written is told by its reader or
    // writer, with the file and the reason, once while it stays so.
    if (!UpdateMainCfg([&offset](MainCfg& r) { r.timezone = offset; }, flag)) return;
    MainConfig.timezone = offset;
    if (reloadConfig) reloadConfig();
    const QDateTime now = plat::Clock::now();
    DebugText(clockText(now) + QStringLiteral(" : ZELK Timezone Updated (") + offset + QLatin1Char(')'));
    Zelk32Log(QStringLiteral("ZELK Timezone Updated (") + offset + QLatin1Char(')'));
}
