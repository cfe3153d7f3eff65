#include "server/core/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <exception>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/ProcessWatch.h"
#include "platform/Wildcard.h"
#include "platform/posix/Settings.h"
#include "platform/WholeFile.h"
#include "platform/Windows.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/FileOut.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodePopup.h"
#include "server/core/NodeWindows.h"
#include "shared/ui/PopupMenus.h"
#include "server/core/NodeList.h"
#include "server/core/NodeTracking.h"
#include "server/core/PackCheck.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/core/SingleCopy.h"
#include "shared/Trap.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"
#include "shared/ui/ProgramIcons.h"

namespace {

const QString kForm = QStringLiteral("frmMain");

QString clockText() { return QLocale::c().toString(plat::Clock::time(), QStringLiteral("HH:mm:ss")); }

// A trap around a handler, for what no routine below reports by itself.
// False when something was trapped.
template <class F>
bool trapped(const char* procedure, F&& f) {
    return trapToLog(QString::fromLatin1(procedure), kForm, std::forward<F>(f));
}

void unloadFailed(QWidget* owner) {
    ui::information(owner, QStringLiteral("ZELK32 - Error"), QStringLiteral("An Error Occurred While Unloading!"));
}

QLabel* makeStatusPicture(QWidget* parent, const char* colour, const QString& tip) {
    auto* l = new QLabel(parent);
    l->setFixedSize(16, 16);
    l->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px;").arg(QLatin1String(colour)));
    l->setToolTip(tip);
    return l;
}

// The housekeeping tick frees the accept lock held since start-up, a second
// after it. Tests that start many servers have that first tick come sooner
// (ZELK_FIRST_TICK, in milliseconds); the later ticks keep their second.
int firstTickMs() {
    return int(plat::posix::numberSetting("ZELK_FIRST_TICK", 0, 1000));
}

QString firstLine(const QString& path) {
    return plat::splitLines(ReadFileContents(path)).value(0).trimmed();
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), hooks_(std::make_unique<ConsoleHooks>()) {
    buildWindow();
    sckListen = new TelnetListener(this);
    sckListen->onConnection = [this](qintptr fd) { sckListen_ConnectionRequest(fd); };
    sckListen->takesCallers = [] { return ConnectingNode <= 0; };
    const std::pair<QTimer*, int> timers[] = {{&Timer1, 1000}, {&Timer2, 1000}, {&Timer3, 60000}, {&Timer4, 1000},
                                              {&Timer5, 60000}};
    for (const auto& [t, ms] : timers) t->setInterval(ms);
    connect(&Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(&Timer2, &QTimer::timeout, this, &frmMain::Timer2_Timer);
    connect(&Timer3, &QTimer::timeout, this, &frmMain::Timer3_Timer);
    connect(&Timer4, &QTimer::timeout, this, &frmMain::Timer4_Timer);
    connect(&Timer5, &QTimer::timeout, this, &frmMain::Timer5_Timer);
    // The minute and day timers run from the window's creation.
    Timer3.start();
    Timer4.start();
}

frmMain::~frmMain() {
    emit going();
    DebugPane::instance().attach(nullptr);
}

void frmMain::buildWindow() {
    setWindowTitle(QStringLiteral("ZELK32"));
    setWindowIcon(programIcon(ProgramIcon::Server));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* top = new QHBoxLayout;
    picStatusGreen = makeStatusPicture(central, "#1aa37a", QStringLiteral("Server is in Normal Operation Mode"));
    picStatusYellow = makeStatusPicture(central, "#e0c000", QStringLiteral("Server is in Offline Mode"));
    picStatusRed = makeStatusPicture(central, "#d02020", QStringLiteral("Server is Stopped"));
    top->addWidget(picStatusGreen);
    top->addWidget(picStatusYellow);
    top->addWidget(picStatusRed);
    top->addStretch();
    layout->addLayout(top);
    lstNodelist = new QListWidget(central);
    lstNodelist->setFont(QFont(QStringLiteral("Courier New")));
    layout->addWidget(lstNodelist, 2);
    new NodeCommands(this, lstNodelist);  // the node pop-up menu and the node commands
    txtDebug = new QPlainTextEdit(central);
    txtDebug->setReadOnly(true);
    layout->addWidget(txtDebug, 1);
    setCentralWidget(central);
    DebugPane::instance().attach(txtDebug);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileServerStart = file->addAction(QStringLiteral("Server &Start"), this, [this] {
        trapped("mnuFileServerStart_Click", [this] { mnuFileServerStart_Click(); });
    });
    mnuFileServerStop = file->addAction(QStringLiteral("Server S&top"), this, [this] {
        trapped("mnuFileServerStop_Click", [this] { mnuFileServerStop_Click(); });
    });
    mnuFileServerOffline = file->addAction(QStringLiteral("Server &Offline"), this, [this] {
        trapped("mnuFileServerOffline_Click", [this] { mnuFileServerOffline_Click(); });
    });
    file->addSeparator();
    file->addAction(QStringLiteral("&Reload Configuration"), this, [this] {
        trapped("mnuFileReloadCfg_Click", [this] { mnuFileReloadCfg_Click(); });
    });
    file->addSeparator();
    file->addAction(QStringLiteral("E&xit"), this, [this] { trapped("mnuFileExit_Click", [this] { mnuFileExit_Click(); }); });
    ui::listPopupMenu(this, NodeCommands::of(this)->popup().readerMenu());
    // The window opens in the Online arrangement.
    mnuFileServerStart->setEnabled(false);
    picStatusYellow->hide();
    picStatusRed->hide();
    resize(680, 520);
}

void frmMain::setHooks(std::unique_ptr<ConsoleHooks> hooks) {
    hooks_ = hooks ? std::move(hooks) : std::make_unique<ConsoleHooks>();
}

void frmMain::setLayoutButtons(std::function<void(bool shrunk)> buttons) { layoutButtons_ = std::move(buttons); }

QTimer& frmMain::timer(int n) {
    switch (n) {
    case 1: return Timer1;
    case 2: return Timer2;
    case 3: return Timer3;
    case 4: return Timer4;
    default: return Timer5;
    }
}

int frmMain::statusPicture() const {
    if (!picStatusGreen->isHidden()) return StateOnline;
    if (!picStatusYellow->isHidden()) return StateOffline;
    return StateStopped;
}

bool frmMain::menuEnabled(int state) const {
    switch (state) {
    case StateOnline: return mnuFileServerStart->isEnabled();
    case StateStopped: return mnuFileServerStop->isEnabled();
    default: return mnuFileServerOffline->isEnabled();
    }
}

// ---- start-up ------------------------------------------------------------------

frmMain::LoadResult frmMain::Form_Load(const QStringList& arguments) {
    loading_ = true;
    struct LoadingEnd {
        bool& flag;
        ~LoadingEnd() { flag = false; }
    } loadingEnd{loading_};
    // The server is loading; its start moment is the clock's now.
    ConnectingNode = 1;
    StartupLockHeld = true;
    ServerState = StateLoading;
    ProgramVersion = QStringLiteral("3.0.060711");
    StartTime = plat::Clock::now();
    DebugPane::instance().setDisplayDate(StartTime.date());
    ControlDatTime = StartTime;

    // One copy per session: a second start hands over to this one.
    singleCopy_ = new SingleCopy(QStringLiteral("ZELK32"), this);
    if (!singleCopy_->claim()) {
        exitStatus_ = ExitSecondCopy;
        const qint64 running = singleCopy_->runningCopy();
        refusal_ = !singleCopy_->lockFault().isEmpty()
                       ? QStringLiteral("%1; this copy ends.").arg(singleCopy_->lockFault())
                   : running > 0 ? QStringLiteral("ZELK32 already runs in this session (process %1); this copy ends.")
                                     .arg(running)
                               : QStringLiteral("ZELK32 already runs in this session; this copy ends.");
        return LoadResult::EndProgram;
    }
    connect(singleCopy_, &SingleCopy::activateRequested, this, &frmMain::activateFromSecondCopy);

    // Files of an older version and of the last run, the settings, the
    // window data and any pack a crash interrupted.
    CleanupOldVersion();
    if (LoadCfg(CfgLoad::Startup) == LoadCfgResult::EndProgram) {
        exitStatus_ = ExitBoardUnusable;
        return LoadResult::EndProgram;
    }
    WidgetWindowFrame frame(this, layoutButtons_);
    LoadDat(frame);
    UpdateZ32Dat();
    hooks_->NoteUnfinishedMaintenance();
    CleanupLastRun();
    CheckInterruptedPacks(QStringLiteral("Form_Load"));
    hooks_->FinishUserChanges();
    hooks_->FinishDatabaseChanges();
    // After the jobs: what is left of ours then is a killed save's.
    RemoveKilledSavesTemporaries();

    // The tray icon when the sysop keeps the server there.
    if (ServerConfig.mintotray == 1) hooks_->AddIcon(QStringLiteral("ZELK32 - Online"), 101);

    // The window's place.
    const double tx = twipsPerPixelX(this), ty = twipsPerPixelY(this);
    if (GetCommandLine(arguments, QStringLiteral("/RESETWINDOW")).isEmpty()) {
        move(int(WindowData.Left / tx), int(WindowData.Top / ty));
        if (WindowData.Minimized == 1) setWindowState(windowState() | Qt::WindowMinimized);
    } else if (ServerConfig.savewindowpos == 1) {
        ServerConfig.savewindowpos = 0;
        SaveCfg();
        LoadDat(frame);
        move(int(WindowData.Left / tx), int(WindowData.Top / ty));
    }
    // The place a shut-down saves is this one until the first housekeeping
    // tick notes it again: a stop before that tick keeps the saved place.
    notePlace();

    // On line: shortcuts, installed programs, statistics, the node list and
    // the caption; nodes left from the last run are cleared.
    ServerState = StateOnline;
    hooks_->LoadShortcuts();
    hooks_->CheckInstalledPrograms();
    hooks_->SetTrayStateEntries(false, true, true);
    qint16 flag = 0;
    StatsCache = GetStatKorbDat(flag);
    hooks_->CheckStats();
    refreshNodeList(true);
    if (lstNodelist->count() > 0) lstNodelist->setCurrentRow(0);
    hooks_->SetMainCaption();
    PurgeAllNodes();

    // A stop asked for while loading ends the server here, before it takes
    // callers; later ones between the steps that follow.
    if (stoppedDuringStartup()) return LoadResult::EndProgram;

    // The timers and the listening port start; the log says the server is
    // loaded and the window shows.
    Timer1.start();
    Timer2.start();
    if (const int first = firstTickMs(); first < Timer1.interval())
        QTimer::singleShot(first, this, [this] {
            if (Timer1.isActive()) Timer1_Timer();
        });
    // Without a listener the server ends here where nobody could see it
    // run on (OpenListenPort said why); the shut-down leaves alone any node
    // that runs on from an earlier server.
    if (!OpenListenPort() && endsWithoutListener_) {
        if (Form_QueryUnload(CloseFrom::NoListener)) Form_Unload();
        return LoadResult::EndProgram;
    }
    // A stop that came while the port's box was open.
    if (stoppedDuringStartup()) return LoadResult::EndProgram;
    hooks_->SetStartLabel();
    DebugPane::instance().clear();
    Zelk32Log(QStringLiteral("--- ZELK32 v") + ProgramVersion + QStringLiteral(" Loaded"));
    hooks_->RefreshStatus();
    show();

    // The first round of timed work: Lodestar, mail tossing, start-up
    // programs, events, the time zone watch, updates and the PATH advice.
    const std::function<void()> firstRound[] = {
        [this] { hooks_->UpdateLodestar(); },
        [this] { hooks_->TossNetworkMail(); },
        [this] { hooks_->RunStartupPrograms(); },
        [this] { hooks_->RunEvents(); },
        [this] {
            if (ServerConfig.monitortimezone == 1) hooks_->CheckTimeZone();
        },
        [this] {
            if (ServerConfig.updatetype > 0) Timer5.start();
            if (ServerConfig.pathchecked == 0) CheckPathStatement();
        },
    };
    for (const auto& step : firstRound) {
        if (stoppedDuringStartup()) return LoadResult::EndProgram;
        step();
    }
    return stoppedDuringStartup() ? LoadResult::EndProgram : LoadResult::Running;
}

void frmMain::notePlace() {
    const float top = float(y() * twipsPerPixelY(this));
    const float left = float(x() * twipsPerPixelX(this));
    if (top != LastTop || left != LastLeft) {
        LastTop = top;
        LastLeft = left;
    }
}

bool frmMain::stoppedDuringStartup() {
    if (stopCheck_ && !unloaded_) stopCheck_();
    return unloaded_;
}


void frmMain::activateFromSecondCopy() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void frmMain::CleanupOldVersion() {
    if (!CheckFileExists(QStringLiteral("ZELK.EXE"))) return;
    QString error;
    auto del = [&error](const QString& name) { return deleteIfExists(name, error); };
    bool ok = true;
    if (ok && CheckFileExists(QStringLiteral("ZK32UP.CFG"))) ok = del(QStringLiteral("ZK32UP.CFG"));
    if (ok && CheckFileExists(QStringLiteral("ZELK32.CFG")) &&
        firstLine(QStringLiteral("ZELK32.CFG")).mid(1, 2) == QLatin1String(":\\"))
        ok = del(QStringLiteral("ZELK32.CFG"));
    if (ok && CheckFileExists(QStringLiteral("RUNTHIS.BAT")) &&
        firstLine(QStringLiteral("RUNTHIS.BAT")) == QLatin1String("rem ------------------------------------"))
        ok = del(QStringLiteral("RUNTHIS.BAT"));
    for (const char* name : {"ZELK32.DOC", "MSCOMCTL.OCX", "MSFLXGRD.OCX", "MSWINSCK.OCX"})
        if (ok) ok = del(QString::fromLatin1(name));
    if (!ok) ErrorLog(QStringLiteral("CleanupOldVersion"), ProgramVersion, kForm, error);
}

void frmMain::CleanupLastRun() {
    // What a run of ours leaves: in temp the temporaries with our mark (a
    // sysop's OLD.TMP there stays), in main the batch and flag files it
    // writes, the node's and the event's batches only under the names it
    // gives them (ZK32N<node>.BAT, EVNT<hhmm>.BAT: a sysop's ZK32NEW.BAT or
    // EVNTLIST.BAT stays).
    static const QRegularExpression nodeBatch(QStringLiteral("^ZK32N[0-9]{1,3}\\.BAT$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression eventBatch(QStringLiteral("^EVNT[0-9]{4}\\.BAT$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString error;
    bool ok = removeOwnTemporaries(boardDir(BoardDir::Temp), error);
    // (Not ZK32DMNT.BAT: one still there is a day owed, for the start to run.)
    for (const char* name : {"DOOR32.SYS", "ZK32TOSS.BAT", "ZK32LLGN.BAT", "ZK32N???.BAT",
                             "EVNT????.BAT", "ZK32MOPR.BAT", "ZK32MOPR.FLG", "ZK32SMCF.BAT", "ZK32SMCF.FLG",
                             "ZK32QRX.BAT", "ZK32QRX.FLG", "ZK32PLVO.BAT", "ZK32PLVO.FLG"}) {
        if (!ok) break;
        const QString pattern = QString::fromLatin1(name);
        const QRegularExpression* form = pattern.startsWith(QLatin1String("ZK32N")) ? &nodeBatch
                                         : pattern.startsWith(QLatin1String("EVNT")) ? &eventBatch
                                                                                      : nullptr;
        ok = removeMatching(dataFile(BoardDir::Main, pattern), error, [form](const QString& file) {
            return !form || form->match(file).hasMatch();
        });
    }
    if (!ok) ErrorLog(QStringLiteral("CleanupLastRun"), ProgramVersion, kForm, error);
}

void frmMain::RemoveKilledSavesTemporaries() {
    // Only at the start, when no save of this server can be under way (one
    // copy runs per session); not at the end, when the daily run it started
    // may be writing beside the day's logs. A temporary another running
    // program holds (a Mopper, a Ferro) stays (plat::removeTemporary).
    for (BoardDir dir : {BoardDir::Main, BoardDir::Dat}) {
        QString error;
        if (!removeOwnTemporaries(boardDir(dir), error))
            ErrorLog(QStringLiteral("CleanupLastRun"), ProgramVersion, kForm, error);
    }
}

void frmMain::CheckPathStatement() {
    const QString key = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
    if (!RegKeyExists(plat::RegRoot::LocalMachine, key)) return;
    const QString path = RegReadValue(plat::RegRoot::LocalMachine, key, QStringLiteral("Path")).toString();
    const QString mainDir = SysPaths.main.trimmed();
    for (const QString& e : path.split(QLatin1Char(';')))
        if (withoutTrailingBackslashes(e).compare(mainDir, Qt::CaseInsensitive) == 0) return;
    const QStringList lines = {
        QStringLiteral("Your ZELK directory was not found in your Windows path statement."),
        QString(),
        QStringLiteral("It is highly recommended that you place the directory into the path to ensure"),
        QStringLiteral("the least amount of problems. This message will only be shown once."),
        QString(),
        QStringLiteral("To enter your ZELK directory into the path, follow the directions below:"),
        QString(),
        QStringLiteral("Windows 2000:"),
        QStringLiteral("  1. Right click \"My Computer\" and select Properties."),
        QStringLiteral("  2. Click the Advanced tab."),
        QStringLiteral("  3. Click \"Environment Variables\"."),
        QStringLiteral("  4. Under \"System Variables\", find the variable named \"Path\". Select it and"),
        QStringLiteral("     then click Edit."),
        QStringLiteral("  5. At the end of the variable value, type a semicolon and then the location"),
        QStringLiteral("     of your main ZELK directory (e.g.: ;D:\\ZK)."),
        QStringLiteral("  6. Click OK, OK and OK."),
        QString(),
        QStringLiteral("Windows XP:"),
        QStringLiteral("  1. Click Start."),
        QStringLiteral("  2. Right click \"My Computer\" and select Properties."),
        QStringLiteral("  3. Click the Advanced tab."),
        QStringLiteral("  4. Click \"Environment Variables\"."),
        QStringLiteral("  5. Under \"System Variables\", find the variable named \"Path\". Select it and"),
        QStringLiteral("     then click Edit."),
        QStringLiteral("  6. At the end of the variable value, type a semicolon and then the location"),
        QStringLiteral("     of your main ZELK directory (e.g.: ;D:\\ZK)."),
        QStringLiteral("  7. Click OK, OK and OK."),
    };
    // The advice is given once: it counts as given only when someone can have
    // seen it. Where nobody sees a window (no display), it goes the way of the
    // other boxes, to the terminal; else into the text window.
    const QString title = QStringLiteral("ZELK - Path Information");
    const QString text = lines.join(QStringLiteral("\r\n"));
    bool shown = true;
    if (ui::Script::active()) ui::information(this, title, text);
    else shown = hooks_->ShowTextDisplay(title, text);
    if (!shown) return;
    ServerConfig.pathchecked = 1;
    SaveCfg();
}

void frmMain::refreshNodeList(bool empty) {
    if (empty) ClearListBox(lstNodelist);
    PutNodesInList(lstNodelist);
}

// ---- server states -------------------------------------------------------------

void frmMain::setStateEntries(int state) {
    mnuFileServerStart->setEnabled(state != StateOnline);
    mnuFileServerStop->setEnabled(state != StateStopped);
    mnuFileServerOffline->setEnabled(state != StateOffline);
    picStatusGreen->setVisible(state == StateOnline);
    picStatusYellow->setVisible(state == StateOffline);
    picStatusRed->setVisible(state == StateStopped);
    hooks_->SetTrayStateEntries(state != StateOnline, state != StateStopped, state != StateOffline);
    hooks_->ModifyIcon(QString(), state == StateOnline ? 101 : state == StateStopped ? 102 : 103);
    ServerState = state;
}

void frmMain::mnuFileServerStart_Click() {
    setStateEntries(StateOnline);
    DebugText(clockText() + QStringLiteral(" : Server has Resumed Normal Operation"));
    Zelk32Log(QStringLiteral("Server has Resumed Normal Operation [1]"));
}

void frmMain::mnuFileServerStop_Click() {
    setStateEntries(StateStopped);
    DebugText(clockText() + QStringLiteral(" : Server has Stopped Accepting Connections"));
    Zelk32Log(QStringLiteral("Server has Stopped Accepting Connections [0]"));
}

void frmMain::mnuFileServerOffline_Click() {
    setStateEntries(StateOffline);
    DebugText(clockText() + QStringLiteral(" : Server is now in Offline Mode"));
    Zelk32Log(QStringLiteral("Server is now in Offline Mode [2]"));
}

void frmMain::mnuFileReloadCfg_Click() {
    LoadCfg(CfgLoad::Reload);
    WidgetWindowFrame frame(this, layoutButtons_);
    LoadDat(frame);
    hooks_->LoadShortcuts();
    hooks_->CheckInstalledPrograms();
    if (!NodesInUse()) OpenListenPort();
    refreshNodeList(true);
    hooks_->RefreshStatus();
    hooks_->SetMainCaption();
}

void frmMain::afterServerSettings() {
    if (!NodesInUse()) OpenListenPort();
    refreshNodeList(true);
    if (ServerConfig.mintotray == 1) {
        if (ServerState == StateStopped)
            hooks_->AddIcon(QStringLiteral("ZELK32 - Stopped"), 102);
        else if (ServerState == StateOffline)
            hooks_->AddIcon(QStringLiteral("ZELK32 - Offline"), 103);
        else
            hooks_->AddIcon(QStringLiteral("ZELK32 - Online"), 101);
    } else {
        hooks_->RemoveIcon();
    }
    // Automatic node set-up is offered only while nodes are not set up at
    // each start anyway.
    for (QAction* a : findChildren<QAction*>(QStringLiteral("mnuSettingsAutoNodeSetup")))
        a->setEnabled(ServerConfig.autoconfig == 0);
    if (ServerConfig.updatetype >= 1)
        Timer5.start();
    else
        Timer5.stop();
}

// ---- shut-down -----------------------------------------------------------------

void frmMain::mnuFileExit_Click() {
    if (unloaded_) return;
    if (!Form_QueryUnload(CloseFrom::Menu)) return;
    Form_Unload();
}

void frmMain::closeEvent(QCloseEvent* e) {
    if (unloaded_) {
        e->accept();
        return;
    }
    if (!Form_QueryUnload(CloseFrom::CloseBox)) {
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

bool frmMain::Form_QueryUnload(CloseFrom from) {
    if (ServerState == StateLoading) return false;
    if (from == CloseFrom::CloseBox && ServerConfig.closetotaskbar == 1) {
        showMinimized();
        return false;
    }
    bool ok = true;
    const bool clean = trapped("Form_QueryUnload", [&] {
        // A local session's window ends with the server, and nobody could
        // reach the session after it: it is ended, once the sysop agrees.
        NodeCommands* commands = NodeCommands::of(this);
        if (commands && commands->localSessionRuns()) {
            const bool told = from == CloseFrom::Terminate || from == CloseFrom::NoListener;
            if (!told && !ui::question(this, QStringLiteral("ZELK32 Shutdown"),
                                       QStringLiteral("The local session on node 0 ends with ZELK32.\r\nDo you want to proceed?"),
                                       ui::Answer::Yes)) {
                ok = false;
                return;
            }
            commands->endLocalSession();
        }
        if (from != CloseFrom::NoListener && NodesInUse()) {
            const QString title = QStringLiteral("ZELK32 Shutdown");
            const bool told = from == CloseFrom::Terminate;
            if (!told && !ui::question(this, title,
                                       QStringLiteral("ZELK32 detects there are BBS nodes in use!\r\nDo you want to proceed?"),
                                       ui::Answer::No)) {
                ok = false;
                return;
            }
            if (told || ui::question(this, title, QStringLiteral("Do you wish to force all nodes to close before exiting?"),
                                     ui::Answer::No)) {
                for (qint16 n = 1; n <= MainConfig.maxchannelno; ++n) {
                    if (!NodesInUse()) break;
                    // Only a process that really is this server's node is ended,
                    // never whatever pid a tracking file names.
                    const qint32 pid = IsUserOnline(n) ? NodeProcessId(n) : 0;
                    if (pid != 0 && NodeCommands::isServersNode(n, pid) && KillProcessTree(pid, false) != 0) {
                        ResetNode(n);
                        PurgeNode(n);
                        QString error;
                        if (!deleteIfExists(nodeBatchFile(n), error))
                            ErrorLog(QStringLiteral("Form_QueryUnload"), ProgramVersion, kForm, error);
                    }
                    QCoreApplication::processEvents();
                }
            }
        }
        ServerState = StateUnloading;
        // The node windows close; the telnet nodes run on as they are.
        if (commands) commands->windows().closeAll();
        for (QTimer* t : {&Timer1, &Timer2, &Timer3, &Timer4, &Timer5}) t->stop();
        WidgetWindowFrame frame(this);
        SaveDat(frame);
        QCoreApplication::processEvents();
        PurgeAllNodes();
        CleanupLastRun();
        Zelk32Log(QStringLiteral("--- ZELK32 Unloaded"));
    });
    // After a trapped error the unload goes on.
    if (!clean) unloadFailed(this);
    return ok || !clean;
}

void frmMain::Form_Unload() {
    unloaded_ = true;
    ServerState = StateUnloading;
    const bool clean = trapped("Form_Unload", [this] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it)
            if (*it != this && (*it)->isVisible()) (*it)->close();
        hooks_->RemoveIcon();
    });
    if (!clean) unloadFailed(this);
    sckListen->close();
    hide();
    emit ended();
}

// ---- timers --------------------------------------------------------------------

void frmMain::Timer1_Timer() {
    trapped("Timer1_Timer", [this] {
        ConnectingNode = 0;
        StartupLockHeld = false;
        notePlace();
        TipTicks = TipTicks < 10 ? TipTicks + 1 : 0;
    });
}

void frmMain::Timer2_Timer() {
    qint32 h = 0;
    int n = ServerConfig.startnode;
    bool failed = false;
    try {
        const int first = ServerConfig.startnode;
        const int end = int(ServerConfig.startnode) + int(ServerConfig.maxconnections);
        for (int k = first; k < end; ++k) NodeWindowHandle(qint16(k));
        n = first;
        // The next node from n on that has a tracking file, found by the
        // files' own names (a tick costs the same however many files the
        // temp folder holds); `end` when none has. A tracking file that
        // cannot be looked at frees no node either, and is told once.
        int nextTracked = first - 1;
        do {
            if (nextTracked < n) {
                nextTracked = n;
                for (; nextTracked < end; ++nextTracked) {
                    const QString tracking = trackingFile(nextTracked);
                    QString why;
                    const BoardFile state = boardFileState(tracking, why);
                    tellFileOnce(state != BoardFile::Unreadable, QStringLiteral("look at"), tracking,
                                 QStringLiteral("Timer2_Timer"), kForm, why);
                    if (state == BoardFile::Unreadable) nextTracked = end;
                    if (state != BoardFile::Missing) break;  // tracked, or the pass ends
                }
            }
            if (nextTracked >= end) break;
            if (ServerState == StateUnloading) {
                Timer2.stop();
                return;
            }
            freeIfEnded(qint16(n), h);
            // A node whose board this server did not start (one that ran on
            // through a restart) is watched from now on as well.
            if (!nodeWatches_.contains(qint16(n)) && !unpurged_.contains(qint16(n)) && CheckFileExists(trackingFile(n)))
                watchNode(qint16(n));
            ++n;
            QCoreApplication::processEvents();
        } while (n < end);

        // The node list follows CONTROL.DAT. A missing file counts as
        // changed: the list writes it anew. One that is there but cannot be
        // looked at is no missing file: nothing is written over it, and it
        // is told once until it can be looked at again.
        // (One failure with the reads of its records.)
        const QString control = plat::hostPath(controlDatLayout().dosPath());
        const plat::PathState state = plat::pathState(control);
        const QFileInfo info(control);
        if (state.unusable()) {
            tellFileOnce(false, QStringLiteral("read"), controlDatLayout().dosPath(), QStringLiteral("Timer2_Timer"), kForm,
                         plat::unreadableText(state.reason, controlDatLayout().dosPath()));
            return;
        }
        if (state.missing()) {
            refreshNodeList(false);
            ControlDatTime = QFileInfo(control).lastModified();
        } else if (ControlDatTime.secsTo(info.lastModified()) >= 1) {
            ControlDatTime = info.lastModified();
            refreshNodeList(false);
        } else if (lstNodelist->count() > 0 && !lstNodelist->item(0)->text().contains(QLatin1String(" - Waiting...")) &&
                   !IsUserOnline(0)) {
            refreshNodeList(false);
        }
    } catch (const std::exception&) {
        failed = true;
    } catch (...) {
        failed = true;
    }
    if (!failed) return;
    DebugText(QStringLiteral("Error: Error in Timer2 Routine. Please send the following information to "
                             "the board's support address:"));
    DebugText(QStringLiteral("Handle: %1").arg(h));
    DebugText(QStringLiteral("Node: %1").arg(n));
    DebugText(QStringLiteral("Kill: ") + trackingFile(n));
    DebugText(QStringLiteral("---Done."));
    Zelk32Log(QStringLiteral("Error in Timer2 Routine"));
    ErrorLog(QStringLiteral("Timer2_Timer"), ProgramVersion, kForm, QStringLiteral("Node watch failed"));
}

void frmMain::freeIfEnded(qint16 n, qint32& h) {
    if (!CheckFileExists(trackingFile(n))) {
        unpurged_.remove(n);
        return;
    }
    h = NodeWindowHandle(n);
    if (h != 0 && plat::isWindow(quint32(h))) {
        nodeInUse(n);
        return;
    }
    if (ServerState == StateUnloading) return;
    // A node freed already whose files would not go: its end was told when
    // it was freed, and the failure once; each tick only tries the files
    // again, until they go.
    if (unpurged_.contains(n)) {
        if (PurgeNode(n)) unpurged_.remove(n);
        return;
    }
    // Only a node that had a caller has a connection to close: one this
    // server started or saw running, or whose record shows a caller. A
    // tracking file left over (one the start-up could not remove) is no
    // call.
    qint16 flag = 0;
    const Node before = GetNode(n, flag);
    const bool hadCall = nodesInUse_.contains(n) || (flag == 0 && !nodeRowIdle(before));
    if (ServerState != StateUnloading) ResetNode(n);
    if (ServerState != StateUnloading && !PurgeNode(n)) unpurged_.insert(n);
    nodesInUse_.remove(n);
    if (!hadCall) return;
    if (ServerState != StateUnloading) DebugText(clockText() + QStringLiteral(" : Node %1 Disconnected").arg(n));
    if (ServerState != StateUnloading) Zelk32Log(QStringLiteral("(%1) Connection Closed").arg(n));
}

void frmMain::nodeInUse(qint16 n) {
    nodesInUse_.insert(n);
    unpurged_.remove(n);
}

void frmMain::watchNode(qint16 n) {
    const qint64 pid = NodeProcessId(n);
    if (plat::ProcessEndWatch* old = nodeWatches_.take(n)) {
        if (old->pid() == pid) {
            nodeWatches_.insert(n, old);
            return;
        }
        old->deleteLater();
    }
    if (pid <= 0) return;
    if (plat::isProcessAlive(pid)) nodeInUse(n);
    // The tick frees the node too, where the watch is late.
    nodeWatches_.insert(n, new plat::ProcessEndWatch(pid, [this, n, pid] { nodeProcessEnded(n, pid); }, this));
}

void frmMain::nodeProcessEnded(qint16 n, qint64 pid) {
    if (plat::ProcessEndWatch* w = nodeWatches_.value(n); w && w->pid() == pid) {
        nodeWatches_.remove(n);
        w->deleteLater();
    }
    trapped("nodeProcessEnded", [&] {
        // The watcher's tick does nothing while the server unloads either.
        if (ServerState == StateUnloading) return;
        // Purged meanwhile, or the node has started anew for another caller.
        if (NodeProcessId(n) != pid) return;
        qint32 h = 0;
        freeIfEnded(n, h);
    });
}

void frmMain::Timer3_Timer() {
    trapped("Timer3_Timer", [this] {
        LoadCfg(CfgLoad::Reload);
        hooks_->CheckStats();
        if (ServerConfig.dailymaint == 1) hooks_->IncreaseIdleMins();
        if (ServerConfig.networktossing == 1) hooks_->TossNetworkMail();
        if (ServerConfig.refreshstatsinterval > 0) {
            if (++StatsTicks >= ServerConfig.refreshstatsinterval) {
                hooks_->RefreshStatus();
                StatsTicks = 0;
            }
        } else {
            StatsTicks = 0;
        }
        // One count with UpdateLodestar's own, which sets it (start-up, menu).
        if (ServerConfig.lodestarenable == 1) hooks_->LodestarMinute();
        if (ServerConfig.mintotray == 1) hooks_->CheckIcon();
        hooks_->RunTriggers();
    });
}

void frmMain::Timer4_Timer() {
    trapped("Timer4_Timer", [this] {
        DebugPane::instance().resetOnNewDay();
        if (RefreshDelay > 0 && RefreshDelay < 30) ++RefreshDelay;
        if (RefreshDelay >= 30) {
            hooks_->RefreshStatus();
            StatsTicks = 0;
            RefreshDelay = 0;
        }
        const QDateTime now = plat::Clock::now();
        const QString today = QLocale::c().toString(now.date(), QStringLiteral("yyMMdd"));
        // Only a maintenance that ran starts the refresh delay: while the
        // day's stamp cannot be written the check repeats every tick, and
        // must not hold the panels' refresh back. Not while the server
        // loads (a box of the start-up lets ticks in): the day's lines come
        // after the start's "Loaded".
        if (!loading_ && ServerConfig.dailymaint == 1 &&
            (MainConfig.maintdate.trimmed() != today || hooks_->MaintenanceOwed()) && hooks_->DoDailyMaintenance()) {
            StatsTicks = 0;
            RefreshDelay = 1;
        }
        const QTime t = now.time();
        if (ServerConfig.eventbatch == 1 && ServerConfig.eventbatchdate.trimmed() != today &&
            t.hour() * 3600 + t.minute() * 60 >= 60)
            hooks_->RunEventBatch();
        if (ServerConfig.zelkevents == 1) hooks_->RunEvents();
        if (ServerConfig.monitortimezone == 1 && t.second() == 0 &&
            (t.minute() == 0 || t.minute() == 1 || t.minute() == 30 || t.minute() == 31))
            hooks_->CheckTimeZone();
    });
}

void frmMain::Timer5_Timer() {
    trapped("Timer5_Timer", [this] { hooks_->UpdaterTick(); });
}
