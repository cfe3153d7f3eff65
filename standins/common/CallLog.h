#pragma once
// The board's outside tools that the server only starts (the DOS tools
// SETMOOR.EXE, QRX.EXE and PLUVO.EXE, the updater Z32Update.exe, and the
// nodelist compilers RAVL.EXE and TOSSR.EXE that its batch files run) are stood in
// for by programs that do nothing but note that they were called: one line
// per call, appended to the file named by ZELK_CALLS (a host path), else to
// CALLS.LOG in the current folder. A line holds, separated by tabs:
//   the program's file name, the current folder, the state of its window
//   ("none", "hidden", "normal", "minimized", "maximized"), and each argument.
// With ZELK_STANDIN_HOLD=<host path> the program stays alive after noting its
// call until that file exists (at most a minute) or it is ended, so that it
// can be found running.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QThread>

#include "platform/AtomicFile.h"
#include "platform/PathState.h"
#include "platform/Windows.h"
#include "standins/common/Standin.h"

namespace standin {

inline QString windowStateText() {
    const quint32 handle = plat::currentWindow();
    if (handle == 0) return QStringLiteral("none");
    // The starter records the window once this program exists: give it a moment.
    plat::WindowInfo info;
    QElapsedTimer t;
    t.start();
    while (!plat::windowInfo(handle, info) && t.elapsed() < 2000) QThread::msleep(5);
    if (!plat::windowInfo(handle, info)) return QStringLiteral("none");
    if (!info.visible) return QStringLiteral("hidden");
    switch (info.state) {
    case plat::WindowState::Minimized: return QStringLiteral("minimized");
    case plat::WindowState::Maximized: return QStringLiteral("maximized");
    default: return QStringLiteral("normal");
    }
}

// Notes the call; 0 when it was noted, 1 when the log could not be written.
inline int noteCall(int argc, char** argv) {
    prepareProcess();
    QStringList fields;
    fields << QFileInfo(QString::fromLocal8Bit(argv[0])).fileName() << QDir::currentPath() << windowStateText()
           << qt::arguments(argc, argv);
    const QString named = qEnvironmentVariable("ZELK_CALLS");
    QString unwritten;
    const bool noted = plat::appendToFile(named.isEmpty() ? QStringLiteral("CALLS.LOG") : named,
                                          fields.join(QLatin1Char('\t')).toLocal8Bit() + '\n', unwritten);

    const QString release = qEnvironmentVariable("ZELK_STANDIN_HOLD");
    if (!release.isEmpty()) {
        QElapsedTimer held;
        held.start();
        while (plat::pathState(release).missing() && held.elapsed() < 60000) QThread::msleep(10);
    }
    return noted ? 0 : 1;
}

}  // namespace standin
