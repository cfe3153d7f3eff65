// The node commands against live nodes: the main window runs in the test
// process, callers are real sockets on 127.0.0.1, and each node is started
// by the server's own node start with the stand-ins of the DOS side.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QListWidget>
#include <QTcpSocket>
#include <QTimer>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeKeys.h"
#include "server/core/NodeTracking.h"
#include "server/core/NodeWindows.h"
#include "server/core/ProgressWindow.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/ProcessState.h"
#include "tests/common/ScreenSamples.h"

namespace {


// A caller: collects what arrives, answers the echo negotiation, notes the hang-up.
struct Caller : QObject {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    explicit Caller(quint16 port) {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            // The flag is read before the append, so the answer goes out only on the read that
            // first completes kNegotiation in got, even when the sequence arrives split across two
            // reads; later reads that still hold it write nothing.
            const bool negotiated = got.contains(kNegotiation);
            got += socket.readAll();
            if (!negotiated && got.contains(kNegotiation)) socket.write("\xFF\xFD\x01", 3);
        });
        // Set on the server's hang-up; the tests poll it through pumpUntil, so it only turns true
        // while events are being pumped.
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // True once the board's prompt has arrived anywhere in got, whatever came before it.
    bool greeted() const { return got.contains("Type a line"); }
};

// Every helper but start dereferences window, so start must run first in each test; TearDown ends
// whatever node and local-login processes the test left behind.
class LiveNodes : public ::testing::Test {
protected:
    void start(qint16 nodes = 4) {
        board.linkStandins();
        board.write(QStringLiteral("main/EVENTS.CFG"), QByteArray());
        board.writeMainCfg(board.mainCfg(nodes));
        board.writeServerCfg(ServerBoard::serverCfg());
        // The loop includes both 0 and nodes, so start(4) writes five records: the local node 0
        // and telnet nodes 1 to 4, each idle with idleNode(0).
        for (qint16 n = 0; n <= nodes; ++n) {
            qint16 flag = 0;
            PutControlDat(n, idleNode(0), flag);
        }
        window = makeServerWindow();
        // The hooks append to calls, which is declared before window and so outlives it.
        window->setHooks(std::make_unique<RecordingHooks>(&calls));
        ASSERT_EQ(window->Form_Load({}), frmMain::LoadResult::Running);
        // Cleared after the load, so the endsWith checks on the pane see only lines the test's own
        // commands wrote.
        DebugPane::instance().clear();
    }
    // A process id from a tracking file is ended only when isServersNode confirms it still belongs
    // to that node, so an id reused by an unrelated process is left alone.
    void TearDown() override {
        for (qint16 n = 1; n <= 4; ++n)
            if (const qint32 pid = NodeProcessId(n); pid > 0 && NodeCommands::isServersNode(n, pid)) KillProcessTree(pid, false);
        if (window && commands().localLoginPid() > 0) KillProcessTree(qint32(commands().localLoginPid()), false);
        // The window goes before ConnectingNode is zeroed, so the next test's first caller starts
        // from node 0 again.
        window.reset();
        ConnectingNode = 0;
    }

    NodeCommands& commands() { return *NodeCommands::of(window.get()); }
    // Row number equals node number: row 0 is the local node (item text "Local 0 - ..."), row n is
    // node n.
    void select(int row) { window->nodeList()->setCurrentRow(row); }

