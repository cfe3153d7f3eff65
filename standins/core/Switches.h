#pragma once
// DOS-style switches ("/N3") read without Qt, so that a stand-in that needs
// nothing else starts as fast as a bare program: loading the Qt libraries
// costs a process start several times over, and a node start runs a chain
// of stand-ins one after the other.
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// The value of a switch such as "/N3" or "-N3" (letter 'N' gives "3"); the
// letter's case is ignored. False when `arg` is not that switch.
bool switchValue(std::string_view arg, char letter, std::string& value);

// A word of switches as the Windows interpreter reads it, together or apart:
// "/S/Q" is "/S" and "/Q", "/B/-Y" is "/B" and "/-Y". `known` holds the
// command's switches, blank-separated ("/S /Q"); a word whose first switch
// is none of them, or with a part no switch has ("/a/b.txt"), stays whole:
// a host path ("/srv/bbs/X.TXT") or one switch (which the command reports
// when it is not its own). A switch after the
// first that is not the command's stays a switch of its own ("/S/X": "/S"
// and "/X"), for the command to report.
// A known entry ending in "#" stands for its letters followed by a number
// ("/+#": "/+2").
std::vector<std::string> splitSwitches(std::string_view word, std::string_view known);

// A word read as splitSwitches reads it, and also with the switches glued
// to a name as Windows reads them: "A.TXT/B" is "A.TXT" and "/B",
// "C.TXT/A/Y" "C.TXT", "/A" and "/Y". Only when every part after the name
// is one of `known`'s: "SUB/FILE.TXT" (a host path) and a slash in double
// quotes stay whole.
std::vector<std::string> splitGlued(std::string_view word, std::string_view known);

}  // namespace standin
