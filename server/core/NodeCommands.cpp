/*
 * Carries out the node and tools commands of the server window: showing, hiding, closing and
 * resetting node windows, sending the sysop's keys, blocking or editing a node's caller, starting
 * the local login on node 0 and writing the telnet channel preset. Each handler runs its body
 * through guarded, which takes a non-empty returned reason or a thrown exception, writes the
 * handler's debug-pane block through its report and then an error-log entry. The list's selected
 * row is taken as the node number, and node 0 is the local node. Before a node's record is reset
 * and purged, endNodeProcesses ends its processes, and it accepts only those that descend from
 * this server or own the window with the node's title. mnuToolsLogin_Click stores localLoginPid_
 * and localWindow_, which localWindow, localSessionRuns and endNodeProcesses then read.
 */
#include "server/core/NodeCommands.h"

#include <QCoreApplication>
#include <QHash>
#include <QListWidget>
#include <QLocale>
#include <exception>
#include <memory>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/WholeFile.h"
#include "platform/Windows.h"
#include "server/core/BatchFile.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/FileOut.h"
#include "server/core/IpList.h"
#include "server/core/NodeKeys.h"
#include "server/core/NodeList.h"
#include "server/core/NodePopup.h"
#include "server/core/NodeTracking.h"
#include "server/core/NodeWindows.h"
#include "server/core/PackCheck.h"
#include "server/core/ProgressWindow.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/ReadableFiles.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"

namespace {

// The form name that goes into every error-log entry written here.
const QString kForm = QStringLiteral("frmMain");

// Uses the C locale so the debug-pane time stamps always read as HH:mm:ss, whatever the user's
// locale is.
QString clockText() { return QLocale::c().toString(plat::Clock::time(), QStringLiteral("HH:mm:ss")); }

// Runs a handler's body, which returns why it failed (empty when it did
// not). A failure - or anything the libraries throw - is written to the
// error log under the handler's name, after `report` has written its lines.
template <class F>
void guarded(const char* procedure, F&& body, const std::function<void()>& report = {}) {
    QString why;
    try {
        why = body();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("Unknown error");
    }
    // On success nothing is reported or logged. The report runs only when there is a reason, and
    // anything it throws is swallowed so that the error-log entry below is still written.
    if (why.isEmpty()) return;
    if (report) {
        try {
            report();
        } catch (...) {
        }
    }
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, kForm, why);
}

// Joins the parts with CRLF to build the text of a question box, so {"a","b"} becomes "a\r\nb".
QString lines(std::initializer_list<const char*> parts) {
    QStringList l;
    for (const char* p : parts) l << QString::fromLatin1(p);
    return l.join(QStringLiteral("\r\n"));
}

int telnetFirst() { return ServerConfig.startnode; }
// Both values are widened to int before the sum. Startnode 3 with 4 connections gives nodes 3 to
// 6. With 0 connections the last node is the first minus one, and every loop over the range runs
// zero times.
int telnetLast() { return int(ServerConfig.startnode) + int(ServerConfig.maxconnections) - 1; }

// The window of a node as a live handle; 0 when the node has none.
quint32 liveWindow(qint16 node) {
    const qint32 h = NodeWindowHandle(node);
    // A handle of zero or below gives 0, and so does a handle that no longer names a window.
    return h > 0 && plat::isWindow(quint32(h)) ? quint32(h) : 0;
}

bool isDescendantOf(qint64 pid, qint64 ancestor) {
    QList<plat::ProcessEntry> snap;
    // Without a process snapshot no ancestry can be proven, so the answer is false.
    if (!plat::processSnapshot(snap)) return false;
    QHash<qint64, qint64> parent;
    for (const plat::ProcessEntry& e : snap) parent.insert(e.pid, e.ppid);
    // The walk starts at the parent, so a process is not counted as its own descendant. Example:
    // pid 500 with parent 400, whose parent is our 300: p=400 fails the test, then p=300 returns
    // true. A missing parent reads as 0, which ends the walk, and the depth cap stops a cycle in
    // the parent table.
    qint64 p = parent.value(pid, 0);
    for (int depth = 0; p > 1 && depth < 4096; ++depth) {
        if (p == ancestor) return true;
        p = parent.value(p, 0);
    }
    return false;
}

