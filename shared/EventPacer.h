#pragma once
// Lets the one event loop breathe during a long pass on the UI thread: the
// pass calls tick() as often as it likes, and pending window and timer events
// run only when a short interval has passed since they last ran. Yielding by
// time rather than per item keeps a pass over many small records fast while
// the window stays responsive.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

class EventPacer {
public:
    explicit EventPacer(qint64 intervalMs = 20) : interval_(intervalMs) { since_.start(); }

    // Runs pending events when the interval has passed.
    void tick() {
        if (since_.elapsed() >= interval_) yieldNow();
    }

    // Runs pending events now.
    void yieldNow() {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        since_.restart();
    }

    // Where the one thread has to wait, it runs the events meanwhile rather
    // than sleeping: about `ms` milliseconds of them, or with 0 what is
    // pending now. Without an application the thread sleeps.
    static void waitRunningEvents(int ms) {
        if (!QCoreApplication::instance()) {
            if (ms > 0) QThread::msleep(ulong(ms));
            return;
        }
        if (ms <= 0) {
            QCoreApplication::processEvents();
            return;
        }
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    qint64 interval_;
    QElapsedTimer since_;
};