    // A caller on the next free node, greeted by the board.
    std::unique_ptr<Caller> callIn() {
        // Driven by hand before every connect, so two callIn calls in one test each reach the
        // listener; BlockedCallerIsRefusedOnTheNextCall does the same before its raw Caller.
        window->Timer1_Timer();  // the accept lock of the last caller
        auto c = std::make_unique<Caller>(window->listenPort());
        // Waits up to 10 s for the greeting or a hang-up, so a refused call fails at once instead
        // of timing out; the bytes received are printed on failure.
        EXPECT_TRUE(pumpUntil([&] { return c->greeted() || c->closed; }, 10000)) << c->got.toStdString();
        // EXPECT rather than ASSERT: the caller is still returned when it was not greeted, and the
        // test's next checks report what went wrong.
        EXPECT_TRUE(c->greeted()) << c->got.toStdString();
        return c;
    }
    // The event log, whose per-node lines read "  (n) ...", and the board log below, whose lines
    // read "CH n ...".
    QString log() const { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); }
    QString bbsLog() const { return QString::fromLatin1(board.read(QStringLiteral("dat/BBS.LOG"))); }
    // The node's CONTROL.DAT record as GetNode reads it; the error flag is ignored here.
    Node node(qint16 n) const {
        qint16 flag = 0;
        return GetNode(n, flag);
    }
    // 0 means no window carries the node's title; the tests wait for 0 to see a node's window
    // gone.
    quint32 nodeWindow(int n) const { return plat::findWindowByTitle(nodeWindowTitle(n)); }

    ServerBoard board;
    ui::Script script;
    QStringList calls;
    // Declared last, so it is destroyed first, before calls and board that it still uses.
    std::unique_ptr<frmMain> window;
};

