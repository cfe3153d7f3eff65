#pragma once
// The one source of "now" for all three programs. Tests fix or start the
// clock at a chosen moment instead of sleeping; a started program can be
// given a start moment through the environment (see README, ZELK_CLOCK).
#include <QDateTime>

namespace plat {

class Clock {
public:
    // Local date and time as the programs see it.
    static QDateTime now();
    static QDate today() { return now().date(); }
    static QTime time() { return now().time(); }

    // Freeze the clock at t (local time) until reset() or another set call.
    static void setFixed(const QDateTime& t);
    // Let the clock run from t on, at the real pace.
    static void setRunningFrom(const QDateTime& t);
    // Move a fixed or running clock by the given seconds.
    static void advance(qint64 seconds);
    // Back to the system clock (or to ZELK_CLOCK when that is set).
    static void reset();
};

}  // namespace plat
