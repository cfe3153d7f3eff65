// The day's maintenance of a real server stopped at each of its steps, from
// the batch's landing and the day's stamp to the batch's last line: the
// server alone, or the server with every process it started (as a service
// manager stops a service), by SIGKILL, SIGTERM or SIGHUP. The board is then
// started again the same day and the next: each day is rotated exactly once
// (its day number, its one line of DAYSTATS.LOG, each generation of
// BBS.LOG moved once) and said "Performed" once, after the start's "Loaded";
// the sysop's look-alikes of our files stay.
//
// The first run goes under strace, which stops (SIGSTOP) whichever program
// makes the step's call first: the server, the batch's interpreter or the
// cleaner. The test then sends the signal and lets the stopped programs go
// on; strace ends when the last of them has.
//
// Last, the server's maintenance beside a sysop's own /DAILY of another
// session, of the test's account or of another account of the board's
// group, held at each of its renames in turn.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <iterator>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "server/core/ServerConfig.h"
#include "shared/JobRecord.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "tests/common/Accounts.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/common/ProcessState.h"

namespace {

// A step of the day: the `when`th call of `calls` on the file stops the
// program that makes it, right after the call. (strace matches a rename by
// the name it renames, so a file written whole is matched by its
// temporary's fixed name, where it has one.)
struct Point {
    const char* what;
    const char* folder;
    const char* file;
    const char* calls;
    int when;
};

const char* const kRenames = "rename,renameat,renameat2";
const char* const kUnlinks = "unlink,unlinkat";
const char* const kWrites = "write,pwrite64";

// With the board below, the day's record is written anew before steps of
// its own: the first time when it is made, the ninth before the day's line.
const Point kPoints[] = {
    {"the server stamps the day", "main", "MAIN.CFG", kWrites, 1},
    {"the server has started the batch, the day not yet said", "main", "ZELK32.OLD", "%file", 1},
    {"the interpreter opens the batch", "main", "ZK32DMNT.BAT", "open,openat", 1},
    {"the cleaner makes the day's record", "dat", "MOPPER.DAY.~zk32~day", kRenames, 1},
    {"the cleaner sets the old day's log aside", "dat", "BBS.LOG", kRenames, 1},
    {"the cleaner makes generation 1", "dat", "BBSLOG.0", kRenames, 1},
    {"the cleaner is about to add the day's line", "dat", "MOPPER.DAY.~zk32~day", kRenames, 9},
    {"the cleaner resets the day counters", "dat", "STATKORB.DAT", kWrites, 1},
    {"the cleaner closes the day", "dat", "MOPPER.END.~zk32~end", kRenames, 1},
    {"the cleaner removes the day's record", "dat", "MOPPER.DAY", kUnlinks, 1},
    {"the batch removes the index files", "fdx", "GENERAL.FDX", kUnlinks, 1},
    {"the batch removes itself", "main", "ZK32DMNT.BAT", kUnlinks, 1},
};

constexpr qint32 kFirstDayNo = 77;

// The sysop's own files beside ours, with names like ours.
const char* const kLookAlikes[][2] = {{"dat", "BBS.LOG.261214"},
                                      {"dat", "CALLERS.LST.backup"},
                                      {"main", "ZK32NOTES.BAT"},
                                      {"main", "EVNT12.BAT"}};

QString at(const char* folder, const char* file) {
    return QString::fromLatin1(folder) + QLatin1Char('/') + QString::fromLatin1(file);
}

QByteArray statistics() {
    ByteImage s(88);
    s.i32(0, 5000).i32(4, 12).i32(20, 30).i32(28, 100).i32(40, kFirstDayNo);
    return s;
}

// What the board holds of the days its cleaner closed: the day before
// closed as this release closes a day (MOPPER.END); only the history an
// earlier release leaves (DAYSTATS.LOG, its line of the day before); or
// nothing at all.
enum class Closed { ByRecord, ByHistoryOnly, Nothing };

void prepare(ServerBoard& board, Closed closed = Closed::ByRecord) {
    board.linkStandins();
    ASSERT_TRUE(QFile::link(ServerBoard::binDir() + QStringLiteral("/Mopper"),
                            board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE"))));
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.dailymaint = 1;
    // The sysop's event batch runs on the day timer's first tick from 00:01
    // on, right after the tick has looked at the maintenance: its line shows
    // that tick has gone by.
    cfg.eventbatch = 1;
    cfg.eventbatchdate = QStringLiteral("261214");
    board.writeServerCfg(cfg);
    board.write(QStringLiteral("main/ZK32EVNT.BAT"), "@ECHO OFF\r\nECHO tick>>TICK.TXT\r\n");
    board.write(QStringLiteral("main/EVENTS.CFG"), QByteArray());
    board.writeMainCfg();  // maintdate 261214
    // The day before, closed by the cleaner as this release closes a day.
    if (closed == Closed::ByRecord) {
        QString error;
        const QByteArray record =
            jobrec::Writer(QStringLiteral("DAYEND")).set(QStringLiteral("DAY"), QStringLiteral("261214")).set(QStringLiteral("DAYNO"), qint64(kFirstDayNo - 1)).bytes(error);
        ASSERT_FALSE(record.isEmpty()) << error.toStdString();
        board.write(QStringLiteral("dat/MOPPER.END"), record);
    }
    if (closed == Closed::ByHistoryOnly)
        board.write(QStringLiteral("dat/DAYSTATS.LOG"),
                    "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle\r\n"
                    "261214    76      3     0     0     0     0     0       1    3    25.0%\r\n");
    for (qint16 n = 0; n <= 4; ++n) {
        qint16 flag = 0;
        PutControlDat(n, idleNode(0), flag);
    }
    board.write(QStringLiteral("dat/STATKORB.DAT"), statistics());
    board.write(QStringLiteral("dat/BBS.LOG"), "day one\r\n");
    for (int g = 1; g <= 3; ++g)
        board.write(QStringLiteral("dat/BBSLOG.%1").arg(g), QStringLiteral("generation %1\r\n").arg(g).toLatin1());
    board.write(QStringLiteral("fdx/GENERAL.FDX"), "index");
    for (const auto& f : kLookAlikes)
        board.write(at(f[0], f[1]), "the sysop's own");
}

QList<pid_t> descendants(pid_t root) {
    QList<pid_t> out;
    for (qint64 pid : processDescendants(root)) out << pid_t(pid);
    return out;
}

QString comm(pid_t pid) { return processName(pid); }

enum class Scope { Alone, WithChildren };

// How many "Daily Maintenance Performed" lines the event log holds for the
// date "yyyy-MM-dd".
int performedOn(const QString& log, const char* date) {
    return int(log.count(QRegularExpression(QStringLiteral("^\\w{3} %1 [0-9:]{8}  Daily Maintenance Performed\\r?$")
                                                .arg(QLatin1String(date)),
                                            QRegularExpression::MultilineOption)));
}

// When the board is started again: the same day, then the next; or only
// the next day.
enum class Restart { SameDayThenNext, NextDayOnly };

class DailyStops {
public:
    DailyStops(int signal, Scope scope, Restart restart = Restart::SameDayThenNext, Closed closed = Closed::ByRecord)
        : signal_(signal), scope_(scope), restart_(restart), closed_(closed) {}

    // Every point in turn; the failures, one line each.
    QStringList run() {
        QStringList failures;
        for (const Point& p : kPoints) {
            const QString bad = runPoint(p);
            if (!bad.isEmpty()) failures << QLatin1String(p.what) + QStringLiteral(": ") + bad;
        }
        return failures;
    }

private:
    QProcessEnvironment env(const char* clock) const {
        return ServerProcess::environment({}, QLatin1String(clock));
    }

    // The first run, stopped at `p`; what went wrong, or nothing.
    QString stopAt(ServerBoard& board, const Point& p) {
        const QString trace = board.path(QStringLiteral("main"), QStringLiteral("STRACE.TXT"));
        const QString file = board.path(QLatin1String(p.folder), QLatin1String(p.file));
        QStringList args{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), trace,
                         QStringLiteral("-P"), file};
        const QString canonical = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath() + QLatin1Char('/') +
                                  QLatin1String(p.file);
        if (canonical != file) args << QStringLiteral("-P") << canonical;
        args << QStringLiteral("-e") << QStringLiteral("trace=") + QLatin1String(p.calls) << QStringLiteral("-e")
             << QStringLiteral("signal=SIGSTOP") << QStringLiteral("-e")
             << QStringLiteral("inject=%1:signal=SIGSTOP:when=%2").arg(QLatin1String(p.calls)).arg(p.when) << ServerProcess::program();
        QProcess strace;
        strace.setProcessEnvironment(env("2026-12-15T00:00:02"));
        strace.setWorkingDirectory(board.path(QStringLiteral("main")));
        // What the programs say on the terminal goes with strace's own
        // words, told when the step is never reached.
        strace.setProcessChannelMode(QProcess::MergedChannels);
        strace.start(QStandardPaths::findExecutable(QStringLiteral("strace")), args);
        if (!strace.waitForStarted(10000)) return QStringLiteral("strace did not start");
        const pid_t tracer = pid_t(strace.processId());

        // The programs stopped at the step, as strace tells it: the first,
        // and any other that makes the same call later (strace counts each
        // program's calls on its own).
        auto stops = [&trace] {
            QList<pid_t> out;
            QFile f(trace);
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray& line : f.readAll().split('\n'))
                    if (line.contains("--- stopped by SIGSTOP ---")) out << pid_t(line.split(' ').value(0).toInt());
            return out;
        };
        pid_t stopped = 0;
        const bool reached = pumpUntil(
            [&] {
                stopped = stops().value(0);
                return stopped > 0 || strace.state() == QProcess::NotRunning;
            },
            60000);
        if (!reached || stopped <= 0) {
            for (pid_t pid : descendants(tracer)) ::kill(pid, SIGKILL);
            strace.waitForFinished(30000);
            return QStringLiteral("the step was never reached: ") + QString::fromLocal8Bit(strace.readAll().right(400));
        }
        pid_t server = 0;
        for (pid_t pid : descendants(tracer))
            if (comm(pid) == QLatin1String("ZELK32")) server = pid;
        if (server <= 0) return QStringLiteral("no server to stop");
        QList<pid_t> targets{server};
        if (scope_ == Scope::WithChildren) targets += descendants(server);
        for (pid_t pid : targets) ::kill(pid, signal_);
        // The stopped program goes on (and takes a signal it was sent).
        for (pid_t pid : targets + QList<pid_t>{stopped}) ::kill(pid, SIGCONT);
        // Whatever the stop left running runs to its end.
        int resumed = 1;
        const bool ended = pumpUntil(
            [&] {
                const QList<pid_t> all = stops();
                for (; resumed < all.size(); ++resumed) ::kill(all[resumed], SIGCONT);
                return strace.state() == QProcess::NotRunning;
            },
            60000);
        if (!ended) {
            for (pid_t pid : descendants(tracer)) ::kill(pid, SIGKILL);
            strace.waitForFinished(30000);
            return QStringLiteral("the stopped run did not end");
        }
        return {};
    }

    // A start of the server at `clock`, until its day tick has gone by and
    // no batch of the day is left; then stopped as a service manager does.
    QString startUntilSettled(ServerBoard& board, const char* clock, const QByteArray& closed) {
        const int ticks = int(board.read(QStringLiteral("main/TICK.TXT")).count("tick"));
        QProcess server;
        if (!ServerProcess::startIn(server, board, env(clock)))
            return QStringLiteral("the server did not start at %1").arg(QLatin1String(clock));
        const bool settled = pumpUntil(
            [&] {
                return board.read(QStringLiteral("main/TICK.TXT")).count("tick") > ticks &&
                       !board.exists(QStringLiteral("main/ZK32DMNT.BAT")) &&
                       !board.exists(QStringLiteral("dat/MOPPER.DAY")) &&
                       board.read(QStringLiteral("dat/MOPPER.END")).contains("\r\nDAY " + closed + "\r\n") &&
                       // Said once the server has seen its batch end.
                       performedOn(QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))),
                                   ("20" + closed.left(2) + '-' + closed.mid(2, 2) + '-' + closed.mid(4, 2)).constData()) > 0;
            },
            // A cleaner that closed the day but logged an error (a day before
            // it that cannot be told closed) is run again at the next minute,
            // which then finds the day closed: up to two minutes.
            150000);
        ::kill(pid_t(server.processId()), SIGTERM);
        if (!server.waitForFinished(30000)) return QStringLiteral("the server did not stop");
        if (settled) return {};
        return QStringLiteral("the day %1 was not closed at %2 (the batch %3, the day's record %4; MOPPER.END: %5; the event log: %6; the error log: %7)")
            .arg(QLatin1String(closed), QLatin1String(clock),
                 board.exists(QStringLiteral("main/ZK32DMNT.BAT")) ? QStringLiteral("left") : QStringLiteral("gone"),
                 board.exists(QStringLiteral("dat/MOPPER.DAY")) ? QStringLiteral("left") : QStringLiteral("gone"),
                 QString::fromLatin1(board.read(QStringLiteral("dat/MOPPER.END"))),
                 QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))),
                 QString::fromLatin1(board.read(QStringLiteral("main/Z32ERROR.LOG"))));
    }

    QString runPoint(const Point& p) {
        ServerBoard board;
        prepare(board, closed_);
        if (::testing::Test::HasFatalFailure()) return QStringLiteral("the board could not be made");
        QString bad = stopAt(board, p);
        if (!bad.isEmpty()) return bad;
        if (restart_ == Restart::NextDayOnly) return nextDayOnly(board);
        bad = startUntilSettled(board, "2026-12-15T00:05:00", "261215");
        if (!bad.isEmpty()) return bad;
        QStringList wrong;
        const QByteArray sameDay = board.read(QStringLiteral("dat/DAYSTATS.LOG"));
        if (sameDay.count("\r\n") != 2 || !sameDay.contains("\r\n261215    77 "))
            wrong << QStringLiteral("after the same day's start DAYSTATS.LOG is \"%1\"").arg(QString::fromLatin1(sameDay));
        // The nodes log on the next day.
        QFile log(board.path(QStringLiteral("dat"), QStringLiteral("BBS.LOG")));
        if (!log.open(QIODevice::Append) || log.write("day two\r\n") != 9 || !log.flush()) return QStringLiteral("BBS.LOG");
        log.close();
        bad = startUntilSettled(board, "2026-12-16T00:01:00", "261216");
        if (!bad.isEmpty()) return (wrong << bad).join(QStringLiteral("; "));

        const QByteArray stats = board.read(QStringLiteral("dat/DAYSTATS.LOG"));
        const QList<QByteArray> lines = stats.split('\n');
        if (stats.count("\r\n") != 3 || !lines.value(1).startsWith("261216    78 ") ||
            !lines.value(2).startsWith("261215    77 "))
            wrong << QStringLiteral("DAYSTATS.LOG is \"%1\"").arg(QString::fromLatin1(stats));
        const QByteArray counters = board.read(QStringLiteral("dat/STATKORB.DAT"));
        const qint32 dayNo = counters.size() == 88 ? qFromLittleEndian<qint32>(counters.constData() + 40) : -1;
        const qint32 calls = counters.size() == 88 ? qFromLittleEndian<qint32>(counters.constData()) : -1;
        if (dayNo != kFirstDayNo + 2 || calls != 5000)
            wrong << QStringLiteral("the day number is %1, the calls %2").arg(dayNo).arg(calls);
        const struct {
            const char* file;
            QByteArray holds;
        } generations[] = {{"BBSLOG.1", "day two\r\n\r\n"}, {"BBSLOG.2", "day one\r\n\r\n"}, {"BBSLOG.3", "generation 1\r\n"}};
        for (const auto& g : generations) {
            const QByteArray got = board.read(QStringLiteral("dat/") + QLatin1String(g.file));
            if (got != g.holds) wrong << QStringLiteral("%1 holds \"%2\"").arg(QLatin1String(g.file), QString::fromLatin1(got));
        }
        if (board.read(QStringLiteral("dat/BBS.LOG")) != QByteArray())
            wrong << QStringLiteral("BBS.LOG is not the new day's");
        if (!board.read(QStringLiteral("fdx/GENERAL.FDX")).isEmpty() || board.exists(QStringLiteral("fdx/GENERAL.FDX")))
            wrong << QStringLiteral("the index files stay");
        const QString events = QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG")));
        const int first = performedOn(events, "2026-12-15"), second = performedOn(events, "2026-12-16");
        if (first != 1 || second != 1)
            wrong << QStringLiteral("\"Performed\" %1 times on the first day, %2 on the second").arg(first).arg(second);
        // Each "Performed" comes after a start's "Loaded" of its run.
        const QStringList eventLines = events.split(QStringLiteral("\r\n"));
        bool loaded = false;
        for (const QString& l : eventLines) {
            if (l.contains(QLatin1String("--- ZELK32 v"))) loaded = l.endsWith(QLatin1String(" Loaded"));
            if ((l.endsWith(QLatin1String("Daily Maintenance Performed")) ||
                 l.contains(QLatin1String("Daily Maintenance Was Cut Short"))) &&
                !loaded)
                wrong << QStringLiteral("\"%1\" before the start's \"Loaded\"").arg(l);
        }
        if (rec::decodeRecord<MainCfg>(board.read(QStringLiteral("main/MAIN.CFG"))).maintdate != QLatin1String("261216"))
            wrong << QStringLiteral("MAIN.CFG is not stamped with the second day");
        for (const auto& f : kLookAlikes)
            if (board.read(at(f[0], f[1])) != "the sysop's own")
                wrong << QStringLiteral("the sysop's %1 is gone").arg(QLatin1String(f[1]));
        return wrong.join(QStringLiteral("; "));
    }

    // Started again only the next day: the stamped day is closed as its own
    // day (its line under its date, its day number), then the next day; each
    // said "Performed" once, under its own date.
    // (A stop before the first day was stamped, at the start's first line,
    // leaves that day never begun: the next day's start closes its own day
    // alone.)
    //
    // Where the board holds no record of the days closed (neither MOPPER.END
    // nor a history), a stamped day whose cleaner had not begun cannot be
    // told open: it is closed with the next day, in one rotation, its logs
    // and figures under the next day's date, said by one error line, and
    // "Performed" only where the stopped run said so as it started the
    // batch.
    QString nextDayOnly(ServerBoard& board) {
        const bool stamped =
            rec::decodeRecord<MainCfg>(board.read(QStringLiteral("main/MAIN.CFG"))).maintdate == QLatin1String("261215");
        const bool begun = board.exists(QStringLiteral("dat/MOPPER.DAY")) || board.exists(QStringLiteral("dat/MOPPER.END"));
        const bool untold = stamped && closed_ == Closed::Nothing && !begun;
        const bool bothDays = stamped && !untold;
        // The stopped run may have said its day as it started the batch.
        const int saidBefore = performedOn(QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))), "2026-12-15");
        if (const QString bad = startUntilSettled(board, "2026-12-16T00:01:00", "261216"); !bad.isEmpty()) return bad;
        QStringList wrong;
        const QByteArray stats = board.read(QStringLiteral("dat/DAYSTATS.LOG"));
        const QList<QByteArray> lines = stats.split('\n');
        const int history = closed_ == Closed::ByHistoryOnly ? 1 : 0;
        if (bothDays ? stats.count("\r\n") != 3 + history || !lines.value(1).startsWith("261216    78 ") ||
                           !lines.value(2).startsWith("261215    77 ")
                     : stats.count("\r\n") != 2 + history || !lines.value(1).startsWith("261216    77 "))
            wrong << QStringLiteral("DAYSTATS.LOG is \"%1\"").arg(QString::fromLatin1(stats));
        if (history && !lines.value(stats.count("\r\n") - 1).startsWith("261214    76 "))
            wrong << QStringLiteral("DAYSTATS.LOG lost the day before: \"%1\"").arg(QString::fromLatin1(stats));
        const QByteArray errors = board.read(QStringLiteral("main/Z32ERROR.LOG"));
        if (errors.contains("The day 261215 cannot be told closed or open") != untold)
            wrong << QStringLiteral("the error log %1 the day it could not tell").arg(untold ? "does not name" : "names");
        const QByteArray counters = board.read(QStringLiteral("dat/STATKORB.DAT"));
        const qint32 dayNo = counters.size() == 88 ? qFromLittleEndian<qint32>(counters.constData() + 40) : -1;
        if (dayNo != kFirstDayNo + (bothDays ? 2 : 1)) wrong << QStringLiteral("the day number is %1").arg(dayNo);
        const struct {
            const char* file;
            QByteArray holds;
        } twice[] = {{"BBSLOG.1", "\r\n"}, {"BBSLOG.2", "day one\r\n\r\n"}, {"BBSLOG.3", "generation 1\r\n"}},
          once[] = {{"BBSLOG.1", "day one\r\n\r\n"}, {"BBSLOG.2", "generation 1\r\n"}, {"BBSLOG.3", "generation 2\r\n"}};
        for (const auto& g : bothDays ? twice : once) {
            const QByteArray got = board.read(QStringLiteral("dat/") + QLatin1String(g.file));
            if (got != g.holds) wrong << QStringLiteral("%1 holds \"%2\"").arg(QLatin1String(g.file), QString::fromLatin1(got));
        }
        const QString events = QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG")));
        const int first = performedOn(events, "2026-12-15"), second = performedOn(events, "2026-12-16");
        if (first != (bothDays ? 1 : saidBefore) || second != 1)
            wrong << QStringLiteral("\"Performed\" %1 times on the first day, %2 on the second").arg(first).arg(second);
        if (rec::decodeRecord<MainCfg>(board.read(QStringLiteral("main/MAIN.CFG"))).maintdate != QLatin1String("261216"))
            wrong << QStringLiteral("MAIN.CFG is not stamped with the second day");
        if (!wrong.isEmpty())
            wrong << QStringLiteral("the event log: ") + events + QStringLiteral("; the error log: ") +
                         QString::fromLatin1(board.read(QStringLiteral("main/Z32ERROR.LOG")));
        return wrong.join(QStringLiteral("; "));
    }

    int signal_;
    Scope scope_;
    Restart restart_;
    Closed closed_;
};

