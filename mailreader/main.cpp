// Ferro: the sysop's mail reader for the board's e-mail.
#include <cstdio>

#include <QApplication>

#include "mailreader/FerroStartup.h"
#include "platform/Activation.h"
#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/posix/Settings.h"
#include "shared/ui/LabelNames.h"
#include "shared/ui/PlatformNotices.h"
#include "shared/ui/TerminalBoxes.h"

int main(int argc, char** argv) {
    plat::posix::runtimeFolder(true);
    // Without a display the windows are drawn nowhere, but the program
    // still runs.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // One copy at a time: a second start brings the running copy forward
    // and ends at once, touching no file.
    plat::SingleInstance instance(QStringLiteral("Ferro"));
    if (QString unheld; !instance.acquire(&unheld)) {
        // Something other than the running copy's lock at its name: said,
        // and nothing is run.
        if (!unheld.isEmpty()) {
            std::fprintf(stderr, "Ferro: %s\n", unheld.toLocal8Bit().constData());
            return 1;
        }
        plat::knockOnRunningCopy(ferro::activationSocket(QStringLiteral("Ferro")));
        return 0;
    }
    QApplication app(argc, argv);
    // The clock's setting is read at the start, so that one that cannot be
    // read is said whatever the run comes to (a start that ends at once
    // reads no time).
    (void)plat::Clock::now();
    ui::installLabelNames();
    ui::keepPlatformNoticesOff();
    // Nobody can answer a box there: each says its text on the terminal and
    // takes its default answer, so a start that must end does end.
    const ui::TerminalBoxes boxes(QStringLiteral("Ferro"));
    return ferro::FerroMain(app);
}
