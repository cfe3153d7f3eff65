#pragma once
// Timed jobs whose batch files really run: no node is busy, the
// configuration is not reloaded, and every batch started is remembered, so
// that a test can wait for it; what still runs is ended with the object.
#include <vector>

#include "platform/Process.h"
#include "server/jobs/TimedJobs.h"

struct RunningJobs {
    TimedJobs jobs;
    std::vector<qint64> pids;

    RunningJobs() {
        jobs.anyNodeBusy = [] { return false; };
        jobs.reloadConfig = [] {};
        jobs.startBatch = [this](const QString& dosPath) {
            const jobs::BatchStart s = jobs::startBackgroundBatch(dosPath);
            if (s.ok()) pids.push_back(s.pid);
            return s;
        };
    }
    ~RunningJobs() {
        for (qint64 pid : pids) KillProcessTree(qint32(pid), false);
    }
    RunningJobs(const RunningJobs&) = delete;
    RunningJobs& operator=(const RunningJobs&) = delete;

    // Waits for every batch started so far; false when one is still running.
    bool waitForBatches() {
        for (qint64 pid : pids)
            if (plat::waitProcess(pid, 30000) < 0) return false;
        return true;
    }
};