TEST_F(LiveNodes, BootUserHangsUpTheCallerAndLogsIt) {
    start();
    auto caller = callIn();
    // The first caller takes node 1, the first free node; the rest of the test relies on that.
    ASSERT_EQ(node(1).status, QStringLiteral("On Line"));
    select(1);
    commands().mnuNodeBoot_Click();
    ASSERT_TRUE(pumpUntil([&] { return caller->closed; }));
    EXPECT_TRUE(caller->got.contains("The SysOp has disconnected you. Goodbye!"));
    // BBS.LOG gets the "CH 1" form and the event log the "(1)" form of the same event.
    EXPECT_TRUE(bbsLog().endsWith(QStringLiteral("CH 1 User Booted Offline By SysOp (F10)\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("  (1) User Booted Offline By SysOp (F10)\r\n")));
    // The node watcher frees the node.
    EXPECT_TRUE(pumpUntil([&] { return log().contains(QStringLiteral("(1) Connection Closed")); }));
    // Checked only after the watcher's Connection Closed line, because the status is reset by the
    // watcher and not by the boot command.
    EXPECT_EQ(node(1).status, QStringLiteral("Waiting..."));
}

TEST_F(LiveNodes, SysopKeysGoToTheChosenNodeOnly) {
    start();
    auto first = callIn();
    auto second = callIn();
    // The second call lands on node 2, which the selection below targets.
    ASSERT_TRUE(second->got.contains("You are on node 2,"));
    // Node 1's window is the active one; the keys for node 2 still go to node 2.
    plat::setForegroundWindow(nodeWindow(1));
    select(2);
    commands().mnuNodeChat_Click();
    ASSERT_TRUE(pumpUntil([&] { return second->got.contains("*** The SysOp is breaking in to chat with you ***"); }));
    // The activity field is padded, hence the trim.
    EXPECT_EQ(node(2).activity.trimmed(), QStringLiteral("CHAT"));
    EXPECT_TRUE(bbsLog().endsWith(QStringLiteral("CH 2 Entered Chat With SysOp (Shift+F1)\r\n")));
    EXPECT_TRUE(log().contains(QStringLiteral("  (2) Entered Chat With SysOp (Shift+F1)\r\n")));

    // Row 2 is still selected, so line noise goes to node 2 as well.
    commands().mnuNodeLineNoise_Click();
    ASSERT_TRUE(pumpUntil([&] { return second->closed; }));
    EXPECT_TRUE(second->got.endsWith("\r\nNO CARRIER\r\n"));
    EXPECT_TRUE(bbsLog().endsWith(QStringLiteral("CH 2 User Booted Offline By SysOp (Shift+F10)\r\n")));
    // Node 1's caller must have seen neither the chat break-in nor the hang-up.
    EXPECT_FALSE(first->closed);
    EXPECT_FALSE(first->got.contains("SysOp"));

    // Boot All: node 1 is the one node left with a window.
    ASSERT_TRUE(pumpUntil([&] { return nodeWindow(2) == 0; }));
    commands().mnuNodeBootAll_Click();
    ASSERT_TRUE(pumpUntil([&] { return first->closed; }));
    EXPECT_TRUE(first->got.contains("The SysOp has disconnected you. Goodbye!"));
    // Boot All writes one line with "x" or "*" in place of a node number, not one line per node
    // booted.
    EXPECT_EQ(bbsLog().count(QStringLiteral("CH x All Users Booted Offline By SysOp\r\n")), 1);
    EXPECT_EQ(log().count(QStringLiteral("  (*) All Users Booted Offline By SysOp\r\n")), 1);

    // With no node window left nothing is booted, and nothing is logged.
    ASSERT_TRUE(pumpUntil([&] { return nodeWindow(1) == 0 && !board.exists(QStringLiteral("temp/ZELK32.1")); }));
    commands().mnuNodeBootAll_Click();
    // The counts stay at 1: a Boot All that finds no node window logs nothing.
    EXPECT_EQ(bbsLog().count(QStringLiteral("All Users Booted")), 1);
    EXPECT_EQ(log().count(QStringLiteral("All Users Booted")), 1);
}

TEST_F(LiveNodes, ShowAndHideNodeWindows) {
    start();
    auto caller = callIn();
    const quint32 h = nodeWindow(1);
    ASSERT_NE(h, 0u);
    // One step per command, with the visibility, window state and foreground that the node's
    // platform window must show afterwards.
    struct Step {
        const char* what;
        void (NodeCommands::*command)();
        bool visible;
        plat::WindowState state;
        bool active;
    };
    // Show All leaves a hidden window minimised and inactive, while the following Show restores it
    // to Normal and brings it to the front.
    const Step steps[] = {
        {"hide", &NodeCommands::mnuNodeHide_Click, false, plat::WindowState::Normal, false},
        {"show", &NodeCommands::mnuNodeShow_Click, true, plat::WindowState::Normal, true},
        {"hide all", &NodeCommands::mnuNodeHideAll_Click, false, plat::WindowState::Normal, false},
        {"show all only minimises", &NodeCommands::mnuNodeShowAll_Click, true, plat::WindowState::Minimized, false},
        {"show restores", &NodeCommands::mnuNodeShow_Click, true, plat::WindowState::Normal, true},
    };
    // Row 1 stays selected for every step.
    select(1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        (commands().*s.command)();
        plat::WindowInfo w;
        // The same handle is looked up in every step, so every state change must happen on the one
        // window found before the loop.
        ASSERT_TRUE(plat::windowInfo(h, w));
        EXPECT_EQ(w.visible, s.visible);
        EXPECT_EQ(w.state, s.state);
        EXPECT_EQ(plat::foregroundWindow() == h, s.active);
    }
    EXPECT_FALSE(caller->closed);
    // Without a display no window is made: the entry's state is all.
    EXPECT_TRUE(commands().windows().windows().isEmpty());
}

TEST_F(LiveNodes, CloseNodeEndsTheTreeOrTakesTheFailureRoad) {
    start();
    auto caller = callIn();
    // The node's process id from its tracking file; it must be alive for the failure branch below
    // to mean anything.
    const qint64 pid = NodeProcessId(1);
    ASSERT_TRUE(plat::isProcessAlive(pid));
    ASSERT_TRUE(board.exists(QStringLiteral("main/ZK32N1.BAT")));
    select(1);

    // A tree that will not end: nothing is reset.
    commands().killProcessTree = [](qint32, bool) { return 0; };
    // One Yes per close: each mnuNodeClose_Click asks once, as the count of 2 below confirms.
    script.answer(ui::Answer::Yes);
    commands().mnuNodeClose_Click();
    EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : Node 1 Closing Failed\r\n")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("  (1) Node Closing Failure\r\n")));
    EXPECT_EQ(node(1).status, QStringLiteral("On Line"));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_TRUE(plat::isProcessAlive(pid));

    // The real kill is restored for the second close.
    commands().killProcessTree = &KillProcessTree;
    script.answer(ui::Answer::Yes);
    commands().mnuNodeClose_Click();
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].title, QStringLiteral("ZELK32 - Close Node 1"));
    EXPECT_FALSE(plat::isProcessAlive(pid));
    EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : Node 1 Closed\r\n")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("  (1) Node Closed\r\n")));
    EXPECT_EQ(node(1).status, QStringLiteral("Waiting..."));
    // A successful close removes the tracking file, the node's TCPIP.CFG and its batch file, and
    // rewrites the list item.
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/N1/TCPIP.CFG")));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32N1.BAT")));
    // Node numbers are padded to width two, hence the two spaces in "Node  1".
    EXPECT_EQ(window->nodeList()->item(1)->text(), QStringLiteral("Node  1 - Waiting..."));
    // Ending the node's process tree also drops the caller's socket.
    EXPECT_TRUE(pumpUntil([&] { return caller->closed; })) << "the caller's line went with the node";
}

