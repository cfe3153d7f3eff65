#pragma once
// The board's settings files as the programs' start-ups and the routines
// that must tell "missing" from "cannot be read" see them. A missing file
// keeps the meaning its caller gives it (made with defaults, no such
// network, nothing to do); a file that is there but cannot be read is an
// error that names the file and the system's reason, never an empty
// setting.
#include <QString>

#include "shared/RecordsCore.h"

// Whether a board file is there: Missing only when the system says no such
// file is there. A file that is there but cannot be read - a folder in its
// place, a folder on the way that may not be entered, a path that leads
// nowhere - is Unreadable, with `error` naming the file and the reason
// ("C:\BBS\NET.1 cannot be read: Is a directory"). Present says nothing of
// the file's own rights: its read reports those.
enum class BoardFile { Missing, Present, Unreadable };
BoardFile boardFileState(const QString& dosPath, QString& error);

// Record 1 of SYSPATHS.CFG (fromCurrentDir: of the current directory) and of
// MAIN.CFG (its times normalised), as GetSysPathsCfg and GetMainCfg read
// them, for a start-up that refuses a table it cannot read: false, with
// `error` naming the file and the reason, and nothing logged. A missing
// file is such an error too; callers to whom it means something ask
// boardFileState first.
bool ReadSysPathsCfg(bool fromCurrentDir, SysPathsCfg& r, QString& error);
bool ReadMainCfg(MainCfg& r, QString& error);
