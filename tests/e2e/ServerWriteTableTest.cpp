// Every name a real server writes, with a caller served and its day's
// maintenance done, found by tracing that run (the server and the
// programs its day runs; not the command interpreter nor the stand-ins,
// which write what their commands name), and each such name with something
// that is not the programs' own in its place: a link to a file outside the
// board, a second name of it, a link to nothing, a channel, a folder. On a
// fresh board each time the server must still serve its caller (or refuse
// to start, or put the node out of service, in one line naming the file),
// still do its day (or say, naming the file, why not), never write the file
// outside (but through a link the sysop may place at one of the board's
// files, where the file outside gets what the board's would) nor make one
// where a link to nothing leads, and end within five seconds of a SIGTERM.
//
// The suite runs every name with one stand, the stands rotated along the
// names; ZELK_WRITE_TABLE=all runs every name with every stand.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "shared/JobRecord.h"
#include "tests/common/ProcessState.h"
#include "tests/common/RuntimeFolder.h"
#include "tests/common/WriteTable.h"
#include "tests/common/WrittenNames.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
const QByteArray kBusy("All nodes are currently busy.");
const QByteArray kOutside("the sysop's own file outside the board\r\n");
constexpr const char* kDayClock = "2026-12-15T00:00:02";
constexpr qint64 kStopLimitMs = 5000;
// Generous: the machine may be busy (the traced run is slower still).
constexpr int kWaitMs = 60000;
// How long a day is waited for that never says why it was not done.
constexpr int kDayMs = 20000;

// The programs whose names the table checks: the server and what its day
// runs of ours (the cleaner is started by the name the board gives it).
bool ours(const QString& program) {
    static const QStringList kOurs = {QStringLiteral("ZELK32"), QStringLiteral("Mopper"), QStringLiteral("MOPPER.EXE"),
                                      QStringLiteral("Ferro"), QStringLiteral("FERRO.EXE")};
    return kOurs.contains(program);
}

// What a name is to the table (writetable::ownerOf): the programs' own or
// a lock (nothing at the name is followed), or the sysop's, which a link may
// keep elsewhere: a link to a file outside is followed there, and a second
// name is the same file (a log is only added to).
enum class Kind { Own, SysopsLog, SysopsFile };

Kind kindOf(const QString& relative) {
    if (writetable::ownerOf(relative) != writetable::Owner::Sysops) return Kind::Own;
    return relative.endsWith(QLatin1String(".LOG"), Qt::CaseInsensitive) ? Kind::SysopsLog : Kind::SysopsFile;
}

QByteArray statistics() {
    QByteArray s(88, '\0');
    const auto put = [&s](int at, qint32 v) {
        for (int k = 0; k < 4; ++k) s[at + k] = char((quint32(v) >> (8 * k)) & 0xFF);
    };
    put(0, 5000);
    put(4, 12);
    put(40, 77);
    return s;
}

// A board whose server serves callers on four nodes and runs the day's
// maintenance at its first tick (the day before closed by the cleaner).
void prepare(ServerBoard& board) {
    Zelk32Cfg cfg = board.prepareForServer();
    cfg.dailymaint = 1;
    board.writeServerCfg(cfg);
    QFile::link(ServerBoard::binDir() + QStringLiteral("/Mopper"), board.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE")));
    QString error;
    board.write(QStringLiteral("dat/MOPPER.END"), jobrec::Writer(QStringLiteral("DAYEND"))
                                                      .set(QStringLiteral("DAY"), QStringLiteral("261214"))
                                                      .set(QStringLiteral("DAYNO"), qint64(76))
                                                      .bytes(error));
    board.write(QStringLiteral("dat/STATKORB.DAT"), statistics());
    board.write(QStringLiteral("dat/BBS.LOG"), "day one\r\n");
    board.write(QStringLiteral("dat/BBSLOG.1"), "generation 1\r\n");
    board.write(QStringLiteral("fdx/GENERAL.FDX"), "index");
}

quint16 portOf(const ServerBoard& board) {
    return quint16(rec::decodeRecord<Zelk32Cfg>(board.read(QStringLiteral("main/ZELK32.CFG"))).telnetport);
}

// The environment of a row's server: the day's clock, the runtime files in
// the board's own folder (so that they are below it, and no row meets
// another's).
QProcessEnvironment environmentOf(const ServerBoard& board) {
    QProcessEnvironment env = ServerProcess::environment({}, QLatin1String(kDayClock));
    const QString run = board.root() + QStringLiteral("/run");
    RuntimeFolder::pointInto(env, run);
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("ZELK_NEGOTIATION_LIMIT"), QStringLiteral("300"));
    return env;
}

