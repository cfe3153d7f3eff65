// The whole road of a telnet caller with real processes: ZELK32 started on a
// board of its own, the stand-ins of the DOS side in its main directory, and
// callers on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeStart.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kBanner = QByteArray("\x1B[2J\x1B[1;1H\x1B[0;1m\xC4\xC4\x1B[0m\xC4\xC4\x1B[1;30m\xC4\x1B[36mZELK32 ") +
                           "\x1B[0;36mv3.0.060711 - The Zelkboard telnet server\x1B[0m\r\n";

class TelnetRoad : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = board.prepareForServer();
    }
    void TearDown() override {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    static QProcessEnvironment env(const QString& answers = {}) { return ServerProcess::environment(answers); }
    static QString program() { return ServerProcess::program(); }

    void startServer(const QString& answers = {}) {
        ASSERT_TRUE(ServerProcess::startIn(server, board, env(answers))) << server.readAllStandardError().toStdString();
    }
    QString log() const { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); }
    QString nodeStatus(qint16 node) const {
        qint16 flag = 0;
        return GetNode(node, flag).status;
    }

    // Calls in until the server takes the call (the accept lock is held for
    // up to a second after start-up and after each caller); answers the
    // negotiation and reads until the board's greeting has arrived.
    bool callIn(QTcpSocket& s, QByteArray& got) {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            s.abort();
            got.clear();
            s.connectToHost(QHostAddress::LocalHost, quint16(cfg.telnetport));
            if (!s.waitForConnected(30000)) {
                ADD_FAILURE() << "connect: " << s.errorString().toStdString() << " port " << quint16(cfg.telnetport)
                              << " server: " << server.readAllStandardError().toStdString();
                return false;
            }
            // A call that is not taken is hung up without a byte.
            if (readNegotiation(s, got)) break;
            // Not taken this time: try again after a moment.
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        }
        if (!got.contains(kNegotiation)) return false;
        s.write("\xFF\xFD\x01", 3);
        s.flush();
        while (!got.contains("Type a line")) {
            if (!s.waitForReadyRead(30000)) {
                ADD_FAILURE() << "got: " << got.toStdString() << "\nlog: " << log().toStdString() << "\nerrors: "
                              << board.errorLogLines().join("\n").toStdString() << "\n"
                              << server.readAllStandardError().toStdString();
                return false;
            }
            got += s.readAll();
        }
        return true;
    }

    // Every file of the board with its contents' hash and time stamp.
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> out;
        QDirIterator it(board.root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.startsWith(board.runtimeDir())) continue;
            // The programs linked in are known by where they point.
            if (const QFileInfo link(p); link.isSymLink()) {
                out.insert(p, QFile::encodeName(link.symLinkTarget()));
                continue;
            }
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            out.insert(p, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1) +
                              QByteArray::number(QFileInfo(p).lastModified().toMSecsSinceEpoch()));
        }
        return out;
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    QProcess server;
};

QStringList crlfSplit(const QByteArray& bytes) {
    QStringList l = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
    return l;
}

