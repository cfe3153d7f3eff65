// Stops asked for while the server starts: real servers, each on a board of
// its own, several side by side, each sent SIGTERM, SIGHUP or SIGINT at a
// moment of its start-up, from its first instruction - while its libraries
// still load, before anything of the server could catch a signal - to after
// it has logged its start. Each ends cleanly at once; nothing of the start-up goes
// on after the stop.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "server/core/ServerConfig.h"
#include "shared/Record.h"
#include "tests/common/RunQueue.h"
#include "tests/common/RuntimeFolder.h"
#include "tests/common/Sanitizers.h"
#include "tests/e2e/ServerProcess.h"

namespace {

// How long a server may take to end after the signal. The time its main
// thread, or this test's thread, stood ready to run on a busy machine with no
// processor to run on is left out: that is the machine's delay, not the
// server's. A sanitized server is given its slowdown.
constexpr int kEndMs = 1000 * sanitizers::kSlowdown;
// Servers started side by side.
constexpr int kSideBySide = 4;

// The moment of the start-up a signal is keyed to.
enum class Mark {
    Held,     // it holds the signal back: its first instruction has run
    Caught,  // the process catches SIGTERM (its first moment that can)
    Locked,  // it holds ZELK32.lock
    Loaded,  // it has logged its start
};

struct Moment {
    Mark mark;
    int delayMs;  // after the mark
    int signal;
};

// Whether the process's signal set `field` (SigCgt: caught, SigBlk: held
// back) holds the signal, as /proc tells it.
bool inSet(qint64 pid, const char* field, int signal) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith(name)) return (l.mid(name.size()).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}
bool catches(qint64 pid, int signal) { return inSet(pid, "SigCgt", signal); }

// The socket inodes listening on `port`, as /proc/net tells them.
QSet<QByteArray> listeningInodes(quint16 port) {
    QSet<QByteArray> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> c = line.simplified().split(' ');
            // local address, state 0A (listening), inode
            if (c.size() > 9 && c[3] == "0A" && c[1].split(':').value(1).toUInt(nullptr, 16) == port) out << c[9];
        }
    }
    return out;
}

// No process working in `folder` (the server, or anything it started there)
// listens on the port any more. Another test's server may have been given
// the same free port since, so a connection alone would not tell.
bool portClosed(quint16 port, const QString& folder) {
    const QSet<QByteArray> inodes = listeningInodes(port);
    if (inodes.isEmpty()) return true;
    const QString own = QFileInfo(folder).canonicalFilePath();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() != own)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QByteArray target = QFile::symLinkTarget(fds.filePath(fd)).toLatin1();
            for (const QByteArray& inode : inodes)
                if (target.endsWith("socket:[" + inode + "]")) return false;
        }
    }
    return true;
}

// One start of a server, driven by the test's loop.
struct Start {
    Start(const Moment& m, const QProcessEnvironment& base) : moment(m) {
        cfg = board.prepareForServer();
        // The server's runtime folders are its board's, whatever the other
        // boards alive at the same time did to this process's environment.
        QProcessEnvironment env = base;
        RuntimeFolder::pointInto(env, board.runtimeDir());
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(board.path(QStringLiteral("main")));
        process.start(ServerProcess::program(), {});
        sinceStart.start();
    }

    bool marked() const {
        switch (moment.mark) {
        // The signal is held back only until the server catches it, which
        // a look may miss on a busy machine: a catching server is past it.
        case Mark::Held:
            return inSet(process.processId(), "SigBlk", moment.signal) || catches(process.processId(), moment.signal);
        case Mark::Caught: return catches(process.processId(), moment.signal);
        case Mark::Locked: return QFile::exists(board.runtimeDir() + QStringLiteral("/ZELK32.lock"));
        case Mark::Loaded: return ServerProcess::loaded(board);
        }
        return false;
    }

