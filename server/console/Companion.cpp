/*
 * Maps companion files to board paths in the main, data or Windows directory and starts the
 * mail-reader program through the shell, writing a failed start to the error log.
 */
#include "platform/DosPath.h"
#include "server/console/Companion.h"

#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/core/ServerConfig.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace companion {

QString file(Place place, const QString& name) {
    QString dir;
    switch (place) {
    case Place::Main: dir = boardDir(BoardDir::Main); break;
    case Place::Dat: dir = boardDir(BoardDir::Dat); break;
    case Place::Windows: dir = GetWindowsDir(); break;
    }
    return plat::dosJoin(dir, name);
}

bool exists(Place place, const QString& name) { return CheckFileExists(file(place, name)); }

QString ferroProgram() {
    // The board's own copy in the main directory comes first; findOwnProgram is asked only when
    // that file is missing, and may return empty.
    if (exists(Place::Main, QStringLiteral("FERRO.EXE"))) return file(Place::Main, QStringLiteral("FERRO.EXE"));
    return plat::findOwnProgram(QStringLiteral("FERRO.EXE"));
}

bool openMailReader(const QString& trap) {
    const QString program = ferroProgram();
    // With no program, nothing is started and nothing is logged.
    if (program.isEmpty()) return false;
    // No parameters and no working directory: Ferro finds SYSPATHS.CFG in the
    // server's current directory, the main directory.
    const plat::ShellResult r = plat::shellOpen(program, QString(), QString(), plat::SW_SHOWNORMAL);
    // Only a failed shell start is logged, under the caller's trap name.
    if (!r.ok) ErrorLog(trap, ProgramVersion, QStringLiteral("frmMain"), r.error);
    return r.ok;
}

}  // namespace companion
