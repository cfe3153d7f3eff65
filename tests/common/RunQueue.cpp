/*
 * Reads schedstat, whose second field is the run-queue wait in nanoseconds; a missing file or
 * short line gives 0.
 */
#include "tests/common/RunQueue.h"

#include <QFile>
#include <QList>

qint64 runQueueWaitNs(qint64 pid) {
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/schedstat").arg(pid) : QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}