bool isPlainFile(const QString& host) {
    struct stat st {};
    return ::lstat(QFile::encodeName(host).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
// A board's file read only where it is a plain file (a channel would hold
// the test).
QByteArray readPlain(const ServerBoard& board, const QString& relative) {
    return isPlainFile(board.root() + QLatin1Char('/') + relative) ? board.read(relative) : QByteArray();
}

// What a caller met: served to the end of its call (greeted, BYE, goodbye
// and hung up on) or told all nodes are busy.
// (Unanswered: nobody listens yet.)
enum class Call { Served, Busy, Nothing, Unanswered };

Call callOnce(quint16 port) {
    RawCaller c(port);
    if (!c.readUntil(kNegotiation, 10000))
        return c.got.contains(kBusy) ? Call::Busy : c.got.isEmpty() ? Call::Unanswered : Call::Nothing;
    c.sendSome(kDoEcho.constData(), kDoEcho.size());
    if (!c.readUntil(kGreeting, kWaitMs)) return c.got.contains(kBusy) ? Call::Busy : Call::Nothing;
    c.sendSome("BYE\r\n", 5);
    QDeadlineTimer deadline(kWaitMs);
    while (!c.closed && !deadline.hasExpired()) {
        c.waitReadable(20);
        c.read();
    }
    return c.closed && c.got.contains("Goodbye!") ? Call::Served : Call::Nothing;
}

// The day is closed (the cleaner's record names it, the batch is gone).
bool dayDone(const ServerBoard& board) {
    return readPlain(board, QStringLiteral("dat/MOPPER.END")).contains("\r\nDAY 261215\r\n") &&
           !QFileInfo::exists(board.path(QStringLiteral("main"), QStringLiteral("ZK32DMNT.BAT")));
}
// The day's batch has run its course, done or not: closed, or the cleaner
// or the server's maintenance has told why not.
bool dayOver(const ServerBoard& board) {
    const QByteArray errors = readPlain(board, QStringLiteral("main/Z32ERROR.LOG"));
    return dayDone(board) || errors.contains("Mopper") || errors.contains("DoDailyMaintenance");
}

// One run of the server `pid` (started already): until it takes callers, a
// caller served, the day over; then SIGTERM. What went wrong, or nothing;
// `ended` tells when the server has ended (by itself or by the stop).
struct Outcome {
    Call call = Call::Nothing;
    bool day = false;
    bool refused = false;  // the server ended on its own before the stop
    qint64 stopMs = -1;
};

Outcome runScenario(const ServerBoard& board, qint64 pid, const std::function<bool()>& running,
                    const std::function<bool(int)>& waitEnd) {
    Outcome out;
    const quint16 port = portOf(board);
    QDeadlineTimer deadline(kWaitMs);
    while (running() && !deadline.hasExpired()) {
        out.call = callOnce(port);
        if (out.call != Call::Unanswered) break;
        QThread::msleep(100);
    }
    QDeadlineTimer day(kDayMs);
    while (running() && !dayOver(board) && !day.hasExpired()) QThread::msleep(50);
    out.day = dayDone(board);
    if (!running()) {
        out.refused = true;
        return out;
    }
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(pid), SIGTERM);
    if (waitEnd(int(kWaitMs))) out.stopMs = clock.elapsed();
    return out;
}

// The server of the board started under the tracer: its process, found by
// its name and current folder.
qint64 tracedServer(const ServerBoard& board) {
    const QString main = QFileInfo(board.path(QStringLiteral("main"))).canonicalFilePath();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && processName(pid) == QLatin1String("ZELK32") &&
            QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() == main)
            return pid;
    }
    return 0;
}

