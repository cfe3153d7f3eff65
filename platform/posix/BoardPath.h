#pragma once
// boardPath of platform/DosPath.h in plain C++, for the command interpreter,
// which links no Qt: a host path written the way the board's files name
// their folders.
#include <string>
#include <string_view>

namespace plat::posix {

// Below a mapped drive's folder as that drive ("/srv/bbs/DATA" with
// ZELK_DRIVE_C=/srv/bbs is "C:\DATA", the folder itself "C:\"), the deepest
// mapping winning, links followed on both sides; any other path as it is.
std::string boardPath(std::string_view host);

}  // namespace plat::posix
