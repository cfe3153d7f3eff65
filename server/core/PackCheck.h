#pragma once
// The DOS board reads the message bases without our lock, so a pack that
// was interrupted between its renames (the cleaner killed or the machine
// stopped) is put right before the board can see it: when the server starts
// and before it starts a node.
#include <QString>

// Finishes or discards interrupted packs (one directory listing when there
// are none); a base a running packer holds is left to it. What was put
// right, or could not be, goes to the error log under `procedure`.
void CheckInterruptedPacks(const QString& procedure);
