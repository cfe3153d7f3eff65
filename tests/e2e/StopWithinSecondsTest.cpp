// A SIGTERM ends a real server within five seconds whatever it waits on: a
// caller's node, the day's batch on a program that does not end or on the
// board's lock another process holds, a channel at its event log or at the
// node windows' `next`, a node program no stop reaches. Where the orderly
// shut-down can end, it is what runs (status 0, the log's "Unloaded"); the
// node's programs are gone with the server. Where it cannot (a process held
// in the kernel), the last resort ends the server and every program it
// started, says so in one line, and exits with its own status.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <memory>

#include <csignal>
#include <sys/stat.h>

#include "platform/SingleInstance.h"
#include "server/core/ShutdownSignals.h"
#include "tests/common/ProcessState.h"
#include "tests/common/WrittenNames.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
constexpr qint64 kStopLimitMs = 5000;
// Generous: the machine may be busy.
constexpr int kWaitMs = 60000;

// A caller answered and greeted by its node.
std::unique_ptr<RawCaller> greetedCaller(quint16 port) {
    auto c = std::make_unique<RawCaller>(port);
    if (!c->readUntil(kNegotiation, kWaitMs)) return c;
    c->sendSome(kDoEcho.constData(), kDoEcho.size());
    c->readUntil(kGreeting, kWaitMs);
    return c;
}

// A caller greeted, and its call ended by its own BYE: true when it was
// greeted, said goodbye to and hung up on.
bool servedToTheEnd(quint16 port, QByteArray* got) {
    std::unique_ptr<RawCaller> c = greetedCaller(port);
    const bool greeted = c->got.contains(kGreeting);
    if (greeted) {
        c->sendSome("BYE\r\n", 5);
        QDeadlineTimer deadline(kWaitMs);
        while (!c->closed && !deadline.hasExpired()) {
            c->waitReadable(20);
            c->read();
        }
    }
    *got = c->got;
    return greeted && c->closed && c->got.contains("Goodbye!");
}

bool isGone(qint64 pid) {
    const char state = processState(pid);
    return state == 0 || state == 'Z';
}

// What a SIGTERM did: how long the server took to end, its status, its
// error output, and which of the processes it had started were left.
struct Stop {
    qint64 tookMs = -1;
    int exitCode = -1;
    bool normalExit = false;
    QByteArray err;
    QList<qint64> left;
    QString lastLogLine;
};

// Sends SIGTERM to the server and waits for its end (well past the limit,
// so that a late end is measured, not cut off); then for its programs.
Stop stopServer(ServerProcess& server) {
    Stop out;
    const QList<qint64> started = processDescendants(server.process.processId());
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(server.process.processId()), SIGTERM);
    if (!server.process.waitForFinished(kWaitMs)) {
        server.process.kill();
        server.process.waitForFinished(kWaitMs);
        return out;
    }
    out.tookMs = clock.elapsed();
    out.exitCode = server.process.exitCode();
    out.normalExit = server.process.exitStatus() == QProcess::NormalExit;
    out.err = server.process.readAllStandardError();
    // A program killed with the server may take a moment to be gone.
    QDeadlineTimer deadline(kStopLimitMs);
    for (;;) {
        out.left.clear();
        for (qint64 pid : started)
            if (!isGone(pid)) out.left << pid;
        if (out.left.isEmpty() || deadline.hasExpired()) break;
        QThread::msleep(20);
    }
    // (Read only where it is a file: a channel there would hold the test.)
    const QString log = server.board.path(QStringLiteral("main"), QStringLiteral("ZELK32.LOG"));
    if (QFileInfo(log).isFile() && !QFileInfo(log).isSymLink()) {
        const QList<QByteArray> lines = server.board.read(QStringLiteral("main/ZELK32.LOG")).trimmed().split('\n');
        out.lastLogLine = QString::fromLatin1(lines.last().trimmed());
    }
    return out;
}

QString names(const QList<qint64>& pids) {
    QStringList out;
    for (qint64 pid : pids) out << QStringLiteral("%1 (%2)").arg(processName(pid)).arg(pid);
    return out.join(QStringLiteral(", "));
}

// Waits until a process of the server's named `program` runs; its id or 0.
qint64 runningProgram(const ServerProcess& server, const QString& program, int ms = kWaitMs) {
    qint64 found = 0;
    pumpUntil(
        [&] {
            for (qint64 pid : processDescendants(server.process.processId()))
                if (processName(pid) == program) found = pid;
            return found != 0 || server.process.state() == QProcess::NotRunning;
        },
        ms);
    return found;
}

