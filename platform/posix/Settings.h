#pragma once
// The settings the programs take from their environment. A setting that is
// set but cannot be read is never passed over in silence: the program says
// so once, on its error output, in one line that names the variable, its
// value and what is used instead,
//
//     ZELK32: ZELK_CLOCK="garbage" is no time of the form yyyy-MM-ddTHH:mm:ss; the system clock is used.
//
// and goes on with the default, so that a mistyped test setting shows in
// the output instead of in a puzzling run. Every setting goes through the
// readers below (or, for a form of its own, refuseSetting).
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace plat::posix {

// Writes the line above for `name` (once a process, however often asked):
// `why` says what the value is not, `instead` what is used.
void refuseSetting(const char* name, const std::string& value, const std::string& why, const std::string& instead);

// The value of the variable `name`; nullopt when it is unset. Set but empty
// (or blanks alone) it names nothing: said once (`instead` saying what is
// used then) and nullopt too.
std::optional<std::string> textSetting(const char* name, const std::string& instead);

// A whole number of at least `least` from the variable `name`; `fallback`
// when it is unset, and, said once, when it is empty or no such number.
long numberSetting(const char* name, long least, long fallback);

// Which of `words` (any letter case) the variable `name` holds: its index;
// -1 when it is unset, and, said once with `instead`, when it is empty or
// names none of them.
int wordSetting(const char* name, std::initializer_list<const char*> words, const std::string& instead);

// The words of a comma-separated list in the variable `name`, as indexes
// into `words` (any letter case), in order; empty entries are skipped. A
// word that names none of them is left out, said once (naming the word).
std::vector<int> wordListSetting(const char* name, const std::string& value, std::initializer_list<const char*> words);

// The host's folder for temporary files: TMPDIR when it names a folder the
// account may write in, else /tmp. A TMPDIR that does not is said once and
// replaced by /tmp for the rest of the program and all it starts; no
// missing folder of it is ever made.
std::string tempFolder();

// What keeps the host folder `path` from being the running account's alone:
// empty when it is the folder itself (no link), owned by the account, and
// no other account may write in it; else what it is instead ("is a link",
// "belongs to another account (uid 65534)", "may be written in by other
// accounts (mode 0777)", "is no folder", "is not there"). `tighten` makes
// such a folder that others may still read or enter mode 0700.
std::string privateFolderFault(const std::string& path, bool tighten);

// The folder of the session's runtime files (the programs' locks, the node
// windows): XDG_RUNTIME_DIR when it names a folder the account may write
// in, else the fallback <tempFolder()>/zelk-<uid>, made (mode 0700) when
// `create` is given. XDG_RUNTIME_DIR set to something else is said once.
// The fallback serves only as a folder of the account's alone
// (privateFolderFault): one that is not (another account's, one anyone may
// write in, a link, a file) is refused, said once with why, nothing is put
// in it, and another of the account's own is used: the first
// <tempFolder()>/zelk-<uid>.XXXXXX that is one, else a new one. Whenever a
// fallback is used XDG_RUNTIME_DIR is pointed at it, so that the program,
// its libraries (Qt keeps its runtime files there instead of making a
// folder of its own beside it or in the host's root) and all it starts
// agree on one folder. A program calls it first thing, with `create`,
// before a library looks for the folder. Empty only when no folder of the
// account's own could be made.
std::string runtimeFolder(bool create);

}  // namespace plat::posix
