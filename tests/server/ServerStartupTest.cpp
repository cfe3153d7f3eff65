// Start-up, server states, shut-down and the node watcher of the server,
// driven in the test process.
#include <gtest/gtest.h>

#include <algorithm>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "server/settings/ServerConfigEditor.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerWindow.h"

namespace {

// Fixture for every test below. It holds the board, the server configuration that load() writes,
// the hook calls recorded as text, the window under test and the pids of started processes, so
// TearDown can end them.
class Server : public ::testing::Test {
protected:
    // cfg starts from the board's server configuration, and tests change its fields before load()
    // writes it. Control records for nodes 0 to 4 are rewritten as idle, so a node left busy by an
    // earlier test cannot leak into this one.
    void SetUp() override {
        cfg = ServerBoard::serverCfg();
        for (qint16 n = 0; n <= 4; ++n) {
            qint16 flag = 0;
            // flag is passed as a non-const lvalue; its value after the call is never checked
            // here.
            PutControlDat(n, idleNode(0), flag);
        }
    }
    // Process trees are killed before the window is destroyed, then ConnectingNode is cleared.
    // Start-up leaves that global at 1, and the next test must not begin with the lock held. Some
    // tests call TearDown directly in the middle of their body.
    void TearDown() override {
        for (qint64 pid : started) KillProcessTree(qint32(pid), false);
        window.reset();
        ConnectingNode = 0;
    }
    // cfg is written to the board here, not in SetUp, so a test must change cfg before calling
    // load. Each call builds a fresh window whose hooks append to calls.
    frmMain::LoadResult load(const QStringList& args = {}) {
        board.writeServerCfg(cfg);
        window = makeServerWindow();
        window->setHooks(std::make_unique<RecordingHooks>(&calls));
        return window->Form_Load(args);
    }
    // Splits the board's main log on CRLF and drops empty lines, so a trailing CRLF adds no blank
    // entry.
    QStringList logLines() const {
        return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Skips the first 25 characters of the last log line, so tests compare only the message text.
    // With no log lines, value(-1) gives an empty QString, and mid gives an empty result.
    QString lastLog() const { return logLines().value(logLines().size() - 1).mid(25); }
    // Returns the last non-empty line of the debug pane, or an empty string when the pane has no
    // text.
    QString lastDebug() const {
        const QStringList l = DebugPane::instance().text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return l.value(l.size() - 1);
    }
    // A busy node: a live window of the node's title with its tracking file.
    qint64 busyNode(int node) {
        // Starts "sleep 30" in a new console titled like node's window and records the pid for
        // TearDown. It then writes the node's tracking file in temp, holding the pid twice and the
        // window handle, and the node's batch file in main. Tests use this pair as a node in use.
        plat::StartOptions o;
        o.commandLine = QStringLiteral("sleep 30");
        o.console = plat::ConsoleMode::New;
        o.title = nodeWindowTitle(node);
        const plat::StartedProcess p = plat::startProcess(o);
        started << p.pid;
        board.write(QStringLiteral("temp/ZELK32.%1").arg(node),
                    QStringLiteral("%1\r\n%1\r\n%2\r\n9\r\n\r\nx\r\n").arg(p.pid).arg(p.window).toLatin1());
        board.write(QStringLiteral("main/ZK32N%1.BAT").arg(node), "@ECHO OFF\r\n");
        return p.pid;
    }

    ServerBoard board;
    Zelk32Cfg cfg;
    // Each hook the window calls, as text, in call order; tests clear it to look at one command.
    QStringList calls;
    std::unique_ptr<frmMain> window;
    // Grows with every busyNode call and is never cleared, so a repeated TearDown kills the same
    // pids again.
    QList<qint64> started;
};

// The six leftover files written below must each be removed by Form_Load, while the sysop's files,
// whose names only resemble them, keep their contents. The test also checks the hook order, state,
// port, log line, Z32DATA.DAT and timers after load.
TEST_F(Server, StartUpInOrderAndLeftoversRemoved) {
    cfg.mintotray = 1;
    cfg.monitortimezone = 1;
    for (const char* f : {"main/ZK32N3.BAT", "main/ZK32MOPR.FLG", "main/EVNT0100.BAT", "temp/ROOM.TMP.~zk32~a1B2c3",
                          "temp/ZELK32.2", "temp/N2/DOOR.SYS"})
        board.write(QLatin1String(f), "x");
    // The sysop's files of names near those the start removes stay.
    const QStringList sysops = {"main/KEEP.BAT",     "main/ZK32NEW.BAT", "main/ZK32N.BAT", "main/EVNTLIST.BAT",
                                "main/EVNT01.BAT",   "temp/OLD.TMP",     "temp/VOTE.TMP", "temp/ROOM.TMP.a1B2c3",
                                "main/ZK32MOPR.FLG.bak"};
    for (const QString& f : sysops) board.write(f, "the sysop's");
    ui::Script script;
    // Everything after this reads state that only a Running start leaves, hence ASSERT rather than
    // EXPECT.
    ASSERT_EQ(load(), frmMain::LoadResult::Running);

    // The full start-up sequence of hooks in order; any reordering in Form_Load fails this single
    // comparison.
    EXPECT_EQ(calls, QStringList({"AddIcon ZELK32 - Online 101", "LoadShortcuts", "CheckInstalledPrograms", "Tray 011",
                                  "CheckStats", "SetMainCaption", "SetStartLabel", "RefreshStatus", "UpdateLodestar",
                                  "TossNetworkMail", "RunStartupPrograms", "RunEvents", "CheckTimeZone"}));
    for (const char* f : {"main/ZK32N3.BAT", "main/ZK32MOPR.FLG", "main/EVNT0100.BAT", "temp/ROOM.TMP.~zk32~a1B2c3",
                          "temp/ZELK32.2", "temp/N2/DOOR.SYS"})
        EXPECT_FALSE(board.exists(QLatin1String(f))) << f;
    for (const QString& f : sysops) EXPECT_EQ(board.read(f), "the sysop's") << f.toStdString();
    EXPECT_EQ(ServerState, StateOnline);
    // The lock drops to 0 only once Timer1_Timer has run, as the last two lines of this test show.
    EXPECT_EQ(ConnectingNode, 1) << "the lock stays until the first housekeeping tick";
    EXPECT_EQ(window->listenPort(), quint16(cfg.telnetport));
    EXPECT_EQ(lastLog(), QStringLiteral("--- ZELK32 v3.0.060711 Loaded"));
    const QByteArray z32 = board.read(QStringLiteral("main/Z32DATA.DAT"));
    // Z32DATA.DAT is 96 bytes, and bytes 21 to 35 hold the version padded with spaces to 15
    // characters.
    ASSERT_EQ(z32.size(), 96);
    EXPECT_EQ(z32.mid(21, 15), QByteArray("3.0.060711     "));
    // Five rows, one per control record that SetUp wrote, with the first row selected.
    EXPECT_EQ(window->nodeList()->count(), 5);
    EXPECT_EQ(window->nodeList()->currentRow(), 0);
    // After start-up, timers 1 and 2 run and timer 5 does not.
    EXPECT_TRUE(window->timer(1).isActive());
    EXPECT_TRUE(window->timer(2).isActive());
    EXPECT_FALSE(window->timer(5).isActive());
    EXPECT_TRUE(script.asked.empty());
    window->Timer1_Timer();
    EXPECT_EQ(ConnectingNode, 0);
}

// Tests that start many servers have the first tick, which frees the
// lock, come at once; the ticks after it keep their second.
TEST_F(Server, AFirstTickAskedForComesSoonerAndTheLaterOnesKeepTheirSecond) {
    // ZELK_FIRST_TICK is set to 0 for as long as first lives, which is the whole test.
    const EnvScope first("ZELK_FIRST_TICK", "0");
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    QElapsedTimer since;
    since.start();
    EXPECT_EQ(ConnectingNode, 1) << "nothing is taken while loading";
    // Pumps events for up to 30 seconds until a tick clears the lock. The elapsed check then
    // requires that to have taken under 900 ms, sooner than a full one-second interval.
    ASSERT_TRUE(pumpUntil([] { return ConnectingNode == 0; }, 30000));
    EXPECT_LT(since.elapsed(), 900) << "the first tick did not come before the second's end";
    // Only the first tick comes early: the timer keeps its 1000 ms interval and stays active
    // afterwards.
    EXPECT_EQ(window->timer(1).interval(), 1000);
    EXPECT_TRUE(window->timer(1).isActive());
}

TEST_F(Server, MissingBoardFilesEndTheProgramBeforeAnySocket) {
    // Without SYSPATHS.CFG, load ends the program with exactly one message. No port is listened on
    // and ZELK32.LOG is never created.
    QFile::remove(board.path(QStringLiteral("main"), QStringLiteral("SYSPATHS.CFG")));
    ui::Script script;
    EXPECT_EQ(load(), frmMain::LoadResult::EndProgram);
    EXPECT_EQ(script.messages(),
              QStringList({"Cannot find SYSPATHS.CFG! Make sure ZELK32 is in your ZELK main directory."}));
    EXPECT_EQ(window->listenPort(), 0);
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZELK32.LOG")));
}

// A listen port another program holds: the sysop is told that cause. With a
// display the server runs on without a listener, as the sysop has seen the
// box; without one it ends with its own status after an orderly shut-down.
TEST_F(Server, AListenPortInUseRunsOnWhereSeenAndEndsTheServerWhereNot) {
    // holder takes the configured telnet port on all IPv4 addresses first, so the server's own
    // listen on it must fail.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, quint16(cfg.telnetport)));
    // Both runs share holder. false is the case with a display, true the case where nobody sees
    // the box.
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "nobody sees it" : "a display");
        // The log is removed before each run, so lastLog and the " Loaded" search see only this
        // run's lines.
        QFile::remove(board.path(QStringLiteral("main"), QStringLiteral("ZELK32.LOG")));
        window.reset();
        ui::Script script;
        board.writeServerCfg(cfg);
        window = makeServerWindow();
        window->setHooks(std::make_unique<RecordingHooks>(&calls));
        // When true, a failed listen makes Form_Load return EndProgram, emit ended and set
        // ExitNoListener. When false, the server keeps running with listenPort 0.
        window->setEndsWithoutListener(ends);
        bool ended = false;
        QObject::connect(window.get(), &frmMain::ended, [&ended] { ended = true; });
        const frmMain::LoadResult result = window->Form_Load({});
        EXPECT_EQ(script.messages(), QStringList({QStringLiteral("The Telnet listen port %1 is being used by another "
                                                                 "application.")
                                                      .arg(quint16(cfg.telnetport))}));
        EXPECT_EQ(window->listenPort(), 0);
        EXPECT_TRUE(board.errorLogLines().join('\n').contains(QStringLiteral("Port %1: ").arg(quint16(cfg.telnetport))));
        if (ends) {
            EXPECT_EQ(result, frmMain::LoadResult::EndProgram);
            EXPECT_EQ(window->exitStatus(), int(frmMain::ExitNoListener));
            EXPECT_TRUE(ended);
            EXPECT_EQ(lastLog(), QStringLiteral("--- ZELK32 Unloaded"));
            // In the ending case the log holds the Unloaded line and never a Loaded line.
            EXPECT_FALSE(logLines().join('\n').contains(QStringLiteral(" Loaded")));
        } else {
            EXPECT_EQ(result, frmMain::LoadResult::Running);
            EXPECT_EQ(window->exitStatus(), int(frmMain::ExitClean));
            EXPECT_FALSE(ended);
            EXPECT_EQ(lastLog(), QStringLiteral("--- ZELK32 v3.0.060711 Loaded"));
        }
    }
}