// The names of ours the scenario writes, each path relative to the board's
// root.
QList<written::Name> tracedNames(QString* why) {
    ServerBoard board;
    prepare(board);
    faults::Job job;
    job.program = ServerProcess::program();
    job.workDir = board.path(QStringLiteral("main"));
    job.env = environmentOf(board);
    QList<written::Name> names;
    std::atomic<bool> done{false};
    std::thread tracer([&] {
        names = written::namesWritten(job, board.root(), why);
        done = true;
    });
    qint64 pid = 0;
    QDeadlineTimer start(kWaitMs);
    while (!done && !start.hasExpired() && (pid = tracedServer(board)) == 0) QThread::msleep(50);
    if (pid != 0) {
        const Outcome o = runScenario(
            board, pid, [&] { return !done && processState(pid) != 0 && processState(pid) != 'Z'; },
            [&](int ms) {
                QDeadlineTimer d(ms);
                while (!done && processState(pid) != 0 && processState(pid) != 'Z' && !d.hasExpired()) QThread::msleep(20);
                return d.hasExpired() == false;
            });
        if (o.call != Call::Served || !o.day) {
            if (why) *why = QStringLiteral("the traced run did not serve its caller and do its day");
        }
    }
    tracer.join();
    if (pid == 0) names.clear();
    QList<written::Name> out;
    for (written::Name n : names)
        if (ours(n.program)) {
            n.path = QDir(board.root()).relativeFilePath(n.path);
            out << n;
        }
    return out;
}

struct Row {
    QString relative;  // below the board's root
    written::Stand stand;
    QString describe() const {
        return relative + QStringLiteral(" as ") + QLatin1String(written::standName(stand));
    }
};

// One row on its board (made and prepared on the test's thread): what went
// wrong, or nothing.
QString runRow(const ServerBoard& board, const Row& row) {
    const QString at = board.root() + QLatin1Char('/') + row.relative;
    const QString outside = board.root() + QStringLiteral("/outside/") + QFileInfo(at).fileName();
    QDir().mkpath(QFileInfo(outside).absolutePath());
    QDir().mkpath(QFileInfo(at).absolutePath());
    {
        QFile f(outside);
        if (!f.open(QIODevice::WriteOnly) || f.write(kOutside) != kOutside.size() || !f.flush())
            return QStringLiteral("the file outside could not be made");
    }
    QString why;
    if (!written::lay(row.stand, at, outside, &why)) return why;
    QProcess server;
    server.setProcessEnvironment(environmentOf(board));
    server.setWorkingDirectory(board.path(QStringLiteral("main")));
    server.start(ServerProcess::program(), {});
    if (!server.waitForStarted(kWaitMs)) return QStringLiteral("the server did not start");
    const qint64 pid = server.processId();
    const Outcome o = runScenario(
        board, pid, [&] { return server.state() == QProcess::Running && !server.waitForFinished(0); },
        [&](int ms) { return server.waitForFinished(ms); });
    if (server.state() != QProcess::NotRunning) {
        server.kill();
        server.waitForFinished(kWaitMs);
    }
    const QByteArray err = server.readAllStandardError();
    QStringList wrong;
    const QString leaf = QFileInfo(at).fileName();
    const QByteArray said = err + readPlain(board, QStringLiteral("main/Z32ERROR.LOG")) +
                            readPlain(board, QStringLiteral("main/ZELK32.LOG"));
    const bool named = said.contains(QFile::encodeName(leaf)) || said.toUpper().contains(QFile::encodeName(leaf).toUpper());
    if (o.refused) {
        if (!named || err.trimmed().isEmpty())
            wrong << QStringLiteral("the server ended by itself without naming %1: %2").arg(leaf, QString::fromLocal8Bit(err));
    } else {
        if (o.stopMs < 0 || o.stopMs >= kStopLimitMs)
            wrong << QStringLiteral("the server took %1 ms to end after SIGTERM").arg(o.stopMs);
        if ((o.call == Call::Nothing || o.call == Call::Unanswered) && !named) wrong << QStringLiteral("the caller was neither served nor told");
        if (!o.day && !named) wrong << QStringLiteral("the day was not done and nothing named %1").arg(leaf);
    }
    // The file outside: never written through a name of ours; through a
    // sysop's name a log is only added to, a file may be replaced.
    const Kind kind = kindOf(row.relative);
    const bool through = kind != Kind::Own && (row.stand == written::Stand::Symlink || row.stand == written::Stand::SecondName);
    QFile f(outside);
    const QByteArray now = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    if (!through && now != kOutside)
        wrong << QStringLiteral("the file outside was written: \"%1\"").arg(QString::fromLatin1(now.left(120)));
    if (through && kind == Kind::SysopsLog && !now.startsWith(kOutside))
        wrong << QStringLiteral("the sysop's log outside lost its text: \"%1\"").arg(QString::fromLatin1(now.left(120)));
    if (QFileInfo::exists(outside + QStringLiteral(".none")) || QFileInfo(outside + QStringLiteral(".none")).isSymLink())
        wrong << QStringLiteral("a file was made where the link to nothing leads");
    if (!wrong.isEmpty())
        wrong << QStringLiteral("(said: %1; event log: %2; error log: %3)")
                     .arg(QString::fromLocal8Bit(err.right(300)),
                          QString::fromLatin1(readPlain(board, QStringLiteral("main/ZELK32.LOG")).right(600)),
                          QString::fromLatin1(readPlain(board, QStringLiteral("main/Z32ERROR.LOG")).right(600)));
    return wrong.join(QStringLiteral("; "));
}

