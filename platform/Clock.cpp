#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QMutex>

#include "platform/posix/Settings.h"

namespace plat {
namespace {

enum class Mode { System, Fixed, Running };

struct State {
    Mode mode = Mode::System;
    QDateTime base;
    QElapsedTimer since;
    bool envChecked = false;
};

State& state() {
    static State s;
    if (!s.envChecked) {
        s.envChecked = true;
        // ZELK_CLOCK=yyyy-MM-ddTHH:mm:ss[.zzz] starts a running clock at that
        // local time; used to start a real program at a chosen moment in tests.
        // Only those two forms are taken: a date alone or a time with a zone
        // would start a clock the test did not mean, so it is said and the
        // system clock runs.
        const std::optional<std::string> set = posix::textSetting("ZELK_CLOCK", "the system clock is used");
        const QByteArray env = set ? QByteArray::fromStdString(*set) : QByteArray();
        if (!env.isEmpty()) {
            const QString text = QString::fromLatin1(env).trimmed();
            QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            if (!t.isValid()) t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
            if (t.isValid()) {
                s.mode = Mode::Running;
                s.base = t;
                s.since.start();
            } else {
                posix::refuseSetting("ZELK_CLOCK", env.toStdString(),
                                     "is no time of the form yyyy-MM-ddTHH:mm:ss", "the system clock is used");
            }
        }
    }
    return s;
}

}  // namespace

QDateTime Clock::now() {
    State& s = state();
    switch (s.mode) {
    case Mode::Fixed:
        return s.base;
    case Mode::Running:
        return s.base.addMSecs(s.since.elapsed());
    case Mode::System:
        break;
    }
    return QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& t) {
    State& s = state();
    s.mode = Mode::Fixed;
    s.base = t;
}

void Clock::setRunningFrom(const QDateTime& t) {
    State& s = state();
    s.mode = Mode::Running;
    s.base = t;
    s.since.start();
}

void Clock::advance(qint64 seconds) {
    State& s = state();
    if (s.mode == Mode::System) {
        s.mode = Mode::Running;
        s.base = QDateTime::currentDateTime();
        s.since.start();
    }
    s.base = s.base.addSecs(seconds);
}

void Clock::reset() {
    State& s = state();
    s.mode = Mode::System;
    s.envChecked = false;
    state();
}

}  // namespace plat