TEST_F(Server, ResetWindowCentresAndStopsSavingThePosition) {
    // savewindowpos is 1 and a 12-byte ZELK32.DAT exists. /RESETWINDOW must delete that file and
    // save ZELK32.CFG with the two bytes at offset 100 zeroed.
    cfg.savewindowpos = 1;
    board.write(QStringLiteral("main/ZELK32.DAT"), QByteArray(12, '\0'));
    ui::Script script;
    ASSERT_EQ(load({QStringLiteral("/RESETWINDOW")}), frmMain::LoadResult::Running);
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZELK32.DAT")));
    const QByteArray saved = board.read(QStringLiteral("main/ZELK32.CFG"));
    EXPECT_EQ(saved.mid(100, 2), QByteArray(2, '\0'));
}

TEST_F(Server, PathAdviceOnlyWhenMainDirectoryIsMissingFromPath) {
    // Header of the registry file section under which the Path value is written.
    const QString key = QStringLiteral("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n");
    const QString mainDir = board.path(QStringLiteral("main"));
    struct Case {
        QString path;
        bool advised;
    };
    // In the first case the main directory is upper-cased and followed by a doubled backslash and
    // a space, and it must still count as present. The second path lacks it and must get the
    // advice.
    for (const Case& c : {Case{QStringLiteral("/usr/bin;") + mainDir.toUpper() + QStringLiteral("\\\\ ;/bin"), false},
                          Case{QStringLiteral("/usr/bin;/bin"), true}}) {
        // Each case has its own board, so its main directory differs. The replace below maps the
        // first case's directory onto this board's.
        ServerBoard fresh;
        QFile reg(fresh.runtimeDir() + QStringLiteral("/registry.txt"));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        // The folder names of this board differ from the other's only by the
        // temporary root; compare against this board's own main directory.
        QString p = c.path;
        p.replace(mainDir.toUpper(), fresh.path(QStringLiteral("main")).toUpper());
        reg.write((key + QStringLiteral("Path=sz:") + p + QStringLiteral("\n")).toUtf8());
        reg.close();
        Zelk32Cfg k = ServerBoard::serverCfg();
        // pathchecked 0 makes Form_Load run the check. Afterwards it is 1 only when advice was
        // shown, both in ServerConfig and at byte 130 of the saved ZELK32.CFG.
        k.pathchecked = 0;
        fresh.writeServerCfg(k);
        QStringList seen;
        const auto w = makeServerWindow();
        w->setHooks(std::make_unique<RecordingHooks>(&seen));
        ui::Script script;
        ASSERT_EQ(w->Form_Load({}), frmMain::LoadResult::Running);
        // Nobody sees a window while a script answers: the advice is a box
        // then, as on a terminal, and no text window opens.
        const bool boxed = std::any_of(script.asked.begin(), script.asked.end(), [](const ui::Asked& a) {
            return a.title == QStringLiteral("ZELK - Path Information") &&
                   a.text.startsWith(QStringLiteral("Your ZELK directory was not found"));
        });
        EXPECT_EQ(boxed, c.advised) << p.toStdString();
        // In neither case may the text-display hook be called.
        EXPECT_FALSE(seen.contains(QStringLiteral("ShowTextDisplay ZELK - Path Information")));
        EXPECT_EQ(ServerConfig.pathchecked, c.advised ? 1 : 0);
        EXPECT_EQ(fresh.read(QStringLiteral("main/ZELK32.CFG")).at(130), c.advised ? 1 : 0);
    }
}

