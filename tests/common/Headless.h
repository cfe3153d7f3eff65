#pragma once
// The environment of a program a test starts without a display: this
// process's own, with the offscreen platform, no display to reach and its
// runtime folder in the test's scratch folder.
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment headlessEnvironment(const QString& runtime) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return env;
}

// Waits up to `ms` for `p` to end by itself. One that runs on is killed and
// reaped, so that no test leaves it behind, and false says it did not end.
inline bool endsWithin(QProcess& p, int ms) {
    if (p.waitForFinished(ms)) return true;
    p.kill();
    p.waitForFinished(30000);
    return false;
}
