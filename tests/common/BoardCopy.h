#pragma once
// A board copied file by file for a run of a job as a process (the fault
// sweeps): the same bytes in fresh files, its SYSPATHS.CFG naming the copy's
// own folders; and the job's process started on it.
#include <QString>

#include "tests/common/FaultSweep.h"

// Copies the board below `from` to `to`, rewriting the copy's
// main/SYSPATHS.CFG to name the copy's folders.
void copyBoard(const QString& from, const QString& to);

// A run of the test program's (disabled) case `suite.test` on the board
// `root`: ZELK_TEST_BOARD names it, the current folder its main folder.
faults::Job boardHelperJob(const QString& root, const QString& suite, const QString& test);

// In such a helper: the board ZELK_TEST_BOARD names becomes the current
// one (its main folder the current folder, its SYSPATHS.CFG loaded). False
// when it cannot be.
bool attachHelperBoard();
