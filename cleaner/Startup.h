#pragma once
// The cleaner's start: settings, version stamp, switches, the busy-node
// test, then the cleaning run or the daily run.
//
// Switches (any letter case): "/DAILY" only the daily run (no busy test, no
// window); "/SUPERCLEAN" changes the window's caption; "/OVERRIDE" cleans
// even while nodes are busy; "/QUIET" cleans without showing the window.
#include <QStringList>

namespace mopper {

class RunWindow;

// How a run of the cleaner ends (its exit status): any refusal or failure
// is not 0, so the batch file or sysop that started it can tell.
enum class MopperExit : int {
    Done = 0,           // the run did its job (or found nothing to clean)
    NoTable = 1,        // SYSPATHS.CFG missing, unreadable or refused
    NoMainCfg = 2,      // MAIN.CFG could not be read: nothing was cleaned
    Running = 3,        // another copy runs in this session
    NodesBusy = 4,      // nodes are in use and /OVERRIDE was not given
    Failed = 5,         // the run logged an error: part of its job was not done
    BoardBusy = 6,      // the board's job lock was held by another job all through
                        // the wait, or cannot be taken: nothing was done
};

// The program after its single-copy check: `arguments` without the program
// name, and the progress window (none for the runs that show none). Returns
// the exit code.
int MopperMain(const QStringList& arguments, RunWindow* window = nullptr);

// Reads SYSPATHS.CFG (current directory) and MAIN.CFG. False when the run
// must end: SYSPATHS.CFG missing (silently) or unreadable (logged).
// mainCfgRead tells whether MAIN.CFG was read whole.
bool LoadSettings(bool& mainCfgRead);

// Writes ProgramVersion into the cleaner's member of Z32DATA.DAT.
void StampVersion();

// True when the node (0..100), or with -1 any node 1..maxchannelno that
// CONTROL.DAT holds, shows a status other than "Waiting...". A node whose
// status cannot be read counts as busy.
bool IsUserOnline(qint16 node);

}  // namespace mopper
