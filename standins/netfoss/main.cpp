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

#include "standins/common/Switches.h"

namespace {

// ZELK_NETFOSS_FAIL with blanks trimmed; empty when unset.
std::string failSetting() {
    const char* raw = std::getenv("ZELK_NETFOSS_FAIL");
    std::string s = raw ? raw : "";
    const auto blank = " \t\r\n\v\f";
    s.erase(0, s.find_first_not_of(blank));
    s.erase(s.find_last_not_of(blank) + 1);
    return s;
}

// The whole text as a whole number (an optional sign and digits only).
bool wholeNumber(const std::string& s, int& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || s.find_first_of(" \t") != std::string::npos || v < -2147483647L - 1 || v > 2147483647L)
        return false;
    out = int(v);
    return true;
}

}  // namespace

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
    const std::string fail = failSetting();
    if (!fail.empty()) {
        int level = 0;
        const bool ok = wholeNumber(fail, level);
        if (!ok || level != 0) {
            std::fprintf(stderr, "NetFoss could not be loaded for node %s.\r\n", node.c_str());
            return ok ? level : 1;
        }
    }
    std::printf("NetFoss loaded for node %s.\r\n", node.c_str());
    return 0;
}
