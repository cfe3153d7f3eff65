#include "platform/posix/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"

namespace plat::posix {

void refuseSetting(const char* name, const std::string& value, const std::string& why, const std::string& instead) {
    static std::mutex guard;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!said.insert(name).second) return;
    }
    std::fprintf(stderr, "%s: %s=\"%s\" %s; %s.\n", program_invocation_short_name, name, value.c_str(), why.c_str(),
                 instead.c_str());
    std::fflush(stderr);
}

long numberSetting(const char* name, long least, long fallback) {
    const char* raw = std::getenv(name);
    if (!raw || !*raw) return fallback;
    long v = 0;
    if (!toInt(trimmed(raw), v) || v < least) {
        refuseSetting(name, raw, "is no whole number of at least " + std::to_string(least),
                      std::to_string(fallback) + " is used");
        return fallback;
    }
    return v;
}

std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string runtimeFolder(bool create) {
    const std::string own = tempFolder() + "/zelk-" + std::to_string(::getuid());
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    bool replace = false;
    if (xdg && *xdg) {
        if (isDir(xdg)) return xdg;
        refuseSetting("XDG_RUNTIME_DIR", xdg, "names no folder", own + " is used");
        replace = true;
    }
    if ((create || replace) && !isDir(own) && makeFolder(own)) ::chmod(own.c_str(), 0700);
    // The rest of the program, the libraries that would make the missing
    // folder themselves, and the programs it starts use the same folder.
    if (replace) ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    return own;
}

}  // namespace plat::posix
