/*
 * Each timer turn measures the pause since the previous turn and posts at most one queued call,
 * whose wait is measured the same way; both leave out the thread's run-queue wait.
 */
#include "tests/common/LoopPulse.h"

#include <algorithm>

#include "tests/common/RunQueue.h"

LoopPulse::LoopPulse(int intervalMs) {
    delayAtLastNs_ = runQueueWaitNs();
    since_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] {
        turn();
        ++turns_;
        post();
    });
    tick_.start(intervalMs);
}

void LoopPulse::turn() {
    const qint64 wallNs = since_.nsecsElapsed();
    const qint64 delayNs = runQueueWaitNs();
    // E.g. 12 ms since the last turn, 7 ms of it spent waiting for a processor: a 5 ms pause.
    const qint64 pauseNs = std::max<qint64>(0, wallNs - (delayNs - delayAtLastNs_));
    longest_ = std::max(longest_, pauseNs / 1000000);
    since_.restart();
    delayAtLastNs_ = delayNs;
}

void LoopPulse::post() {
    // One posted call at a time, so postedAt_ is not restarted under a call still waiting.
    if (pending_) return;
    pending_ = true;
    postedAt_.start();
    delayAtPostNs_ = runQueueWaitNs();
    QMetaObject::invokeMethod(
        &tick_,
        [this] {
            const qint64 waitedNs =
                std::max<qint64>(0, postedAt_.nsecsElapsed() - (runQueueWaitNs() - delayAtPostNs_));
            longestPosted_ = std::max(longestPosted_, waitedNs / 1000000);
            ++posted_;
            pending_ = false;
        },
        Qt::QueuedConnection);
}

void LoopPulse::stop() {
    if (!tick_.isActive()) return;
    turn();
    tick_.stop();
}