void sweep(int signal, Scope scope, Restart restart = Restart::SameDayThenNext, Closed closed = Closed::ByRecord) {
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty()) GTEST_SKIP() << "strace is not installed";
    const QStringList failures = DailyStops(signal, scope, restart, closed).run();
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << std::size(kPoints) << " stops failed:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace

TEST(DailyStops, TheServerAloneKilled) { sweep(SIGKILL, Scope::Alone); }
TEST(DailyStops, TheServerAloneTerminated) { sweep(SIGTERM, Scope::Alone); }
TEST(DailyStops, TheServerAloneHungUp) { sweep(SIGHUP, Scope::Alone); }
TEST(DailyStops, TheServerWithItsChildrenKilled) { sweep(SIGKILL, Scope::WithChildren); }
TEST(DailyStops, TheServerWithItsChildrenTerminated) { sweep(SIGTERM, Scope::WithChildren); }
TEST(DailyStops, TheServerWithItsChildrenHungUp) { sweep(SIGHUP, Scope::WithChildren); }
TEST(DailyStops, TheServerWithItsChildrenKilledStartedOnlyTheNextDay) { sweep(SIGKILL, Scope::WithChildren, Restart::NextDayOnly); }
TEST(DailyStops, TheServerAloneKilledStartedOnlyTheNextDay) { sweep(SIGKILL, Scope::Alone, Restart::NextDayOnly); }
// A board whose cleaner has not yet closed a day with its record: the days
// an earlier release closed are told by DAYSTATS.LOG alone, or by nothing.
TEST(DailyStops, TheServerAloneKilledStartedOnlyTheNextDayOnAHistoryAlone) {
    sweep(SIGKILL, Scope::Alone, Restart::NextDayOnly, Closed::ByHistoryOnly);
}
TEST(DailyStops, TheServerWithItsChildrenKilledStartedOnlyTheNextDayOnAHistoryAlone) {
    sweep(SIGKILL, Scope::WithChildren, Restart::NextDayOnly, Closed::ByHistoryOnly);
}
TEST(DailyStops, TheServerWithItsChildrenKilledStartedOnlyTheNextDayWithNoRecordOfADay) {
    sweep(SIGKILL, Scope::WithChildren, Restart::NextDayOnly, Closed::Nothing);
}