// A process this server started that still runs: a number kept from a start
// may since name another program, which is no descendant of ours.
bool ourProcessRuns(qint64 pid) {
    return pid > 0 && plat::isProcessAlive(pid) && isDescendantOf(pid, plat::currentProcessId());
}

// The progress window of a job over many nodes.
std::unique_ptr<frmStatusBar> showProgress(QWidget* owner, const QString& caption, int total) {
    // The total is cut to qint16. The caller owns the window it gets back, steps it and closes it.
    auto bar = std::make_unique<frmStatusBar>(owner);
    bar->setWindowTitle(caption);
    bar->Total = qint16(total);
    bar->show();
    return bar;
}

}  // namespace

// killProcessTree is a callable member, and each use checks that it is set. Because this object is
// parented to owner, of() can find it.
NodeCommands::NodeCommands(QWidget* owner, QListWidget* list)
    : QObject(owner), killProcessTree(&KillProcessTree), owner_(owner), list_(list) {
    popup_ = new NodePopup(list, this);
    // selectedNode reads the current row, so the current row has to track the selection.
    ui::currentFollowsSelection(list);
    windows_ = new NodeWindows(this);
    // Default answer No. The window closes only if the sysop says Yes and endLocalSession manages
    // to end the session.
    windows_->closeLocal = [this] {
        if (!ui::question(owner_, QStringLiteral("ZELK32 - Local Login"),
                          QStringLiteral("Do you want to end the local session on node 0?"), ui::Answer::No))
            return false;
        return endLocalSession();
    };
}

NodeCommands::~NodeCommands() = default;

