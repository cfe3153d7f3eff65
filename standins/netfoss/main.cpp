// NETFOSS.COM: the board's FOSSIL driver.
//   NETFOSS.COM /N<node>   load the driver for the node
//   NETFOSS.COM /U         unload it
// The telnet bridge itself is NETCOM.EXE; loading only checks. To try the
// batch file's "IF ERRORLEVEL 1 GOTO END" road, ZELK_NETFOSS_FAIL=<level>
// makes loading fail with that error level.
// It runs on every node start before the board, so it links no Qt.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Settings.h"
#include "standins/core/Switches.h"

int main(int argc, char** argv) {
    std::string node;
    bool load = false;
    for (int i = 1; i < argc; ++i) {
        if (standin::switchValue(argv[i], 'N', node)) load = true;
        std::string none;
        if (standin::switchValue(argv[i], 'U', none)) {
            std::printf("NetFoss unloaded.\r\n");
            return 0;
        }
    }
    if (!load) {
        std::fprintf(stderr, "Usage: NETFOSS.COM /N<node> | /U\r\n");
        return 2;
    }
    const std::optional<std::string> raw = plat::posix::textSetting("ZELK_NETFOSS_FAIL", "NetFoss loads");
    if (raw) {
        long level = 0;
        const bool ok = plat::posix::toInt(plat::posix::trimmed(*raw), level);
        if (!ok) plat::posix::refuseSetting("ZELK_NETFOSS_FAIL", *raw, "is no whole number", "loading fails with 1");
        if (!ok || level != 0) {
            std::fprintf(stderr, "NetFoss could not be loaded for node %s.\r\n", node.c_str());
            return ok ? int(level) : 1;
        }
    }
    std::printf("NetFoss loaded for node %s.\r\n", node.c_str());
    return 0;
}
