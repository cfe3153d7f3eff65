#include "tests/common/LoopPulse.h"

#include <QFile>

#include <algorithm>

namespace {

// Nanoseconds this thread has waited on a run queue so far; 0 where the
// system does not say.
qint64 runQueueWaitNs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

}  // namespace

LoopPulse::LoopPulse(int intervalMs) {
    delayAtLastNs_ = runQueueWaitNs();
    since_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] {
        turn();
        ++turns_;
    });
    tick_.start(intervalMs);
}

void LoopPulse::turn() {
    const qint64 wallNs = since_.nsecsElapsed();
    const qint64 delayNs = runQueueWaitNs();
    const qint64 pauseNs = std::max<qint64>(0, wallNs - (delayNs - delayAtLastNs_));
    longest_ = std::max(longest_, pauseNs / 1000000);
    since_.restart();
    delayAtLastNs_ = delayNs;
}

void LoopPulse::stop() {
    if (!tick_.isActive()) return;
    turn();
    tick_.stop();
}
