/*
 * Checks the change rule before the lock test, so a refused file is reported as Refused, not
 * InUse; an unresolved path skips the rule.
 */
#include "shared/FileHold.h"

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"

FileHold fileHold(const QString& path, QString& refused) {
    const plat::ResolvedPath r = plat::resolveDosPath(path.trimmed());
    if (r.ok() && !plat::mayChange(r.host, refused)) return FileHold::Refused;
    return IsFileLocked(path) ? FileHold::InUse : FileHold::Free;
}
