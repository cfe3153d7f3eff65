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

// Before a node starts: as CheckInterruptedPacks, and while a packer of
// another process is replacing a base (a clean started while no node was
// busy), waits for it up to `waitMs`: while a window's lock wait stands
// (plat::LockWait), in steps of its events, the window saying which base's
// lock a pack holds until the wait ends; else pausing. False with
// `error` naming the bases when they are still being packed then: the node
// is not started, so that its board never opens a base in the middle of
// being replaced.
bool WaitForPackers(const QString& procedure, int waitMs, QString& error);

// How long a node start waits for a packer.
constexpr int kNodeStartPackWaitMs = 60000;
