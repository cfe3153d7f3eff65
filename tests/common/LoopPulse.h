#pragma once
// The event loop's pulse while a test's work runs: a timer notes the longest
// pause between two of its turns. The time the thread spent ready to run but
// waiting for a processor is left out of each pause, so that a busy machine
// does not pass for work that holds up the loop; a pause the work makes
// itself, running or waiting, counts in full.
#include <QElapsedTimer>
#include <QTimer>

class LoopPulse {
public:
    explicit LoopPulse(int intervalMs = 5);
    LoopPulse(const LoopPulse&) = delete;
    LoopPulse& operator=(const LoopPulse&) = delete;

    // Ends the watch, counting the pause up to now.
    void stop();
    // The longest pause in milliseconds, and the turns seen.
    qint64 longest() const { return longest_; }
    int turns() const { return turns_; }

private:
    void turn();

    QTimer tick_;
    QElapsedTimer since_;
    qint64 delayAtLastNs_ = 0;
    qint64 longest_ = 0;
    int turns_ = 0;
};
