#pragma once
// How long a thread has waited on a run queue, ready to run but given no
// processor: what a busy machine adds to a test's wall-clock figures.
#include <QtGlobal>

// Nanoseconds this thread (pid 0) or the main thread of process `pid` has
// waited so far; 0 where the system does not say (a process that has ended).
qint64 runQueueWaitNs(qint64 pid = 0);