TEST_F(Server, StateCommandsChangeStateNotTheListener) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // The port from start-up; none of the three state commands may change it.
    const quint16 port = window->listenPort();
    struct Case {
        void (frmMain::*command)();
        int state;
        const char* debug;
        const char* log;
        const char* tray;
        const char* icon;
    };
    // The cases run in this order on one window: Offline, then Stop, then Start. Each one
    // therefore starts from the state the previous case left.
    const Case cases[] = {
        {&frmMain::mnuFileServerOffline_Click, StateOffline, " : Server is now in Offline Mode",
         "Server is now in Offline Mode [2]", "Tray 110", "ModifyIcon  103"},
        {&frmMain::mnuFileServerStop_Click, StateStopped, " : Server has Stopped Accepting Connections",
         "Server has Stopped Accepting Connections [0]", "Tray 011", "ModifyIcon  102"},
        {&frmMain::mnuFileServerStart_Click, StateOnline, " : Server has Resumed Normal Operation",
         "Server has Resumed Normal Operation [1]", "Tray 011", "ModifyIcon  101"},
    };
    for (const Case& c : cases) {
        calls.clear();
        (window.get()->*c.command)();
        EXPECT_EQ(ServerState, c.state);
        EXPECT_EQ(window->statusPicture(), c.state);
        // Exactly the menu entry for the current state is disabled; the other two are enabled.
        for (int s : {StateStopped, StateOnline, StateOffline})
            EXPECT_EQ(window->menuEnabled(s), s != c.state) << c.log << " entry " << s;
        EXPECT_EQ(lastDebug(), QStringLiteral("05:48:06") + QLatin1String(c.debug));
        EXPECT_EQ(lastLog(), QLatin1String(c.log));
        // calls is cleared before each command, so index 1 is the command's second hook call, the
        // icon change.
        EXPECT_EQ(calls.value(1), QLatin1String(c.icon));
        EXPECT_EQ(window->listenPort(), port);
    }
    // After the loop calls holds only the Start command's calls, whose first entry is its tray
    // call.
    EXPECT_EQ(calls.value(0), QStringLiteral("Tray 011"));
}

