// The daily maintenance, the statistics guard, the idle-minute count and the
// time-zone check.
#include <QFileInfo>
#include <QLocale>
#include <limits>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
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

}  // namespace

void TimedJobs::noteUnfinishedMaintenance() {
    owed_ = lineOwed_ = cutShort_ = false;
    bool there = false;
    QString error;
    if (!fileThere(maintenanceBatch(), there, error)) {
        logError("CheckMaintenance", error);
        return;
    }
    if (ServerConfig.dailymaint != 1) {
        if (there && !plat::removeFile(plat::hostPath(maintenanceBatch()), error)) logError("CheckMaintenance", error);
        return;
    }
    const QString today = jobs::dayStamp(plat::Clock::now().date());
    if (!there) {
        // No batch: today's stamped day either ran to its end, or its batch
        // could not be started (said then, not run again). One the cleaner
        // closed is said "Performed" on the first tick, unless the stopped
        // server said it already.
        dayend::Day closed;
        QString why;
        jobrec::Reader record(dayend::place());
        lineOwed_ = MainConfig.maintdate.trimmed() == today &&
                    dayend::read(record, closed, why) == jobrec::Found::Whole && closed.stamp == today &&
                    closed.rotated;
        return;
    }
    // The batch removes itself at its end: one still here was never started
    // or was stopped before its end. It runs again on the first tick, after
    // the start's own lines: the cleaner finishes a day it had begun and
    // does nothing for a day it closed, so no day is rotated twice.
    owed_ = true;
    cutShort_ = true;
}

bool TimedJobs::DoDailyMaintenance() {
    if (ServerConfig.dailymaint != 1) return false;
    const QDateTime now = plat::Clock::now();
    if (cutShort_) {
        cutShort_ = false;
        Zelk32Log(QStringLiteral("Daily Maintenance Was Cut Short; Running It Again"));
    }
    if (lineOwed_) {
        lineOwed_ = false;
        if (maintenanceRun_ != now.date()) logPerformed(now);
        maintenanceRun_ = now.date();
        if (!owed_) return false;
    }
    // Once a day per run, whatever MAIN.CFG says: should the stamp not reach
    // the file, the rereads of MAIN.CFG must not start the cleaner again.
    if (maintenanceRun_ == now.date()) return false;
    maintenanceRun_ = now.date();
    owed_ = false;

    // The batch is written before the stamp, so a server stopped anywhere
    // between the stamp and the batch's end leaves it for the next start to
    // run (noteUnfinishedMaintenance); a stop before the stamp leaves the
    // day due. The day is judged by the cleaner's own record (dayend): a
    // batch run again never rotates a day twice.
    const QString main = boardDir(BoardDir::Main);
    const QString fdx = boardDir(BoardDir::Fdx);
    const QString batch = maintenanceBatch();
    jobs::BatchText lines(now);
    lines.line(u"CD /D {}", {main})
        .line(u"START /B /W CMD.EXE /C MOPPER.EXE /DAILY")
        .line(u"DEL {path}\\*.FDX > NUL.", {fdx})
        .line(u"CD /D {}", {main})
        .line(u"DEL {path}\\ZK32DMNT.BAT > NUL.", {main})
        .line(u"EXIT");
    QString error;
    const bool written = jobs::writeBatchFile(batch, lines, error);

    // Then the stamp, before the start, so the day counts as done even when
    // a later step fails: a day that fails is not tried again and again.
    // Only maintdate changes, on the record as it is now on disk.
    const QString today = jobs::dayStamp(now.date());
    qint16 flag = 0;
    UpdateMainCfg([&today](MainCfg& r) { r.maintdate = today; }, flag);
    MainConfig.maintdate = today;

    if (!written) {
        logError("DoDailyMaintenance", QStringLiteral("ZK32DMNT.BAT: ") + error);
        return true;
    }
    const jobs::BatchStart started = startBatch(batch);
    if (!started.ok()) {
        logError("DoDailyMaintenance", QStringLiteral("ZK32DMNT.BAT: ") + started.error);
        // Not started at all: the day is not owed to the next start either.
        QString why;
        if (!plat::removeFile(plat::hostPath(batch), why)) logError("DoDailyMaintenance", why);
        return true;
    }
    logPerformed(now);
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
        const bool kept = rec::writeRecord(statKorbBak(), 1, current, error);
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
