#include "server/core/PackCheck.h"

#include "msgbase/PackSafety.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

void CheckInterruptedPacks(const QString& procedure) {
    const mb::LeftoverCheck check = mb::recoverInterruptedPacks();
    for (const QString& name : check.recovered)
        ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK32"),
                 QStringLiteral("An interrupted pack of ") + name + QStringLiteral(" was put right"));
    for (const QString& failure : check.failed)
        ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK32"),
                 QStringLiteral("An interrupted pack could not be put right: ") + failure);
}
