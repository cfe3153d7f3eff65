/*
 * Decides from a given moment and the loaded configuration which timed job is due, starts
 * background batches, and builds and dispatches the server's one set of timed jobs. The decision
 * functions take the moment from the caller, so one moment gives one answer for the same settings.
 * startBackgroundBatch passes on the descriptor set by the innermost living HandOver. TimedJobs
 * wires its replaceable hooks to the server's real calls, and minuteJobs and secondJobs call the
 * jobs in a fixed order.
 */
#include "server/jobs/TimedJobs.h"

#include <QFileInfo>
#include <QLocale>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/core/EventLog.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/Http.h"
#include "shared/WinHelpers.h"

namespace jobs {

// Two digits each of year, month and day in C-locale digits, compared as text with the stored
// stamps.
QString dayStamp(const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyMMdd")); }

bool maintenanceDue(const QDateTime& now) {
    // Any difference from today's stamp, earlier or later, makes the maintenance due.
    return ServerConfig.dailymaint == 1 && MainConfig.maintdate.trimmed() != dayStamp(now.date());
}

bool eventBatchDue(const QDateTime& now) {
    const QTime t = now.time();
    // From 00:01 on: the seconds from midnight to the current hour and minute.
    return ServerConfig.eventbatch == 1 && ServerConfig.eventbatchdate.trimmed() != dayStamp(now.date()) &&
           t.hour() * 3600 + t.minute() * 60 >= 60;
}

bool timeZoneCheckDue(const QDateTime& now) {
    const QTime t = now.time();
    const int m = t.minute();
    // Only second 0 of those minutes qualifies, so only a tick landing on that second runs the
    // check.
    return ServerConfig.monitortimezone == 1 && t.second() == 0 && (m == 0 || m == 1 || m == 30 || m == 31);
}

bool idleMinuteCounts(const QDateTime& now) { return !(now.time().hour() == 0 && now.time().minute() == 0); }

namespace {
// -1 means there is no descriptor to hand over.
int handedOver = -1;
}  // namespace

// The outer value is saved and restored on destruction, so nested HandOvers must end in reverse
// order of creation.
HandOver::HandOver(int fd) : before_(handedOver) { handedOver = fd; }
HandOver::~HandOver() { handedOver = before_; }
int HandOver::current() { return handedOver; }

int batchShowMode() { return ServerConfig.showeventwindow != 0 ? plat::SW_SHOWMINNOACTIVE : plat::SW_HIDE; }

BatchStart startBackgroundBatch(const QString& dosPath) {
    BatchStart out;
    plat::StartOptions o;
    o.commandLine = plat::commandLineFor(dosPath);
    // When neither separator is present the cut is -1 and the title is the whole path;
    // "C:\BBS\X.BAT" gives "X.BAT".
    const qsizetype cut = qMax(dosPath.lastIndexOf(QLatin1Char('\\')), dosPath.lastIndexOf(QLatin1Char('/')));
    o.title = dosPath.mid(cut + 1);
    o.show = batchShowMode();
    o.console = plat::ConsoleMode::New;
    o.workDir = boardDir(BoardDir::Main);
    if (HandOver::current() >= 0) o.pass << plat::FdPass{HandOver::current(), -1};
    const plat::StartedProcess p = startBatchWatchingRefusals(o, plat::hostPath(dosPath));
    if (!p.ok()) {
        // A failed start without its own reason still gets a message, since callers log `error`.
        out.error = p.error.isEmpty() ? QStringLiteral("The batch file could not be started") : p.error;
        return out;
    }
    out.pid = p.pid;
    // The start time is kept with the pid, so a later process that reuses the pid is not taken for
    // this one.
    out.startTime = plat::processStartTime(p.pid);
    return out;
}

}  // namespace jobs

TimedJobs& TimedJobs::instance() {
    // The set is built on the first call and shared by every caller after it.
    static TimedJobs jobs;
    return jobs;
}

TimedJobs::TimedJobs() {
    anyNodeBusy = [] { return IsUserOnline(-1); };
    timeZoneOffset = [] { return GetTimeZoneOffset(); };
    reloadConfig = [] { LoadCfg(CfgLoad::Reload); };
    startBatch = [](const QString& dosPath) { return jobs::startBackgroundBatch(dosPath); };
    fetchListing = [](const QString& url, QString& body, qint32& errorNumber, QString& errorText) {
        HtmlRequest request;
        request.method = QStringLiteral("GET");
        request.timeoutSeconds = 10;
        return GetHtmlSource(url, body, errorNumber, errorText, request);
    };
}

void TimedJobs::minuteJobs() {
    // The statistics guard runs every minute, whatever the settings.
    CheckStats();
    if (ServerConfig.dailymaint == 1) IncreaseIdleMins();
    if (ServerConfig.networktossing == 1) TossNetworkMail();
    if (ServerConfig.lodestarenable == 1) lodestarMinute();
}

bool TimedJobs::secondJobs() {
    const QDateTime now = plat::Clock::now();
    bool maintained = false;
    // maintenanceOwed is also true while the day's batch runs, so this is called each tick until
    // the batch is judged ended.
    if (jobs::maintenanceDue(now) || (maintenanceOwed() && ServerConfig.dailymaint == 1)) maintained = DoDailyMaintenance();
    if (jobs::eventBatchDue(now)) RunEventBatch(Caller::DayTimer);
    if (ServerConfig.zelkevents == 1) RunEvents();
    if (jobs::timeZoneCheckDue(now)) CheckTimeZone();
    return maintained;
}
