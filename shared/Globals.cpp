#include "shared/Globals.h"

#include "platform/DosPath.h"

SysPathsCfg SysPaths;
MainCfg MainConfig;
QString ProgramVersion = QStringLiteral("1.0.060711");

QString boardDir(BoardDir d) {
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
    return {};
}

QString dataFile(BoardDir d, const QString& name) {
    return plat::dosJoin(boardDir(d), name);
}
