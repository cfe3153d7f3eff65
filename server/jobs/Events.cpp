// The board's timed events (EVENTS.CFG) and the sysop's daily event batch.
#include <QFile>
#include <QLocale>
#include <QVector>

#include "platform/Clock.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsCore.h"

namespace {

const QString kForm = QStringLiteral("frmMain");

QString clockText(const QDateTime& now) { return QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss")); }
QString dateText(const QDateTime& now) { return QLocale::c().toString(now.date(), QStringLiteral("MM/dd/yyyy")); }

// Record n of EVENTS.CFG as stored (the time not normalised), so that what
// goes back to the file is what was there.
bool readEvent(const QString& path, qint64 n, EventsCfg& out, QString& error) {
    QByteArray image;
    if (!rec::readRecordBytes(path, EventsCfg::kLength, n, image, error)) return false;
    out = rec::decodeRecord<EventsCfg>(image);
    return true;
}

}  // namespace

void TimedJobs::RunEvents() {
    const QDateTime now = plat::Clock::now();
    const QLocale c = QLocale::c();
    const QString batchName = QStringLiteral("EVNT") + c.toString(now.time(), QStringLiteral("HHmm")) + QStringLiteral(".BAT");
    const QString minute = c.toString(now.time(), QStringLiteral("HH:mm"));
    const QString today = jobs::dayStamp(now.date());
    const QString main = boardDir(BoardDir::Main);
    const QString events = eventsCfgLayout().dosPath();
    // Asked every second: a file that fails is told once, until the same
    // step on it goes through again.
    auto told = [](bool ok, const QString& operation, const QString& file, const QString& description) {
        tellFileOnce(ok, operation, file, QStringLiteral("RunEvents"), kForm, description);
        return ok;
    };

    // No EVENTS.CFG: no events (the events editor makes the file). One
    // that cannot be read (a folder in its place too) runs none either, and
    // says so once, until it can be read again.
    const rec::RecordCount records = rec::recordCount(events, EventsCfg::kLength);
    if (records.unreadable()) {
        told(false, QStringLiteral("read"), events, records.error);
        return;
    }
    const qint64 count = records.orNone();

    // Events that ran but could not be stamped: the stamp is tried again,
    // and until it holds they count as run (an earlier day's are due again
    // by their own record).
    for (qsizetype i = eventsUnstamped_.size() - 1; i >= 0; --i) {
        const RanEvent ran = eventsUnstamped_[i];
        EventsCfg e;
        QString error;
        if (ran.day != now.date() || ran.record > count) {
            eventsUnstamped_.removeAt(i);
            continue;
        }
        if (!readEvent(events, ran.record, e, error)) {
            told(false, QStringLiteral("read"), events, error);
            return;
        }
        // Changed meanwhile (another time, or stamped by the editor): no
        // longer the event that ran.
        if (NormaliseTime(e.evttime) != ran.time || e.evtdate == today) {
            eventsUnstamped_.removeAt(i);
            continue;
        }
        e.evtdate = today;
        if (told(rec::writeRecord(events, ran.record, e, error), QStringLiteral("write"), events, error))
            eventsUnstamped_.removeAt(i);
    }
    auto ranUnstamped = [this, &now](qint64 n, const QString& time) {
        for (const RanEvent& r : eventsUnstamped_)
            if (r.record == n && r.time == time && r.day == now.date()) return true;
        return false;
    };

    jobs::BatchText batchText(now);
    QVector<qint64> due;
    for (qint64 n = 1; n <= count; ++n) {
        EventsCfg e;
        QString error;
        if (!readEvent(events, n, e, error)) {
            told(false, QStringLiteral("read"), events, error);
            return;
        }
        // The time compared by the same rule as every reader of the file
        // applies, so "2:30" is the event of 02:30.
        if (e.evtdate == today || NormaliseTime(e.evttime) != minute || ranUnstamped(n, minute)) continue;
        due << n;
        // The command reaches CMD.EXE exactly as the sysop typed it.
        batchText.line(u"CD /D {}", {main}).line(u"START /B /W CMD.EXE /C {}", {e.evtcommand.trimmed().toUpper()}).blank();
    }
    // Mended once the whole file has been read.
    told(true, QStringLiteral("read"), events, QString());
    if (due.isEmpty()) return;
    batchText.line(u"CD /D {}", {main})
        .line(u"DEL {path}\\{}", {main, batchName})
        .line(u"EXIT")
        .blank();  // the batch ends with an empty line

    const QString batch = dataFile(BoardDir::Main, batchName);
    QString error;
    // The batch of each minute has a name of its own; the failure to write
    // or start it is one, whichever minute it is.
    const bool written = jobs::writeBatchFile(batch, batchText, error);
    if (!told(written, QStringLiteral("write the events' batch in"), main, batchName + QStringLiteral(": ") + error))
        return;
    const jobs::BatchStart started = startBatch(batch);
    if (!started.ok()) {
        // Nothing ran: the events stay due for the rest of their minute.
        QString ignored;
        plat::removeFile(plat::hostPath(batch), ignored);
    }
    if (!told(started.ok(), QStringLiteral("start the events' batch in"), main,
              batchName + QStringLiteral(": ") + started.error))
        return;

    // Stamped only now that their batch runs; each record is read afresh so
    // that a change made meanwhile by the events editor is kept.
    for (qint64 n : due) {
        EventsCfg e;
        if (!readEvent(events, n, e, error)) {
            told(false, QStringLiteral("read"), events, error);
            eventsUnstamped_ << RanEvent{n, minute, now.date()};
            continue;
        }
        e.evtdate = today;
        // An event whose record cannot take its stamp has run all the same:
        // kept here, it does not run again at the next tick.
        if (!told(rec::writeRecord(events, n, e, error), QStringLiteral("write"), events, error))
            eventsUnstamped_ << RanEvent{n, minute, now.date()};
    }

    const int n = int(due.size());
    const QString what = n == 1 ? QStringLiteral("1 Event Executed") : QString::number(n) + QStringLiteral(" Events Executed");
    DebugText(clockText(now) + QStringLiteral(" : ") + what);
    Zelk32Log(what);
}

void TimedJobs::saveEventBatchStamp(const QDateTime& now) {
    if (!eventBatchUnsaved_ || now < eventBatchRetry_) return;
    // Once a minute: each reload of the settings brings the old stamp back.
    eventBatchRetry_ = now.addSecs(60);
    ServerConfig.eventbatchdate = jobs::dayStamp(eventBatchRun_);
    eventBatchUnsaved_ = !SaveCfg(true);
}

void TimedJobs::RunEventBatch(Caller caller) {
    const QDateTime now = plat::Clock::now();
    // Run today already, its stamp not yet saved: the day timer's calls
    // only try the stamp again (a reload of the settings brings the old
    // one back every minute).
    if (caller == Caller::DayTimer && eventBatchRun_ == now.date()) {
        saveEventBatchStamp(now);
        return;
    }
    const QString batch = dataFile(BoardDir::Main, QStringLiteral("ZK32EVNT.BAT"));
    QString error;
    const BoardFile state = boardFileState(batch, error);
    if (state != BoardFile::Present) {
        // The day timer checks every second; the sysop hears of it once a day.
        if (caller == Caller::DayTimer && eventBatchMissing_ == now.date()) return;
        if (caller == Caller::DayTimer) eventBatchMissing_ = now.date();
        // One that is there but cannot be looked at is not missing: the
        // error log names it, and the day's stamp stays as it is.
        if (state == BoardFile::Unreadable) {
            ErrorLog(QStringLiteral("RunEventBatch"), ProgramVersion, kForm, error);
            return;
        }
        DebugText(clockText(now) + QStringLiteral(" : ") + dateText(now) + QStringLiteral(" : ZK32EVNT.BAT is Missing"));
        Zelk32Log(QStringLiteral("ZK32EVNT.BAT is Missing"));
        return;
    }
    ServerConfig.eventbatchdate = jobs::dayStamp(now.date());
    // Started once a day: a stamp that cannot be saved is kept here and
    // tried again, its failure told once.
    eventBatchRun_ = now.date();
    eventBatchUnsaved_ = !SaveCfg(true);
    eventBatchRetry_ = now.addSecs(60);
    const jobs::BatchStart started = startBatch(batch);
    if (!started.ok()) {
        ErrorLog(QStringLiteral("RunEventBatch"), ProgramVersion, kForm, QStringLiteral("ZK32EVNT.BAT: ") + started.error);
        return;
    }
    DebugText(clockText(now) + QStringLiteral(" : ") + dateText(now) + QStringLiteral(" : ZK32EVNT.BAT was Executed"));
    Zelk32Log(QStringLiteral("ZK32EVNT.BAT was Executed"));
}
