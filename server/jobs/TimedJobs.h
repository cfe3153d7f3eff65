#pragma once
// The server's timed jobs: the daily maintenance, the statistics guard, the
// idle-minute count, the time-zone check, the board's timed events and the
// sysop's daily event batch, the network mail toss and the listing-service
// update. The minute and day timers of the main window call them (directly
// or through minuteJobs / secondJobs below); start-up and the Tools menu call
// some of them on their own.
//
// Every job reads the time from plat::Clock and the settings from
// ServerConfig, SysPaths and MainConfig as last loaded. None throws: a
// failure goes to the error log under the job's name and "frmMain", and the
// job returns.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "server/core/BatchFile.h"
#include "shared/RecordsStatus.h"

// ---- the tick-level decisions ------------------------------------------------

namespace jobs {

// Today as the board stamps days: "yymmdd".
QString dayStamp(const QDate& d);

// The day timer runs the daily maintenance when dailymaint is 1 and the main
// configuration's maintdate is not today.
bool maintenanceDue(const QDateTime& now);
// The day timer runs the sysop's event batch when eventbatch is 1, it has not
// been started today, and the time of day is 00:01 or later.
bool eventBatchDue(const QDateTime& now);
// The day timer checks the time zone at hh:00:00, hh:01:00, hh:30:00 and
// hh:31:00 (when monitortimezone is 1).
bool timeZoneCheckDue(const QDateTime& now);
// An idle minute is not counted in the minute "00:00".
bool idleMinuteCounts(const QDateTime& now);

// What a background batch start gives back.
struct BatchStart {
    qint64 pid = 0;
    quint64 startTime = 0;  // to tell the process from a later one with its pid
    QString error;          // why nothing was started
    bool ok() const { return pid > 0; }
};

// The window of a background batch: minimised without focus when
// showeventwindow is non-zero, hidden when it is 0.
int batchShowMode();
// Starts a batch file of the board in a window of its own (batchShowMode)
// in the main directory, without waiting. The window's title is the file's
// name.
BatchStart startBackgroundBatch(const QString& dosPath);

// While one lives, the background starts hand the descriptor to the batch
// they start, which passes it on to what it starts in its turn: the toss's
// lock, held so by the toss as long as any of it runs.
class HandOver {
public:
    explicit HandOver(int fd);
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
    static int current();

private:
    int before_;
};

// One poll snippet of a toss: the file the toss claimed it under, and the
// name the error log gives it.
struct TossSnippet {
    QString file;
    QString shown;
};
// What a toss runs after the tosser: the poll batch of a toss that did not
// end by itself, once more (POLLAGN.BAT), then each claimed snippet in
// turn.
struct TossPlan {
    bool rerun = false;
    QList<TossSnippet> snippets;
    QStringList told;  // the lines the preparation has for the error log
};
// The toss's preparation of the main directory `main`, under the toss's
// lock: what stands at a name of the toss's own and is no file of its own
// (a link, a folder, a channel, a file with another name) is set aside as
// itself; the early ends the last toss noted are told; a poll batch a toss
// cut short left runs once more, one cut short again is set aside; the
// snippets named in `fresh` (POLL?.NET, in listing order) are claimed
// under names of the toss's own (ZK32T<nnn>.TSS), after those an earlier
// toss claimed and did not start. False with `error` when the folder could
// not be prepared; what was done stays done and is taken up by the next.
bool prepareToss(const QString& main, const QStringList& fresh, TossPlan& plan, QString& error);
// The toss batch for the main directory `main` and the plan. The tosser
// runs; then each poll batch, one snippet at a time: the snippet is joined
// under POLLJOIN.TMP with a line end after it, which becomes POLL.BAT only
// whole; the claimed snippet goes as its POLL.BAT starts, and POLL.BAT goes
// once it ended. A snippet runs under an interpreter of its own, so that
// its EXIT, GOTO :EOF or chain ends only itself; one that did not reach its
// end is noted in POLLEND.TMP for the next toss to tell.
BatchText tossBatch(const QString& main, const TossPlan& plan, const QDateTime& now);

// The listing service's address in front of "update.asp": env
// ZELK_LODESTAR_URL when set (https:// is put in front of an address without
// a scheme), else the default service. Always ends with "/".
QString lodestarBaseUrl();
// The request URL: base + "update.asp?un=" + user + "&pw=" + password, both
// values as Windows-1252 bytes with every byte but letters, digits and
// "-._~" percent-encoded.
QString lodestarUrl(const QString& user, const QString& password);
// The label text for a response: "Lodestar: ..." lines, CR LF between them.
// `ok` is the request's success flag, `body` the answer, `time` "hh:nn:ss".
QString lodestarLabelFor(bool ok, const QString& body, const QString& time);

}  // namespace jobs

