#pragma once
// DOS wildcards (platform/Wildcard.h) in plain C++ and POSIX calls, for the programs
// of a node start, which link no Qt; platform/Wildcard.cpp answers through these.
// Names are UTF-8: "?" stands for one character, not one byte.
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// What a search of a folder found: the host paths of the matching names,
// in name order, and whether the folder could be listed at all. A folder
// that is not there holds nothing; one that is there but may not be listed
// (mode 0311 to the account, a file in its place, an I/O error) is no empty
// folder, and its callers tell the two apart by `error`.
struct Found {
    std::vector<std::string> paths;
    int error = 0;  // the system's error number when the folder could not be listed; 0: listed or not there
    bool listed() const { return error == 0; }
};

// The files (and, with folders=true, folders) that match the last component
// of a board path, letter case ignored.
Found dosFind(std::string_view dosPattern, bool folders = false);

// Orders names as a listing shows them: letter case ignored, then exact.
bool listingOrder(std::string_view a, std::string_view b);

}  // namespace plat::posix
