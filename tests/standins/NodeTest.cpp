// A telnet node without the server: a caller on a real loopback connection,
// the node batch file as the server writes it, started with its window title
// and the accepted socket, and the stand-ins of the DOS side under it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <iostream>
#include <memory>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/LoopbackCall.h"
#include "tests/common/TempBoard.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ProcessState.h"

namespace {

constexpr int kNode = 3;

// Alive as /proc tells it: the process exists and has not ended.
bool aliveInProc(qint64 pid) {
    const char state = processState(pid);
    return state != 0 && state != 'Z';
}

class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        windowsEnv_.set(QFile::encodeName(board_.root() + QStringLiteral("/windows")));
        main_ = board_.path(QStringLiteral("main"));
        // The board's programs lie in its main folder, as on a real board.
        for (const char* name : {"NETFOSS.COM", "NETCOM.EXE", "PCANSI.COM", "BBS.EXE"}) {
            const QString built = plat::findProgram(QLatin1String(name));
            ASSERT_FALSE(built.isEmpty()) << name << " is built next to the tests";
            ASSERT_TRUE(QFile::link(built, main_ + QLatin1Char('/') + QLatin1String(name)));
        }
        MainCfg cfg = rec::freshRecord<MainCfg>();
        cfg.bbsname = QStringLiteral("Test Board");
        qint16 flag = 0;
        PutMainCfg(cfg, flag);
        ASSERT_EQ(flag, 0);
        board_.write(QStringLiteral("main/LOGOFF.BAT"), "@ECHO OFF\r\nECHO LOGOFF %1> LOGOFF.OUT\r\n");
    }

    void TearDown() override {
        if (HasFailure() && node_.window) {
            // What the node's programs wrote to their window.
            QFile screen(plat::detail::screenFile(node_.window));
            if (screen.open(QIODevice::ReadOnly)) std::cerr << "Node window:\n" << screen.readAll().constData() << "\n";
        }
        if (node_.ok()) KillProcessTree(qint32(node_.pid), false);
    }

    // The node batch file line by line as the server writes it.
    QByteArray batchFile(int handle) const {
        const QString m = main_;
        const QStringList lines = {
            QStringLiteral("@ECHO OFF"),
            QStringLiteral("REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026"),
            QStringLiteral("CD /D ") + m,
            QStringLiteral("PCANSI.COM > NUL."),
            m + QStringLiteral("\\NETFOSS.COM /N%1").arg(kNode),
            QStringLiteral("IF ERRORLEVEL 1 GOTO END"),
            m + QStringLiteral("\\NETCOM.EXE /N%1 /H%2 /S20 /B100 /W100 BBS.EXE %1 /AC /B115200 /H").arg(kNode).arg(handle),
            m + QStringLiteral("\\NETFOSS.COM /U"),
            QStringLiteral("CD /D ") + m,
            QStringLiteral("IF EXIST LOGOFF.BAT CALL LOGOFF.BAT %1").arg(kNode),
            QStringLiteral(":END"),
            QStringLiteral("CD /D ") + m,
            QStringLiteral("DEL ") + m + QStringLiteral("\\ZK32N%1.BAT > NUL.").arg(kNode),
            QStringLiteral("EXIT"),
        };
        return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    }

    // A caller connects; the node is started for it the way the server does.
    void startNode(const QStringList& environment = {}) {
        ASSERT_TRUE(call_.connect());
        const int handle = call_.handle();

        board_.write(QStringLiteral("temp/N%1/TCPIP.CFG").arg(kNode),
                     QStringLiteral("%1\r\n127.0.0.1\r\nUnknown\r\n0 Days, 0 Hours, 0 Minutes, 5 Seconds\r\n")
                         .arg(handle)
                         .toLatin1());
        board_.write(QStringLiteral("main/ZK32N%1.BAT").arg(kNode), batchFile(handle));

        plat::StartOptions o;
        o.commandLine = main_ + QStringLiteral("\\ZK32N%1.BAT").arg(kNode);
        o.title = QStringLiteral("Node[%1] - ZELK32").arg(kNode);
        o.show = plat::SW_SHOWMINNOACTIVE;
        o.inheritHandles = true;
        o.pass = {plat::FdPass{handle, -1}};
        o.environment = environment;
        node_ = plat::startProcess(o);
        ASSERT_TRUE(node_.ok()) << qPrintable(node_.error);
        // The server lets go of its socket; the node holds its own copy.
        call_.letGo();
    }

    // Reads from the caller's side until `text` has arrived.
    bool receive(const QByteArray& text, int ms = 30000) {
        QElapsedTimer t;
        t.start();
        while (!received_.contains(text)) {
            if (t.elapsed() > ms) return false;
            if (call_.caller->bytesAvailable() == 0 && !call_.caller->waitForReadyRead(int(ms - t.elapsed()))) {
                received_ += call_.caller->readAll();
                return received_.contains(text);
            }
            received_ += call_.caller->readAll();
        }
        return true;
    }

    bool callerDisconnectedWithin(int ms) {
        if (call_.caller->state() == QAbstractSocket::UnconnectedState) return true;
        const bool gone = call_.caller->waitForDisconnected(ms);
        received_ += call_.caller->readAll();
        return gone;
    }

    QString nodeStatus() {
        qint16 flag = 0;
        const Node n = GetNode(kNode, flag);
        return n.status.trimmed();
    }

    QList<qint64> nodeProcesses() const {
        QList<plat::ProcessEntry> snap;
        plat::processSnapshot(snap);
        QList<qint64> tree{node_.pid};
        for (int i = 0; i < tree.size(); ++i)
            for (const plat::ProcessEntry& e : snap)
                if (e.ppid == tree[i] && !tree.contains(e.pid)) tree << e.pid;
        return tree;
    }

    bool batchFileExists() const { return board_.exists(QStringLiteral("main/ZK32N%1.BAT").arg(kNode)); }

    TempBoard board_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
    QString main_;
    LoopbackCall call_;
    plat::StartedProcess node_;
    QByteArray received_;
};

