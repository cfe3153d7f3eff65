#pragma once
// The minute job's file triggers: kill files KILLNODE.<node> in the main
// directory, through which another program asks the server to close a node,
// and the configured triggers of ZELK32TR.DAT, whose file makes the server
// start a command.
#include <QtGlobal>
#include <functional>

// What the kill files need of the node tracking; each has a working default
// (NodeProcessId, NodeCommands::isServersNode, KillProcessTree, ResetNode,
// PurgeNode), tests replace them.
struct NodeCloser {
    std::function<qint32(qint16)> processId;
    // Whether the pid read from the node's tracking file (a file in the shared
    // temp directory) really is this server's node; only then is it ended.
    std::function<bool(qint16 node, qint32 pid)> owned;
    std::function<qint32(qint32 pid, bool spare)> killTree;
    std::function<void(qint16)> reset;
    std::function<void(qint16)> purge;
    NodeCloser();
};

// One run of the job. Kill files of nodes 1..maxchannelno are handled first:
// the file is deleted, the node's process tree ended, and only when it is
// gone the node is reset and purged, its ZK32N<node>.BAT deleted and the
// closing logged; a tree that does not end is logged as such. After any
// kill file the node list is refreshed. Then each trigger whose file and
// command exist fires: the trigger file is deleted first when the record
// says so, and the command starts with its parameters as its arguments,
// hidden or minimised without focus as showeventwindow says. Any other
// failure ends the run with an error-log line under "RunTriggers".
void RunTriggers(const std::function<void()>& refreshNodeList, const NodeCloser& nodes = NodeCloser());