// ---- the jobs and their window-level state -------------------------------------

class TimedJobs {
public:
    // The server's one set of jobs.
    static TimedJobs& instance();

    TimedJobs();

    // What the jobs need of the rest of the server; each has a working
    // default, tests replace them.
    // True while any node is busy (default: IsUserOnline(-1)).
    std::function<bool()> anyNodeBusy;
    // The system's offset from UTC as "+hhmm"/"-hhmm"; empty when unknown
    // (default: GetTimeZoneOffset()).
    std::function<QString()> timeZoneOffset;
    // Rereads the whole configuration (default: LoadCfg(CfgLoad::Reload)).
    std::function<void()> reloadConfig;
    // Told every new text of the listing-service label (lblLodestar).
    std::function<void(const QString&)> onLodestarLabel;
    // One GET of the listing service's address with a 10-second time-out:
    // success, the body, an error number and text (default: GetHtmlSource).
    std::function<bool(const QString& url, QString& body, qint32& errorNumber, QString& errorText)> fetchListing;
    // Starts a generated or the sysop's batch file in the background
    // (default: jobs::startBackgroundBatch).
    std::function<jobs::BatchStart(const QString& dosPath)> startBatch;

    // ---- daily maintenance, statistics, time zone
    // Writes <main>\ZK32DMNT.BAT, stamps today into MAIN.CFG's maintdate
    // (that member only, on a fresh read) and starts the batch; once the
    // batch has ended, logs "Daily Maintenance Performed" when it closed the
    // day (unless the event log holds today's line already), else "Daily
    // Maintenance Failed: " and what failed (the cleaner's status and its
    // own error-log lines), and runs the day again from the next minute
    // until it is closed. Runs at most once a day per run of the server
    // otherwise, even when MAIN.CFG cannot take the stamp. True when it
    // started (or failed to start) a run. The batch removes itself at its
    // end only when the cleaner succeeded; else it leaves the cleaner's
    // level in ZK32DMNT.LVL beside itself. Called every tick while the
    // batch runs, to see it end.
    bool DoDailyMaintenance();
    // At the server's start: a ZK32DMNT.BAT still there is a batch that
    // never ran or was stopped before its end; it is then owed, and the
    // first tick runs it again (whatever the stamp says; the cleaner judges
    // the day by its own record); on a later day than its stamp, the
    // cleaner is told the stamped day, to close it as its own before
    // today's. A stamped day the cleaner closed owes its "Performed" line,
    // under its own date, when the stopped server had not written it. With
    // the maintenance off, the leftover batch is removed.
    void noteUnfinishedMaintenance();
    // True too while the day's batch runs: each tick looks whether it has
    // ended, and how.
    bool maintenanceOwed() const { return owed_ || lineOwed_ || maintBatch_.ok(); }
    // The statistics guard: refreshes <dat>\STATKORB.BAK while the all-time
    // call counter has not gone down, puts the backup back when it has. A
    // STATKORB.DAT that cannot be read whole is left alone.
    void CheckStats();
    const StatKorbDat& statsCache() const { return statsCache_; }
    // One idle minute into STATKORB.DAT (today's and all-time counters) when
    // no node is busy and it is not the minute "00:00".
    void IncreaseIdleMins();
    // Brings MAIN.CFG's timezone (that member only) in step with the system's
    // offset, reloads the configuration and logs the change.
    void CheckTimeZone();

    // ---- board events and the event batch
    // Runs the events of EVENTS.CFG due this minute that have not run today,
    // in record order, from one <main>\EVNT<hhnn>.BAT; they are stamped run
    // only once that batch has been written and started. One whose stamp
    // cannot be written is kept here as run, its stamp tried again at each
    // tick, so that it does not run again in its minute.
    void RunEvents();
    // Where a call of RunEventBatch comes from.
    enum class Caller { DayTimer, Menu };
    // Starts the sysop's <main>\ZK32EVNT.BAT and stamps eventbatchdate. When
    // the file is missing the day timer's calls report it once a day; the
    // menu's call always does. Started by the day timer once a day: a stamp
    // ZELK32.CFG cannot take is kept here and saved again once a minute,
    // its failure told once.
    void RunEventBatch(Caller caller = Caller::DayTimer);