TEST_F(LiveNodes, ResetNodeAndResetAllWriteIdleRecords) {
    // Six telnet nodes, one more than the five above which Reset All shows its progress window.
    start(6);
    auto caller = callIn();
    const qint64 pid = NodeProcessId(1);
    select(1);
    script.answer(ui::Answer::Yes);
    commands().mnuNodeReset_Click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Reset Node 1"));
    EXPECT_EQ(node(1).status, QStringLiteral("Waiting..."));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/N1/TCPIP.CFG")));
    // The reset must also end the node's processes, not only rewrite its record.
    EXPECT_FALSE(plat::isProcessAlive(pid)) << "a reset node's processes end: no second call starts beside them";
    EXPECT_TRUE(pumpUntil([&] { return caller->closed; }));
    EXPECT_TRUE(log().endsWith(QStringLiteral("  (1) Node Reset\r\n")));

    // Another node's record shows a caller; Reset All clears every record.
    {
        qint16 flag = 0;
        Node busy = GetNode(3, flag);
        busy.status = QStringLiteral("On Line");
        PutControlDat(3, busy, flag);
    }
    QString progressTitle;
    int progressTotal = -1;
    // A zero-interval timer samples the visible progress window while the command lets events run,
    // keeping the last title and Total seen; a Total of -1 means none appeared.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<frmStatusBar*>(w); b && b->isVisible()) {
                progressTitle = b->windowTitle();
                progressTotal = b->Total;
            }
    });
    watch.start(0);
    script.answer(ui::Answer::Yes);
    commands().mnuNodeResetAll_Click();
    // Stopped after the command returns, before the captured values are checked.
    watch.stop();
    ASSERT_EQ(script.asked.size(), 2u) << "a node's record shows a caller: the question is asked";
    EXPECT_EQ(script.asked[1].title, QStringLiteral("ZELK32 - Reset All Nodes"));
    EXPECT_EQ(progressTitle, QStringLiteral("ZELK32 - Reset All Nodes"));
    // The progress Total is the node count, 6 here.
    EXPECT_EQ(progressTotal, 6);
    for (qint16 n = 1; n <= 6; ++n) EXPECT_EQ(node(n).status, QStringLiteral("Waiting...")) << n;
    EXPECT_TRUE(log().endsWith(QStringLiteral("  (*) ALL Nodes Reset\r\n")));
}

TEST_F(LiveNodes, LocalLoginRunsTheBoardOnNodeZero) {
    start();
    commands().mnuToolsLogin_Click();
    ASSERT_GT(commands().localLoginPid(), 0);
    const QString main = board.path(QStringLiteral("main"));
    // The login batch file: it changes to the main directory, runs the board on node 0, returns
    // there and deletes itself before exiting.
    const QByteArray expected = "@ECHO OFF\r\n"
                                "REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026\r\n"
                                "CD /D " + main.toLatin1() + "\r\n"
                                "PCANSI.COM > NUL.\r\n"
                                "BBS.EXE 0\r\n"
                                "CD /D " + main.toLatin1() + "\r\n"
                                "DEL " + main.toLatin1() + "\\ZK32LLGN.BAT > NUL.\r\n"
                                "EXIT\r\n";
    EXPECT_EQ(board.read(QStringLiteral("main/ZK32LLGN.BAT")), expected);
    // Node 0 counts as online only once the board itself has marked it, which can take up to 10 s.
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }, 10000));

    // The sysop leaves the board in its window.
    quint32 local = 0;
    // The assignment inside the lambda keeps the handle of the login process's window once it
    // exists.
    ASSERT_TRUE(pumpUntil([&] { return (local = plat::findWindowOfProcess(commands().localLoginPid())) != 0; }));
    NodeWindowKeys keys(local);
    // Retried until VbSendKeys reports the keys were delivered; the "~" ends the line as Enter
    // does in SendKeys notation.
    ASSERT_TRUE(pumpUntil([&] { return VbSendKeys(QStringLiteral("BYE~"), &keys); }));
    ASSERT_TRUE(pumpUntil([&] { return !plat::isProcessAlive(commands().localLoginPid()); }, 10000));
    EXPECT_EQ(node(0).status, QStringLiteral("Waiting..."));
    // The batch file deleted itself at the end of the session.
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32LLGN.BAT")));
    // The list item is refreshed later than the record, hence the wait.
    EXPECT_TRUE(pumpUntil([&] { return window->nodeList()->item(0)->text() == QStringLiteral("Local 0 - Waiting..."); }));
}

