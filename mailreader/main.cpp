// Ferro: the sysop's mail reader for the board's e-mail.
#include <QApplication>

#include "mailreader/FerroStartup.h"
#include "platform/Activation.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
    // Without a display the windows are drawn nowhere, but the program
    // still runs.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        (platform.isEmpty() || platform.startsWith("xcb") || platform.startsWith("wayland")))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // One copy at a time: a second start brings the running copy forward
    // and ends at once, touching no file.
    plat::SingleInstance instance(QStringLiteral("Ferro"));
    if (!instance.acquire()) {
        plat::knockOnRunningCopy(ferro::activationSocket(QStringLiteral("Ferro")));
        return 0;
    }
    QApplication app(argc, argv);
    return ferro::FerroMain(app);
}
