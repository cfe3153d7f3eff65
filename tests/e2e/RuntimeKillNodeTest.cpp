// A kill file against a live node: a caller on a real loopback connection,
// the node started as the server starts it, then KILLNODE.1 in the main
// directory and one run of the minute job's triggers.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/Windows.h"
#include "server/console/TriggersRun.h"
#include "server/core/DebugPane.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeStart.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "tests/common/LoopbackCall.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

// The node's process and everything it started.
QList<qint64> processTree(qint64 root) {
    QList<plat::ProcessEntry> snap;
    plat::processSnapshot(snap);
    QList<qint64> tree{root};
    for (int i = 0; i < tree.size(); ++i)
        for (const plat::ProcessEntry& e : snap)
            if (e.ppid == tree[i] && !tree.contains(e.pid)) tree << e.pid;
    return tree;
}

TEST(RuntimeKillNode, AKillFileEndsALiveNodeResetsAndPurgesIt) {
    toolstest::ToolBoard board;
    ProgramVersion = QStringLiteral("3.0.060711");
    const QString main = board.path(QStringLiteral("main"));
    for (const char* name : {"NETFOSS.COM", "NETCOM.EXE", "PCANSI.COM", "BBS.EXE"})
        ASSERT_TRUE(QFile::link(plat::findProgram(QLatin1String(name)), main + QLatin1Char('/') + QLatin1String(name))) << name;
    MainCfg m = rec::freshRecord<MainCfg>();
    m.bbsname = QStringLiteral("Test Board");
    m.maxchannelno = 4;
    qint16 flag = 0;
    PutMainCfg(m, flag);
    MainConfig = m;
    ServerConfig = defaultZelk32Cfg();
    ServerConfig.startnode = 1;
    ServerConfig.maxconnections = 4;
    ServerConfig.autoload = 1;
    ServerConfig.runminimized = 1;
    ServerConfig.maxlogsize = 0;
    StartTime = testNow();
    ConnectingNode = 0;
    DebugPane::instance().clear();

    // A caller reaches node 1.
    LoopbackCall call;
    ASSERT_TRUE(call.connect());
    QTcpSocket& caller = *call.caller;
    const int fd = call.handle();
    ASSERT_TRUE(CheckNodeDir(1));
    ASSERT_TRUE(WriteTcpCfg(QString::number(fd), 1, QStringLiteral("127.0.0.1"), QStringLiteral("Unknown")));
    QString error;
    ASSERT_TRUE(RunBbs(1, fd, error)) << str(error);
    call.letGo();
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (!got.contains("You are on node 1") && t.elapsed() < 30000)
        if (caller.waitForReadyRead(500)) got += caller.readAll();
    ASSERT_TRUE(got.contains("You are on node 1")) << got.constData();
    const qint32 pid = NodeProcessId(1);
    ASSERT_GT(pid, 0);
    const QList<qint64> tree = processTree(pid);
    ASSERT_GE(tree.size(), 2);
    ASSERT_EQ(GetNode(1, flag).status, QStringLiteral("On Line"));

    board.write(QStringLiteral("main/KILLNODE.1"), "");
    int refreshed = 0;
    RunTriggers([&] { ++refreshed; });

    EXPECT_FALSE(board.exists(QStringLiteral("main/KILLNODE.1")));
    for (qint64 p : tree) EXPECT_FALSE(plat::isProcessAlive(p)) << p;
    EXPECT_EQ(GetNode(1, flag).status, QStringLiteral("Waiting..."));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/N1/TCPIP.CFG")));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32N1.BAT")));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(str(DebugPane::instance().text()), "05:48:06 : File Trigger : Node 1 Closed\r\n");
    EXPECT_TRUE(board.read(QStringLiteral("main/ZELK32.LOG")).contains("  (1) File Trigger : Node Closed\r\n"));
    EXPECT_TRUE(caller.state() == QAbstractSocket::UnconnectedState || caller.waitForDisconnected(30000));
}

}  // namespace
