// NETFOSS.COM: the board's FOSSIL driver.
//   NETFOSS.COM /N<node>   load the driver for the node
//   NETFOSS.COM /U         unload it
// The telnet bridge itself is NETCOM.EXE; loading only checks. To try the
// batch file's "IF ERRORLEVEL 1 GOTO END" road, ZELK_NETFOSS_FAIL=<level>
// makes loading fail with that error level.
#include <QString>
#include <cstdio>

#include "standins/common/Standin.h"

int main(int argc, char** argv) {
    const QStringList args = standin::arguments(argc, argv);
    QString node;
    bool load = false;
    for (const QString& a : args) {
        if (standin::switchValue(a, QLatin1Char('N'), node)) load = true;
        QString none;
        if (standin::switchValue(a, QLatin1Char('U'), none)) {
            std::printf("NetFoss unloaded.\r\n");
            return 0;
        }
    }
    if (!load) {
        std::fprintf(stderr, "Usage: NETFOSS.COM /N<node> | /U\r\n");
        return 2;
    }
    const QString fail = qEnvironmentVariable("ZELK_NETFOSS_FAIL").trimmed();
    if (!fail.isEmpty()) {
        bool ok = false;
        const int level = fail.toInt(&ok);
        if (!ok || level != 0) {
            std::fprintf(stderr, "NetFoss could not be loaded for node %s.\r\n", qPrintable(node));
            return ok ? level : 1;
        }
    }
    std::printf("NetFoss loaded for node %s.\r\n", qPrintable(node));
    return 0;
}
