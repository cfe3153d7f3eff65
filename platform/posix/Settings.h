#pragma once
// The settings the programs take from their environment. A setting that is
// set but cannot be read is never passed over in silence: the program says
// so once, on its error output, in one line that names the variable, its
// value and what is used instead,
//
//     ZELK32: ZELK_CLOCK="garbage" is no time of the form yyyy-MM-ddTHH:mm:ss; the system clock is used.
//
// and goes on with the default, so that a mistyped test setting shows in
// the output instead of in a puzzling run.
#include <string>

namespace plat::posix {

// Writes the line above for `name` (once a process, however often asked):
// `why` says what the value is not, `instead` what is used.
void refuseSetting(const char* name, const std::string& value, const std::string& why, const std::string& instead);

// A whole number of at least `least` from the variable `name`; `fallback`
// when it is unset or empty, and, said once, when it is no such number.
long numberSetting(const char* name, long least, long fallback);

// The host's folder for temporary files: TMPDIR when set, else /tmp.
std::string tempFolder();

// The folder of the session's runtime files (the programs' locks, the node
// windows): XDG_RUNTIME_DIR when it names a folder, else
// <tempFolder()>/zelk-<uid>, a folder of the account's own, made (mode 0700)
// when `create` is given. XDG_RUNTIME_DIR set to something that is no
// folder is said once, and pointed at that folder (made then), so that the
// program and all it starts agree on one folder. A program calls it first
// thing, before a library can make the missing folder of its own accord.
std::string runtimeFolder(bool create);

}  // namespace plat::posix