TEST_F(Server, ReloadMovesTheListenerOnlyWhileNoNodeIsBusy) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // One tick frees the start-up lock before the reload is tried.
    window->Timer1_Timer();
    const quint16 first = window->listenPort();
    // A new free port goes to cfg and to the board; with node 2 busy, reload must keep the old
    // one.
    cfg.telnetport = qint16(ServerBoard::freePort());
    board.writeServerCfg(cfg);
    busyNode(2);
    window->mnuFileReloadCfg_Click();
    EXPECT_EQ(window->listenPort(), first) << "a busy node keeps the old port";
    // Kills the busy node and destroys the window. The new window is loaded with no hooks from the
    // default configuration, then cfg with the new port is written, and reload must move the
    // listener to it.
    TearDown();  // ends the node
    window = makeServerWindow();
    board.writeServerCfg(ServerBoard::serverCfg());
    ASSERT_EQ(window->Form_Load({}), frmMain::LoadResult::Running);
    window->Timer1_Timer();
    board.writeServerCfg(cfg);
    window->mnuFileReloadCfg_Click();
    EXPECT_EQ(window->listenPort(), quint16(cfg.telnetport));
}

// The Telnet Port box of the server settings right after the start, while
// the start-up still holds its accept lock: no node is in use, so the box
// is there to change, and the port typed in is listened on at once. With a
// node in use the box is greyed out and says why.
TEST_F(Server, TelnetPortBoxRightAfterTheStart) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // All five timers are stopped, so no housekeeping tick can clear ConnectingNode while the
    // settings window is open.
    for (int t = 1; t <= 5; ++t) window->timer(t).stop();
    ASSERT_EQ(ConnectingNode, 1) << "the start-up's lock is held";
    QAction* entry = nullptr;
    // Several actions can carry this object name; the one without a submenu opens the settings
    // window.
    for (QAction* a : window->menuBar()->findChildren<QAction*>(QStringLiteral("mnuSettingsZelk32")))
        if (!a->menu()) entry = a;
    ASSERT_NE(entry, nullptr);
    const quint16 next = ServerBoard::freePort();
    struct Seen {
        bool box = false, label = false;
        QString tip;
    };
    // Arms a ModalWait for the zelk32config window and triggers the menu entry. While the window
    // is up, the callback records whether the box and label are enabled and the tooltip, then runs
    // then, which must close the window.
    const auto open = [&](const std::function<void(zelk32config*)>& then) {
        Seen seen;
        ModalWait settings(QStringLiteral("zelk32config"), [&](QWidget* d) {
            auto* f = static_cast<zelk32config*>(d);
            seen = {f->telnetport->isEnabled(), f->lblTelnetport->isEnabled(), f->telnetport->toolTip()};
            then(f);
        });
        entry->trigger();
        EXPECT_TRUE(settings.seen());
        return seen;
    };
    // With no node busy, a new port is typed and OK clicked; the listener must already be on it
    // when trigger returns.
    const Seen idle = open([&](zelk32config* f) {
        f->telnetport->setText(QString::number(next));
        f->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    EXPECT_TRUE(idle.box);
    EXPECT_TRUE(idle.label);
    EXPECT_EQ(idle.tip, QStringLiteral("The port to listen for telnet connections."));
    EXPECT_EQ(window->listenPort(), next);

    busyNode(2);
    // With node 2 busy the window is only inspected and then rejected, so the port stays
    // unchanged.
    const Seen busy = open([](zelk32config* f) { f->reject(); });
    EXPECT_FALSE(busy.box);
    EXPECT_FALSE(busy.label);
    EXPECT_EQ(busy.tip, QStringLiteral("The port to listen for telnet connections. It cannot be changed while a node is in use."));
}

TEST_F(Server, ShutDownQuestionsAboutBusyNodes) {
    // answers lists the scripted replies in order. ends is the expected Form_QueryUnload result,
    // and nodesEnded says whether both sleep processes must be dead afterwards.
    struct Case {
        QList<ui::Answer> answers;
        bool ends;
        bool nodesEnded;
    };
    // No to the first question keeps the server running. Yes then No ends it but leaves the nodes
    // alive. Yes twice also ends both nodes.
    const Case cases[] = {
        {{ui::Answer::No}, false, false},
        {{ui::Answer::Yes, ui::Answer::No}, true, false},
        {{ui::Answer::Yes, ui::Answer::Yes}, true, true},
    };
    for (const Case& c : cases) {
        // Each case reruns SetUp and ends with TearDown, so every case gets fresh idle control
        // records and its own window.
        SetUp();
        ui::Script script;
        ASSERT_EQ(load(), frmMain::LoadResult::Running);
        window->Timer1_Timer();
        const qint64 one = busyNode(1), two = busyNode(2);
        for (ui::Answer a : c.answers) script.answer(a);
        EXPECT_EQ(window->Form_QueryUnload(frmMain::CloseFrom::Menu), c.ends);
        // Exactly one question per answer given, so after a first No the second question is never
        // asked.
        ASSERT_EQ(script.asked.size(), size_t(c.answers.size()));
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 Shutdown"));
        EXPECT_EQ(script.asked[0].text, QStringLiteral("ZELK32 detects there are BBS nodes in use!\r\nDo you want to proceed?"));
        EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::No);
        if (c.answers.size() > 1) {
            EXPECT_EQ(script.asked[1].text, QStringLiteral("Do you wish to force all nodes to close before exiting?"));
            EXPECT_EQ(script.asked[1].defaultAnswer, ui::Answer::No);
        }
        EXPECT_EQ(ServerState, c.ends ? StateUnloading : StateOnline);
        EXPECT_EQ(plat::isProcessAlive(one), !c.nodesEnded);
        EXPECT_EQ(plat::isProcessAlive(two), !c.nodesEnded);
        // ZK32N1.BAT is removed exactly when the shut-down proceeds.
        EXPECT_EQ(board.exists(QStringLiteral("main/ZK32N1.BAT")), !c.ends);
        if (c.ends) {
            EXPECT_EQ(lastLog(), QStringLiteral("--- ZELK32 Unloaded"));
            EXPECT_FALSE(window->timer(3).isActive());
            EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.1"))) << "purged at shut-down";
        }
        TearDown();
    }
}

