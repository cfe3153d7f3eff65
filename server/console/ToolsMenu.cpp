/*
 * Builds the Tools menu and the helpers behind it. Each entry is an action carrying an object
 * name, and its handler runs inside console::trapped under a procedure name. DOS tools and the
 * database cleaner run through batch files written into the main board directory: a FLG file named
 * after the tool's word marks a running tool, flagUp reads it before anything is started, and
 * writeAndStart writes the batch and starts it through a replaceable starter. The batch itself
 * creates and removes the flag and deletes itself. A cleaner run is watched until its process ends
 * and is then judged from its level file and from whether its batch is still there.
 */
#include "server/console/ToolsMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/ProcessWatch.h"
#include "platform/ShellOpen.h"
#include "server/board/FunctionBlocks.h"
#include "server/board/Scripts.h"
#include "server/console/Companion.h"
#include "server/console/SettingsMenu.h"
#include "server/console/ToolsContext.h"
#include "server/jobs/CleanerOutcome.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/databases/DatabaseReports.h"
#include "server/databases/NetDatabaseReport.h"
#include "server/databases/OrphanFiles.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "server/users/UserListEditor.h"
#include "server/networks/MailingLists.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/CompileForm.h"
#include "shared/CommonFunctions.h"
#include "shared/NetLookup.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/ui/Ui.h"

namespace console {

// Formatted with the C locale, so the digits and separators never follow the user's locale.
QString clockText() { return QLocale::c().toString(plat::Clock::time(), QStringLiteral("HH:mm:ss")); }

}  // namespace console

