#pragma once
// DOS wildcards (platform/Wildcard.h) in plain C++ and POSIX calls, for the programs
// of a node start, which link no Qt; platform/Wildcard.cpp answers through these.
// Names are UTF-8: "?" stands for one character, not one byte.
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// The host paths of the files (and, with folders=true, folders) that match
// the last component of a board path, in name order, letter case ignored.
std::vector<std::string> dosFind(std::string_view dosPattern, bool folders = false);

// Orders names as a listing shows them: letter case ignored, then exact.
bool listingOrder(std::string_view a, std::string_view b);

}  // namespace plat::posix
