// ZELK32 as the sysop and the scripts start it: a small program, linked
// whole and without Qt, that starts the server proper (zelk32/ZELK32 beside
// it) in its own place - same process, same name, same arguments.
//
// Loading the server's libraries takes a while (tens of milliseconds, more
// on a busy machine), and until the server's first instruction nothing of
// it can catch a signal: a SIGTERM then would end it by the signal. This
// program holds the server's stop signals (SIGTERM, SIGHUP, SIGINT) back
// before it does anything else; the blocked set and a signal pending on it
// survive the start of the server, which installs its handlers and lets
// them through at its first moment, so a stop sent at any moment reaches
// the server as a stop during start-up.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace {

void holdStops() {
    sigset_t stops;
    ::sigemptyset(&stops);
    ::sigaddset(&stops, SIGTERM);
    ::sigaddset(&stops, SIGHUP);
    ::sigaddset(&stops, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
}

// Before even the C++ library's own initialisation.
void holdStopsFirst(int, char**, char**) { holdStops(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const kHoldStopsFirst)(int, char**, char**) = &holdStopsFirst;

// The server proper: in the folder zelk32 beside this program, under the
// same file name, so the process keeps the name ZELK32.
std::string serverProgram() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    const std::string self(buf, size_t(n));
    const size_t slash = self.rfind('/');
    return self.substr(0, slash) + "/zelk32/" + self.substr(slash + 1);
}

}  // namespace

int main(int, char** argv) {
    holdStops();
    const std::string server = serverProgram();
    if (!server.empty()) ::execv(server.c_str(), argv);
    std::fprintf(stderr, "ZELK32: cannot start %s: %s\n", server.empty() ? "the server" : server.c_str(),
                 std::strerror(errno));
    return 127;
}
