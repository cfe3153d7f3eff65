// ZELK32: the telnet front end and sysop console of the board.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the window runs
// on Qt's offscreen platform; nobody can answer a message box there, so each
// box takes its default answer and its text goes to the standard error
// (shared/ui/TerminalBoxes.h, which also reads ZELK_TEST_ANSWERS).
// SIGTERM and SIGHUP shut the server down, ending the nodes in use; SIGINT
// asks as File > Exit does (see server/core/ShutdownSignals.h). There a
// server that cannot open its listen port ends too, and every start-up it
// refuses says why on the standard error and ends with a non-zero status
// (frmMain::ExitStatus).
//
// This program lives in a folder of its own, zelk32/, below the programs'
// folder; the ZELK32 there is a small launcher (server/launcher) that holds
// back the stop signals while this one's libraries load, and starts it.
// Its siblings (CMD.EXE, Ferro, ...) are therefore sought one folder up.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "platform/Process.h"
#include "platform/posix/Settings.h"
#include "server/console/ConsoleInstall.h"
#include "server/console/DatabaseWiring.h"
#include "server/core/MainWindow.h"
#include "server/core/ShutdownSignals.h"
#include "shared/ErrorLog.h"
#include "shared/ui/LabelNames.h"
#include "shared/ui/PlatformNotices.h"
#include "shared/ui/TerminalBoxes.h"
#include "shared/ui/ProgramIcons.h"

namespace {

bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

// A stop asked for from the program's first moment on is kept until the
// server can act on it: the handlers are installed before even the
// libraries' own initialisation runs.
void catchSignalsFirst(int, char**, char**) { shutdownsignals::catchEarly(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kCatchSignalsFirst)(int, char**, char**) = &catchSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
    shutdownsignals::catchEarly();
    QDir siblings = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absoluteDir();
    if (siblings.cdUp()) plat::setSiblingsFolder(siblings.absolutePath());
    plat::posix::runtimeFolder(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::installLabelNames();
    ui::keepPlatformNoticesOff();
    setProgramName(QStringLiteral("ZELK32"));
    // An error the error log cannot take (a full disk) is told on the error
    // output, not lost.
    tellUnwrittenErrors(true);
    QApplication::setWindowIcon(programIcon(ProgramIcon::Server));
    app.setQuitOnLastWindowClosed(false);

    const ui::TerminalBoxes boxes(QStringLiteral("ZELK32"));

    installDatabaseRoutines();
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    frmMain window;
    console::install(window);
    window.setEndsWithoutListener(headless);
    QObject::connect(&window, &frmMain::ended, &app, [&app, &window] { app.exit(window.exitStatus()); });

    // The boxes go to the terminal as they are asked: nothing is left to
    // write after a signal.
    shutdownsignals::install(window, headless, {});

    // For a start-up refused, why: on the terminal before the program ends.
    const auto ending = [&] {
        if (!window.refusal().isEmpty()) std::fprintf(stderr, "ZELK32: %s\n", qPrintable(window.refusal()));
        std::fflush(stderr);
        return window.exitStatus();
    };
    if (window.Form_Load(app.arguments().mid(1)) == frmMain::LoadResult::EndProgram) return ending();
    app.exec();
    return ending();
}
