#include "shared/Globals.h"

#include "platform/DosPath.h"
#include "shared/Record.h"

SysPathsCfg SysPaths;
MainCfg MainConfig;
QString ProgramVersion = QStringLiteral("1.0.060711");

namespace {
const QString& member(BoardDir d, const SysPathsCfg& paths = SysPaths) {
    static const QString none;
    switch (d) {
    case BoardDir::Main: return paths.main;
    case BoardDir::Script: return paths.script;
    case BoardDir::Dat: return paths.dat;
    case BoardDir::Spare: return paths.spare;
    case BoardDir::Txt: return paths.txt;
    case BoardDir::Control: return paths.control;
    case BoardDir::Temp: return paths.temp;
    case BoardDir::Db: return paths.db;
    case BoardDir::Sysop: return paths.sysop;
    case BoardDir::Fdx: return paths.fdx;
    }
    return none;
}
}  // namespace

// Trimmed here rather than trusted: a member set in memory (an editor's copy,
// a test) may still carry the blanks of its fixed width.
QString boardDir(BoardDir d) {
    const QString dir = rec::trimStored(member(d));
    // Blank, a name put behind it would become a rooted path: the root of
    // the current drive, or of the host.
    return dir.isEmpty() ? plat::blankDirectory(QStringLiteral("the %1 directory of SYSPATHS.CFG").arg(boardDirName(d)))
                         : dir;
}

QString boardDirName(BoardDir d) {
    static const char* const names[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};
    return QLatin1String(names[int(d)]);
}

QString dataFile(BoardDir d, const QString& name) {
    return plat::dosJoin(boardDir(d), name);
}

QString sysPathsRefusal(const SysPathsCfg& paths) {
    if (rec::trimStored(paths.main).isEmpty())
        return QStringLiteral("SYSPATHS.CFG names no main directory: its main entry is blank.");
    for (const BoardDir d : kBoardDirs) {
        const QString dir = rec::trimStored(member(d, paths));
        if (dir.contains(QLatin1Char('"')))
            return QStringLiteral("The %1 directory of SYSPATHS.CFG, %2, holds a double quote: the command "
                                  "interpreter that runs the board's batch files cannot read such a folder name.")
                .arg(boardDirName(d), dir);
    }
    return {};
}