NodeCommands* NodeCommands::of(QWidget* owner) {
    // Finds the NodeCommands that is a direct child of owner, as the constructor's QObject(owner)
    // made it. Returns nullptr for a null owner or when there is none.
    return owner ? owner->findChild<NodeCommands*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Returns -1 when there is no list, and that value falls under the n<=0 or n<0 guards of every
// handler.
int NodeCommands::selectedNode() const { return list_ ? ui::selectedRow(list_) : -1; }

// Writes four lines to the debug pane and one line to the server log. The handle shows the last
// one reached, or 0.
void NodeCommands::errorBlock(const QString& what, const QString& second, qint32 handle, const QString& logLine) const {
    DebugText(QStringLiteral("Error: ") + what + QStringLiteral(" Send this information to ") + supportAddress +
              QLatin1Char(':'));
    DebugText(second);
    DebugText(QStringLiteral("Handle: %1").arg(handle));
    DebugText(QStringLiteral("---Done."));
    Zelk32Log(logLine);
}

// A pid this process did not spawn still counts as the node's when it owns the window titled for
// that node.
bool NodeCommands::isServersNode(qint16 node, qint32 pid) {
    if (pid <= 0) return false;
    if (isDescendantOf(pid, plat::currentProcessId())) return true;
    const quint32 w = plat::findWindowByTitle(nodeWindowTitle(node));
    return w != 0 && plat::windowProcessId(w) == pid;
}

quint32 NodeCommands::localWindow() const {
    // Prefers the window kept from the login start while it is still a window. Otherwise it looks
    // up the node-0 title, which also finds a session that some other process started.
    if (localWindow_ != 0 && plat::isWindow(localWindow_)) return localWindow_;
    return plat::findWindowByTitle(nodeWindowTitle(0));
}

bool NodeCommands::localSessionRuns() const {
    return localWindow() != 0 || ourProcessRuns(localLoginPid_);
}

// Returns true when there is nothing to end. Any kill that returns 0, or an unset killProcessTree,
// makes it false, but the remaining pids are still tried.
bool NodeCommands::endNodeProcesses(qint16 node) {
    QList<qint64> pids;
    if (node == 0) {
        if (ourProcessRuns(localLoginPid_)) pids << localLoginPid_;
    } else {
        const qint32 pid = NodeProcessId(node);
        if (pid > 0 && plat::isProcessAlive(pid) && isServersNode(node, pid)) pids << pid;
    }
    // The window of the node's title is the node's whatever started it (a
    // server before a restart, say): its owner leads the node's session.
    const quint32 w = node == 0 ? localWindow() : plat::findWindowByTitle(nodeWindowTitle(node));
    // The window's owner is added only when it is not already in the list, so no process is killed
    // twice.
    if (const qint64 owner = w ? plat::windowProcessId(w) : 0; owner > 0 && !pids.contains(owner)) pids << owner;
    bool ended = true;
    for (const qint64 pid : pids)
        if (!killProcessTree || killProcessTree(qint32(pid), false) == 0) ended = false;
    return ended;
}

// Resets and purges the record only after every process has ended. Otherwise it fills why and
// leaves the record untouched.
bool NodeCommands::resetNodeWhole(qint16 node, QString& why) {
    if (!endNodeProcesses(node)) {
        why = QStringLiteral("A process of node %1 did not end; the node is not reset").arg(node);
        return false;
    }
    ResetNode(node);
    PurgeNode(node);
    return true;
}

bool NodeCommands::endLocalSession() {
    QString why;
    if (!resetNodeWhole(0, why)) {
        // Logs the failure itself, because closeLocal reports only false to its caller.
        ErrorLog(QStringLiteral("endLocalSession"), ProgramVersion, kForm, why);
        return false;
    }
    PutNodesInList(list_);
    return true;
}

// ---- windows -------------------------------------------------------------------

void NodeCommands::mnuNodeShow_Click() {
    const int n = selectedNode();
    // Declared outside the body so that the report can show the handle reached when the body
    // fails.
    qint32 h = 0;
    guarded(
        "mnuNodeShow_Click",
        [&]() -> QString {
            // Node 0 and an empty selection are both left alone here. The local window is reached
            // through lstNodelist_DblClick's login instead.
            if (n <= 0) return {};
            h = NodeWindowHandle(qint16(n));
            if (h == 0) return {};
            plat::showWindow(quint32(h), plat::SW_SHOWNORMAL);
            // Brings the window's process to the front after the window has been restored.
            plat::activateProcess(GetWindowProcessId(h));
            windows_->follow(n, quint32(h));
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Showing Current Node."), QStringLiteral("Node: %1").arg(n), h,
                       QStringLiteral("Error Showing Node %1").arg(n));
        });
}

void NodeCommands::mnuNodeHide_Click() {
    const int n = selectedNode();
    qint32 h = 0;
    guarded(
        "mnuNodeHide_Click",
        [&]() -> QString {
            if (n <= 0) return {};
            h = NodeWindowHandle(qint16(n));
            if (h == 0) return {};
            plat::showWindow(quint32(h), plat::SW_HIDE);
            windows_->follow(n, quint32(h));
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Hiding Current Node."), QStringLiteral("Node: %1").arg(n), h,
                       QStringLiteral("Error Hiding Node %1").arg(n));
        });
}

void NodeCommands::mnuNodeShowAll_Click() {
    // n and h are declared outside the body so that the report names the node and handle where the
    // loop failed.
    int n = telnetFirst();
    qint32 h = 0;
    guarded(
        "mnuNodeShowAll_Click",
        [&]() -> QString {
            // The windows are only minimised, not restored.
            for (n = telnetFirst(); n <= telnetLast(); ++n) {
                h = NodeWindowHandle(qint16(n));
                if (h == 0) continue;
                plat::showWindow(quint32(h), plat::SW_MINIMIZE);
                windows_->follow(n, quint32(h));
            }
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Showing ALL Nodes."), QStringLiteral("Node: %1").arg(n), h,
                       QStringLiteral("Error Showing ALL Nodes"));
        });
}

