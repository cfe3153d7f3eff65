#include "shared/Globals.h"

#include <algorithm>

#include "platform/DosPath.h"
#include "platform/FolderValue.h"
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
    // Blank, a name put behind it would become a rooted path: the root of
    // the current drive, or of the host.
    if (plat::isBlankFolder(member(d)))
        return plat::blankDirectory(QStringLiteral("the %1 directory of SYSPATHS.CFG").arg(boardDirName(d)));
    return rec::trimStored(member(d));
}

QString boardDirName(BoardDir d) {
    static const char* const names[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};
    return QLatin1String(names[int(d)]);
}

QString dataFile(BoardDir d, const QString& name) {
    return plat::dosJoin(boardDir(d), name);
}

QString sysPathsRefusal(const SysPathsCfg& paths, std::span<const BoardDir> used) {
    const auto uses = [&](BoardDir d) { return std::find(used.begin(), used.end(), d) != used.end(); };
    for (const BoardDir d : kBoardDirs) {
        const QString name = boardDirName(d);
        const QString& stored = member(d, paths);
        if (uses(d) && plat::isBlankFolder(stored))
            return QStringLiteral("SYSPATHS.CFG names no %1 directory: its %1 entry is blank.").arg(name);
        // Within what the field's padding leaves: the interpreter ends a word
        // (or a line) at such a byte, where every program reads on.
        if (const int c = plat::controlCharIn(rec::trimStored(stored)); uses(d) && c >= 0)
            return QStringLiteral("The %1 directory of SYSPATHS.CFG, %2, holds %3: the command interpreter that "
                                  "runs the board's batch files would not read it as one folder name.")
                .arg(name, plat::shownControls(rec::trimStored(stored)), plat::controlCharName(c));
        const QString dir = rec::trimStored(stored).trimmed();
        if (dir.contains(QLatin1Char('"')))
            return QStringLiteral("The %1 directory of SYSPATHS.CFG, %2, holds a double quote: the command "
                                  "interpreter that runs the board's batch files cannot read such a folder name.")
                .arg(name, dir);
        if (uses(d) && dir.size() >= 2 && dir[1] == QLatin1Char(':') && dir[0].unicode() < 0x80 && dir[0].isLetter() &&
            plat::driveRoot(dir[0]).isEmpty()) {
            // After "drive C: is not mapped": "(set ZELK_DRIVE_C)", or the
            // setting that names no folder and the system's reason.
            const QString drive = dir.left(1).toUpper();
            const QString fault = plat::driveFault(dir[0]);
            const QString head = QStringLiteral("drive %1: is not mapped").arg(drive);
            return QStringLiteral("The %1 directory of SYSPATHS.CFG, %2, lies on drive %3:, which is not mapped%4.")
                .arg(name, dir, drive, fault.startsWith(head) ? fault.mid(head.size()) : QStringLiteral(": ") + fault);
        }
    }
    return {};
}