// The node's cases; the parameter numbers the set of rounds of a case that
// runs in sets side by side.
class NodeTest : public NodeFixture, public ::testing::WithParamInterface<int> {};

TEST_F(NodeTest, ACallerReachesTheBoardAndLeavesWithBye) {
    startNode();
    ASSERT_TRUE(receive("You are on node 3, calling from 127.0.0.1.")) << received_.constData();
    EXPECT_TRUE(received_.contains("Welcome to Test Board!"));
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[3] - ZELK32")), node_.window);
    EXPECT_EQ(GetWindowProcessId(qint32(node_.window)), qint32(node_.pid));
    EXPECT_EQ(nodeStatus(), QStringLiteral("On Line"));

    call_.caller->write("hello there\r\n");
    EXPECT_TRUE(receive("hello there\r\nYou typed: hello there\r\n"));

    QElapsedTimer sinceBye;
    sinceBye.start();
    call_.caller->write("bye\r\n");
    EXPECT_TRUE(receive("Goodbye!"));
    EXPECT_TRUE(callerDisconnectedWithin(2000));
    EXPECT_LT(sinceBye.elapsed(), 2000);

    EXPECT_GE(plat::waitProcess(node_.pid, 30000), 0) << "the interpreter has ended";
    EXPECT_FALSE(plat::isWindow(node_.window));
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[3] - ZELK32")), 0u);
    EXPECT_FALSE(batchFileExists()) << "the batch file deletes itself";
    EXPECT_EQ(board_.read(QStringLiteral("main/LOGOFF.OUT")), QByteArray("LOGOFF 3\r\n"));
    EXPECT_EQ(nodeStatus(), QStringLiteral("Waiting..."));
}

TEST_F(NodeTest, AFailingDriverSkipsTheBoard) {
    startNode({QStringLiteral("ZELK_NETFOSS_FAIL=1")});
    EXPECT_GE(plat::waitProcess(node_.pid, 30000), 0);
    EXPECT_TRUE(callerDisconnectedWithin(30000));
    EXPECT_TRUE(received_.isEmpty()) << received_.constData();
    EXPECT_FALSE(batchFileExists());
    EXPECT_FALSE(board_.exists(QStringLiteral("main/LOGOFF.OUT"))) << "LOGOFF.BAT lies before :END";
    EXPECT_LT(rec::recordCount(dataFile(BoardDir::Control, QStringLiteral("CONTROL.DAT")), Node::kLength).value, kNode + 1)
        << "the board never ran";
}

TEST_F(NodeTest, TelnetCommandsAreStrippedAnd255IsDoubled) {
    startNode();
    ASSERT_TRUE(receive("node 3"));
    call_.caller->write(QByteArray("A\xFF\xFB\x01" "B\xFF\xFF" "C\xFF\xFA\x18\x01\xFF\xF0\r\n", 16));
    EXPECT_TRUE(receive(QByteArray("You typed: AB\xFF\xFF" "C\r\n"))) << received_.toHex().constData();
}

TEST_F(NodeTest, CarrierLossEndsTheBoardAndTheBatchRunsOn) {
    startNode();
    ASSERT_TRUE(receive("node 3"));
    call_.caller->disconnectFromHost();
    EXPECT_GE(plat::waitProcess(node_.pid, 30000), 0);
    EXPECT_FALSE(plat::isWindow(node_.window));
    EXPECT_EQ(board_.read(QStringLiteral("main/LOGOFF.OUT")), QByteArray("LOGOFF 3\r\n"));
    EXPECT_EQ(nodeStatus(), QStringLiteral("Waiting..."));
}

