#pragma once
// The event loop's pulse while a test's work runs: a timer notes the longest
// pause between two of its turns. The time the thread spent ready to run but
// waiting for a processor is left out of each pause, so that a busy machine
// does not pass for work that holds up the loop; a pause the work makes
// itself, running or waiting, counts in full. Each turn also posts an event
// (a queued call) and notes how long it waited to be handled.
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
    // The longest wait in milliseconds of a posted event, and how many were
    // handled.
    qint64 longestPosted() const { return longestPosted_; }
    int posted() const { return posted_; }

private:
    void turn();
    void post();

    QTimer tick_;
    QElapsedTimer since_;
    qint64 delayAtLastNs_ = 0;
    qint64 longest_ = 0;
    int turns_ = 0;
    bool pending_ = false;
    QElapsedTimer postedAt_;
    qint64 delayAtPostNs_ = 0;
    qint64 longestPosted_ = 0;
    int posted_ = 0;
};
