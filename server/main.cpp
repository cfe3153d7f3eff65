// ZELK32: the telnet front end and sysop console of the board.
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) the window runs
// on Qt's offscreen platform; nobody can answer a message box there, so each
// box takes its default answer and its text goes to the standard error.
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
//
// ZELK_TEST_ANSWERS (for tests only): a comma-separated list of answers
// (Yes, No, Ok, Cancel, Retry) given in order to the message boxes of this
// run, for instance the shut-down questions about busy nodes; a box beyond
// the list takes its default answer. While it is set no box is shown.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "platform/Process.h"
#include "server/console/ConsoleInstall.h"
#include "server/console/DatabaseWiring.h"
#include "server/core/MainWindow.h"
#include "server/core/ShutdownSignals.h"
#include "shared/ErrorLog.h"
#include "shared/ui/Ui.h"
#include "shared/ui/ProgramIcons.h"

namespace {

bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }

std::optional<ui::Answer> parseAnswer(const QString& word) {
    const QString w = word.trimmed().toLower();
    if (w == QLatin1String("yes")) return ui::Answer::Yes;
    if (w == QLatin1String("no")) return ui::Answer::No;
    if (w == QLatin1String("ok")) return ui::Answer::Ok;
    if (w == QLatin1String("cancel")) return ui::Answer::Cancel;
    if (w == QLatin1String("retry")) return ui::Answer::Retry;
    return std::nullopt;
}

// Writes the boxes a script answered since the last call to the standard error.
void reportBoxes(ui::Script* script, size_t& reported) {
    if (!script) return;
    for (; reported < script->asked.size(); ++reported) {
        const ui::Asked& a = script->asked[reported];
        std::fprintf(stderr, "ZELK32: [%s] %s\n", qPrintable(a.title), qPrintable(QString(a.text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
    }
    std::fflush(stderr);
}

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setProgramName(QStringLiteral("ZELK32"));
    QApplication::setWindowIcon(programIcon(ProgramIcon::Server));
    app.setQuitOnLastWindowClosed(false);

    std::unique_ptr<ui::Script> script;
    const bool testAnswers = qEnvironmentVariableIsSet("ZELK_TEST_ANSWERS");
    if (testAnswers || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        script = std::make_unique<ui::Script>();
        for (const QString& w : qEnvironmentVariable("ZELK_TEST_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const auto a = parseAnswer(w)) script->answer(*a);
    }
    size_t reported = 0;

    installDatabaseRoutines();
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    frmMain window;
    console::install(window);
    window.setEndsWithoutListener(headless);
    QObject::connect(&window, &frmMain::ended, &app, [&app, &window] { app.exit(window.exitStatus()); });

    shutdownsignals::install(window, headless, [&] { reportBoxes(script.get(), reported); });

    // The boxes shown and, for a start-up refused, why: on the terminal
    // before the program ends.
    const auto ending = [&] {
        reportBoxes(script.get(), reported);
        if (!window.refusal().isEmpty()) std::fprintf(stderr, "ZELK32: %s\n", qPrintable(window.refusal()));
        std::fflush(stderr);
        return window.exitStatus();
    };
    if (window.Form_Load(app.arguments().mid(1)) == frmMain::LoadResult::EndProgram) return ending();
    reportBoxes(script.get(), reported);

    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] { reportBoxes(script.get(), reported); });
    if (script) boxes.start(250);
    app.exec();
    return ending();
}