// The sysop ends a node while its board runs, round after round: every
// process of the node is gone and no line after the board ran (LOGOFF.BAT
// writes LOGOFF.OUT, the DEL removes the batch file), whatever the machine's
// load does to the order in which the processes are ended. Twenty rounds in
// four sets of five, each set a case of its own, so that they run side by
// side.
TEST_P(NodeTest, KillProcessTreeLeavesNoProcessOfTheNode) {
    constexpr int kRounds = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(GetParam() * kRounds + round);
        received_.clear();
        startNode();
        ASSERT_TRUE(receive("node 3"));
        const QList<qint64> tree = nodeProcesses();
        ASSERT_GE(tree.size(), 3) << "interpreter, launcher and board";
        EXPECT_EQ(KillProcessTree(qint32(node_.pid), false), 1);
        for (qint64 pid : tree) EXPECT_FALSE(aliveInProc(pid)) << pid;
        EXPECT_FALSE(plat::isWindow(node_.window));
        EXPECT_TRUE(callerDisconnectedWithin(30000));
        EXPECT_TRUE(batchFileExists()) << "nothing ran after the kill";
        EXPECT_FALSE(board_.exists(QStringLiteral("main/LOGOFF.OUT"))) << "LOGOFF.BAT ran after the kill";
        node_ = {};
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, NodeTest, ::testing::Range(0, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "set" + std::to_string(info.param + 1); });

// A caller who types stays on past the idle limit, counted from the
// greeting; one who then sends nothing is told why and hung up once the
// limit has passed since the last line, and the batch file runs on.
TEST_F(NodeTest, TheIdleLimitEndsACallThatSendsNothing) {
    constexpr int kLimitMs = 1000;
    startNode({QStringLiteral("ZELK_IDLE_LIMIT=%1").arg(kLimitMs / 1000)});
    ASSERT_TRUE(receive("node 3"));
    QElapsedTimer sinceGreeting, sinceLastLine;
    sinceGreeting.start();
    for (int i = 0; sinceGreeting.elapsed() < kLimitMs * 3 / 2; ++i) {
        const QByteArray line = "line " + QByteArray::number(i);
        sinceLastLine.start();
        call_.caller->write(line + "\r\n");
        ASSERT_TRUE(receive("You typed: " + line + "\r\n", 30000)) << received_.constData();
    }
    const QByteArray idleText("Nothing was typed for 1 second: the idle time limit is reached. Goodbye!\r\n");
    EXPECT_FALSE(received_.contains(idleText)) << "a caller who types is not idle";
    EXPECT_TRUE(receive(idleText, 30000)) << received_.constData();
    EXPECT_GE(sinceLastLine.elapsed(), kLimitMs) << "counted from the last line";
    EXPECT_TRUE(callerDisconnectedWithin(30000));
    EXPECT_GE(plat::waitProcess(node_.pid, 30000), 0);
    EXPECT_EQ(board_.read(QStringLiteral("main/LOGOFF.OUT")), QByteArray("LOGOFF 3\r\n"));
    EXPECT_EQ(nodeStatus(), QStringLiteral("Waiting..."));
}

struct SysopKey {
    const char* name;
    std::vector<plat::KeyEvent> events;
    const char* text;
    bool hangsUp;
};

const plat::KeyEvent kShiftDown{plat::VK_SHIFT, 0x2A, 0};
const plat::KeyEvent kShiftUp{plat::VK_SHIFT, 0x2A, plat::KEYEVENTF_KEYUP};

class NodeKeyTest : public NodeFixture, public ::testing::WithParamInterface<SysopKey> {};

TEST_P(NodeKeyTest, SysopKeysInTheNodeWindowReachTheBoard) {
    const SysopKey& k = GetParam();
    startNode();
    ASSERT_TRUE(receive("node 3"));
    for (const plat::KeyEvent& e : k.events) ASSERT_TRUE(plat::postKeyEvent(node_.window, e));
    EXPECT_TRUE(receive(k.text)) << received_.constData();
    if (k.hangsUp) {
        EXPECT_TRUE(callerDisconnectedWithin(30000));
        EXPECT_GE(plat::waitProcess(node_.pid, 30000), 0);
        EXPECT_EQ(board_.read(QStringLiteral("main/LOGOFF.OUT")), QByteArray("LOGOFF 3\r\n"));
    } else {
        call_.caller->write("still here\r\n");
        EXPECT_TRUE(receive("You typed: still here\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, NodeKeyTest,
    ::testing::Values(
        SysopKey{"F10",
                 {{plat::VK_F10, 0x44, 0}, {plat::VK_F10, 0x44, plat::KEYEVENTF_KEYUP}},
                 "The SysOp has disconnected you.",
                 true},
        SysopKey{"ShiftF1",
                 {kShiftDown, {plat::VK_F1, 0x3B, 0}, {plat::VK_F1, 0x3B, plat::KEYEVENTF_KEYUP}, kShiftUp},
                 "The SysOp is breaking in to chat with you",
                 false},
        SysopKey{"ShiftF10",
                 {kShiftDown, {plat::VK_F10, 0x44, 0}, {plat::VK_F10, 0x44, plat::KEYEVENTF_KEYUP}, kShiftUp},
                 "NO CARRIER",
                 true}),
    [](const ::testing::TestParamInfo<SysopKey>& info) { return std::string(info.param.name); });

}  // namespace
