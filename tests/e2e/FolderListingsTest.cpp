// What a caller and the server's idle ticks cost, with a real server under
// strace on a board whose database and temp folders hold many files: after
// the start, the calls do not list the database folder, and the idle ticks
// list no folder of the board. Each looks up the names it knows, or trusts a
// listing of a folder that has not changed since; a listing on those paths
// costs in proportion to files the call does not concern (a greeting that
// grew with the database folder, a tick that grew with the temp folder).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <ctime>
#include <map>

#include "tests/common/FaultSweep.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
// Generous: the machine may be busy, and strace slows every call down.
constexpr int kWaitMs = 60000;
constexpr int kCalls = 3;
// Node watcher ticks (one a second) to see after the calls.
constexpr int kIdleTicks = 4;

double realNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One line of `strace -f -ttt -y`: "<pid> <seconds> <call>(<fd></path>, ...".
struct TracedCall {
    double at = 0;
    QString call, path;
    bool ended = false;  // a read of a folder that found no more names
};

QList<TracedCall> tracedCalls(const QString& trace) {
    QList<TracedCall> out;
    QFile f(trace);
    if (!f.open(QIODevice::ReadOnly)) return out;
    static const QRegularExpression line(QStringLiteral(R"(^\d+\s+(\d+\.\d+)\s+(\w+)\((?:\d+<([^>]*)>|AT_FDCWD<[^>]*>, \"([^\"]*)\"))"));
    for (const QByteArray& l : f.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(l));
        if (!m.hasMatch()) continue;
        out.append({m.captured(1).toDouble(), m.captured(2), m.captured(3).isEmpty() ? m.captured(4) : m.captured(3),
                    l.endsWith(" = 0")});
    }
    return out;
}

// A caller who is greeted by the board and leaves it.
bool callAndLeave(quint16 port) {
    RawCaller c(port);
    if (!c.readUntil(kNegotiation, kWaitMs)) return false;
    c.sendSome(kDoEcho.constData(), kDoEcho.size());
    if (!c.readUntil(kGreeting, kWaitMs)) return false;
    c.sendSome("BYE\r\n", 5);
    QDeadlineTimer deadline(kWaitMs);
    while (!c.closed && !deadline.hasExpired()) {
        c.waitReadable(50);
        c.read(false);
    }
    return c.closed;
}

TEST(FolderListings, IdleTicksListNoFolderOfTheBoardAndCallsNotTheDatabaseFolder) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    ServerBoard board;
    const Zelk32Cfg cfg = board.prepareForServer();
    // Enough files that a listing shows; the test counts listings, not time.
    for (int i = 0; i < 2000; ++i) board.write(QStringLiteral("db/F%1.DAT").arg(i, 5, 10, QLatin1Char('0')), QByteArray());
    for (int i = 0; i < 500; ++i) board.write(QStringLiteral("temp/T%1.TMP").arg(i, 5, 10, QLatin1Char('0')), QByteArray());

    const QString trace = board.root() + QStringLiteral("/server.trace");
    QProcess p;
    QProcessEnvironment env = ServerProcess::environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), board.runtimeDir());
    p.setProcessEnvironment(faults::underTracer(env));
    p.setWorkingDirectory(board.path(QStringLiteral("main")));
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-ttt"), QStringLiteral("-y"),
                     QStringLiteral("-e"), QStringLiteral("trace=getdents64,newfstatat,statx"), QStringLiteral("-o"), trace,
                     ServerProcess::program()});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The server is the tracer's child; it is ended by its pid, and strace
    // with it.
    const auto serverPid = [&p]() -> qint64 {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(p.processId()));
        return children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().split(' ').value(0).toLongLong() : 0;
    };
    const auto endServer = [&] {
        if (const qint64 pid = serverPid(); pid > 0) ::kill(pid_t(pid), SIGTERM);
        if (!p.waitForFinished(kWaitMs)) {
            if (const qint64 pid = serverPid(); pid > 0) ::kill(pid_t(pid), SIGKILL);
            p.kill();
            p.waitForFinished(kWaitMs);
        }
    };
    const bool loaded = pumpUntil([&] { return ServerProcess::loaded(board); }, kWaitMs);
    if (!loaded) endServer();
    ASSERT_TRUE(loaded) << p.readAll().toStdString();

    // A first call, which may list what the start found still changing
    // (a folder is trusted only once its last change is old enough); then
    // every call and tick counts: a caller is greeted, leaves, and the node
    // is free again, then the watcher ticks on with no node in use.
    const auto nodesFree = [&] {
        return pumpUntil([&] { return QDir(board.path(QStringLiteral("temp"))).entryList({"ZELK32.*"}).isEmpty(); },
                         kWaitMs);
    };
    bool called = callAndLeave(quint16(cfg.telnetport)) && nodesFree();
    const double from = realNow();
    for (int i = 0; i < kCalls && called; ++i) {
        called = callAndLeave(quint16(cfg.telnetport)) && nodesFree();
    }
    // The watcher looks at every idle node's tracking file on each tick, a
    // second apart (several looks in one tick count once).
    const auto ticksSince = [&](double t) {
        int ticks = 0;
        double last = 0;
        for (const TracedCall& c : tracedCalls(trace))
            if (c.at >= t && c.at > last + 0.5 && c.call != QLatin1String("getdents64") &&
                c.path.endsWith(QLatin1String("/ZELK32.4"))) {
                ++ticks;
                last = c.at;
            }
        return ticks;
    };
    // The ticks right after the last call may list the temp folder its
    // node's end changed, until a listing of it is trusted (one begun a
    // moment after the change); the ticks after that find nothing changed.
    const double freedAt = realNow();
    const bool settled = called && pumpUntil([&] { return ticksSince(freedAt) >= 2; }, kWaitMs);
    const double idleFrom = realNow();
    const bool ticked = settled && pumpUntil([&] { return ticksSince(idleFrom) >= kIdleTicks; }, kWaitMs);
    const double idleTo = realNow();  // the server's own end lists what it removes
    endServer();
    ASSERT_TRUE(called) << "a caller was not greeted, or the node was not freed";
    ASSERT_TRUE(ticked) << "the node watcher did not tick";

    // Listings of each folder of the board (its path below the board), by
    // the server and the node's programs: those of the calls, and those of
    // the idle ticks.
    std::map<QString, int> duringCalls, whileIdle;
    const QString root = QDir(board.root()).canonicalPath() + QLatin1Char('/');
    for (const TracedCall& c : tracedCalls(trace)) {
        // A listing ends with a read that finds no more names.
        if (c.at < from || c.at >= idleTo || c.call != QLatin1String("getdents64") || !c.path.startsWith(root) ||
            !c.ended)
            continue;
        ++(c.at < idleFrom ? duringCalls : whileIdle)[c.path.mid(root.size())];
    }
    const auto shown = [](const std::map<QString, int>& listed) {
        QStringList out;
        for (const auto& [folder, times] : listed) out << folder + QStringLiteral(" %1 times").arg(times);
        return out.join(QStringLiteral(", ")).toStdString();
    };
    EXPECT_TRUE(whileIdle.empty()) << kIdleTicks << " idle ticks listed " << shown(whileIdle);
    // A call leaves the database folder alone: a node start finds what it
    // looks for there by name, or trusts the listing it made before.
    EXPECT_EQ(duringCalls.count(QStringLiteral("db")), 0u) << shown(duringCalls);
}

}  // namespace