TEST_F(TelnetRoad, CallerReachesNodeAndLeaves) {
    startServer();
    QTcpSocket caller;
    QByteArray got;
    ASSERT_TRUE(callIn(caller, got)) << got.toStdString();
    EXPECT_TRUE(got.startsWith(kBanner + kNegotiation));
    EXPECT_TRUE(got.contains("Welcome to Test Board!")) << got.toStdString();
    EXPECT_TRUE(got.contains("You are on node 1, calling from 127.0.0.1.")) << got.toStdString();

    // While the caller is on: the node's files, its record and the log.
    const QStringList tcp = crlfSplit(board.read(QStringLiteral("temp/N1/TCPIP.CFG")));
    ASSERT_EQ(tcp.size(), 13);
    const QString handle = tcp[0];
    const QRegularExpressionMatch stamp =
        QRegularExpression(QStringLiteral("^This file created by ZELK32 v3.0.060711 @ (\\d\\d:\\d\\d:\\d\\d on \\d\\d-\\d\\d-\\d{4})$"))
            .match(tcp[8]);
    ASSERT_TRUE(stamp.hasMatch()) << tcp[8].toStdString();
    const QDateTime at = QDateTime::fromString(stamp.captured(1), QStringLiteral("HH:mm:ss 'on' MM-dd-yyyy"));
    EXPECT_EQ(tcp.mid(1, 2), QStringList({"127.0.0.1", "Unknown"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^0 days, 0 hours, \\d+ minutes, \\d+ seconds$")).match(tcp[3]).hasMatch())
        << tcp[3].toStdString();
    EXPECT_EQ(tcp.mid(9), tcpCfgLines(handle, {}, {}, at).mid(9));

    ProgramVersion = QStringLiteral("3.0.060711");
    ServerConfig = cfg;
    MainConfig = board.mainCfg();
    const QStringList bat = crlfSplit(board.read(QStringLiteral("main/ZK32N1.BAT")));
    ASSERT_FALSE(bat.isEmpty());
    EXPECT_EQ(bat, nodeBatchLines(1, handle, QDateTime::fromString(bat[1].right(22), QStringLiteral("HH:mm:ss 'on' MM-dd-yyyy"))).lines());

    // The server writes the tracking file once the node's process runs; the
    // board may greet the caller before that on a busy machine.
    QStringList track;
    pumpUntil([&] { return (track = crlfSplit(board.read(QStringLiteral("temp/ZELK32.1")))).size() >= 6; }, 30000);
    ASSERT_EQ(track.size(), 6);
    const qint64 pid = track[0].toLongLong();
    const quint32 window = plat::findWindowByTitle(QStringLiteral("Node[1] - ZELK32"));
    ASSERT_NE(window, 0u);
    EXPECT_EQ(plat::windowProcessId(window), pid);
    EXPECT_EQ(track.mid(0, 5), QStringList({QString::number(pid), QString::number(pid), QString::number(window), handle, ""}));
    EXPECT_TRUE(track[5].startsWith(QStringLiteral("This file created by ZELK32 v3.0.060711 @ ")));
    EXPECT_EQ(nodeStatus(1), QStringLiteral("On Line"));
    EXPECT_TRUE(log().contains(QStringLiteral("(1) Connection Accepted [127.0.0.1]")));

    // The caller's line goes straight to the board: it echoes and says goodbye.
    caller.write("hello\r\nBYE\r\n");
    QDeadlineTimer hangUp(30000);
    while (caller.state() == QAbstractSocket::ConnectedState && !hangUp.hasExpired())
        if (caller.waitForReadyRead(int(qMax<qint64>(1, hangUp.remainingTime())))) got += caller.readAll();
    got += caller.readAll();
    EXPECT_TRUE(got.contains("hello\r\n"));
    EXPECT_TRUE(got.contains("Goodbye!"));
    // The watcher resets and purges the node; its log line comes last.
    ASSERT_TRUE(pumpUntil([&] { return log().contains(QStringLiteral("(1) Connection Closed")); }));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/N1/TCPIP.CFG")));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32N1.BAT")));
    EXPECT_EQ(nodeStatus(1), QStringLiteral("Waiting..."));

    // A caller who simply hangs up frees the node the same way.
    QTcpSocket second;
    ASSERT_TRUE(callIn(second, got));
    EXPECT_TRUE(got.contains("You are on node 1,"));
    ASSERT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("temp/ZELK32.1")); }));
    second.abort();
    ASSERT_TRUE(pumpUntil([&] { return log().count(QStringLiteral("(1) Connection Closed")) == 2; }));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_EQ(nodeStatus(1), QStringLiteral("Waiting..."));
}

TEST_F(TelnetRoad, SecondCopyEndsAtOnceAndChangesNothing) {
    // The statistics and the mail base the running copy reads, so that it
    // has nothing to note in the error log while the second one starts.
    board.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray(88, '\0'));
    board.write(QStringLiteral("db/EMAIL.DAT"), QByteArray());
    board.write(QStringLiteral("db/EMAIL.BIN"), QByteArray());
    startServer();
    const QMap<QString, QByteArray> before = snapshot();
    QProcess second;
    second.setProcessEnvironment(env());
    second.setWorkingDirectory(board.path(QStringLiteral("main")));
    second.start(program(), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    // Without a display the refusal is said on the terminal, naming the
    // running copy, and the status tells whoever started it.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardError(),
              QStringLiteral("ZELK32: ZELK32 already runs in this session (process %1); this copy ends.\n")
                  .arg(server.processId())
                  .toLatin1());
    const QMap<QString, QByteArray> after = snapshot();
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value()) changed << it.key();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key())) changed << it.key();
    EXPECT_TRUE(changed.isEmpty()) << changed.join(QStringLiteral(", ")).toStdString() << "\nerror log:\n"
                                   << board.read(QStringLiteral("main/Z32ERROR.LOG")).toStdString();
    EXPECT_EQ(server.state(), QProcess::Running);
}

TEST_F(TelnetRoad, ShutDownWithBusyNodeEndsIt) {
    startServer(QStringLiteral("Yes,Yes"));
    QTcpSocket caller;
    QByteArray got;
    ASSERT_TRUE(callIn(caller, got));
    ASSERT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("temp/ZELK32.1")); }));
    const qint64 pid = crlfSplit(board.read(QStringLiteral("temp/ZELK32.1"))).value(0).toLongLong();
    ASSERT_TRUE(plat::isProcessAlive(pid));
    // Ctrl+C asks as File > Exit does; the answers here are Yes and Yes.
    ::kill(pid_t(server.processId()), SIGINT);
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_FALSE(plat::isProcessAlive(pid));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32N1.BAT")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_EQ(nodeStatus(1), QStringLiteral("Waiting..."));
    EXPECT_TRUE(log().contains(QStringLiteral("--- ZELK32 Unloaded")));
    EXPECT_TRUE(server.readAllStandardError().contains("ZELK32 detects there are BBS nodes in use!"));
    // The caller's line is gone with the node.
    caller.waitForDisconnected(30000);
    EXPECT_NE(caller.state(), QAbstractSocket::ConnectedState);
}

}  // namespace