namespace {

// What the batches the server started have said on their screens: each
// started with a window of its own writes to a screen file in the windows'
// folder of the server's runtime folder.
QByteArray batchScreens(const ServerBoard& board) {
    QByteArray out;
    const QDir windows(board.runtimeDir() + QStringLiteral("/windows"));
    for (const QString& name : windows.entryList({QStringLiteral("*.out")}, QDir::Files)) {
        QFile f(windows.filePath(name));
        if (f.open(QIODevice::ReadOnly)) out += f.readAll();
    }
    return out;
}

// The day's files as they stand (the statistics' backup, which the server's
// start refreshes, aside).
QMap<QString, QByteArray> dayFiles(const ServerBoard& board) {
    return faults::snapshot(board.path(QStringLiteral("dat")), {QStringLiteral("STATKORB\\.BAK")});
}

// The sysop who runs Mopper /DAILY beside the server, in a session (runtime
// folder) of their own: the test's own account, or another account of the
// board's group (run through setpriv, the board shared as a group shares it).
class Sysop {
public:
    Sysop() = default;
    Sysop(const accounts::Account& who, const QString& setpriv, const QString& program)
        : who_(who), setpriv_(setpriv), program_(program), other_(true) {}

    // Makes the board the sysop's to work on (the group's, for another
    // account); false when it could not.
    bool share(const ServerBoard& board, const accounts::Account& owner, gid_t group) const {
        if (!other_) return true;
        return accounts::shareTree(board.root(), {owner.uid, group});
    }