    // ---- network mail
    // Deletes empty packets; when packets or poll snippets remain, writes
    // <main>\ZK32TOSS.BAT and starts it - unless a toss still runs: the
    // board's toss lock (<main>\ZK32TOSS.LCK), taken here without waiting,
    // is handed to the batch, which holds it with all it starts, across
    // the server's restarts. A toss found running for 10 minutes or more is
    // told once in the error log with its running time.
    void TossNetworkMail();

    // ---- listing service
    // One request to the listing service with the sysop's account; the
    // label tells the outcome. Off (label "Lodestar: Disabled") while the
    // listing is disabled or the account is incomplete.
    void UpdateLodestar();
    // The minute timer's part: while lodestarenable is 1 the minutes are
    // counted and every fifth calls UpdateLodestar.
    void lodestarMinute();
    int lodestarTicks() const { return lodestarTicks_; }
    void setLodestarTicks(int ticks) { lodestarTicks_ = ticks; }
    QString lodestarLabel() const { return lodestarLabel_; }

    // ---- the timers' parts, in the timers' order
    // The minute timer after its reload: CheckStats, IncreaseIdleMins (when
    // dailymaint is 1), TossNetworkMail (when networktossing is 1) and the
    // listing-service count (when lodestarenable is 1).
    void minuteJobs();
    // The day timer's jobs: the daily maintenance when due, the event batch
    // when due, the events (when zelkevents is 1) and the time-zone check at
    // its minutes (when monitortimezone is 1). True when the maintenance ran,
    // so that the window refreshes its panels 30 ticks later.
    bool secondJobs();

private:
    void setLodestarLabel(const QString& text);
    // The day's batch has ended: the day closed, or what failed said and
    // the day run again from the next minute.
    void judgeMaintenance(const QDateTime& now);
    // True when this failure was said now (not said just before).
    bool maintenanceFailed(const QDateTime& now, const QString& what);
    // The event batch's stamp that could not be saved, tried again.
    void saveEventBatchStamp(const QDateTime& now);

    StatKorbDat statsCache_;
    bool statsPrimed_ = false;
    QDate maintenanceRun_;      // the day this run of the server did the maintenance
    bool owed_ = false;         // a batch the last run left unfinished (noteUnfinishedMaintenance)
    bool lineOwed_ = false;     // the stamped day closed, its "Performed" line perhaps not written
    QDate owedDay_;             // that day (today's, or an earlier one's, said under its own date)
    QString rerunDay_;          // an earlier stamped day the owed batch closes before today's ("yymmdd")
    bool cutShort_ = false;     // "Cut Short" to be said at the owed run, after the start's lines
    QDate eventBatchMissing_;   // the day "ZK32EVNT.BAT is Missing" was last reported
    jobs::BatchStart maintBatch_;  // the day's batch, watched until it ends
    QDate maintDay_;            // the day it closes
    QString maintRerun_;        // the earlier day it was told to close first ("yymmdd")
    bool maintRerunOpen_ = false;  // that day was open when it started
    qint64 errorLogMark_ = -1;  // Z32ERROR.LOG's length when it started
    QDateTime maintRetry_;      // a day whose run failed runs again from then
    QString maintFailureSaid_;  // the failure said last, not said again while it stays
    QString leftFailure_;       // a failure the stopped server's batch left, said on the first tick
    // Events that ran but whose record could not be stamped: not run again
    // while their stamp is tried again.
    struct RanEvent {
        qint64 record = 0;
        QString time;  // "HH:mm"
        QDate day;
    };
    QList<RanEvent> eventsUnstamped_;
    QDate eventBatchRun_;       // the day the event batch was started
    bool eventBatchUnsaved_ = false;  // its stamp not yet in ZELK32.CFG
    QDateTime eventBatchRetry_;  // when the stamp is tried again
    jobs::BatchStart toss_;     // the toss batch started last
    QStringList untossable_;    // the keys of the snippets said to be left untossed, each said once
    int lodestarTicks_ = 0;
    QString lodestarLabel_;
};
