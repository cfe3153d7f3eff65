// Start-ups the server refuses, with real servers and no display: a board
// it cannot use and a listen port it cannot open. Each says why on the
// terminal and ends with a status that tells whoever started it (a service
// manager, a script) that no server runs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/core/MainWindow.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "tests/common/Accounts.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/Headless.h"
#include "tests/e2e/ServerProcess.h"

namespace {

// A refused start-up ends at once; this only bounds a server that never does.
constexpr int kEndMs = 60000;

struct Ended {
    bool finished = false;
    QProcess::ExitStatus how = QProcess::CrashExit;
    int status = -1;
    QByteArray err;
};

// Runs the server on the board until it ends by itself; `inChild` runs in
// the started process before the server does.
Ended runToEnd(const ServerBoard& board, const std::function<void()>& inChild = {},
               QProcessEnvironment env = ServerProcess::environment()) {
    QProcess p;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), board.runtimeDir());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(board.path(QStringLiteral("main")));
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(ServerProcess::program(), {});
    Ended e;
    e.finished = endsWithin(p, kEndMs);
    e.how = p.exitStatus();
    e.status = p.exitCode();
    e.err = p.readAllStandardError();
    return e;
}

// A port that needs a privilege and that nothing uses; 0 when ports need
// none here.
quint16 privilegedPort() {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_unprivileged_port_start"));
    const int first = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 1024;
    for (int port = qMin(first, 1024) - 1; port >= 1 && port >= first - 200; --port) {
        if (!accounts::runningAsRoot()) return quint16(port);  // refused whether used or not
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(quint16(port));
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        if (free) return quint16(port);
    }
    return 0;
}

QList<QByteArray> eventLogLines(const ServerBoard& board) {
    return board.read(QStringLiteral("main/ZELK32.LOG")).trimmed().split('\n');
}

// A server whose listen on `port` fails for the reason given: the message
// names the cause (and the remedy), the error log keeps the system's reason,
// and the server ends with 2 after an orderly shut-down, never having logged
// its start.
void expectListenRefused(const ServerBoard& board, quint16 port, int reason, const std::function<void()>& inChild = {}) {
    const Ended e = runToEnd(board, inChild);
    ASSERT_TRUE(e.finished) << "the server ran on without its listen port";
    EXPECT_EQ(e.how, QProcess::NormalExit);
    EXPECT_EQ(e.status, int(frmMain::ExitNoListener)) << e.err.toStdString();
    const QByteArray said = "ZELK32: [ZELK32 - Error] " + listenFailureText(reason, port).toLatin1() + "\n";
    EXPECT_TRUE(e.err.contains(said)) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains("without its listen port the server takes no callers; it ends.\n")) << e.err.toStdString();
    const QString logged = QStringLiteral("Port %1: %2").arg(port).arg(QString::fromLocal8Bit(std::strerror(reason)));
    EXPECT_TRUE(board.errorLogLines().join('\n').contains(logged)) << board.errorLogLines().join('\n').toStdString();
    const QList<QByteArray> log = eventLogLines(board);
    EXPECT_TRUE(log.last().trimmed().endsWith("--- ZELK32 Unloaded")) << log.last().toStdString();
    EXPECT_FALSE(board.read(QStringLiteral("main/ZELK32.LOG")).contains(" Loaded"));
}

TEST(StartupRefusal, APortInUseIsToldAsSuchAndEndsTheServerWithTwo) {
    ServerBoard board;
    const Zelk32Cfg cfg = board.prepareForServer();
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, quint16(cfg.telnetport)));
    expectListenRefused(board, quint16(cfg.telnetport), EADDRINUSE);
    // What the terminal said names the port, as the privilege's message does.
    EXPECT_EQ(listenFailureText(EADDRINUSE, quint16(cfg.telnetport)),
              QStringLiteral("The Telnet listen port %1 is being used by another application.")
                  .arg(quint16(cfg.telnetport)));
}

// As root the server is started without the privilege to bind low ports.
TEST(StartupRefusal, APortThatNeedsAPrivilegeSaysSoAndPointsToTheRemedy) {
    if (!accounts::canDropCapabilities()) GTEST_SKIP() << "root may not drop a privilege for the server here";
    const quint16 port = privilegedPort();
    if (port == 0) GTEST_SKIP() << "every port is open to every account here";
    ServerBoard board;
    Zelk32Cfg cfg = board.prepareForServer();
    cfg.telnetport = qint16(port);
    board.writeServerCfg(cfg);
    expectListenRefused(board, port, EACCES, [] {
        if (!accounts::dropCapabilities({CAP_NET_BIND_SERVICE})) ::_exit(125);
    });
    const QString text = listenFailureText(EACCES, port);
    EXPECT_FALSE(text.contains(QLatin1String("being used by another application")));
    EXPECT_TRUE(text.contains(QLatin1String("needs a privilege")));
    EXPECT_TRUE(text.contains(QLatin1String("\"Port 23\" in the README")));
}