TEST_F(LiveNodes, BlockedCallerIsRefusedOnTheNextCall) {
    start();
    auto caller = callIn();
    select(1);
    commands().mnuNodeBlockIp_Click();
    EXPECT_EQ(board.read(QStringLiteral("main/ZELK32IP.DAT")), QByteArray("127.0.0.1      "));
    EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : 127.0.0.1 Added to Blocked List\r\n")));

    // The lock left by the first caller is released by hand before the second connect.
    window->Timer1_Timer();
    Caller again(window->listenPort());
    ASSERT_TRUE(pumpUntil([&] { return again.closed; }));
    // A refused caller gets no bytes at all before the hang-up, not even the negotiation.
    EXPECT_EQ(again.got, QByteArray());
    EXPECT_TRUE(log().contains(QStringLiteral("Connection Refused (Blocked IP) [127.0.0.1]")));

    // The caller already on line stays.
    caller->socket.write("still here\r\n");
    EXPECT_TRUE(pumpUntil([&] { return caller->got.contains("You typed: still here"); }));
    EXPECT_FALSE(caller->closed);
}

TEST_F(LiveNodes, MainWindowMenusReachTheNodeCommands) {
    start();
    // The local node's record says On Line, so Tools > Login refuses with a message instead of
    // starting a session.
    qint16 flag = 0;
    Node local = idleNode(0);
    local.status = QStringLiteral("On Line");
    PutControlDat(0, local, flag);
    const char* entries[] = {"mnuToolsResetControl", "mnuSettingsAutoNodeSetup", "mnuToolsLogin"};
    for (const char* name : entries) {
        // Each action is looked up by object name, so the test fails on a renamed or missing menu
        // entry.
        QAction* a = window->findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        // One No is queued per action: the two questions and the login message each take one
        // answer.
        script.answer(ui::Answer::No);
        a->trigger();
    }
    // The questions are recorded in the order the actions were triggered.
    ASSERT_EQ(script.asked.size(), 3u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Reset CONTROL.DAT"));
    EXPECT_EQ(script.asked[1].title, QStringLiteral("ZELK32 - Automatic Node Setup"));
    EXPECT_EQ(script.asked[2].text, QStringLiteral("The local node is already being used!"));
}

// ---- the node windows ----------------------------------------------------------

// The board's processes that run BBS.EXE on `node` in `main`, as /proc shows them.
int boardsOnNode(const QString& main, int node) {
    // Scans /proc for processes whose command line is BBS.EXE (any case) with the node number as
    // the first argument and whose working directory is main; zombies are not counted.
    int count = 0;
    const QString want = QFileInfo(main).canonicalFilePath();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        pid.toLongLong(&number);
        // Only numeric entries of /proc are processes.
        if (!number) continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // A process that ended during the scan can no longer be opened and is skipped.
        if (!cmd.open(QIODevice::ReadOnly)) continue;
        // cmdline holds the arguments separated by NUL bytes.
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (args.size() < 2 || !args[0].toUpper().endsWith("BBS.EXE") || args[1] != QByteArray::number(node)) continue;
        // Both paths are canonical, so a link or a trailing separator in main still matches.
        if (QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).canonicalFilePath() != want) continue;
        if (processState(pid.toLongLong()) == 'Z') continue;
        ++count;
    }
    return count;
}