void NodeCommands::mnuNodeHideAll_Click() {
    int n = telnetFirst();
    qint32 h = 0;
    guarded(
        "mnuNodeHideAll_Click",
        [&]() -> QString {
            // Only the telnet range is walked, from startnode for maxconnections nodes, and nodes
            // without a window are skipped.
            for (n = telnetFirst(); n <= telnetLast(); ++n) {
                h = NodeWindowHandle(qint16(n));
                if (h == 0) continue;
                plat::showWindow(quint32(h), plat::SW_HIDE);
                windows_->follow(n, quint32(h));
            }
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Hiding ALL Nodes."), QStringLiteral("Node: %1").arg(n), h,
                       QStringLiteral("Error Hiding ALL Nodes"));
        });
}

// ---- close and reset -----------------------------------------------------------

void NodeCommands::mnuNodeClose_Click() {
    const int n = selectedNode();
    guarded(
        "mnuNodeClose_Click",
        [&]() -> QString {
            // Closing is refused for node 0 as well as for no selection, while reset accepts node
            // 0.
            if (n <= 0) return {};
            const qint16 node = qint16(n);
            // Asks only when the record shows a user, and the default answer is Yes.
            if (IsUserOnline(node) &&
                !ui::question(owner_, QStringLiteral("ZELK32 - Close Node %1").arg(n),
                              lines({"ZELK32 detects that a user might currently be using this node.",
                                     "This action will close the node window and disconnect the user.",
                                     "Please be sure no user is using this node before continuing!",
                                     "Do you want to proceed?"}),
                              ui::Answer::Yes))
                return {};
            // Only a process that is this server's node is ended; a number in
            // the shared temp directory could name any process.
            const qint32 pid = NodeProcessId(node);
            const bool ours = isServersNode(node, pid);
            if (!ours)
                ErrorLog(QStringLiteral("mnuNodeClose_Click"), ProgramVersion, kForm,
                         QStringLiteral("Process %1 is not node %2 of this server; nothing ended").arg(pid).arg(n));
            // Counts as closed only when the pid is this server's node and the kill reports
            // success.
            const bool closed = ours && killProcessTree && killProcessTree(pid, false) != 0;
            // When the close fails, the record, the list and the batch file stay as they were, and
            // the failure is logged rather than returned.
            if (!closed) {
                DebugText(clockText() + QStringLiteral(" : Node %1 Closing Failed").arg(n));
                Zelk32Log(QStringLiteral("(%1) Node Closing Failure").arg(n));
                return {};
            }
            ResetNode(node);
            PurgeNode(node);
            PutNodesInList(list_);
            QString error;
            // A batch file that will not go is logged, but the node still counts as closed.
            if (!deleteIfExists(nodeBatchFile(n), error))
                ErrorLog(QStringLiteral("mnuNodeClose_Click"), ProgramVersion, kForm, error);
            DebugText(clockText() + QStringLiteral(" : Node %1 Closed").arg(n));
            Zelk32Log(QStringLiteral("(%1) Node Closed").arg(n));
            return {};
        },
        [&] {
            // The report names the node's tracking file and reads the handle afresh.
            errorBlock(QStringLiteral("Error Closing Node."), QStringLiteral("Infile: ") + trackingFile(n),
                       NodeWindowHandle(qint16(n)), QStringLiteral("Error Closing Node %1").arg(n));
        });
}

