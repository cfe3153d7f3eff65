#pragma once
// Process-wide values that every program of the system keeps.
#include <QString>

#include "shared/RecordsCore.h"

// The directory table, read at start from SYSPATHS.CFG in the current
// directory and kept for the whole run.
extern SysPathsCfg SysPaths;
// The board's main configuration as this program last read it.
extern MainCfg MainConfig;
// The running program's version text ("3.0.060711" in the server,
// "1.0.060711" in the other two). Every ErrorLog call passes it.
extern QString ProgramVersion;

// Which of the board's directories a data file lies in.
enum class BoardDir { Main, Script, Dat, Spare, Txt, Control, Temp, Db, Sysop, Fdx };

// The trimmed directory member of SysPaths.
QString boardDir(BoardDir d);
// A data file's name: the trimmed directory, a backslash and the name.
QString dataFile(BoardDir d, const QString& name);
