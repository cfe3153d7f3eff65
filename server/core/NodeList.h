#pragma once
// The node list of the main window, filled from CONTROL.DAT: one row per
// node, row n for node n, row 0 the local node ("<node> - <status>").
class QListWidget;

// Fills up a CONTROL.DAT that has fewer records than the board has nodes
// (a missing file is written anew) with idle records, then brings the rows
// up to date; rows that did not change are left alone.
void PutNodesInList(QListWidget* list);
