// Mopper: the message-base cleaner. Started unattended from the server's
// batch files; it never asks anything.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <csignal>
#include <malloc.h>

#include "cleaner/RunWindow.h"
#include "cleaner/Startup.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/CommonFunctions.h"
#include "msgbase/BasePack.h"
#include "platform/AtomicFile.h"
#include "platform/SingleInstance.h"
#include "platform/posix/Settings.h"

int main(int argc, char** argv) {
    plat::posix::runtimeFolder(true);
    // Each pack takes buffers of a few hundred kilobytes and gives them back,
    // base after base: they stay with the program instead of going back to
    // the system and being mapped and cleared again for the next base.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);

    // With no display the progress window is drawn nowhere, but the run
    // must go on just the same.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // One copy at a time; a second start ends at once and touches nothing.
    plat::SingleInstance instance(QStringLiteral("Mopper"));
    if (QString unheld; !instance.acquire(&unheld)) {
        // Another copy runs: it is left alone, unsaid. Something else at the
        // copy's lock is said in one line.
        if (!unheld.isEmpty()) {
            tellUnwrittenErrors(true);
            ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"), unheld);
        }
        return int(mopper::MopperExit::Running);
    }
    // Nothing else of the cleaner is seen: an error its log cannot take is
    // told on the error output.
    tellUnwrittenErrors(true);

    // ZELK_PACK_KILL names a moment of a pack (Scanned, Built, DatReplaced,
    // BinReplaced) at which the cleaner dies as if killed, for the tests of
    // what the other programs make of an interrupted pack.
    const int killAt = plat::posix::wordSetting("ZELK_PACK_KILL", {"Scanned", "Built", "DatReplaced", "BinReplaced"},
                                                "no pack is interrupted");
    if (killAt >= 0) {
        mb::setPackInterruption([killAt](mb::PackPhase p) {
            if (int(p) == killAt) std::raise(SIGKILL);
            return true;
        });
    }

    // ZELK_PACK_FIGURES names a file to which each pack adds a line "<base>
    // <kept> <dropped> <carried> <saved>", for the tests that count the mail
    // carried during forced cleans.
    const QString figures = qEnvironmentVariable("ZELK_PACK_FIGURES");
    if (!figures.isEmpty()) {
        mb::setPackReport([figures](const QString& base, const mb::PackResult& r) {
            QString unwritten;
            plat::appendToFile(figures,
                               QStringLiteral("%1 %2 %3 %4 %5\n").arg(base).arg(r.kept).arg(r.dropped).arg(r.carried).arg(r.saved).toLatin1(),
                               unwritten);
        });
    }

    // A quiet or daily run shows no window and loads no window system.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const bool windowless = GetCommandLine(arguments, QStringLiteral("/QUIET")) == QLatin1String("1") ||
                            GetCommandLine(arguments, QStringLiteral("/DAILY")) == QLatin1String("1");
    if (!windowless) {
        // The window and the window system come from the window library
        // beside the program, loaded only now.
        const QString dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
        QLibrary window(dir + QStringLiteral("/libzelk_cleaner_window"));
        if (auto run = reinterpret_cast<mopper::RunWithWindow>(window.resolve(mopper::kRunWithWindow)))
            return run(argc, argv, [](const QStringList& args, mopper::RunWindow* w) { return mopper::MopperMain(args, w); });
        // Without it the run goes on unseen, as with no display.
        const QString unloaded = QStringLiteral("The progress window cannot be shown: ") + window.errorString();
        QCoreApplication app(argc, argv);
        const int code = mopper::MopperMain(app.arguments().mid(1));
        ErrorLog(QStringLiteral("Main"), ProgramVersion, QStringLiteral("modStartup"), unloaded);
        return code;
    }
    QCoreApplication app(argc, argv);
    return mopper::MopperMain(app.arguments().mid(1));
}
