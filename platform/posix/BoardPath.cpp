#include "platform/posix/BoardPath.h"

#include <sys/stat.h>

#include "platform/posix/Path.h"

namespace plat::posix {

std::string boardPath(std::string_view host) {
    std::string below;
    // A link is named where it stands, not where it leads: its folder is
    // looked up, and its own name put behind it.
    std::string given(host);
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    struct stat st {};
    const size_t slash = given.rfind('/');
    const bool link = slash != std::string::npos && slash > 0 && ::lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    char drive = 0;
    if (link && (drive = driveHolding(given.substr(0, slash), nullptr, &below)) != 0)
        below += (below.empty() ? "" : "/") + given.substr(slash + 1);
    else
        drive = driveHolding(std::string(host), nullptr, &below);
    if (!drive) return std::string(host);
    std::string dos = std::string(1, drive) + ":\\";
    bool separator = true;  // runs of "/" become one "\", none at the end
    for (const char c : below) {
        if (c == '/') {
            separator = true;
            continue;
        }
        if (separator && dos.back() != '\\') dos += '\\';
        separator = false;
        dos += c;
    }
    return dos;
}

}  // namespace plat::posix
