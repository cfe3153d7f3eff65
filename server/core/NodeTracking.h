#pragma once
// The three traces by which the server knows a node: its console window
// ("Node[<n>] - ZELK32"), its tracking file <temp>\ZELK32.<n> and its status
// record in CONTROL.DAT; the busy test built on them, and the routines that
// reset a node's record and purge its files.
#include <QString>

// "Node[" node "] - ZELK32": the title of a node's console window.
QString nodeWindowTitle(int node);
// <temp>\ZELK32.<node>
QString trackingFile(int node);
// <temp>\N<node>
QString nodeDir(int node);
// <main>\ZK32N<node>.BAT: the node's batch file, which the server writes
// for each caller when autoload is on.
QString nodeBatchFile(int node);

// Line 1 of the node's tracking file (the process id); 0 when there is none.
qint32 NodeProcessId(qint16 node);

// The node's window handle: the live window of the node's title, else line 3
// of its tracking file; 0 when none is known, and at once for a node outside
// startnode .. startnode + maxconnections. A window found without a tracking
// file gets a new four-line one (process id, 0, window, 0).
qint32 NodeWindowHandle(qint16 node);

// Busy test of one node (0-100), or of any node 1..maxchannelno for -1 and
// every value outside 0-100. The node held in the accept lock is busy. A test
// that fails answers busy: the caller then leaves the node alone.
bool IsUserOnline(qint16 node);
// Whether a caller may be on line, for what the sysop is asked or shown (the
// node pop-up's entries for all nodes, the questions before a reset of all
// nodes or a clean of the bases, the Telnet Port box): IsUserOnline(-1)
// without the lock the start-up holds until the first housekeeping tick,
// which takes in no caller.
bool NodesInUse();

// Writes the node's idle record into CONTROL.DAT (the rate from its
// CHANNELX.CFG record; 0 for node 0). False when it could not (told once
// until a write of the file goes through).
bool ResetNode(qint16 node);

// Deletes the node's tracking file and the drop files of its node directory.
// False when one of them stays (told once until the node's files go).
bool PurgeNode(qint16 node);

// PurgeNode's deletions for every telnet node, letting events run after each.
void PurgeAllNodes();