class StopWithinSeconds : public ::testing::Test {
protected:
    void SetUp() override { cfg = board.prepareForServer(); }
    quint16 port() const { return quint16(cfg.telnetport); }

    // The orderly shut-down's marks: in time, status 0, the log's last word,
    // nothing of the server's left.
    void expectOrderly(const Stop& s, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_GE(s.tookMs, 0) << "the server did not end";
        EXPECT_LT(s.tookMs, kStopLimitMs);
        EXPECT_TRUE(s.normalExit);
        EXPECT_EQ(s.exitCode, 0) << s.err.toStdString();
        EXPECT_TRUE(s.lastLogLine.endsWith(QLatin1String("--- ZELK32 Unloaded"))) << s.lastLogLine.toStdString();
        EXPECT_TRUE(s.left.isEmpty()) << names(s.left).toStdString();
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    ServerProcess server{board};
};

TEST_F(StopWithinSeconds, ACallersNodeIsEndedInOrder) {
    ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    std::unique_ptr<RawCaller> caller = greetedCaller(port());
    ASSERT_TRUE(caller->got.contains(kGreeting)) << caller->got.toStdString();
    const Stop s = stopServer(server);
    expectOrderly(s, "a caller's node");
    EXPECT_TRUE(s.err.contains("SIGTERM: shutting down; nodes in use are ended.\n")) << s.err.toStdString();
}

// The day's batch runs a cleaner that never ends, or one that waits on the
// board's job lock another process holds: the server does not wait for it.
TEST_F(StopWithinSeconds, TheDaysBatchOnAProgramThatDoesNotEndOrOnTheBoardsLock) {
    const QString endless = board.path(QStringLiteral("endless"));
    {
        QFile f(endless);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec sleep 3600\n");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(endless).constData(), 0755), 0);
    struct Case {
        const char* what;
        QString cleaner;
        QString runs;  // the program that runs on when the stop comes
        bool lockHeld;
    } cases[] = {
        {"a cleaner that does not end", endless, QStringLiteral("sleep"), false},
        {"the cleaner waiting on the board's lock", ServerBoard::binDir() + QStringLiteral("/Mopper"),
         QStringLiteral("MOPPER.EXE"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerBoard dayBoard;
        dayBoard.prepareForServer();
        ServerProcess dayServer(dayBoard);
        Zelk32Cfg day = ServerBoard::serverCfg();
        day.dailymaint = 1;
        dayBoard.writeServerCfg(day);
        dayBoard.writeMainCfg();
        ASSERT_TRUE(QFile::link(c.cleaner, dayBoard.path(QStringLiteral("main"), QStringLiteral("MOPPER.EXE"))));
        plat::LockFile lock;
        if (c.lockHeld) {
            QString why;
            ASSERT_TRUE(lock.lock(dayBoard.path(QStringLiteral("db"), QStringLiteral("SENDMAIL.LCK")),
                                  plat::LockFile::Mode::Exclusive, false, &why))
                << why.toStdString();
        }
        ASSERT_TRUE(ServerProcess::startIn(dayServer.process, dayBoard,
                                           ServerProcess::environment({}, QStringLiteral("2026-12-15T00:00:02"))));
        const qint64 running = runningProgram(dayServer, c.runs);
        ASSERT_GT(running, 0) << "the day's program never ran: " << dayServer.log().toStdString()
                              << dayBoard.read(QStringLiteral("main/Z32ERROR.LOG")).toStdString();
        if (c.lockHeld) {
            ASSERT_TRUE(pumpUntil([&] { return processState(running) == 'S'; }));
        }
        const Stop s = stopServer(dayServer);
        EXPECT_GE(s.tookMs, 0) << "the server did not end";
        EXPECT_LT(s.tookMs, kStopLimitMs);
        EXPECT_EQ(s.exitCode, 0) << s.err.toStdString();
        EXPECT_TRUE(s.lastLogLine.endsWith(QLatin1String("--- ZELK32 Unloaded"))) << s.lastLogLine.toStdString();
        // The batch is left to finish the day on its own, as a batch the
        // server does not wait for; here it would not, and is ended.
        EXPECT_TRUE(s.left.contains(running));
        for (qint64 pid : s.left) ::kill(pid_t(pid), SIGKILL);
    }
}

// A channel at the event log or at the node windows' `next`: the server
// waits on neither, serves its callers and stops in time. The log is the
// sysop's to place: its channel is said once and stays; `next` is the
// server's own and goes as itself.
TEST_F(StopWithinSeconds, AChannelAtTheEventLogOrTheWindowsNextIsNeverWaitedOn) {
    struct Case {
        const char* what;
        QString at;
        QByteArray said;  // the name the error output names; empty: the channel goes, unsaid
    } cases[] = {
        {"a channel at ZELK32.LOG", QStringLiteral("main/ZELK32.LOG"), "ZELK32.LOG"},
        {"a channel at the windows' next", QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerBoard b;
        const Zelk32Cfg bc = b.prepareForServer();
        const QString at = c.at.isEmpty() ? qEnvironmentVariable("ZELK_WINDOWS") + QStringLiteral("/next") : b.path(c.at);
        QDir().mkpath(QFileInfo(at).absolutePath());
        ASSERT_TRUE(written::lay(written::Stand::Channel, at, b.path(QStringLiteral("outside"))));
        ServerProcess s(b);
        s.process.setProcessEnvironment(ServerProcess::environment());
        s.process.setWorkingDirectory(b.path(QStringLiteral("main")));
        s.process.start(ServerProcess::program(), {});
        ASSERT_TRUE(s.process.waitForStarted(kWaitMs));
        // Started: it takes callers (its log may be the channel).
        QByteArray got;
        bool served = false;
        QDeadlineTimer deadline(kWaitMs);
        while (!served && !deadline.hasExpired() && s.process.state() == QProcess::Running) {
            served = servedToTheEnd(quint16(bc.telnetport), &got);
            if (!served) QThread::msleep(100);
        }
        EXPECT_TRUE(served) << got.toStdString() << s.process.readAllStandardError().toStdString();
        const Stop stop = stopServer(s);
        EXPECT_GE(stop.tookMs, 0);
        EXPECT_LT(stop.tookMs, kStopLimitMs);
        EXPECT_EQ(stop.exitCode, 0) << stop.err.toStdString();
        EXPECT_TRUE(stop.left.isEmpty()) << names(stop.left).toStdString();
        const QString errors = QString::fromLatin1(stop.err + b.read(QStringLiteral("main/Z32ERROR.LOG")));
        EXPECT_EQ(errors.count(QStringLiteral("is no plain file")), c.said.isEmpty() ? 0 : 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(QLatin1String(c.said))) << errors.toStdString();
        struct stat st {};
        const bool channel = ::lstat(QFile::encodeName(at).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
        EXPECT_EQ(channel, !c.said.isEmpty());
    }
}

// A node program no stop reaches (held in the kernel): the orderly
// shut-down cannot end it in time; the last resort ends the server and
// every program it started, in time, said in one line.
TEST_F(StopWithinSeconds, ANodeProgramNoStopReachesMeetsTheLastResort) {
    const QString held = ServerBoard::binDir() + QStringLiteral("/held-in-kernel");
    ASSERT_TRUE(QFileInfo::exists(held)) << held.toStdString();
    const QString bbs = board.path(QStringLiteral("main"), QStringLiteral("BBS.EXE"));
    QFile::remove(bbs);
    ASSERT_TRUE(QFile::link(held, bbs));
    ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    RawCaller caller(port());
    ASSERT_TRUE(caller.readUntil(kNegotiation, kWaitMs));
    caller.sendSome(kDoEcho.constData(), kDoEcho.size());
    // The node's program waits in the kernel on its child.
    qint64 stuck = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (qint64 pid : processDescendants(server.process.processId()))
                if (processName(pid) == QLatin1String("BBS.EXE") && processState(pid) == 'D') stuck = pid;
            return stuck != 0;
        },
        kWaitMs))
        << "the node's program never waited in the kernel";
    const Stop s = stopServer(server);
    EXPECT_GE(s.tookMs, 0) << "the server did not end";
    EXPECT_LT(s.tookMs, kStopLimitMs);
    EXPECT_GE(s.tookMs, shutdownsignals::kLastResortSeconds * 1000 - 100);
    EXPECT_TRUE(s.normalExit);
    EXPECT_EQ(s.exitCode, shutdownsignals::kLastResortStatus);
    EXPECT_TRUE(s.err.contains("ZELK32: SIGTERM: the shut-down did not end within 4 seconds; the server ends at once "
                               "with every program it started.\n"))
        << s.err.toStdString();
    EXPECT_TRUE(s.left.isEmpty()) << names(s.left).toStdString();
}

}  // namespace
