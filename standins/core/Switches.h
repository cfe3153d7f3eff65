#pragma once
// DOS-style switches ("/N3") read without Qt, so that a stand-in that needs
// nothing else starts as fast as a bare program: loading the Qt libraries
// costs a process start several times over, and a node start runs a chain
// of stand-ins one after the other.
#include <string>
#include <string_view>

namespace standin {

// The value of a switch such as "/N3" or "-N3" (letter 'N' gives "3"); the
// letter's case is ignored. False when `arg` is not that switch.
bool switchValue(std::string_view arg, char letter, std::string& value);

}  // namespace standin