void NodeCommands::mnuNodeReset_Click() {
    const int n = selectedNode();
    guarded(
        "mnuNodeReset_Click",
        [&]() -> QString {
            // n<0 skips only an empty selection, so node 0, the local node, can be reset.
            if (n < 0) return {};
            const qint16 node = qint16(n);
            if (IsUserOnline(node) &&
                !ui::question(owner_, QStringLiteral("ZELK32 - Reset Node %1").arg(n),
                              lines({"ZELK32 detects that a user might currently be using this node.",
                                     "If you reset a node while a user is using it, the user will have to login "
                                     "again to continue using the BBS.",
                                     "Please be sure no user is using this node before continuing!",
                                     "Do you want to proceed?"}),
                              ui::Answer::Yes))
                return {};
            // The node's processes end first: a node the record calls free
            // takes the next caller or the next local login.
            QString why;
            // This reason ends in the error log by way of guarded, after errorBlock has written
            // its lines.
            if (!resetNodeWhole(node, why)) return why;
            PutNodesInList(list_);
            DebugText(clockText() + QStringLiteral(" : Node %1 Reset").arg(n));
            Zelk32Log(QStringLiteral("(%1) Node Reset").arg(n));
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Resetting Node."), QStringLiteral("Infile: ") + trackingFile(n),
                       NodeWindowHandle(qint16(n)), QStringLiteral("Error Resetting Node %1").arg(n));
        });
}

void NodeCommands::mnuNodeResetAll_Click() { resetAllNodes(true); }

// When ask is false the caller has already asked, as mnuToolsResetControl_Click does. The range is
// nodes 1 to maxchannelno, so node 0 is left out.
void NodeCommands::resetAllNodes(bool ask) {
    int n = 1;
    guarded(
        "mnuNodeResetAll_Click",
        [&]() -> QString {
            if (ask && NodesInUse() &&
                !ui::question(owner_, QStringLiteral("ZELK32 - Reset All Nodes"),
                              lines({"ZELK32 detects that users might currently be using the BBS.",
                                     "If you reset a node while a user is using it, the user will have to login "
                                     "again to continue using the BBS.",
                                     "Please be sure that no users are currently online before continuing!",
                                     "Do you want to proceed?"}),
                              ui::Answer::Yes))
                return {};
            const int last = MainConfig.maxchannelno;
            std::unique_ptr<frmStatusBar> bar;
            // A progress window appears only for more than five nodes.
            if (last > 5) bar = showProgress(owner_, QStringLiteral("ZELK32 - Reset All Nodes"), last);
            QStringList refused;
            for (n = 1; n <= last; ++n) {
                QString why;
                // A node that refuses does not stop the loop. Its reason is kept, and the
                // remaining nodes are still reset.
                if (!resetNodeWhole(qint16(n), why)) refused << why;
                if (bar) bar->StepProgress();
                QCoreApplication::processEvents();
            }
            PutNodesInList(list_);
            if (bar) bar->close();
            QCoreApplication::processEvents();
            // When any node refused, the joined reasons become the failure and the success lines
            // are not written.
            if (!refused.isEmpty()) return refused.join(QStringLiteral("; "));
            DebugText(clockText() + QStringLiteral(" : ALL Nodes Reset"));
            Zelk32Log(QStringLiteral("(*) ALL Nodes Reset"));
            return {};
        },
        [&] {
            errorBlock(QStringLiteral("Error Resetting ALL Nodes."), QStringLiteral("Node: %1").arg(n),
                       NodeWindowHandle(qint16(n)), QStringLiteral("Error Resetting ALL Nodes"));
        });
}