QString screenText(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // A widget without an accessible text interface gives an empty string, which never contains
    // the text waited for.
    if (!a || !a->textInterface()) return {};
    return a->textInterface()->text(0, a->textInterface()->characterCount());
}

// The node commands with their windows made, as where there is a display.
class LiveNodeWindows : public LiveNodes {
protected:
    // makeWindows is set after start, so node windows are made for every node command from here
    // on.
    void open(qint16 nodes = 4) {
        start(nodes);
        commands().windows().makeWindows = true;
    }
    void TearDown() override {
        // The path is taken before the base teardown runs.
        const QString main = board.path(QStringLiteral("main"));
        LiveNodes::TearDown();
        // After the base teardown, up to 10 s are allowed for every BBS.EXE on node 0 to end; a
        // survivor fails the test.
        EXPECT_TRUE(pumpUntil([&] { return boardsOnNode(main, 0) == 0; }, 10000)) << "a local session was left running";
    }
    // The window the server keeps for a node; nullptr when none.
    NodeWindow* shown(int node) {
        // Walks every window the server keeps; a second one for the same node fails the test.
        NodeWindow* found = nullptr;
        for (NodeWindow* w : commands().windows().windows())
            if (w->node() == node) {
                EXPECT_EQ(found, nullptr) << "one window per node";
                found = w;
            }
        // It is a window of the application, titled as the node's.
        if (found) {
            // The window found must be one of the application's top-level widgets.
            EXPECT_TRUE(QApplication::topLevelWidgets().contains(found));
        }
        return found;
    }
    QString main() const { return board.path(QStringLiteral("main")); }
    // The server up, a caller on node 1 and the sysop's Show Node Window on it.
    std::unique_ptr<Caller> callerOnShownNode() {
        // Used in place of open: it starts the server with four nodes, puts a caller on node 1 and
        // shows its window.
        open();
        auto caller = callIn();
        select(1);
        commands().mnuNodeShow_Click();
        return caller;
    }
};

TEST_F(LiveNodeWindows, ANodesWindowShowsTheCallAndTakesTheSysopsKeys) {
    auto caller = callerOnShownNode();
    NodeWindow* w = shown(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Node[1] - ZELK32"));
    EXPECT_TRUE(w->isVisible());
    // The board's greeting for node 1 must reach the window's screen, which can take several event
    // rounds.
    ASSERT_TRUE(pumpUntil([&] { return screenText(w).contains(QStringLiteral("You are on node 1, calling from 127.0.0.1.")); }))
        << screenText(w).toStdString();

    // What the sysop types reaches the node: the caller sees the line.
    QTest::keyClicks(w, QStringLiteral("hello sysop"));
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return caller->got.contains("You typed: hello sysop"); })) << caller->got.toStdString();
    // The caller's line shows in the window.
    caller->socket.write("from the caller\r\n");
    EXPECT_TRUE(pumpUntil([&] { return screenText(w).contains(QStringLiteral("You typed: from the caller")); }));

    // Hide, the double-click, Hide All, Show All: the window follows.
    const quint32 h = w->handle();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool visible;
        bool minimized;
    };
    // The double-click on the selected row shows the window as Show does; Show All leaves it
    // minimised.
    const Step steps[] = {
        {"hide", [&] { commands().mnuNodeHide_Click(); }, false, false},
        {"double-click", [&] { commands().lstNodelist_DblClick(); }, true, false},
        {"hide all", [&] { commands().mnuNodeHideAll_Click(); }, false, false},
        {"show all minimises", [&] { commands().mnuNodeShowAll_Click(); }, true, true},
        {"show", [&] { commands().mnuNodeShow_Click(); }, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        // Every command reuses the one window: none of them makes a second.
        ASSERT_EQ(shown(1), w) << "one window per node";
        EXPECT_EQ(w->isVisible(), s.visible);
        EXPECT_EQ(w->isMinimized(), s.minimized);
        plat::WindowInfo info;
        ASSERT_TRUE(plat::windowInfo(h, info));
        EXPECT_EQ(info.visible, s.visible);
    }

    // Closing the window hides it; the node runs on.
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    plat::WindowInfo info;
    ASSERT_TRUE(plat::windowInfo(h, info));
    EXPECT_FALSE(info.visible);
    EXPECT_TRUE(script.asked.empty());
    caller->socket.write("still there\r\n");
    EXPECT_TRUE(pumpUntil([&] { return caller->got.contains("You typed: still there"); }));

    // The caller's BYE ends the call, and the window goes with it.
    commands().mnuNodeShow_Click();
    caller->socket.write("BYE\r\n");
    ASSERT_TRUE(pumpUntil([&] { return caller->closed; }));
    // The window is dropped only once the node's session has ended, allowed up to 10 s.
    EXPECT_TRUE(pumpUntil([&] { return shown(1) == nullptr; }, 10000));
}