TEST_F(Server, CloseBoxOnlyMinimisesWhenAskedTo) {
    // With closetotaskbar set, the close box is refused and the server stays online. A close from
    // the menu is still accepted.
    cfg.closetotaskbar = 1;
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    window->Timer1_Timer();
    EXPECT_FALSE(window->Form_QueryUnload(frmMain::CloseFrom::CloseBox));
    EXPECT_EQ(ServerState, StateOnline);
    EXPECT_TRUE(window->Form_QueryUnload(frmMain::CloseFrom::Menu));
}

TEST_F(Server, WatcherResetsAndPurgesEndedNodes) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // Node 2 is marked On Line, with a tracking file naming pid 999999 and a TCPIP.CFG in its
    // folder. The watcher must reset it to Waiting... and delete both files. Node 3's live process
    // must stay untouched.
    Node on = idleNode(0);
    on.status = QStringLiteral("On Line");
    qint16 flag = 0;
    PutControlDat(2, on, flag);
    board.write(QStringLiteral("temp/ZELK32.2"), "999999\r\n999999\r\n0\r\n7\r\n\r\nx\r\n");
    board.write(QStringLiteral("temp/N2/TCPIP.CFG"), "7\r\n");
    const qint64 running = busyNode(3);
    window->Timer2_Timer();
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.2")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/N2/TCPIP.CFG")));
    EXPECT_EQ(GetNode(2, flag).status, QStringLiteral("Waiting..."));
    EXPECT_TRUE(DebugPane::instance().text().contains(QStringLiteral("05:48:06 : Node 2 Disconnected\r\n")));
    EXPECT_EQ(lastLog(), QStringLiteral("(2) Connection Closed"));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.3"))) << "a node whose window lives is left alone";
    EXPECT_TRUE(plat::isProcessAlive(running));
}