void NodeCommands::mnuToolsResetControl_Click() {
    guarded("mnuToolsResetControl_Click", [&]() -> QString {
        // Every question comes before anything is changed: a No leaves the
        // file as it was.
        if (!ui::question(owner_, QStringLiteral("ZELK32 - Reset CONTROL.DAT"),
                          QStringLiteral("This will delete the CONTROL.DAT file and reset all nodes.\r\n"
                                         "Do you want to proceed?"),
                          ui::Answer::Yes))
            return {};
        if (NodesInUse() &&
            !ui::question(owner_, QStringLiteral("ZELK32 - Reset All Nodes"),
                          lines({"ZELK32 detects that users might currently be using the BBS.",
                                 "If you reset a node while a user is using it, the user will have to login again "
                                 "to continue using the BBS.",
                                 "Please be sure that no users are currently online before continuing!",
                                 "Do you want to proceed?"}),
                          ui::Answer::Yes))
            return {};
        // The file starts anew with the local node's idle record; it replaces
        // the old one in one step, so the nodes never find it missing or half
        // written, and an old file that cannot be replaced stays whole.
        const QString control = controlDatLayout().dosPath();
        QString error;
        // The local node's record is written idle: its session ends first.
        if (!endNodeProcesses(0)) return QStringLiteral("A process of node 0 did not end; CONTROL.DAT is not reset");
        // The new file holds only node 0's idle record. After that, nodes 1 to maxchannelno are
        // reset without asking again, since both questions were already answered.
        if (!writeWholeFile(control, rec::encodeRecord(idleNode(0)), error)) {
            DebugText(QStringLiteral("Error: Error with CONTROL.DAT"));
            Zelk32Log(QStringLiteral("Error with CONTROL.DAT"));
            return error;
        }
        resetAllNodes(false);
        return {};
    });
}

// ---- the sysop's keys ------------------------------------------------------------

void NodeCommands::keyCommand(const char* procedure, const QString& keys, const QString& what) {
    const int n = selectedNode();
    guarded(procedure, [&]() -> QString {
        // The selected node's window gets the keys, and node 0 and no selection are skipped.
        if (n <= 0) return {};
        // Nothing is logged for keys that did not reach the node.
        if (!SendNodeKeys(qint16(n), keys, QString::fromLatin1(procedure))) return {};
        // The node's window came up minimised for the keys; so does its screen.
        windows_->follow(n, quint32(NodeWindowHandle(qint16(n))));
        BbsLog(QStringLiteral("CH %1 ").arg(n) + what);
        Zelk32Log(QStringLiteral("(%1) ").arg(n) + what);
        return {};
    });
}

void NodeCommands::mnuNodeBoot_Click() {
    // The key strings name F10, and a leading + adds Shift, as the logged texts say.
    keyCommand("mnuNodeBoot_Click", QStringLiteral("{F10}"), QStringLiteral("User Booted Offline By SysOp (F10)"));
}

void NodeCommands::mnuNodeChat_Click() {
    keyCommand("mnuNodeChat_Click", QStringLiteral("+{F1}"), QStringLiteral("Entered Chat With SysOp (Shift+F1)"));
}

void NodeCommands::mnuNodeLineNoise_Click() {
    keyCommand("mnuNodeLineNoise_Click", QStringLiteral("+{F10}"),
               QStringLiteral("User Booted Offline By SysOp (Shift+F10)"));
}

void NodeCommands::mnuNodeBootAll_Click() {
    guarded("mnuNodeBootAll_Click", [&]() -> QString {
        int booted = 0;
        // Only nodes with a live window are sent F10, and only the nodes that accepted the key are
        // counted.
        for (int n = 1; n <= MainConfig.maxchannelno; ++n) {
            if (liveWindow(qint16(n)) == 0) continue;
            if (SendNodeKeys(qint16(n), QStringLiteral("{F10}"), QStringLiteral("mnuNodeBootAll_Click"))) ++booted;
            QCoreApplication::processEvents();
        }
        // The log tells of a boot only when a node was sent the key.
        if (booted == 0) return {};
        BbsLog(QStringLiteral("CH x All Users Booted Offline By SysOp"));
        Zelk32Log(QStringLiteral("(*) All Users Booted Offline By SysOp"));
        return {};
    });
}

// ---- the caller ------------------------------------------------------------------