// What a caller can make a node write, the crashing sequence first, reaches
// a shown window and a hidden one that is shown afterwards: the server lives
// on, the window shows what follows, and the next caller is greeted.
TEST_F(LiveNodeWindows, ANodesHostileBytesLeaveTheServerUp) {
    auto caller = callerOnShownNode();
    NodeWindow* w = shown(1);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return screenText(w).contains(QStringLiteral("You are on node 1")); }));
    // Appends bytes to the window's screen file as if the node had written them, and flushes so
    // the window can read them at once.
    auto write = [&](const QByteArray& bytes) {
        QFile f(plat::detail::screenFile(w->handle()));
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_TRUE(f.flush());
    };
    QByteArray hostile;
    // All hostile samples in one buffer, written after the crashing sequence.
    for (const screensamples::Sample& c : screensamples::hostileSamples()) hostile += c.bytes;

    // The first pass writes to a visible window, the second to a hidden one that is shown only
    // afterwards.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden" : "shown");
        if (hidden) commands().mnuNodeHide_Click();
        const QString mark = hidden ? QStringLiteral("after the hidden one") : QStringLiteral("after the shown one");
        // The attribute reset, screen clear and cursor home after the hostile bytes mean the
        // screen text starts with the mark once everything has been processed.
        write(screensamples::crashingSequence() + hostile + "\x1b[0m\x1b[2J\x1b[H" + mark.toLatin1());
        if (hidden) {
            EXPECT_FALSE(w->isVisible());
            commands().mnuNodeShow_Click();
            ASSERT_EQ(shown(1), w);
        }
        // startsWith proves the window processed every byte up to the mark, not just that the mark
        // landed somewhere.
        ASSERT_TRUE(pumpUntil([&] { return screenText(w).startsWith(mark); })) << screenText(w).toStdString();
        caller->socket.write("still here\r\n");
        ASSERT_TRUE(pumpUntil([&] { return caller->got.contains("You typed: still here"); }));
        // Cleared so the second pass needs a fresh echo from the node.
        caller->got.clear();
    }
    // A new caller on the next node is still greeted after both passes.
    auto next = callIn();
    EXPECT_TRUE(next->greeted());
}

