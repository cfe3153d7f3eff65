#pragma once
// The environment of a program a test starts without a display: this
// process's own, with the offscreen platform, no display to reach and its
// runtime folder in the test's scratch folder.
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
