#pragma once
// What the benchmarks print beside each figure: a floor measured in the same
// run - the least any program doing that job spends (reading its files once,
// or copying them) - and the figure's ratio to it.
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

// The best of three timed runs of `run`, in seconds; `prepare` runs before
// each, untimed.
inline double bestOfThree(const std::function<void()>& prepare, const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        if (prepare) prepare();
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// Each file read through once.
inline double bareRead(const QStringList& paths) {
    return bestOfThree({}, [&] {
        for (const QString& p : paths) {
            QFile f(p);
            if (!f.open(QIODevice::ReadOnly)) continue;
            while (!f.read(1 << 20).isEmpty()) {
            }
        }
    });
}

// Each file read and written again as a copy beside it (removed afterwards):
// what rewriting them costs at least.
inline double copyFiles(const QStringList& paths) {
    return bestOfThree({}, [&] {
        for (const QString& p : paths) {
            QFile in(p);
            QFile out(p + QStringLiteral(".floor"));
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) continue;
            out.write(in.readAll());
            out.close();
            QFile::remove(out.fileName());
        }
    });
}

// "what: 0.123 s   floor (how) 0.045 s   ratio 2.73"
inline void figure(const char* what, double seconds, const char* floorWhat, double floor) {
    std::printf("%s: %.3f s   floor (%s) %.3f s   ratio %.2f\n", what, seconds, floorWhat, floor,
                floor > 0 ? seconds / floor : 0.0);
    std::fflush(stdout);
}

}  // namespace bench