namespace tools {
namespace {

const QString kForm = QStringLiteral("frmMain");

QString mainDir() { return boardDir(BoardDir::Main); }
QString inMain(const QString& name) { return plat::dosJoin(mainDir(), name); }

const ModuleLog logError{kForm};

// The tool batch: header, flag, the tool's line, flag and batch removed.
jobs::BatchText toolBatch(const QString& word, const QString& toolLine, const QDateTime& now, bool leavesLevel = false) {
    jobs::BatchText lines(now);
    const QString m = mainDir();
    lines.line(u"CD /D {}", {m}).line(u"ECHO {} > {}.FLG", {word, word});
    lines.line(toolLine);
    if (leavesLevel) jobs::addLevelLine(lines, m, word, true);
    lines.line(u"CD /D {}", {m})
        .line(u"DEL {}.FLG > NUL.", {word})
        .line(u"DEL {path}\\{}.BAT > NUL.", {m, word})
        .line(u"EXIT");
    return lines;
}

// The default starter runs the batch by its host path in a new console, titled with the batch's
// file name and working in the main directory. A failure without a reason gets a generic text, so
// callers always have something to log and show.
plat::StartedProcess startBatch(const QString& dosPath, int show) {
    plat::StartOptions o;
    const QString host = plat::hostPath(dosPath);
    o.commandLine = plat::commandLineFor(host);
    o.title = QFileInfo(host).fileName();
    o.show = show;
    o.console = plat::ConsoleMode::New;
    o.workDir = mainDir();
    plat::StartedProcess p = startBatchWatchingRefusals(o, host);
    if (!p.ok() && p.error.isEmpty()) p.error = QStringLiteral("The batch file could not be started");
    return p;
}

// A function-local static: one starter for the process, made from startBatch on first use and
// replaced through setBatchStarter.
BatchStarter& starter() {
    static BatchStarter s = startBatch;
    return s;
}

// Writes and starts one tool batch; the batch itself makes the flag, so a
// batch that could not be written leaves none behind. One that could not be
// written or started is logged and said in a box naming `program`.
Outcome writeAndStart(const QString& word, const jobs::BatchText& lines, int show, const QString& trap,
                      const QString& program, qint64* pid = nullptr) {
    const QString batch = inMain(word + QStringLiteral(".BAT"));
    QString error;
    plat::StartedProcess started;
    // The starter runs only once the batch is written; otherwise error keeps the writer's reason
    // for the log and the box.
    if (jobs::writeBatchFile(batch, lines, error)) {
        started = starter()(batch, show);
        error = started.error;
    }
    if (!started.ok()) {
        logError(trap, error);
        ui::error(nullptr, QStringLiteral("ZELK32 - Error"), program + QStringLiteral(" could not be started.\r\n") + error);
        return Outcome::Failed;
    }
    // The pid is handed out only after a start; the cleaner's watch needs it.
    if (pid) *pid = started.pid;
    return Outcome::Started;
}

// The cleaning the menu started is judged when its batch ends: a cleaner
// that failed (its level left beside the batch) or a batch stopped before
// its end is said in the debug pane and the event log, with the cleaner's
// own lines in the error log since `mark`, its length at the start.
struct CleaningRun {
    qint64 mark = -1;       // the error log's length at the start
    dev_t device = 0;       // the batch's file, which the next run's is not
    ino_t inode = 0;
};

// lstat does not follow links. The answer is true only for a regular file at that path with the
// recorded device and inode, so a batch written later under the same name is not mistaken for this
// run's.
bool sameFile(const QString& dosPath, dev_t device, ino_t inode) {
    struct stat st {};
    return ::lstat(QFile::encodeName(plat::hostPath(dosPath)).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == device && st.st_ino == inode;
}

void judgeCleaning(const CleaningRun& run) {
    const qint64 mark = run.mark;
    QString seen;
    const int level =
        jobs::takeCleanerLevel(inMain(QStringLiteral("ZK32MOPR.LVL")), seen, QStringLiteral("mnuToolsMopper_Click"));
    // The batch removes itself at its end: its file still here was stopped.
    const bool stopped = level == -1 && sameFile(inMain(QStringLiteral("ZK32MOPR.BAT")), run.device, run.inode);
    if (level == -1 && !stopped) return;
    const QString what =
        jobs::cleanerFailure(QStringLiteral("Mopper /SUPERCLEAN"), QStringLiteral("ZK32MOPR"), level, seen, mark);
    // The same HH:mm:ss C-locale form as clockText, taken from Clock::now.
    DebugText(QLocale::c().toString(plat::Clock::now().time(), QStringLiteral("HH:mm:ss")) +
              QStringLiteral(" : Database Cleaning Failed: ") + what);
    Zelk32Log(QStringLiteral("Database Cleaning Failed: ") + what);
}

// Each run has a watch of its own, judged at the moment its batch ends and
// held by the application, so it goes with it at the end.
void watchCleaning(qint64 pid, qint64 mark) {
    CleaningRun run;
    run.mark = mark;
    struct stat st {};
    // The batch's identity is taken right after the start, before the batch can end and delete
    // itself. If lstat fails, device and inode stay zero.
    if (::lstat(QFile::encodeName(plat::hostPath(inMain(QStringLiteral("ZK32MOPR.BAT")))).constData(), &st) == 0) {
        run.device = st.st_dev;
        run.inode = st.st_ino;
    }
    // The callback holds a shared QPointer to its own watch so it can deleteLater it. The QPointer
    // turns null if the application destroys the watch first, and the check below then skips the
    // delete.
    auto self = std::make_shared<QPointer<plat::ProcessEndWatch>>();
    *self = new plat::ProcessEndWatch(
        pid,
        [self, run] {
            // run is a copy held by the outer lambda. The inner lambda takes it by reference,
            // which is sound because trapped runs it at once.
            console::trapped(QStringLiteral("mnuToolsMopper_Click"), [&run] { judgeCleaning(run); });
            if (*self) (*self)->deleteLater();
        },
        qApp);
}

}  // namespace

// A null starter puts startBatch back, so an installed starter can be undone by passing an empty
// one.
void setBatchStarter(BatchStarter s) { starter() = s ? std::move(s) : BatchStarter(startBatch); }

// The batch word, program and trap name of each tool; any other value falls to QRX's names.
DosToolNames dosToolNames(DosTool tool) {
    switch (tool) {
    case DosTool::Pluvo:
        return {QStringLiteral("ZK32PLVO"), QStringLiteral("PLUVO.EXE"), QStringLiteral("mnuToolsDosStringEditor_Click")};
    case DosTool::Setmoor:
        return {QStringLiteral("ZK32SMCF"), QStringLiteral("SETMOOR.EXE"), QStringLiteral("mnuToolsDosSetmoor_Click")};
    case DosTool::Qrx:
    default:
        return {QStringLiteral("ZK32QRX"), QStringLiteral("QRX.EXE"), QStringLiteral("mnuToolsDosQrx_Click")};
    }
}

jobs::BatchText dosToolBatch(DosTool tool, const QDateTime& now) {
    const DosToolNames n = dosToolNames(tool);
    return toolBatch(n.word, n.program, now);
}

// override adds /OVERRIDE. runMopper passes it exactly when nodes were busy and the sysop chose to
// go on.
jobs::BatchText mopperBatch(bool override, const QDateTime& now) {
    return toolBatch(QStringLiteral("ZK32MOPR"),
                     override ? QStringLiteral("MOPPER.EXE /SUPERCLEAN /OVERRIDE") : QStringLiteral("MOPPER.EXE /SUPERCLEAN"),
                     now, true);
}

// Whether a tool's flag says it still runs: nullopt when the flag is there
// but cannot be looked at, which is logged under `trap` and said in a box
// naming `program` (the tool is then not started: whether it runs is
// unknown).
std::optional<bool> flagUp(const QString& word, const QString& trap, const QString& program) {
    QString error;
    // fileHere maps an unmappable path to Missing. The tool is then started, and the batch writer
    // reports the path.
    switch (console::fileHere(inMain(word + QStringLiteral(".FLG")), error)) {
    case BoardFile::Missing: return false;
    case BoardFile::Present: return true;
    case BoardFile::Unreadable: break;
    }
    logError(trap, error);
    ui::error(nullptr, QStringLiteral("ZELK32 - Error"),
              program + QStringLiteral(" was not started: whether it still runs cannot be told.\r\n") + error);
    return std::nullopt;
}

// StillRunning when the flag is up: nothing is started and nothing is said here.
Outcome runDosTool(DosTool tool) {
    const DosToolNames n = dosToolNames(tool);
    const std::optional<bool> running = flagUp(n.word, n.trap, n.program);
    if (!running) return Outcome::Failed;
    if (*running) return Outcome::StillRunning;
    // The DOS tools are interactive: a normal window with the focus.
    return writeAndStart(n.word, dosToolBatch(tool, plat::Clock::now()), plat::SW_SHOWNORMAL, n.trap, n.program);
}

Outcome runMopper(QWidget* owner, const std::function<bool()>& anyNodeBusy) {
    const std::optional<bool> running =
        flagUp(QStringLiteral("ZK32MOPR"), QStringLiteral("mnuToolsMopper_Click"), QStringLiteral("MOPPER.EXE"));
    if (!running) return Outcome::Failed;
    if (*running) return Outcome::StillRunning;
    // The Tools menu passes an empty function, so NodesInUse decides.
    const bool busy = anyNodeBusy ? anyNodeBusy() : NodesInUse();
    if (busy && !ui::question(owner, QStringLiteral("ZELK - Database Cleaning"),
                              QStringLiteral("The BBS is currently active. Do you want to force this action?")))
        return Outcome::Declined;
    qint64 mark = -1;
    QString error;
    // Prepares the run before its batch is written and sets mark, the error log length that
    // judgeCleaning later reads from.
    if (!jobs::prepareCleanerRun(mainDir(), QStringLiteral("ZK32MOPR"), QStringLiteral("mnuToolsMopper_Click"),
                                 plat::Clock::now(), mark, error)) {
        logError(QStringLiteral("mnuToolsMopper_Click"), error);
        ui::error(nullptr, QStringLiteral("ZELK32 - Error"), QStringLiteral("MOPPER.EXE could not be started.\r\n") + error);
        return Outcome::Failed;
    }
    qint64 pid = 0;
    // busy doubles as the override: a forced run gets /OVERRIDE, a run on an idle board does not.
    const Outcome o = writeAndStart(QStringLiteral("ZK32MOPR"), mopperBatch(busy, plat::Clock::now()),
                                    plat::SW_SHOWMINNOACTIVE, QStringLiteral("mnuToolsMopper_Click"),
                                    QStringLiteral("MOPPER.EXE"), &pid);
    // Only a run that actually started gets a watch.
    if (o == Outcome::Started) watchCleaning(pid, mark);
    return o;
}

bool droneUserNumber(qint32& user, QString& error) {
    const QString cfg = inMain(QStringLiteral("DRONE32.CFG"));
    // The number defaults to 1, and a missing DRONE32.CFG is no error and keeps it.
    user = 1;
    switch (boardFileState(cfg, error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    QByteArray image;
    if (!rec::readRecordBytes(cfg, 250, 1, image, error)) return false;
    // The user number is the little-endian 32-bit value at byte 232 of the record read.
    user = qFromLittleEndian<qint32>(image.constData() + 232);
    return true;
}

bool createHandles(QWidget* owner, bool fid) {
    const QString name = fid ? kFidoHandlesFile : kInternetHandlesFile;
    const QString title = QStringLiteral("ZELK - Create ") + name;
    // Nothing is written unless the sysop confirms.
    if (!ui::question(owner, title, QStringLiteral("Are you sure you want to create a new %1?").arg(name))) return false;
    qint32 user = 1;
    QString error;
    // The list's own writer logs its failures; the user's number is logged here.
    const bool numbered = droneUserNumber(user, error);
    if (!numbered)
        logError(fid ? QStringLiteral("mnuToolsNetworkHandlesfid_Click") : QStringLiteral("mnuToolsNetworkHandles_Click"),
                 error);
    // A failed user number becomes a failed Written, so the same result box reports it. The
    // function returns whether the list was written.
    const Written written = !numbered ? Written::failed(error)
                            : fid     ? CreateHandlesFID(user, QString())
                                      : CreateHandlesUIP(user, QString());
    ui::success(owner, title, written, QStringLiteral("%1 has been created.").arg(name),
                QStringLiteral("%1 could not be created.").arg(name));
    return written.ok();
}

void showUserEditor(QWidget* owner) {
    // DialogOpen is true for the editor's whole modal run; the destructor clears it even if exec
    // throws.
    struct Open {
        Open() { DialogOpen = true; }
        ~Open() { DialogOpen = false; }
    } open;
    zelkusereditor window(owner);
    window.exec();
}

void togglePager(const QString& caption) {
    const QString flag = inMain(QStringLiteral("PAGER.FLG"));
    // The line follows only a flag written or removed; ClearFile logs its
    // own failure.
    if (caption == QLatin1String("Turn &Pager On")) {
        if (ClearFile(flag, QStringLiteral("On"))) DebugText(console::clockText() + QStringLiteral(" : SysOp is Available"));
        return;
    }
    // Anything at the flag's name goes: the removal names what cannot.
    QString why;
    if (!plat::removeFile(plat::hostPath(flag), why)) {
        logError(QStringLiteral("mnuToolsPager_Click"), why);
        return;
    }
    DebugText(console::clockText() + QStringLiteral(" : SysOp is Not Available"));
}

// The caption names the next action from the flag's presence, so after a toggle it offers the
// opposite one.
QString pagerCaption() {
    return CheckFileExists(inMain(QStringLiteral("PAGER.FLG"))) ? QStringLiteral("Turn &Pager Off")
                                                                 : QStringLiteral("Turn &Pager On");
}

void openCompanion(QWidget*, const QString& exe, bool mustExist, const QString& trap) {
    // Ferro is the board's own copy, else ours, as the mail indicator finds it.
    const bool ferro = exe.compare(QLatin1String("FERRO.EXE"), Qt::CaseInsensitive) == 0;
    const QString file = ferro ? companion::ferroProgram() : inMain(exe);
    // With mustExist (only Ferro in this menu), a program that cannot be found is silently not
    // opened.
    if (mustExist && (file.isEmpty() || !CheckFileExists(file))) return;
    // An empty Ferro path falls back to FERRO.EXE in the main directory.
    const plat::ShellResult o = plat::shellOpen(file.isEmpty() ? inMain(exe) : file, QString(), QString(),
                                                plat::SW_SHOWNORMAL);
    // The shell's answer is not looked at; a start that failed is only noted.
    if (!o.ok) logError(trap, o.error);
}

void createFileList(QWidget* owner) {
    const QString title = QStringLiteral("ZELK - Create File Area Listing");
    // The question's default is No, so requestable is true only on an explicit Yes.
    const bool requestable = ui::question(owner, title, QStringLiteral("List only FREQable files?"), ui::Answer::No);
    QString error;
    const Written written = Written::from(CreateFileList(requestable, error), error);
    // Any answer but Yes to viewing ends here, and so does a failed write.
    if (ui::success(owner, title, written, QStringLiteral("BBSFILES.TXT has been created.\r\nWould you like to view it?"),
                    QStringLiteral("BBSFILES.TXT could not be created."), ui::Buttons::YesNo,
                    ui::Answer::Yes) != ui::Answer::Yes)
        return;
    const plat::ShellResult o =
        plat::openWithTextEditor(plat::hostPath(fileListPath()));
    if (o.ok) return;
    logError(QStringLiteral("mnuToolsDatabaseCreateFileList_Click"), o.error);
    ui::error(owner, title, QStringLiteral("BBSFILES.TXT could not be opened.\r\n") + o.error);
}

}  // namespace tools

// ---- the menu -------------------------------------------------------------------

ToolsMenu::ToolsMenu(QMenu* menu, ConsoleMenuContext context) : QObject(menu), menu_(menu), ctx_(std::move(context)) {
    using namespace tools;
    // The order of the add calls sets the menu order, and the object names are the ones the window
    // finds actions by.
    QWidget* owner = ctx_.owner;
    QMenu* m = menu_;
    m->setObjectName(QStringLiteral("mnuTools"));

    add(m, QStringLiteral("mnuToolsLogin"), QStringLiteral("&Local Login"), ctx_.localLogin);
    // Toggles by the current caption, then resets the caption from the flag, then lets the window
    // update the pager indicator and the tray caption.
    pager_ = add(m, QStringLiteral("mnuToolsPager"), QStringLiteral("Turn &Pager On"), [this] {
        tools::togglePager(pager_->text());
        updatePagerCaption();
        if (ctx_.checkPager) ctx_.checkPager();
    });
    m->addSeparator();
    add(m, QStringLiteral("mnuToolsUserEditor"), QStringLiteral("&User Editor"), [owner] { showUserEditor(owner); });
    add(m, QStringLiteral("mnuToolsFbEditor"), QStringLiteral("&Function Block Editor"),
        [owner] { board::ShowFunctionBlockFiles(owner); });
    add(m, QStringLiteral("mnuToolsScriptEditor"), QStringLiteral("&Script Editor"),
        [owner] { board::ShowScriptFiles(owner); });
    m->addSeparator();

    QMenu* z32 = submenu(QStringLiteral("mnuToolsZ32"), QStringLiteral("Z32 Programs"));
    // Each program's trap is its name plus _Click, used both for the action's guard and for
    // openCompanion's log.
    auto companion = [this, owner, z32](const char* name, const char* caption, const char* exe, bool mustExist) {
        const QString trap = QLatin1String(name) + QStringLiteral("_Click");
        add(z32, QLatin1String(name), QLatin1String(caption),
            [owner, exe, mustExist, trap] { openCompanion(owner, QLatin1String(exe), mustExist, trap); }, trap);
    };
    companion("mnuToolsZ32Chirp32", "CHIRP32", "CHIRP32.EXE", false);
    companion("mnuToolsZ32Drone32", "DRONE32", "DRONE32.EXE", false);
    z32->addSeparator();
    companion("mnuToolsZ32Tandem", "Tandem", "TANDEM.EXE", false);
    companion("mnuToolsZ32Ferro", "Ferro", "FERRO.EXE", true);
    companion("mnuToolsZ32FEDO", "FEDO", "FEDO.EXE", false);
    QAction* sep2 = m->addSeparator();
    sep2->setObjectName(QStringLiteral("mnuToolsSeperator2"));

    QMenu* dos = submenu(QStringLiteral("mnuToolsDos"), QStringLiteral("D&OS Tools"));
    add(dos, QStringLiteral("mnuToolsDosSetmoor"), QStringLiteral("Setmoor"), [] { runDosTool(DosTool::Setmoor); },
        dosToolNames(DosTool::Setmoor).trap);
    add(dos, QStringLiteral("mnuToolsDosQrx"), QStringLiteral("QRX"), [] { runDosTool(DosTool::Qrx); },
        dosToolNames(DosTool::Qrx).trap);
    add(dos, QStringLiteral("mnuToolsDosStringEditor"), QStringLiteral("Pluvo"), [] { runDosTool(DosTool::Pluvo); },
        dosToolNames(DosTool::Pluvo).trap);

    QMenu* db = submenu(QStringLiteral("mnuToolsDatabase"), QStringLiteral("&Database Tools"));
    add(db, QStringLiteral("mnuToolsDatabaseMopper"), QStringLiteral("&Cleanup Databases"),
        [owner] { runMopper(owner, {}); }, QStringLiteral("mnuToolsMopper_Click"));
    db->addSeparator();
    add(db, QStringLiteral("mnuToolsDatabaseCheckDupes"), QStringLiteral("Check for &Duplicate Filenames"),
        [] { CheckDbDupes(); });
    add(db, QStringLiteral("mnuToolsDatabaseCheckOrphans"), QStringLiteral("Check for &Orphaned Files"),
        [owner] { showOrphanFiles(owner); });
    db->addSeparator();
    add(db, QStringLiteral("mnuToolsDatabaseViewGateReport"), QStringLiteral("&Gated Database Report"),
        [] { CheckGatedDatabases(); });
    add(db, QStringLiteral("mnuToolsDatabaseViewNetReport"), QStringLiteral("&Networked Database Report"),
        [owner] { showNetworkReport(owner); });
    add(db, QStringLiteral("mnuToolsDatabaseViewActivityReport"), QStringLiteral("&Message Activity Report"),
        [] { CheckMessageActivity(); });
    db->addSeparator();
    add(db, QStringLiteral("mnuToolsDatabaseCreateFileList"), QStringLiteral("Create &File Area List Report"),
        [owner] { createFileList(owner); });

    QMenu* net = submenu(QStringLiteral("mnuToolsNetwork"), QStringLiteral("&Network Tools"));
    add(net, QStringLiteral("mnuToolsNetworkToss"), QStringLiteral("&Toss Network Packets"),
        [] { TimedJobs::instance().TossNetworkMail(); });
    add(net, QStringLiteral("mnuToolsNetworkCompile"), QStringLiteral("&Compile Nodelist"),
        [owner] { settings::modalEditor([owner] { net::showCompileForm(owner); }); });
    net->addSeparator();
    add(net, QStringLiteral("mnuToolsNetworkEdit"), QStringLiteral("&Edit Available Networks"),
        [owner] { net::ShowNetworkEditor(owner); });
    net->addSeparator();
    add(net, QStringLiteral("mnuToolsNetworkHandlesfid"), QStringLiteral("Create HANDLES.&FID"),
        [owner] { createHandles(owner, true); }, QStringLiteral("mnuToolsNetworkHandlesfid_Click"));
    add(net, QStringLiteral("mnuToolsNetworkHandles"), QStringLiteral("Create HANDLES.&UIP"),
        [owner] { createHandles(owner, false); }, QStringLiteral("mnuToolsNetworkHandles_Click"));
    net->addSeparator();
    add(net, QStringLiteral("mnuToolsNetworkInetTwit"), QStringLiteral("Internet &TWIT List Configuration"),
        [owner] { net::ShowTwitList(owner); });
    add(net, QStringLiteral("mnuToolsNetworkMailingLists"), QStringLiteral("&Mailing List Configuration"),
        [owner] { net::ShowMailingLists(owner); });
    m->addSeparator();

    add(m, QStringLiteral("mnuToolsZkconfigDiagnostics"), QStringLiteral("BBS Path Dia&gnostics"),
        [] { RunDiagnostics(); });
    add(m, QStringLiteral("mnuToolsResetControl"), QStringLiteral("Hard Reset All Nodes"), ctx_.hardReset);
    m->addSeparator();
    add(m, QStringLiteral("mnuToolsEventBat"), QStringLiteral("Execute &ZK32EVNT.BAT"),
        [] { TimedJobs::instance().RunEventBatch(TimedJobs::Caller::Menu); });
    add(m, QStringLiteral("mnuToolsLodestar"), QStringLiteral("Update Lodestar"),
        [] { TimedJobs::instance().UpdateLodestar(); });

    // The initial caption follows the flag as it stands, not the "Turn &Pager On" given at
    // creation.
    updatePagerCaption();
}

// A null handler leaves the entry disabled. Otherwise the procedure is the given trap, or name
// plus _Click, and every trigger runs inside console::trapped.
QAction* ToolsMenu::add(QMenu* m, const QString& name, const QString& caption, std::function<void()> handler,
                        const QString& trap) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    if (!handler) {
        // Its editor or report is not part of this server yet.
        a->setEnabled(false);
        return a;
    }
    const QString procedure = trap.isEmpty() ? name + QStringLiteral("_Click") : trap;
    // The connection is owned by this object, a child of the menu, so it ends with the menu.
    connect(a, &QAction::triggered, this, [procedure, handler] { console::trapped(procedure, handler); });
    return a;
}

// The QMenu and its menu action both carry the name, which is why action() prefers a plain action.
QMenu* ToolsMenu::submenu(const QString& name, const QString& caption) {
    QMenu* sub = menu_->addMenu(caption);
    sub->setObjectName(name);
    sub->menuAction()->setObjectName(name);
    return sub;
}

QAction* ToolsMenu::action(const QString& name) const {
    if (!menu_) return nullptr;
    // findChildren searches recursively and returns the first plain action with the name. The
    // fallback returns a submenu's action of that name, or null.
    for (QAction* a : menu_->findChildren<QAction*>(name))
        if (!a->menu()) return a;
    return menu_->findChild<QAction*>(name);
}

void ToolsMenu::updatePagerCaption() {
    // pager_ is checked because the constructor calls this once it has been set, and callers may
    // too.
    if (pager_) pager_->setText(tools::pagerCaption());
}