// Boards the server cannot start on: each is told in the system's words and
// ends the server with 1 before any socket is opened.
TEST(StartupRefusal, ABoardItCannotUseIsToldAndEndsTheServerWithOne) {
    struct Row {
        const char* name;
        std::function<QByteArray(ServerBoard&)> spoil;  // returns the message expected
        bool withoutDac = false;  // the server runs without root's right to enter any folder
        const char* driveQ = nullptr;  // ZELK_DRIVE_Q, below the board's folder; nullptr: unset
    };
    const auto mainAt = [](ServerBoard& b, const QString& main) {
        SysPathsCfg p = rec::decodeRecord<SysPathsCfg>(b.read(QStringLiteral("main/SYSPATHS.CFG")));
        p.main = main;
        b.write(QStringLiteral("main/SYSPATHS.CFG"), rec::encodeRecord(p));
    };
    std::vector<Row> rows = {
        {"a drive not mapped",
         [&](ServerBoard& b) {
             mainAt(b, QStringLiteral("Q:\\MAIN"));
             return QByteArray("The main directory of SYSPATHS.CFG, Q:\\MAIN, lies on drive Q:, which is not mapped "
                               "(set ZELK_DRIVE_Q). Check your path settings in Setmoor.");
         }},
        // A drive set to a folder that is not there is no drive either.
        {"a drive mapped to a folder that is not there",
         [&](ServerBoard& b) {
             mainAt(b, QStringLiteral("Q:\\MAIN"));
             return "The main directory of SYSPATHS.CFG, Q:\\MAIN, lies on drive Q:, which is not mapped: ZELK_DRIVE_Q=" +
                    b.root().toLatin1() + "/gone names no folder (No such file or directory). Check your path settings "
                                          "in Setmoor.";
         },
         false, "/gone"},
        {"a double quote in the main directory",
         [&](ServerBoard& b) {
             const QString odd = b.root() + QStringLiteral("/ma\"in");
             QDir().mkpath(odd);
             mainAt(b, odd);
             return "The main directory of SYSPATHS.CFG, " + odd.toLatin1() + ", holds a double quote";
         }},
        {"no SYSPATHS.CFG",
         [](ServerBoard& b) {
             QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("SYSPATHS.CFG")));
             return QByteArray("Cannot find SYSPATHS.CFG! Make sure ZELK32 is in your ZELK main directory.");
         }},
        {"no MAIN.CFG",
         [](ServerBoard& b) {
             QFile::remove(b.path(QStringLiteral("main"), QStringLiteral("MAIN.CFG")));
             return "Cannot find " + b.path(QStringLiteral("main")).toLatin1() + "\\MAIN.CFG!";
         }},
        {"a main directory the server may not enter",
         [&](ServerBoard& b) {
             const QString shut = b.root() + QStringLiteral("/shut");
             QDir().mkpath(shut);
             QFile::copy(b.path(QStringLiteral("main"), QStringLiteral("MAIN.CFG")), shut + QStringLiteral("/MAIN.CFG"));
             ::chmod(QFile::encodeName(shut).constData(), 0);
             mainAt(b, shut);
             return shut.toLatin1() + " cannot be used as the main directory (Permission denied)!";
         },
         true},
    };
    // Each settings file the server cannot run without, there but
    // unreadable: a folder in its place, or a file it may not read. The
    // message names the file as the server does and gives the system's reason.
    struct Settings {
        const char* file;
        bool inMainDirectory;  // named with the main directory (else as read, from the current one)
        const char* after;     // what follows the reason
    };
    for (const Settings& s : {Settings{"SYSPATHS.CFG", false, "!"}, Settings{"MAIN.CFG", true, "!"},
                              Settings{"ZELK32.CFG", true, ""}}) {
        for (const bool folder : {true, false}) {
            const QString file = QLatin1String(s.file);
            rows.push_back({folder ? "a folder in place of a settings file" : "a settings file it may not read",
                            [=](ServerBoard& b) {
                                const QString host = b.path(QStringLiteral("main"), file);
                                if (folder) {
                                    QFile::remove(host);
                                    QDir().mkpath(host);
                                } else {
                                    ::chmod(QFile::encodeName(host).constData(), 0);
                                }
                                const QByteArray shown = s.inMainDirectory
                                                             ? b.path(QStringLiteral("main")).toLatin1() + '\\' + s.file
                                                             : QByteArray(s.file);
                                return "Cannot read " + shown + ": " + (folder ? "Is a directory" : "Permission denied") +
                                       s.after;
                            },
                            !folder});
        }
    }
    // The two settings tables shorter than their record, empty or cut
    // anywhere: no table, never a blank one (a board without a name or nodes).
    for (const Settings& s : {Settings{"SYSPATHS.CFG", false, "!"}, Settings{"MAIN.CFG", true, "!"}}) {
        for (const int keep : {0, 1, 77}) {
            const QString file = QLatin1String(s.file);
            rows.push_back({"a settings table shorter than its record", [=](ServerBoard& b) {
                                const QByteArray whole = b.read(QStringLiteral("main/") + file);
                                b.write(QStringLiteral("main/") + file, whole.left(keep));
                                const QByteArray shown = s.inMainDirectory
                                                             ? b.path(QStringLiteral("main")).toLatin1() + '\\' + s.file
                                                             : QByteArray(s.file);
                                return "Cannot read " + shown + ": it ends at byte " + QByteArray::number(keep) +
                                       " of its " + QByteArray::number(whole.size()) + "-byte record" + s.after;
                            }});
        }
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ServerBoard board;
        board.prepareForServer();
        const QByteArray expected = row.spoil(board);
        const QByteArray logBefore = board.read(QStringLiteral("main/ZELK32.LOG"));
        std::function<void()> inChild;
        if (row.withoutDac) {
            // Where root may not give up its right to enter any folder, this
            // row cannot be made.
            if (!accounts::canDropCapabilities()) continue;
            inChild = [] {
                if (!accounts::dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})) ::_exit(125);
            };
        }
        QProcessEnvironment env = ServerProcess::environment();
        env.remove(QStringLiteral("ZELK_DRIVE_Q"));
        if (row.driveQ) env.insert(QStringLiteral("ZELK_DRIVE_Q"), board.root() + QLatin1String(row.driveQ));
        const Ended e = runToEnd(board, inChild, env);
        ::chmod(QFile::encodeName(board.root() + QStringLiteral("/shut")).constData(), 0700);
        for (const char* file : {"SYSPATHS.CFG", "MAIN.CFG", "ZELK32.CFG"})
            ::chmod(QFile::encodeName(board.path(QStringLiteral("main"), QLatin1String(file))).constData(), 0644);
        ASSERT_TRUE(e.finished);
        EXPECT_EQ(e.how, QProcess::NormalExit);
        EXPECT_EQ(e.status, int(frmMain::ExitBoardUnusable)) << e.err.toStdString();
        EXPECT_TRUE(e.err.startsWith("ZELK32: [ZELK32 - Error] " + expected)) << e.err.toStdString();
        EXPECT_EQ(board.read(QStringLiteral("main/ZELK32.LOG")), logBefore) << "nothing was started";
    }
}

