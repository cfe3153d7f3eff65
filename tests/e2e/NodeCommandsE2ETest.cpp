// Node commands on the nodes of a running ZELK32: the server runs as its own
// process with the stand-ins of the DOS side, a caller is on node 1, and the
// commands run in this process on the same board, as a second console whose
// nodes this process did not start (a server started again while its nodes
// still run is in the same place).
#include <gtest/gtest.h>

#include <QListWidget>
#include <QProcess>
#include <QTcpSocket>

#include <csignal>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

namespace {


class NodeCommandsE2E : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = board.prepareForServer();
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig = cfg;
        MainConfig = board.mainCfg();
        ConnectingNode = 0;

        // Detached: the server and its nodes are no descendants of this process.
        QProcess starter;
        starter.setProcessEnvironment(ServerProcess::environment());
        starter.setWorkingDirectory(board.path(QStringLiteral("main")));
        starter.setProgram(ServerProcess::program());
        starter.setStandardOutputFile(QProcess::nullDevice());
        starter.setStandardErrorFile(QProcess::nullDevice());
        ASSERT_TRUE(starter.startDetached(&serverPid));
        ASSERT_TRUE(pumpUntil([&] { return ServerProcess::loaded(board); }, 15000));
        for (int n = 0; n <= 4; ++n) list.addItem(QString::number(n));
    }
    void TearDown() override {
        if (serverPid > 0) {
            ::kill(pid_t(serverPid), SIGKILL);
            pumpUntil([&] { return !plat::isProcessAlive(serverPid); }, 5000);
        }
        if (nodePid > 0) KillProcessTree(qint32(nodePid), false);
    }
    QString log() const { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); }

    // Calls in until the server takes the call; what arrived until the
    // board's greeting (empty when the call was hung up without a byte).
    QByteArray callIn(QTcpSocket& s, bool expectTaken = true) {
        QByteArray got;
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            s.abort();
            got.clear();
            s.connectToHost(QHostAddress::LocalHost, quint16(cfg.telnetport));
            if (!s.waitForConnected(30000)) return {};
            if (readNegotiation(s, got) || !expectTaken) break;
            pumpUntil([] { return false; }, 50);  // the accept lock of the last call
        }
        if (!got.contains(kNegotiation)) return got;
        s.write("\xFF\xFD\x01", 3);
        while (!got.contains("Type a line") && s.waitForReadyRead(30000)) got += s.readAll();
        return got;
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    qint64 serverPid = 0;
    QWidget owner;
    QListWidget list{&owner};
    NodeCommands commands{&owner, &list};
    ui::Script script;
    qint64 nodePid = 0;
};

TEST_F(NodeCommandsE2E, BlockedAddressIsRefusedAndTheNodeClosedFromOutside) {
    QTcpSocket caller;
    ASSERT_TRUE(callIn(caller).contains("You are on node 1, calling from 127.0.0.1."));
    ASSERT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("temp/ZELK32.1")); }));
    nodePid = NodeProcessId(1);
    ASSERT_TRUE(plat::isProcessAlive(nodePid));
    list.setCurrentRow(1);

    commands.mnuNodeBlockIp_Click();
    EXPECT_EQ(board.read(QStringLiteral("main/ZELK32IP.DAT")), QByteArray("127.0.0.1      "));

    // The running server refuses the address from its next call on: the
    // caller is hung up without a byte. (A call while the server's accept
    // lock still holds is hung up the same way, but not logged: call again.)
    QByteArray got;
    bool refused = false;
    const QString refusal = QStringLiteral("Connection Refused (Blocked IP) [127.0.0.1]");
    for (int attempt = 0; attempt < 20 && !refused; ++attempt) {
        QTcpSocket again;
        again.connectToHost(QHostAddress::LocalHost, quint16(cfg.telnetport));
        ASSERT_TRUE(again.waitForConnected(30000));
        while (again.state() == QAbstractSocket::ConnectedState && again.waitForReadyRead(3000)) got += again.readAll();
        refused = pumpUntil([&] { return log().contains(refusal); }, 500);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(got, QByteArray());

    // This process did not start the node, but the node's window owns the
    // process the tracking file names: it may be closed from here.
    script.answer(ui::Answer::Yes);
    commands.mnuNodeClose_Click();
    // The node's end is reaped by the server, which may also log more of its
    // own meanwhile: both are waited for, not taken at once.
    EXPECT_TRUE(pumpUntil([&] { return !plat::isProcessAlive(nodePid); }));
    EXPECT_TRUE(log().contains(QStringLiteral("  (1) Node Closed\r\n")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    qint16 flag = 0;
    EXPECT_EQ(GetNode(1, flag).status, QStringLiteral("Waiting..."));
    caller.waitForDisconnected(30000);
    EXPECT_NE(caller.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(plat::isProcessAlive(serverPid));
}

}  // namespace
