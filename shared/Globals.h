#pragma once
// Process-wide values that every program of the system keeps.
#include <QString>
#include <span>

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

// The trimmed directory member of SysPaths. A blank member gives
// plat::blankDirectory: every path made from it is refused with the
// entry's name, never read as a rooted path.
QString boardDir(BoardDir d);
// The entry's name as SYSPATHS.CFG's table gives it ("main", "dat", ...).
QString boardDirName(BoardDir d);
inline constexpr BoardDir kBoardDirs[] = {BoardDir::Main, BoardDir::Script, BoardDir::Dat,  BoardDir::Spare,
                                          BoardDir::Txt,  BoardDir::Control, BoardDir::Temp, BoardDir::Db,
                                          BoardDir::Sysop, BoardDir::Fdx};
// A data file's name: the trimmed directory, a backslash and the name.
QString dataFile(BoardDir d, const QString& name);

// The directories of SYSPATHS.CFG each program uses, which it judges at
// start-up.
inline constexpr BoardDir kServerDirs[] = {BoardDir::Main, BoardDir::Script, BoardDir::Dat,  BoardDir::Txt,
                                           BoardDir::Control, BoardDir::Temp, BoardDir::Db, BoardDir::Sysop,
                                           BoardDir::Fdx};
inline constexpr BoardDir kFerroDirs[] = {BoardDir::Main,    BoardDir::Dat, BoardDir::Txt,
                                          BoardDir::Control, BoardDir::Db,  BoardDir::Sysop};
inline constexpr BoardDir kMopperDirs[] = {BoardDir::Main, BoardDir::Dat, BoardDir::Control,
                                           BoardDir::Temp, BoardDir::Db,  BoardDir::Fdx};

// Why a directory table read at start-up cannot be used, naming the entry:
// the one judge of all three programs. A directory the program uses
// (`used`) is refused when it is blank (plat::isBlankFolder), holds a
// control character (plat::controlCharIn: the command interpreter would end
// the name there) or lies on a drive that is not mapped; any of the ten when
// it holds a double quote (no batch file could name it). Empty when it can be used; a blank
// directory met later is still refused where a path is made from it
// (boardDir).
QString sysPathsRefusal(const SysPathsCfg& paths, std::span<const BoardDir> used);
