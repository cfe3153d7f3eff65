// A board two sysops share through a group (folders 2775, files 0664): the
// files that hold a password - the network settings NET.<n>, the poll batch
// QPOLL<P>.BAT, the server settings ZELK32.CFG and the add-on kit's
// KRT-INET.INI - are the sysops' own. Whichever of them saves one, the other
// can read and change it: the poll batch runs through our CMD.EXE, and the
// server started by the other sysop reads the settings and listens on the
// port they name. Nobody outside the group may read any of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/NetFile.h"
#include "server/networks/PollBatch.h"
#include "server/settings/AddOnKit.h"
#include "shared/Globals.h"
#include "tests/common/Accounts.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/e2e/ServerProcess.h"

namespace {

class Umask {
public:
    explicit Umask(mode_t m) : old_(::umask(m)) {}
    ~Umask() { ::umask(old_); }

private:
    mode_t old_;
};

// The programs a sysop's account runs, where it can reach them: the build
// folder may lie inside a folder only root may enter.
bool copyPrograms(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(from).relativeFilePath(file);
        if (rel.startsWith(QLatin1String("tests_"))) continue;
        const QString target = QDir(to).filePath(rel);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target)) return false;
        if (!QFile::setPermissions(target, QFile::permissions(file))) return false;
    }
    return true;
}

// Whether `who` may open the file for reading and for writing.
bool usableBy(const accounts::Account& who, const QString& host) {
    return accounts::runAs(who, [&host] {
               const int fd = ::open(QFile::encodeName(host).constData(), O_RDWR | O_CLOEXEC);
               return fd >= 0 && ::close(fd) == 0 ? 1 : 0;
           }) == 1;
}

// Runs `program` with `args` as `who` in `dir`; its output, or nothing when
// it did not end within the limit (it is killed then).
QByteArray runAsAccount(const accounts::Account& who, const QString& program, const QStringList& args,
                        const QString& dir, const QProcessEnvironment& env, int* code) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.setChildProcessModifier([who] {
        if (!accounts::dropTo(who)) ::_exit(126);
    });
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(10000);
        return {};
    }
    *code = p.exitCode();
    return p.readAllStandardOutput() + p.readAllStandardError();
}

struct Saved {
    const char* file;  // relative to the board's root
};

const Saved kPrivate[] = {{"dat/NET.2"}, {"main/QPOLL3.BAT"}, {"main/ZELK32.CFG"}, {"windows/KRT-INET.INI"}};

// Saves every private file as `who` the way the editors do; 1 when all went.
int saveAll(const ServerBoard& board, quint16 port, const QString& password) {
    QString error;
    if (!net::rewriteNetSettings(net::netFilePath("2"), {{"systemid", "77"}, {"password", password}}, error)) return 0;
    const net::PollBatchValues v{board.path("main"), "3", board.root() + "/net3", "7", "1", "192.0.2.1", "me", password};
    if (!net::writePollBatch(v, testNow()).ok()) return 0;
    ServerConfig = ServerBoard::serverCfg();
    ServerConfig.telnetport = qint16(port);
    ServerConfig.lodestarpassword = password;
    SaveCfg();
    if (!PutTarnSetting(QStringLiteral("POP3PW"), password)) return 0;
    return 1;
}

