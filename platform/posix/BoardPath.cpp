#include "platform/posix/BoardPath.h"

#include <climits>
#include <cstdlib>

#include "platform/posix/Path.h"

namespace plat::posix {

namespace {

// The path with its links followed; cleaned as written when it does not
// exist.
std::string real(const std::string& p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf)) return buf;
    return cleanPath(p);
}

}  // namespace

std::string boardPath(std::string_view host) {
    const std::string path = real(std::string(host));
    std::string best;
    size_t bestLength = 0;
    bool found = false;
    for (char d = 'A'; d <= 'Z'; ++d) {
        const std::string mapped = driveRoot(d);
        if (mapped.empty()) continue;
        const std::string root = real(mapped);
        const std::string below = root.size() > 0 && root.back() == '/' ? root : root + '/';
        std::string rest;
        if (path == root) rest.clear();
        else if (path.compare(0, below.size(), below) == 0) rest = path.substr(below.size());
        else continue;
        if (found && root.size() <= bestLength) continue;
        found = true;
        bestLength = root.size();
        std::string dos = std::string(1, d) + ":\\";
        bool separator = true;  // runs of "/" become one "\", none at the end
        for (const char c : rest) {
            if (c == '/') {
                separator = true;
                continue;
            }
            if (separator && dos.back() != '\\') dos += '\\';
            separator = false;
            dos += c;
        }
        best = dos;
    }
    return found ? best : std::string(host);
}

}  // namespace plat::posix
