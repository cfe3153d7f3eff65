#include "platform/posix/BoardPath.h"

#include "platform/posix/Path.h"

namespace plat::posix {

std::string boardPath(std::string_view host) {
    std::string below;
    const char drive = driveHolding(std::string(host), nullptr, &below);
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
