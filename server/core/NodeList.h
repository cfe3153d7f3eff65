#pragma once
// The node list of the main window, filled from CONTROL.DAT: one row per
// node, row n for node n, row 0 the local node. An idle row reads
// "Local 0 - Waiting..." or "Node  7 - Waiting..."; a busy one names the user
// number, handle, status and activity: "Node  3 - 17 - Kim - Reading Mail - ABC".
// The numbers take 2 characters, 3 once the board has 100 nodes, so that the
// rows line up in the list's fixed-pitch font.
#include <QString>

#include "shared/RecordsStatus.h"

class QListWidget;

// Idle for the list: the trimmed status contains "waiting..." in any letter
// case, or is empty. (The busy test of the node tracking is stricter.)
bool nodeRowIdle(const Node& r);

// The row text of a node's record for a board of `maxchannelno` nodes.
QString nodeRowText(int node, const Node& r, int maxchannelno);

// Fills up a CONTROL.DAT that has fewer records than the board has nodes (a
// missing file is written anew) with idle records - existing records are
// never rewritten - then brings rows 0..maxchannelno up to date: a row is set
// only when its text changed, a missing row is added. Rows beyond the node
// count are left as they are. On a failure the rows not yet refreshed keep
// their text (logged under "PutNodesInList").
void PutNodesInList(QListWidget* list);