    // One look: marks, signals, notes the end. True once the server has ended.
    bool step() {
        if (process.state() == QProcess::NotRunning) {
            if (endedMs < 0) {
                const qint64 queuedNs = std::max(serverQueuedNs, runQueueWaitNs() - ownQueuedAtSignalNs);
                endedMs = signalled ? std::max<qint64>(0, sinceSignal.elapsed() - queuedNs / 1000000) : 0;
            }
            return true;
        }
        if (process.processId() <= 0) return false;
        if (!sinceMark.isValid() && marked()) sinceMark.start();
        if (sinceMark.isValid() && !signalled && sinceMark.elapsed() >= moment.delayMs) {
            early = !catches(process.processId(), moment.signal);
            serverQueuedAtSignalNs = runQueueWaitNs(process.processId());
            ownQueuedAtSignalNs = runQueueWaitNs();
            ::kill(pid_t(process.processId()), moment.signal);
            sinceSignal.start();
            signalled = true;
        }
        if (signalled)
            if (const qint64 ns = runQueueWaitNs(process.processId()); ns > 0)
                serverQueuedNs = ns - serverQueuedAtSignalNs;
        // A server that never ends, or never reaches its mark, is ended by
        // the test.
        if (signalled ? sinceSignal.elapsed() > 30000 : sinceStart.elapsed() > 30000) process.kill();
        return false;
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    QProcess process;
    Moment moment;
    QElapsedTimer sinceStart, sinceMark, sinceSignal;
    bool signalled = false;
    bool early = false;  // signalled before the process caught the signal
    qint64 endedMs = -1;
    // Run-queue waits, in nanoseconds: the server's at the signal and since,
    // this thread's at the signal.
    qint64 serverQueuedAtSignalNs = 0, serverQueuedNs = 0, ownQueuedAtSignalNs = 0;
};

QString describe(const Moment& m) {
    static const char* marks[] = {"held", "caught", "locked", "loaded"};
    return QStringLiteral("%1 %2 ms after %3")
        .arg(QLatin1String(m.signal == SIGTERM ? "SIGTERM" : m.signal == SIGHUP ? "SIGHUP" : "SIGINT"))
        .arg(m.delayMs)
        .arg(QLatin1String(marks[int(m.mark)]));
}

// Runs the starts side by side and checks how each ended. Returns how many
// were signalled before they could catch the signal.
int runStarts(const std::vector<Moment>& moments, const QProcessEnvironment& given = ServerProcess::environment()) {
    // Boards that end in another order than they began would leave another
    // board's folders in the environment: it is put back as it was here.
    const RuntimeFolder kept;
    // A sanitized server's leak check at its end takes seconds that are not
    // the server's stop: these stops are timed without it (the stops of
    // servers with callers check for leaks, untimed).
    const QProcessEnvironment env =
        sanitizers::kBuilt ? sanitizers::withOption(given, QStringLiteral("detect_leaks=0")) : given;
    std::vector<std::unique_ptr<Start>> running;
    size_t next = 0;
    int early = 0;
    while (next < moments.size() || !running.empty()) {
        while (running.size() < size_t(kSideBySide) && next < moments.size())
            running.push_back(std::make_unique<Start>(moments[next++], env));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (auto it = running.begin(); it != running.end();) {
            Start& s = **it;
            if (!s.step()) {
                ++it;
                continue;
            }
            SCOPED_TRACE(describe(s.moment).toStdString());
            early += s.early;
            const QByteArray err = s.process.readAllStandardError();
            EXPECT_TRUE(s.signalled) << "ended before the signal: " << err.toStdString();
            EXPECT_LE(s.endedMs, kEndMs);
            EXPECT_EQ(s.process.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(s.process.exitCode(), 0) << err.toStdString();
            EXPECT_TRUE(portClosed(quint16(s.cfg.telnetport), s.board.path(QStringLiteral("main"))));
            // The unload is the log's last word: no "Loaded" after it.
            const QList<QByteArray> log = s.board.read(QStringLiteral("main/ZELK32.LOG")).trimmed().split('\n');
            EXPECT_TRUE(log.last().trimmed().endsWith("--- ZELK32 Unloaded")) << log.last().toStdString();
            EXPECT_EQ(s.board.read(QStringLiteral("main/ZELK32.LOG")).count("--- ZELK32 Unloaded"), 1);
            // No node was in use: the terminal says nothing of nodes, and
            // no question about them was asked.
            EXPECT_FALSE(err.contains("nodes in use")) << err.toStdString();
            EXPECT_FALSE(err.contains("ZELK32 Shutdown")) << err.toStdString();
            EXPECT_FALSE(err.contains("Shut-down cancelled")) << err.toStdString();
            if (s.moment.signal == SIGTERM) {
                EXPECT_TRUE(err.contains("ZELK32: SIGTERM: shutting down.\n")) << err.toStdString();
            }
            if (s.moment.signal == SIGHUP) {
                EXPECT_TRUE(err.contains("ZELK32: SIGHUP: shutting down.\n")) << err.toStdString();
            }
            it = running.erase(it);
        }
    }
    return early;
}

std::vector<Moment> moments(int signal, const std::vector<int>& delays,
                            std::initializer_list<Mark> marks = {Mark::Held, Mark::Caught, Mark::Locked,
                                                                 Mark::Loaded}) {
    std::vector<Moment> all;
    for (Mark m : marks)
        for (int d : delays) all.push_back({m, d, signal});
    return all;
}

// Fifty-five starts: from the program's first instruction on, in the
// milliseconds the server's libraries take to load, at the first moment the
// server can catch the signal, once it holds its lock, once it has logged its start, and at
// moments spread after each.
TEST(StartupStop, SigtermAtAnyMomentOfTheStartUpEndsTheServerAtOnceWithZero) {
    std::vector<Moment> all = moments(SIGTERM, {0, 1, 2, 4, 8, 16, 30}, {Mark::Held});
    for (const Moment& m : moments(SIGTERM, {0, 2, 5, 8, 12, 17, 25, 35, 50, 70, 95, 125, 160, 200, 250, 320},
                                   {Mark::Caught, Mark::Locked, Mark::Loaded}))
        all.push_back(m);
    // The first moments came before the server could catch the signal: the
    // stop was held back for it, not merely sent late.
    EXPECT_GT(runStarts(all), 0);
}

// A hang-up (the terminal that started the server closed) is a stop as
// SIGTERM is, held back and caught from the first moment the same way.
TEST(StartupStop, SighupAtAnyMomentOfTheStartUpEndsTheServerAtOnceWithZero) {
    std::vector<Moment> all = moments(SIGHUP, {0, 1, 2, 4, 8}, {Mark::Held});
    for (const Moment& m : moments(SIGHUP, {0, 5, 25, 95, 250}, {Mark::Caught, Mark::Locked, Mark::Loaded}))
        all.push_back(m);
    EXPECT_GT(runStarts(all), 0);
}

// Ctrl+C asks as File > Exit does; with no node in use there is nothing to
// ask, and the server ends as on SIGTERM.
TEST(StartupStop, SigintDuringTheStartUpWithNoNodeInUseEndsTheServer) {
    runStarts(moments(SIGINT, {0, 5, 20, 60, 150}));
}

// Until the first housekeeping tick the start-up holds the accept lock: no
// caller is taken in then, and no node is in use. Ctrl+C and SIGTERM in that
// second say so and end the server; nobody is asked about nodes.
TEST(StartupStop, BeforeTheFirstTickTheAcceptLockIsNoNodeInUse) {
    QProcessEnvironment env = ServerProcess::environment();
    env.insert(QStringLiteral("ZELK_FIRST_TICK"), QStringLiteral("60000"));
    runStarts(moments(SIGINT, {0, 50}, {Mark::Loaded}), env);
    runStarts(moments(SIGTERM, {0, 50}, {Mark::Loaded}), env);
}

// A stop before the first housekeeping tick saves the window's place as the
// start-up put it, not the place of a window that has never been looked at.
TEST(StartupStop, AStopBeforeTheFirstTickKeepsTheSavedWindowPlace) {
    ServerBoard board;
    Zelk32Cfg cfg = board.prepareForServer();
    cfg.savewindowpos = 1;
    board.writeServerCfg(cfg);
    Zelk32Dat place;
    place.Top = 1500;
    place.Left = 3000;
    board.write(QStringLiteral("main/ZELK32.DAT"), rec::encodeRecord(place));
    QProcessEnvironment env = ServerProcess::environment();
    env.insert(QStringLiteral("ZELK_FIRST_TICK"), QStringLiteral("60000"));
    QProcess server;
    ASSERT_TRUE(ServerProcess::startIn(server, board, env));
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitCode(), 0);
    const Zelk32Dat saved = rec::decodeRecord<Zelk32Dat>(board.read(QStringLiteral("main/ZELK32.DAT")));
    // Within a pixel: the place goes through the screen's pixels and back.
    EXPECT_NEAR(saved.Top, 1500, 15);
    EXPECT_NEAR(saved.Left, 3000, 15);
}

}  // namespace