TEST_F(Server, WatcherWritesMissingControlFileAnew) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // Nodes 1 to 4 are configured before CONTROL.DAT is removed. After two watcher ticks the file
    // must be back with five 106-byte records, 530 bytes, and no new error lines.
    for (qint16 n = 1; n <= 4; ++n) ConfigureNode(n);
    const int errorsBefore = board.errorLogLines().size();
    QFile::remove(board.path(QStringLiteral("control"), QStringLiteral("CONTROL.DAT")));
    window->Timer2_Timer();
    window->Timer2_Timer();
    EXPECT_EQ(board.read(QStringLiteral("control/CONTROL.DAT")).size(), 5 * 106);
    qint16 flag = 0;
    EXPECT_EQ(GetNode(4, flag).status, QStringLiteral("Waiting..."));
    EXPECT_EQ(board.errorLogLines().size(), errorsBefore) << board.errorLogLines().join("\n").toStdString();
}

TEST_F(Server, WatcherStopsItselfWhileUnloading) {
    ui::Script script;
    ASSERT_EQ(load(), frmMain::LoadResult::Running);
    // In the Unloading state the watcher tick stops timer 2 itself and leaves node 2's tracking
    // file in place. ServerState is a global, so it is set back to Online at the end.
    board.write(QStringLiteral("temp/ZELK32.2"), "1\r\n1\r\n0\r\n7\r\n");
    ServerState = StateUnloading;
    window->Timer2_Timer();
    EXPECT_FALSE(window->timer(2).isActive());
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.2")));
    ServerState = StateOnline;
}

}  // namespace
