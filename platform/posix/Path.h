#pragma once
// The board's path rules (platform/DosPath.h) in plain C++ and POSIX calls, for the
// small programs that run on every node start and so link no Qt: loading
// the Qt libraries costs a process start several times over. platform/DosPath.cpp
// answers through these; paths are bytes in the system's encoding.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::posix {

// Host folder of a drive letter from ZELK_DRIVE_<letter>, or empty when
// the drive is not mapped. A drive set to something that is no folder (one
// that does not exist, a file, a folder on a way the account may not go)
// is not mapped either: a path on it leads nowhere.
std::string driveRoot(char letter);

// Why a drive letter is not mapped, for the message that refuses a path on
// it: "drive D: is not mapped (set ZELK_DRIVE_D)", or "drive D: is not
// mapped: ZELK_DRIVE_D=/srv/gone names no folder (No such file or
// directory)"; empty when it is.
std::string driveFault(char letter);

// The drive letter whose ZELK_DRIVE_<letter> folder holds the host path
// `host`, the deepest mapping winning, links followed on both sides; with
// that folder as mapped in `root` and what lies below it in `below` ("" for
// the folder itself, "DATA/X" below it). 0 when it lies on no mapped drive.
// The one mapping from host folders back to drives: the current folder's
// drive (a path starting with "\") and boardPath both ask it.
char driveHolding(const std::string& host, std::string* root = nullptr, std::string* below = nullptr);

// A directory that was blank where a path was to be made from it: no file
// can have this name, and resolveDosPath refuses it, and every path made by
// putting a name behind it, with "<what> is blank". `what` holds no
// separator ("the dat directory of SYSPATHS.CFG").
std::string blankDirectory(std::string_view what);

// A DOS path without the trailing dots and blanks of its last name, as
// Windows reads a name ("TD.TXT." and "TD.TXT ." are TD.TXT); a last name
// "." or "..", and a path that ends in a separator, as they are.
// resolveDosPath reads every path that is not a host path through it.
std::string withoutTrailingDots(std::string_view path);

// resolveDosPath of platform/DosPath.h: false with `error` when the path cannot be mapped.
bool resolveDosPath(std::string_view dosPath, std::string& host, std::string& error);

// The host path, or empty when the path cannot be mapped.
std::string hostPath(std::string_view dosPath);

// `name` inside the existing folder `dir` whatever its letter case: exact
// spelling wins, else the first case-insensitive match in name order; empty
// when there is none. `entries` is the folder's listing, made when first
// needed and kept for the next name. A folder unchanged since a listing
// that could be trusted is not listed again (its names are kept by their
// case, a few folders at a time): a missing name costs the same whatever
// the folder holds.
std::string matchComponent(const std::string& dir, const std::string& name,
                           std::optional<std::vector<std::string>>& entries);

// The names in a folder, "." and ".." left out, in byte order; empty when
// the folder cannot be read.
std::vector<std::string> folderNames(const std::string& dir);

// A folder's names (in byte order) from the listing matchComponent keeps:
// the folder is listed only when it changed since a listing that could be
// trusted. `kept` says that this listing stays for the next look, while the
// folder stands as it was: the same `names` come back then, so that a caller
// may keep what it drew from them as long as they do. `error` is the
// system's error number when the folder could not be looked at or listed
// whole (no names then).
// With `before`, a listing this gave earlier and the caller kept, that
// listing comes back while the folder stands as it was then, however many
// other folders the cache has taken in meanwhile.
struct CachedNames {
    std::shared_ptr<const std::vector<std::string>> names;
    bool kept = false;
    int error = 0;
    std::shared_ptr<const void> listing;  // the cache's own record of it
};
CachedNames cachedFolderNames(const std::string& dir, const CachedNames* before = nullptr);

// A letter of ASCII or Latin-1 in the other case; any other character as
// it is.
char32_t upperOf(char32_t c);
char32_t lowerOf(char32_t c);

// Two UTF-8 texts alike but for the case of their letters (upperOf).
bool equalsNoCase(std::string_view a, std::string_view b);
// The ASCII letters of a text in upper case (for switches and keywords).
std::string upper(std::string_view s);
bool startsWithNoCase(std::string_view s, std::string_view head);
bool endsWithNoCase(std::string_view s, std::string_view tail);

// Whether a value is blank where a folder is wanted: nothing but blanks,
// tabs, zero bytes and other control characters. The one test of blank for
// every reader of a folder value (the directories of SYSPATHS.CFG and the
// folder fields): it calls blank all the resolver would trim away, and more.
bool isBlankValue(std::string_view value);
// The first control byte (0x00-0x1F, 0x7F) of a value, or -1 when it holds
// none. A folder value that is not blank holds none: the command
// interpreter reads such a byte as the end of a word or of a line, so the
// programs and the board's batch files would disagree on the folder.
int controlByteIn(std::string_view value);

// A blank as the C locale has it; a text without blanks at either end.
bool isBlank(char c);
std::string trimmed(std::string_view s);

// The characters of a UTF-8 text; a byte that starts no character becomes
// U+FFFD, as the system's text decoding gives it.
std::u32string utf8Characters(std::string_view s);

// "/a//b/./c/../d/" is "/a/b/d".
std::string cleanPath(std::string_view path);
// The current folder; empty when it cannot be read (it was removed).
std::string currentPath();
// The current folder, or false with `error` saying it cannot be read: what
// every path relative to it reports then, never a path below "/".
bool currentFolder(std::string& here, std::string& error);
// A host path made absolute: one starting with "/" as it is, any other
// below the current folder; "." and ".." taken out. False with `error` for
// a blank path or when the current folder cannot be read.
bool absoluteHostPath(std::string_view path, std::string& out, std::string& error);
// dir + "/" + name, with one separator.
std::string joined(const std::string& dir, const std::string& name);
// The last component of a path.
std::string fileName(std::string_view path);

// The whole of a file, read to its end; false when it cannot be opened or
// read (a file of /proc whose process has gone fails on reading), with
// `error` (when given) the system's error number and `opened` whether the
// failure came after the file was opened. The one reader of whole files:
// the Qt side's plat::readWholeFile reads through it.
bool readWholeFile(const std::string& path, std::string& out, int* error = nullptr, bool* opened = nullptr);

bool exists(const std::string& path);
bool isFile(const std::string& path);
bool isDir(const std::string& path);

}  // namespace plat::posix