// A settings file the server may not read ends it before it opens its
// listen port: traced, the server tries its ZELK32.CFG and never binds a
// network address, where it once ran on a random port with empty settings.
TEST(StartupRefusal, UnreadableSettingsEndTheServerBeforeItListens) {
    if (!accounts::canDropCapabilities()) GTEST_SKIP() << "root may not give up its right to read any file here";
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    ServerBoard board;
    board.prepareForServer();
    const QString cfg = board.path(QStringLiteral("main"), QStringLiteral("ZELK32.CFG"));
    const QByteArray before = board.read(QStringLiteral("main/ZELK32.CFG"));
    ::chmod(QFile::encodeName(cfg).constData(), 0);
    const QString trace = board.root() + QStringLiteral("/listen.trace");
    QProcess p;
    QProcessEnvironment env = ServerProcess::environment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), board.runtimeDir());
    p.setProcessEnvironment(faults::underTracer(env));
    p.setWorkingDirectory(board.path(QStringLiteral("main")));
    p.setChildProcessModifier([] {
        if (!accounts::dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})) ::_exit(125);
    });
    p.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                     QStringLiteral("trace=bind,openat,open"), QStringLiteral("-o"), trace, ServerProcess::program()});
    const bool ended = endsWithin(p, kEndMs);
    ::chmod(QFile::encodeName(cfg).constData(), 0644);
    ASSERT_TRUE(ended) << "the server ran on without its settings";
    EXPECT_EQ(p.exitCode(), int(frmMain::ExitBoardUnusable)) << p.readAllStandardError().toStdString();
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray calls = f.readAll();
    EXPECT_TRUE(calls.contains("ZELK32.CFG")) << "the trace saw the server reach its settings";
    // Its own local sockets (the one that brings a running copy forward)
    // are no listen port: no address of a network is ever bound.
    EXPECT_FALSE(calls.contains("sa_family=AF_INET")) << calls.toStdString();
    EXPECT_EQ(board.read(QStringLiteral("main/ZELK32.CFG")), before);
}

}  // namespace
