#include "shared/Globals.h"

#include "platform/DosPath.h"
#include "shared/Record.h"

SysPathsCfg SysPaths;
MainCfg MainConfig;
QString ProgramVersion = QStringLiteral("1.0.060711");

namespace {
const QString& member(BoardDir d) {
    static const QString none;
    switch (d) {
    case BoardDir::Main: return SysPaths.main;
    case BoardDir::Script: return SysPaths.script;
    case BoardDir::Dat: return SysPaths.dat;
    case BoardDir::Spare: return SysPaths.spare;
    case BoardDir::Txt: return SysPaths.txt;
    case BoardDir::Control: return SysPaths.control;
    case BoardDir::Temp: return SysPaths.temp;
    case BoardDir::Db: return SysPaths.db;
    case BoardDir::Sysop: return SysPaths.sysop;
    case BoardDir::Fdx: return SysPaths.fdx;
    }
    return none;
}
}  // namespace

// Trimmed here rather than trusted: a member set in memory (an editor's copy,
// a test) may still carry the blanks of its fixed width.
QString boardDir(BoardDir d) { return rec::trimStored(member(d)); }

QString dataFile(BoardDir d, const QString& name) {
    return plat::dosJoin(boardDir(d), name);
}