void NodeCommands::mnuNodeEdit_Click() {
    const int n = selectedNode();
    guarded("mnuNodeEdit_Click", [&]() -> QString {
        if (n <= 0) return {};
        qint16 flag = 0;
        const Node r = GetNode(qint16(n), flag);
        // A non-zero flag means the record was not read, and that becomes the failure.
        if (flag != 0) return QStringLiteral("Record of node %1 not read").arg(n);
        const qint32 user = r.usernumber;
        if (user <= 0) return {};
        // User numbers above 32767 set RecordNumber to 0, while editUser still gets the full
        // number. For example, 40000 gives RecordNumber 0 and editUser(40000).
        RecordNumber = user <= 32767 ? qint16(user) : qint16(0);
        if (!editUser) return {};
        // The scope is held for as long as the editor dialog runs.
        const DialogOpenScope open;
        editUser(user, owner_);
        return {};
    });
}

void NodeCommands::mnuNodeBlockIp_Click() {
    const int n = selectedNode();
    guarded("mnuNodeBlockIp_Click", [&]() -> QString {
        if (n <= 0) return {};
        // The node's connection file lives in the node directory, and its second line holds the
        // caller's address.
        const QString cfg = nodeDir(n) + QStringLiteral("\\TCPIP.CFG");
        QString error;
        // No connection file: the caller's address is unknown. One that is
        // there but cannot be read is an error, and nothing is blocked.
        const BoardFile state = boardFileState(cfg, error);
        if (state == BoardFile::Unreadable) return error;
        if (state == BoardFile::Missing) {
            DebugText(clockText() + QStringLiteral(" : User Block Failed - Unknown IP"));
            return {};
        }
        const plat::WholeFile file = plat::readWholeFile(plat::hostPath(cfg));
        if (!file.ok()) return plat::readFailure(file, cfg);
        // The file is decoded as Cp1252 and split into lines. Fewer than two lines means there is
        // no address to block.
        const QStringList fields = plat::splitLines(file.bytes, plat::TextCode::Cp1252);
        if (fields.size() < 2) return QStringLiteral("No caller address in ") + cfg;
        // The address is trimmed, cut to 15 characters and brought to a width of 15 by StrPad
        // before it is appended.
        const QString entry = StrPad(fields[1].trimmed().left(15), 15);
        if (!AppendIpEntry(entry, error)) return error;
        DebugText(clockText() + QStringLiteral(" : ") + entry.trimmed() + QStringLiteral(" Added to Blocked List"));
                                                                          return {};
    });
}

// ---- node 0 and the channel settings ---------------------------------------------

void NodeCommands::mnuToolsLogin_Click() {
    guarded("mnuToolsLogin_Click", [&]() -> QString {
        // A session whose window still runs is one on node 0 whatever its
        // record says: never a second beside it.
        if (IsUserOnline(0) || localSessionRuns()) {
            ui::information(owner_, QStringLiteral("ZELK32 - Information"),
                            QStringLiteral("The local node is already being used!"));
            return {};
        }
        QString packing;
        // The login waits for the packers to finish, and their failure reason ends the command.
        if (!WaitForPackers(QStringLiteral("mnuToolsLogin_Click"), kNodeStartPackWaitMs, packing)) return packing;
        const QString main = boardDir(BoardDir::Main);
        // The batch file runs the board on node 0 and then deletes itself. EXIT closes the console
        // once BBS.EXE returns.
        const QString bat = main + QStringLiteral("\\ZK32LLGN.BAT");
        jobs::BatchText l(plat::Clock::now());
        l.line(u"CD /D {}", {main})
            .line(u"PCANSI.COM > NUL.")
            .line(u"BBS.EXE 0")
            .line(u"CD /D {}", {main})
            .line(u"DEL {path} > NUL.", {bat})
            .line(u"EXIT");
        QString error;
        if (!jobs::writeBatchFile(bat, l, error)) return error;
        plat::StartOptions o;
        o.commandLine = plat::commandLineFor(bat);
        o.show = plat::SW_SHOWNORMAL;
        o.console = plat::ConsoleMode::New;
        // The node-0 title is what localWindow and endNodeProcesses search for when the stored
        // handle is gone.
        o.title = nodeWindowTitle(0);
        const plat::StartedProcess p = plat::startProcess(o);
        if (!p.ok()) return p.error;
        // Both values are kept so that localSessionRuns and endNodeProcesses can find this session
        // later.
        localLoginPid_ = p.pid;
        localWindow_ = p.window;
        // Its window opens with the focus; the board's log-off closes it.
        windows_->follow(0, p.window);
        return {};
    });
}

