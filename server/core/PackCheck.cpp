#include "server/core/PackCheck.h"

#include <QElapsedTimer>

#include "msgbase/BaseStore.h"
#include "msgbase/PackSafety.h"
#include "msgbase/SendJob.h"
#include "platform/SingleInstance.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace {

mb::LeftoverCheck checkAndLog(const QString& procedure) {
    const mb::LeftoverCheck check = mb::recoverInterruptedPacks();
    // A send of Ferro's cut short is finished, or taken back, before a node
    // can see its message half counted (its failure is in the error log).
    mb::finishPendingSend();
    for (const QString& name : check.recovered)
        ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK32"),
                 QStringLiteral("An interrupted pack of ") + name + QStringLiteral(" was put right"));
    for (const QString& failure : check.failed)
        ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK32"),
                 QStringLiteral("An interrupted pack could not be put right: ") + failure);
    return check;
}

}  // namespace

void CheckInterruptedPacks(const QString& procedure) { checkAndLog(procedure); }

bool WaitForPackers(const QString& procedure, int waitMs, QString& error) {
    // Another program's pack is waited out as its lock would be: on a
    // window's thread in steps of its events, the window saying which
    // base's lock the pack holds until the wait ends, either way; without a
    // window the thread pauses between looks.
    plat::HolderWait pauses;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // A pack of this process further up cannot finish while we wait
        // here; only other processes' packs are waited for.
        const mb::LeftoverCheck check = checkAndLog(procedure);
        if (check.busy.isEmpty()) return true;
        if (waited.elapsed() >= waitMs) {
            error = QStringLiteral("Message base being packed: ") + check.busy.join(QStringLiteral(", "));
            return false;
        }
        // A look lists the db folder: a window's steps look again every
        // 50 ms or so.
        const QString lock = mb::baseFiles(check.busy.first()).lock;
        QElapsedTimer slice;
        slice.start();
        do {
            pauses.pause(lock, QStringLiteral("a pack of the message bases"));
        } while (pauses.stepped() && slice.elapsed() < 50);
    }
}