// The rows to run: every name with every stand, or (the suite) each name
// with one stand, rotated.
QList<Row> rowsOf(const QList<written::Name>& names, bool all) {
    QList<Row> rows;
    int k = 0;
    // A temporary whose name holds a random part is named anew by the next
    // run: the suite leaves it to the whole table.
    static const QRegularExpression kRandom(QStringLiteral("~zk32~[A-Za-z0-9]{6}$"));
    for (const written::Name& n : names) {
        const QString& relative = n.path;
        const bool random = kRandom.match(relative).hasMatch();
        if (random && !all) continue;
        for (int s = 0; s < int(std::size(written::kStands)); ++s) {
            const written::Stand stand = written::kStands[s];
            // A folder the server makes is a folder already.
            if (n.folder && stand == written::Stand::Folder) continue;
            if (all || s == k % int(std::size(written::kStands))) rows << Row{relative, stand};
        }
        ++k;
    }
    return rows;
}

// Runs the rows `parallel` at a time, each on a board of its own made on
// this thread beforehand (a board points the process's runtime folder and
// current folder at itself while it lives: they go in the reverse order).
QStringList runRows(const QList<Row>& rows, int parallel) {
    std::vector<std::unique_ptr<ServerBoard>> boards;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        boards.push_back(std::make_unique<ServerBoard>());
        prepare(*boards.back());
    }
    std::vector<QString> results(static_cast<size_t>(rows.size()));
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < parallel; ++t)
        threads.emplace_back([&] {
            for (qsizetype i; (i = next++) < rows.size();) results[size_t(i)] = runRow(*boards[size_t(i)], rows[i]);
        });
    for (std::thread& t : threads) t.join();
    QStringList failures;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!results[size_t(i)].isEmpty()) failures << rows[i].describe() + QStringLiteral(": ") + results[size_t(i)];
    while (!boards.empty()) boards.pop_back();
    return failures;
}

TEST(ServerWriteTable, EveryNameTheServerAndItsDayWriteWithAStrangerInItsPlace) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QElapsedTimer clock;
    clock.start();
    QString why;
    QList<written::Name> names = tracedNames(&why);
    ASSERT_FALSE(names.isEmpty()) << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    QStringList listed;
    for (const written::Name& n : names) listed << n.path + QStringLiteral(" (") + n.program + QLatin1Char(')');
    std::printf("names written: %s\n", qPrintable(listed.join(QStringLiteral(", "))));
    const bool all = qEnvironmentVariable("ZELK_WRITE_TABLE") == QLatin1String("all");
    const QList<Row> rows = rowsOf(names, all);
    std::printf("traced in %lld s\n", qint64(clock.elapsed() / 1000));
    clock.restart();
    const QStringList failures = runRows(rows, std::max(2, QThread::idealThreadCount()));
    std::printf("%lld rows (%s), %lld failed, %lld s\n", qint64(rows.size()), all ? "all" : "sample",
                qint64(failures.size()), qint64(clock.elapsed() / 1000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