TEST(GroupBoard, ThePrivateFilesServeEverySysopOfTheGroupAndNobodyElse) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as the group's accounts needs root";
    const accounts::SharedGroup g = accounts::sharedGroup();
    const accounts::Account outsider = accounts::unprivileged();
    ProgramVersion = QStringLiteral("3.0.060711");
    struct Turn {
        const char* name;
        mode_t umask;
        accounts::Account first, second;
    };
    for (const Turn& turn : {Turn{"the owner, then the member (umask 022)", 022, g.owner, g.member},
                             Turn{"the member, then the owner (umask 077)", 077, g.member, g.owner}}) {
        SCOPED_TRACE(turn.name);
        ServerGlobalsGuard globals;
        ServerBoard board;
        board.prepareForServer();
        QDir(board.root()).mkpath("net3");
        QDir(board.root()).mkpath("windows");
        board.write("main/CMD.OUT", QByteArray());
        EnvScope windir{"ZELK_WINDIR"};
        windir.set(QFile::encodeName(board.path("windows")));
        QTemporaryDir own;  // the programs and the accounts' home, reachable by both
        ASSERT_TRUE(QDir(own.path()).mkpath("home"));
        ASSERT_TRUE(accounts::shareTree(own.path(), {g.owner.uid, g.group}));
        ASSERT_TRUE(copyPrograms(ServerBoard::binDir(), own.path() + "/bin"));
        ASSERT_TRUE(accounts::shareTree(board.root(), {g.owner.uid, g.group}));
        ASSERT_TRUE(accounts::shareTree(board.runtimeDir(), {g.owner.uid, g.group}));
        const quint16 port = ServerBoard::freePort();
        const Umask mask(turn.umask);

        // The first sysop saves every private file; each is the group's, for
        // the group to read and write, and nobody else's.
        ASSERT_EQ(accounts::runAs(turn.first, [&] { return saveAll(board, port, QStringLiteral("First")); }), 1);
        for (const Saved& s : kPrivate) {
            const QString host = board.root() + "/" + s.file;
            const accounts::Owner o = accounts::ownerOf(host);
            EXPECT_EQ(o.gid, g.group) << s.file;
            EXPECT_EQ(o.mode, 0660) << s.file;
            EXPECT_TRUE(usableBy(turn.second, host)) << s.file;
            EXPECT_FALSE(usableBy(outsider, host)) << s.file;
        }

        // The other sysop runs the poll batch through our command interpreter.
        QProcessEnvironment env = ServerProcess::environment();
        env.insert(QStringLiteral("HOME"), own.path() + "/home");
        env.insert(QStringLiteral("PATH"), own.path() + "/bin");
        env.insert(QStringLiteral("ZELK_BIN"), own.path() + "/bin");
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), board.runtimeDir());
        env.insert(QStringLiteral("ZELK_WINDIR"), board.path("windows"));
        int code = -1;
        const QByteArray said = runAsAccount(turn.second, own.path() + "/bin/CMD.EXE",
                                             {"/C", board.path("main", "QPOLL3.BAT")}, board.path("main"), env, &code);
        EXPECT_TRUE(said.contains("Begin program")) << said.toStdString();
        EXPECT_FALSE(said.contains("The batch file")) << said.toStdString();

        // ...saves them in turn: they stay the group's...
        ASSERT_EQ(accounts::runAs(turn.second, [&] { return saveAll(board, port, QStringLiteral("Second")); }), 1);
        for (const Saved& s : kPrivate) {
            const QString host = board.root() + "/" + s.file;
            EXPECT_EQ(accounts::ownerOf(host).gid, g.group) << s.file;
            EXPECT_EQ(accounts::ownerOf(host).mode, 0660) << s.file;
            EXPECT_TRUE(usableBy(turn.first, host)) << s.file;
        }

        // ...and the first sysop's server reads the settings the other saved:
        // it listens on their port.
        QProcess server;
        server.setProcessEnvironment(env);
        server.setWorkingDirectory(board.path("main"));
        const accounts::Account runner = turn.first;
        server.setChildProcessModifier([runner] {
            if (!accounts::dropTo(runner)) ::_exit(126);
        });
        server.start(own.path() + "/bin/ZELK32", {});
        ASSERT_TRUE(server.waitForStarted(30000));
        QByteArray got;
        const bool answered = pumpUntil([&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (!s.waitForConnected(1000)) return server.state() == QProcess::NotRunning;
            got.clear();
            return readNegotiation(s, got, 10000);
        }, 60000);
        EXPECT_TRUE(answered && got.contains(kNegotiation))
            << server.readAllStandardError().toStdString() << board.errorLogLines().join("\n").toStdString();
        EXPECT_FALSE(board.read("main/ZELK32.LOG").contains("Error While Loading"));
        server.terminate();
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished(10000);
        }
        board.endProcesses();
    }
}

}  // namespace