void NodeCommands::mnuSettingsAutoNodeSetup_Click() {
    guarded("mnuSettingsAutoNodeSetup_Click", [&]() -> QString {
        const QString title = QStringLiteral("ZELK32 - Automatic Node Setup");
        const QString text =
            ServerConfig.autoconfig == 1
                ? lines({"Automatic Node Configuration is active.",
                         "It is not necessary to perform node setup, but will not cause any problems by doing so.",
                         "Do you want to proceed?"})
                : lines({"This will change the node configuration to work with ZELK32.", "Do you want to proceed?"});
        if (!ui::question(owner_, title, text, ui::Answer::Yes)) return {};
        const int count = telnetLast() - telnetFirst() + 1;
        std::unique_ptr<frmStatusBar> bar;
        // A progress window appears only for more than nine connections.
        if (ServerConfig.maxconnections > 9) bar = showProgress(owner_, title, count);

        // The telnet preset: the FOSSIL driver's device 0 at 115200, base 3F8,
        // IRQ 4, blank modem strings.
        ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
        x.baudrate = 115200;
        x.serialport = 65;
        x.baseaddy = 1016;
        x.irq = 4;
        ChannelsCfg s = rec::freshRecord<ChannelsCfg>();
        s.baudrate = 115200;
        s.serialport = 65;
        s.baseaddy = 1016;
        s.irq = 4;

        // Every record written, each write checked, or the record that was not.
        const auto writeAll = [&]() -> Written {
            for (int n = telnetFirst(); n <= telnetLast(); ++n) {
                qint16 flag = 0;
                PutChannelXCfg(qint16(n), x, flag);
                if (flag != 0) return Written::failed(QStringLiteral("CHANNELX.CFG record %1 not written").arg(n));
                if (bar) bar->StepProgress();
                QCoreApplication::processEvents();
            }
            for (int n = telnetFirst(); n <= telnetLast(); ++n) {
                qint16 flag = 0;
                PutChannelsCfg(qint16(n), s, flag);
                if (flag != 0) return Written::failed(QStringLiteral("CHANNELS.CFG record %1 not written").arg(n));
                if (bar) bar->StepProgress();
                QCoreApplication::processEvents();
            }
            return Written::from(true);
        };
        const Written written = writeAll();
        // The progress window closes before the result box appears.
        if (bar) bar->close();
        if (!written.ok()) {
            DebugText(QStringLiteral("Error: Error Occurred While Configuring ZELK32 Nodes"));
            Zelk32Log(QStringLiteral("Error Occurred While Configuring ZELK32 Nodes"));
        }
        // Shows the finished text or the failure text, depending on written.
        ui::success(owner_, title, written, QStringLiteral("Automatic Node Setup Has Finished."),
                    QStringLiteral("Automatic Node Setup could not write the node configuration."));
        // The failing record's reason goes to the error log by way of guarded.
        return written.ok() ? QString() : written.why();
    });
}

void NodeCommands::lstNodelist_DblClick() {
    const int n = selectedNode();
    // Double-clicking node 0 starts the local login, a higher node is shown, and no selection (-1)
    // does nothing.
    if (n == 0)
        mnuToolsLogin_Click();
    else if (n > 0)
        mnuNodeShow_Click();
}
