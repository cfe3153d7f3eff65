#pragma once
// The sysop's commands on the board's nodes, run from the node list's pop-up
// menu, its double-click, the Tools menu ("&Local Login", "Hard Reset All
// Nodes") and the Settings menu ("Automatic ZELK32 Node &Setup"). A command
// works on the node of the list's selected row (row n is node n, row 0 the
// local node) or on a range of nodes, and writes what it did to the debug
// pane, the event log and, for the sysop's keys, the board's log BBS.LOG.
//
// No handler lets an error out: each traps it, writes it to the error log
// under its own name and "frmMain" and ends where it was.
#include <QObject>
#include <QString>
#include <functional>

class QListWidget;
class QWidget;
class NodePopup;
class NodeWindows;

class NodeCommands : public QObject {
    Q_OBJECT
public:
    // `owner` owns the boxes, the progress window and the user editor;
    // `list` is the node list whose selected row the commands act on. The
    // node pop-up menu is built on the list.
    NodeCommands(QWidget* owner, QListWidget* list);
    ~NodeCommands() override;
    // The node commands of a window; nullptr when it has none.
    static NodeCommands* of(QWidget* owner);

    NodePopup& popup() { return *popup_; }
    // The windows that show the nodes' screens where there is a display.
    NodeWindows& windows() { return *windows_; }

    // The selected node: show its window normally and activate it / hide it.
    void mnuNodeShow_Click();
    void mnuNodeHide_Click();
    // Every telnet node's window: minimised / hidden.
    void mnuNodeShowAll_Click();
    void mnuNodeHideAll_Click();
    // Ends the selected node's process tree, then resets and purges it.
    void mnuNodeClose_Click();
    // Writes the idle record of the selected node (row 0 included) and purges it.
    void mnuNodeReset_Click();
    // Resets and purges the board's nodes 1..maxchannelno.
    void mnuNodeResetAll_Click();
    // Opens the user editor on the user of the selected node.
    void mnuNodeEdit_Click();
    // The board's sysop keys in the selected node's window: Shift+F1, F10,
    // Shift+F10; F10 in every node window for "Boot All Users".
    void mnuNodeChat_Click();
    void mnuNodeBoot_Click();
    void mnuNodeLineNoise_Click();
    void mnuNodeBootAll_Click();
    // Appends the selected node's caller address to ZELK32IP.DAT.
    void mnuNodeBlockIp_Click();
    // Tools menu: the local login on node 0 (ZK32LLGN.BAT), and the rebuilding
    // of CONTROL.DAT.
    void mnuToolsLogin_Click();
    void mnuToolsResetControl_Click();
    // Settings menu: the telnet channel settings for every telnet node.
    void mnuSettingsAutoNodeSetup_Click();

    // The double-click on a row: the local login on row 0, else Show Node Window.
    void lstNodelist_DblClick();

    // Whether `pid` may be ended as node `node`'s process: a process this
    // server started (a descendant of this process), or the owner of the
    // node's window as the window registry knows it. A tracking file lies in
    // the shared temp directory; a number found there alone is not enough.
    static bool isServersNode(qint16 node, qint32 pid);

    // Ends a process tree (KillProcessTree); non-zero when it ended.
    // Replaceable so that a tree that will not end can be tried.
    std::function<qint32(qint32 pid, bool spare)> killProcessTree;

    // The process of the last local login started; 0 when none was.
    qint64 localLoginPid() const { return localLoginPid_; }
    // The live window of the local node's session (the node window title
    // "Node[0] - ZELK32", found also after a restart); 0 when none runs.
    quint32 localWindow() const;
    // Whether a local session runs: its window, or the last local login's process.
    bool localSessionRuns() const;

    // Ends every process of the node: the process its tracking file names
    // (when it is this server's node) and the owner of the node's window with
    // its whole session; for node 0 the local session. True when none is
    // left running. Every reset goes through here before the node's record
    // says it is free, so nothing new starts on a node while its old
    // processes run.
    bool endNodeProcesses(qint16 node);
    // Ends the local session and frees node 0; true when it ended.
    bool endLocalSession();

    // What the commands take from the console, which sets them when it is
    // installed: the user editor, opened modally over `owner` on a user
    // record (without it "Edit User" does nothing), and the address the
    // error blocks of the debug pane ask the sysop to write to.
    std::function<void(qint32 user, QWidget* owner)> editUser;
    QString supportAddress;

private:
    // The node of the selected row; -1 when no row is selected.
    int selectedNode() const;
    // The debug-pane block and event-log line of a failed window, reset or close command.
    void errorBlock(const QString& what, const QString& second, qint32 handle, const QString& logLine) const;
    void keyCommand(const char* procedure, const QString& keys, const QString& what);
    void resetAllNodes(bool ask);
    // Ends the node's processes, then writes its idle record and purges its
    // files. False, with the node left as it was, when a process will not end.
    bool resetNodeWhole(qint16 node, QString& why);

    QWidget* owner_;
    QListWidget* list_;
    NodePopup* popup_ = nullptr;
    NodeWindows* windows_ = nullptr;
    qint64 localLoginPid_ = 0;
    quint32 localWindow_ = 0;
};