    faults::Job daily(const ServerBoard& board, const QString& sessions, const char* clock) const {
        faults::Job j;
        j.program = ServerBoard::binDir() + QStringLiteral("/Mopper");
        j.args = {QStringLiteral("/DAILY")};
        j.workDir = board.path(QStringLiteral("main"));
        j.env = ServerProcess::environment({}, QLatin1String(clock));
        const QString session = sessions + QStringLiteral("/sysop");
        RuntimeFolder::pointInto(j.env, session);
        if (!other_) return j;
        // Its temporary folder its own, as its session is.
        QDir().mkpath(session + QStringLiteral("/tmp"));
        j.env.insert(QStringLiteral("TMPDIR"), session + QStringLiteral("/tmp"));
        accounts::giveTree(session, who_);
        accounts::setOwner(session, who_, 0700);
        QStringList groups;
        for (gid_t gid : who_.groups) groups << QString::number(gid);
        j.args = QStringList{QStringLiteral("--reuid=%1").arg(who_.uid), QStringLiteral("--regid=%1").arg(who_.gid)};
        j.args << (groups.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + groups.join(','));
        j.args << QStringLiteral("--") << program_ << QStringLiteral("/DAILY");
        j.program = setpriv_;
        return j;
    }

private:
    accounts::Account who_;
    QString setpriv_, program_;
    bool other_ = false;
};

// The server's maintenance beside a sysop's /DAILY of another session: the
// sysop's run held at each of its renames in turn while the server starts on
// a day not yet done. The batch's Mopper says that it waits for the board's
// lock, held by the sysop's Mopper, and changes nothing of the day while it
// waits; once the sysop's run has ended it finds the day closed. The board
// ends as one run leaves it: the logs rotated once (the day's BBS.LOG kept
// as BBSLOG.1), one line of DAYSTATS.LOG, the day number raised once, one
// "Daily Maintenance Performed" of the day, nothing in the error log.
void besideASysop(const Sysop& sysop, const accounts::SharedGroup& group = {}) {
    const char* const clock = "2026-12-15T00:05:00";
    QTemporaryDir sessions;
    ASSERT_TRUE(QFile::setPermissions(sessions.path(), QFile::Permissions(0x7755)));
    QList<faults::Step> renames;
    {
        ServerBoard traced;
        prepare(traced);
        ASSERT_TRUE(sysop.share(traced, group.owner, group.group));
        bool recordMade = false;
        for (const faults::Step& s : faults::tracedSteps(sysop.daily(traced, sessions.path(), clock), {"rename"}, traced.root())) {
            const bool record = s.target.endsWith(QLatin1String("MOPPER.DAY.~zk32~day"));
            if (!record || !recordMade) renames << s;
            recordMade = recordMade || record;
        }
        // Traced, the run closes the day as any run does.
        ASSERT_EQ(traced.read(QStringLiteral("dat/BBSLOG.1")), QByteArray("day one\r\n\r\n"));
    }
    ASSERT_GE(renames.size(), 5);
    for (const faults::Step& rename : renames) {
        SCOPED_TRACE("the sysop's run held at " + rename.describe().toStdString());
        ServerBoard board;
        prepare(board);
        ASSERT_TRUE(sysop.share(board, group.owner, group.group));
        faults::PausedRun held(sysop.daily(board, sessions.path(), clock), rename);
        ASSERT_TRUE(held.reached());
        const QMap<QString, QByteArray> atTheRename = dayFiles(board);
        QProcess server;
        ASSERT_TRUE(ServerProcess::startIn(server, board, ServerProcess::environment({}, QLatin1String(clock))));
        // (Or the batch has ended: it started, said the day, and is gone.)
        const auto ran = [&] {
            return performedOn(QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))), "2026-12-15") > 0 &&
                   !board.exists(QStringLiteral("main/ZK32DMNT.BAT"));
        };
        const bool waits = pumpUntil([&] { return batchScreens(board).contains("Mopper: Waiting up to") || ran(); }, 60000) &&
                           batchScreens(board).contains("Mopper: Waiting up to");
        const QByteArray said = batchScreens(board);
        EXPECT_TRUE(waits) << "the maintenance's Mopper never waited for the board's lock: " << said.toStdString();
        EXPECT_TRUE(said.contains("SENDMAIL.LCK: another job on the board holds it (Mopper, process ")) << said.toStdString();
        const QString beside = faults::differences(atTheRename, dayFiles(board));
        EXPECT_TRUE(beside.isEmpty()) << "the maintenance ran beside the sysop's: " << beside.toStdString();
        const faults::Result sysops = held.release();
        EXPECT_EQ(sysops.exitCode, 0) << sysops.output.toStdString();
        const bool settled = pumpUntil(
            [&] {
                return ran() && !board.exists(QStringLiteral("dat/MOPPER.DAY")) &&
                       board.read(QStringLiteral("dat/MOPPER.END")).contains("\r\nDAY 261215\r\n");
            },
            60000);
        ::kill(pid_t(server.processId()), SIGTERM);
        ASSERT_TRUE(server.waitForFinished(30000));
        ASSERT_TRUE(settled) << batchScreens(board).toStdString();
        const QByteArray stats = board.read(QStringLiteral("dat/DAYSTATS.LOG"));
        EXPECT_EQ(stats.count("\r\n"), 2) << stats.toStdString();
        EXPECT_TRUE(stats.contains("\r\n261215    77 ")) << stats.toStdString();
        const QByteArray counters = board.read(QStringLiteral("dat/STATKORB.DAT"));
        ASSERT_EQ(counters.size(), 88);
        EXPECT_EQ(qFromLittleEndian<qint32>(counters.constData() + 40), kFirstDayNo + 1);
        EXPECT_EQ(board.read(QStringLiteral("dat/BBSLOG.1")), QByteArray("day one\r\n\r\n"));
        EXPECT_EQ(board.read(QStringLiteral("dat/BBSLOG.2")), QByteArray("generation 1\r\n"));
        EXPECT_EQ(board.read(QStringLiteral("dat/BBSLOG.3")), QByteArray("generation 2\r\n"));
        EXPECT_EQ(board.read(QStringLiteral("dat/BBS.LOG")), QByteArray());
        EXPECT_EQ(performedOn(QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))), "2026-12-15"), 1);
        EXPECT_FALSE(board.exists(QStringLiteral("fdx/GENERAL.FDX")));
        for (const auto& f : kLookAlikes) EXPECT_EQ(board.read(at(f[0], f[1])), QByteArray("the sysop's own")) << f[1];
        EXPECT_EQ(board.errorLogLines(), QStringList());
    }
}

}  // namespace