TEST_F(LiveNodeWindows, TheLocalLoginRunsInItsWindow) {
    open();
    commands().mnuToolsLogin_Click();
    NodeWindow* w = shown(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Node[0] - ZELK32"));
    EXPECT_TRUE(w->isVisible());
    // The login's window takes the focus as soon as it is made.
    EXPECT_EQ(plat::foregroundWindow(), w->handle()) << "the window has the focus";
    ASSERT_TRUE(pumpUntil([&] { return screenText(w).contains(QStringLiteral("You are on node 0, calling from the local console.")); }))
        << screenText(w).toStdString();
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }));
    // Exactly one board process runs on node 0 under main.
    EXPECT_EQ(boardsOnNode(main(), 0), 1);

    QTest::keyClicks(w, QStringLiteral("hi"));
    QTest::keyClick(w, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return screenText(w).contains(QStringLiteral("You typed: hi")); }));
    // BYE typed into the window logs the sysop off the board.
    QTest::keyClicks(w, QStringLiteral("BYE"));
    QTest::keyClick(w, Qt::Key_Return);
    // The board's log-off ends the session and closes its window.
    ASSERT_TRUE(pumpUntil([&] { return shown(0) == nullptr; }, 10000));
    // The session's process and the server's own record of it both have to end.
    EXPECT_TRUE(pumpUntil([&] { return boardsOnNode(main(), 0) == 0 && !commands().localSessionRuns(); }));
    EXPECT_EQ(node(0).status, QStringLiteral("Waiting..."));
    EXPECT_TRUE(pumpUntil([&] { return window->nodeList()->item(0)->text() == QStringLiteral("Local 0 - Waiting..."); }));
    // A log-off from inside the board asks nothing.
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(LiveNodeWindows, ClosingTheLocalWindowAsksAndYesEndsTheSession) {
    open();
    commands().mnuToolsLogin_Click();
    NodeWindow* w = shown(0);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }));
    const quint32 h = w->handle();

    // No keeps the window open: close() returns false and the session's process stays.
    script.answer(ui::Answer::No);
    EXPECT_FALSE(w->close());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Local Login"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boardsOnNode(main(), 0), 1);

    script.answer(ui::Answer::Yes);
    // Yes ends the session during the close itself, so the checks below need no pump.
    w->close();
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(boardsOnNode(main(), 0), 0) << "every process of node 0 has ended";
    EXPECT_FALSE(plat::isProcessAlive(commands().localLoginPid()));
    // The platform window itself is gone, not merely hidden.
    EXPECT_FALSE(plat::isWindow(h));
    EXPECT_EQ(node(0).status, QStringLiteral("Waiting..."));
    EXPECT_EQ(window->nodeList()->item(0)->text(), QStringLiteral("Local 0 - Waiting..."));
    EXPECT_TRUE(pumpUntil([&] { return shown(0) == nullptr; }, 10000));
}

TEST_F(LiveNodeWindows, AResetOfTheBusyLocalNodeEndsItsSessionBeforeTheNext) {
    open();
    commands().mnuToolsLogin_Click();
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }));
    ASSERT_EQ(boardsOnNode(main(), 0), 1);

    select(0);
    script.answer(ui::Answer::Yes);
    // Resetting the busy local node asks, and Yes ends the running session before the call
    // returns.
    commands().mnuNodeReset_Click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Reset Node 0"));
    EXPECT_EQ(boardsOnNode(main(), 0), 0) << "the reset ended the session";

    // After the reset a fresh login starts a new session on node 0.
    commands().mnuToolsLogin_Click();
    ASSERT_TRUE(pumpUntil([&] { return boardsOnNode(main(), 0) == 1 && IsUserOnline(0); }));
    // A second login while it runs is refused, and starts nothing.
    commands().mnuToolsLogin_Click();
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].text, QStringLiteral("The local node is already being used!"));
    EXPECT_EQ(boardsOnNode(main(), 0), 1);
}

TEST_F(LiveNodeWindows, TheServersExitEndsTheLocalSession) {
    open();
    commands().mnuToolsLogin_Click();
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }));

    // No: the server runs on, and so does the session.
    script.answer(ui::Answer::No);
    // With No the unload is cancelled and the local session and its window stay.
    EXPECT_FALSE(window->Form_QueryUnload(frmMain::CloseFrom::Menu));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 Shutdown"));
    EXPECT_EQ(script.asked[0].text, QStringLiteral("The local session on node 0 ends with ZELK32.\r\nDo you want to proceed?"));
    EXPECT_EQ(boardsOnNode(main(), 0), 1);
    ASSERT_NE(shown(0), nullptr);

    // Nobody answers (no display): the default ends it with the server.
    EXPECT_TRUE(window->Form_QueryUnload(frmMain::CloseFrom::Menu));
    EXPECT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(boardsOnNode(main(), 0), 0);
    EXPECT_FALSE(commands().localSessionRuns());
    // The unload runs only after QueryUnload accepted.
    window->Form_Unload();
}

TEST_F(LiveNodeWindows, ATerminatedServerEndsTheLocalSessionWithoutAsking) {
    open();
    commands().mnuToolsLogin_Click();
    ASSERT_TRUE(pumpUntil([] { return IsUserOnline(0); }));
    // A close from Terminate asks nothing and ends the local session before returning.
    EXPECT_TRUE(window->Form_QueryUnload(frmMain::CloseFrom::Terminate));
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(boardsOnNode(main(), 0), 0);
    window->Form_Unload();
}

}  // namespace
