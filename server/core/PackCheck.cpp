#include "server/core/PackCheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "msgbase/PackSafety.h"
#include "msgbase/SendJob.h"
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
        QElapsedTimer slice;
        slice.start();
        while (slice.elapsed() < 50) {
            if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
    }
}