TEST(DailyBesideASysop, TheServersMaintenanceWaitsForASysopsDailyHeldAtEachRename) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    besideASysop(Sysop());
}

// The same with the sysop another account of the board's group, the board
// shared as a group shares it (folders 2775, files 0664).
TEST(DailyBesideASysop, TheServersMaintenanceWaitsForAnotherAccountsDailyHeldAtEachRename) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as other accounts needs root";
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is not there to run a program as another account";
    const accounts::SharedGroup g = accounts::sharedGroup();
    QTemporaryDir programs;
    ASSERT_TRUE(QFile::setPermissions(programs.path(), QFile::Permissions(0x7755)));
    const QString program = accounts::reachableCopy(ServerBoard::binDir() + QStringLiteral("/Mopper"), programs.filePath(QStringLiteral("bin")));
    ASSERT_FALSE(program.isEmpty());
    // The boards lie in the scratch folder, which the other account must be
    // able to enter.
    {
        ServerBoard probe;
        const QByteArray root = QFile::encodeName(probe.root());
        ASSERT_TRUE(accounts::shareTree(probe.root(), {g.owner.uid, g.group}));
        if (accounts::runAs(g.member, [&] { return ::access(root.constData(), W_OK | X_OK) == 0 ? 0 : 1; }) != 0)
            GTEST_SKIP() << "another account cannot reach the scratch folder " << root.toStdString();
    }
    const mode_t umask = ::umask(022);
    besideASysop(Sysop(g.member, setpriv, program), g);
    ::umask(umask);
}
