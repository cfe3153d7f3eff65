// The interpreter's commands on folders and files: MD, RD, REN, MOVE, TYPE.
// Every path they name goes through the board's path rule, as every other
// path of a batch does: ".." stops at its drive's root, "\X" lies on the
// current drive.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Wildcard.h"
#include "standins/core/Batch.h"
#include "standins/core/BatchForms.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"

namespace standin {

namespace posix = plat::posix;

namespace {

constexpr const char* kNoPath = "The system cannot find the path specified.\r\n";
constexpr const char* kNoFile = "The system cannot find the file specified.\r\n";
constexpr const char* kSyntax = "The syntax of the command is incorrect.\r\n";

// The words of a command that are not switches, quotes taken off; the
// switches in capitals.
void operandsAndSwitches(std::string_view command, const std::string& args, std::vector<std::string>& operands,
                         std::vector<std::string>& switches) {
    for (const std::string& w : commandWords(command, args)) {
        if (isSwitch(w) || w == "/-Y") switches.push_back(posix::upper(w));
        else operands.push_back(unquote(w));
    }
}

bool has(const std::vector<std::string>& switches, const char* s) {
    return std::find(switches.begin(), switches.end(), s) != switches.end();
}

bool hasWildcard(const std::string& p) { return p.find_first_of("*?") != std::string::npos; }

// Removes a folder with all it holds. A link is removed itself, never
// followed: what it points to, on the drive or beside it, stays. A file the
// rule of who may change a file refuses stays, and so does its folder.
bool removeTree(const std::string& dir) {
    bool whole = true;
    for (const std::string& name : posix::folderNames(dir)) {
        const std::string p = posix::joined(dir, name);
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            whole = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            whole = removeTree(p) && whole;
        } else {
            int why = 0;
            whole = posix::removeFile(p, why) && whole;
        }
    }
    int why = 0;
    const bool gone = posix::removeEmptyFolder(dir, why);
    errno = why;
    return gone && whole;
}

// A file moved to `to`: renamed, or across file systems copied and then
// removed. False with the system's error number.
bool moveFile(const std::string& from, const std::string& to, int& why) {
    if (posix::renameFile(from, to, why)) return true;
    if (why != EXDEV || posix::isDir(from)) return false;
    std::string bytes;
    if (!posix::readWholeFile(from, bytes, &why)) return false;
    const int fd = posix::openFile(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = posix::writeFull(fd, bytes.data(), bytes.size());
    if (!ok) why = errno;
    if (::close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    if (!ok) {
        int ignored = 0;
        posix::removeFile(to, ignored);
        return false;
    }
    return posix::removeFile(from, why);
}

// Whether `inner` is `outer` or lies below it (both whole host paths).
bool holds(const std::string& outer, const std::string& inner) {
    if (outer == "/") return true;
    return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                              inner[outer.size()] == '/');
}

std::string realFolder(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return {};
    std::string out(r);
    std::free(r);
    return out;
}

// Why RD leaves a folder as it is: it is a mapped drive's root or holds
// one, or it holds the current folder; nullptr when it may go.
const char* keptFolder(const std::string& host) {
    const std::string folder = realFolder(host);
    if (folder.empty()) return "Access is denied.\r\n";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const std::string root = posix::driveRoot(letter);
        if (!root.empty() && holds(folder, realFolder(root))) return "Access is denied.\r\n";
    }
    const std::string here = realFolder(".");
    if (here.empty() || holds(folder, here))
        return "The process cannot access the file because it is being used by another process.\r\n";
    return nullptr;
}

// A REN or MOVE source that matched no file but names a folder RD would
// leave as it is (a drive's root "C:\\", the current folder "."): RD's
// words for it; nullptr for any other.
const char* keptSource(const std::string& written) {
    std::string host, error;
    if (!posix::resolveDosPath(written, host, error) || !posix::isDir(host)) return nullptr;
    return keptFolder(host);
}

}  // namespace

bool existsAsWindows(const std::string& written) {
    const std::string path = unquote(written);
    if (path.empty()) return false;
    const size_t cut = path.find_last_of("\\/");
    std::string folder = cut != std::string::npos ? path.substr(0, cut + 1)
                         : path.size() >= 2 && path[1] == ':' ? path.substr(0, 2)
                                                              : std::string();
    const std::string name = path.substr(folder.size());
    std::string host, error;
    auto folderThere = [&] {
        return posix::resolveDosPath(folder.empty() ? std::string(".") : folder, host, error) && posix::isDir(host);
    };
    // A device is in every folder that is there: SUB\NUL says SUB is a folder.
    if (deviceOf(path) != Device::None && !name.empty()) return folderThere();
    // "A.TXT\" names a folder: a file of that name is not one.
    if (name.empty()) return folderThere();
    if (hasWildcard(name)) {
        if (!posix::dosFind(path, true).paths.empty()) return true;
        // "*" and "*.*" match a folder's own "." entry: an empty folder is
        // there too, but for a drive's root, which has none.
        if ((name == "*" || name == "*.*") && folderThere()) {
            std::string root;
            std::string below = "x";
            return !(posix::driveHolding(realFolder(host), &root, &below) && below.empty());
        }
        return false;
    }
    return posix::resolveDosPath(path, host, error) && posix::exists(host);
}

void BatchInterpreter::badSyntax(const Io& io) {
    say(io.err, kSyntax);
    setLevel(1);
}

void BatchInterpreter::cmdMd(const ReadLine& line, const Io& io) {
    std::vector<std::string> operands, switches;
    operandsAndSwitches("MD", line.text, operands, switches);
    if (operands.empty()) {
        badSyntax(io);
        return;
    }
    for (const std::string& p : operands) {
        std::string host, error;
        if (!posix::resolveDosPath(p, host, error)) {
            say(io.err, kNoPath);
            setLevel(1);
        } else if (posix::exists(host)) {
            say(io.err, "A subdirectory or file " + p + " already exists.\r\n");
            setLevel(1);
        } else if (!posix::makeFolder(host, true)) {
            say(io.err, "Access is denied.\r\n");
            setLevel(1);
        }
    }
}

void BatchInterpreter::cmdRd(const ReadLine& line, const Io& io) {
    std::vector<std::string> operands, switches;
    operandsAndSwitches("RD", line.text, operands, switches);
    if (operands.empty()) {
        badSyntax(io);
        return;
    }
    const bool tree = has(switches, "/S");
    const bool quiet = has(switches, "/Q");
    for (const std::string& p : operands) {
        std::string host, error;
        struct stat st {};
        if (!posix::resolveDosPath(p, host, error) || ::lstat(host.c_str(), &st) != 0) {
            say(io.err, kNoFile);
            setLevel(1);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            say(io.err, "The directory name is invalid.\r\n");
            setLevel(1);
            continue;
        }
        // A drive's root is never removed, nor the folder a batch runs in
        // or one that holds either: nothing of it is touched.
        if (const char* why = keptFolder(host)) {
            say(io.err, why);
            setLevel(1);
            continue;
        }
        if (tree && !quiet) {
            // Asked as Windows asks; only a "Y" goes on.
            say(io.out, shownPath(p) + ", Are you sure (Y/N)? ");
            char c = 0;
            if (::read(io.in, &c, 1) != 1 || (c != 'Y' && c != 'y')) {
                say(io.out, "\r\n");
                continue;
            }
            say(io.out, "\r\n");
        }
        int why = 0;
        const bool gone = tree ? removeTree(host) : posix::removeEmptyFolder(host, why);
        if (!tree) errno = why;
        if (!gone) {
            say(io.err, errno == ENOTEMPTY || errno == EEXIST ? "The directory is not empty.\r\n"
                                                              : "Access is denied.\r\n");
            setLevel(1);
        }
    }
}

void BatchInterpreter::cmdRen(const ReadLine& line, const Io& io) {
    std::vector<std::string> operands, switches;
    operandsAndSwitches("REN", line.text, operands, switches);
    // The new name is a name only: REN renames, MOVE moves.
    if (operands.size() != 2 || operands[1].find_first_of("\\/:") != std::string::npos) {
        badSyntax(io);
        return;
    }
    const posix::Found search = posix::dosFind(operands[0], true);
    if (!search.listed()) {
        say(io.err, "Access is denied.\r\n");
        setLevel(1);
        return;
    }
    const std::vector<std::string>& found = search.paths;
    if (found.empty()) {
        const char* kept = keptSource(operands[0]);
        say(io.err, kept ? kept : kNoFile);
        setLevel(1);
        return;
    }
    for (const std::string& from : found) {
        // A drive's folder, the current folder and one that holds either
        // keep their names, as RD leaves them.
        if (const char* why = posix::isDir(from) ? keptFolder(from) : nullptr) {
            say(io.err, why);
            setLevel(1);
            continue;
        }
        const size_t cut = from.rfind('/');
        const std::string folder = from.substr(0, cut);
        const std::string name = hasWildcard(operands[1]) ? maskedName(from.substr(cut + 1), operands[1])
                                                          : posix::withoutTrailingDots(operands[1]);
        std::optional<std::vector<std::string>> entries;
        int why = 0;
        if (name.empty() || !posix::matchComponent(folder, name, entries).empty() ||
            !posix::renameFile(from, posix::joined(folder, name), why)) {
            say(io.err, "A duplicate file name exists, or the file cannot be found.\r\n");
            setLevel(1);
        }
    }
}

void BatchInterpreter::cmdMove(const ReadLine& line, const Io& io) {
    std::vector<std::string> operands, switches;
    operandsAndSwitches("MOVE", line.text, operands, switches);
    if (operands.size() != 2) {
        badSyntax(io);
        return;
    }
    std::vector<std::string> found;
    const char* kept = nullptr;
    size_t i = 0;
    const std::string& sources = operands[0];
    while (i <= sources.size()) {
        const size_t comma = std::min(sources.find(',', i), sources.size());
        if (comma > i) {
            const posix::Found search = posix::dosFind(sources.substr(i, comma - i), true);
            if (!search.listed()) {
                say(io.err, "Access is denied.\r\n");
                setLevel(1);
                return;
            }
            for (const std::string& f : search.paths) found.push_back(f);
            if (search.paths.empty() && !kept) kept = keptSource(sources.substr(i, comma - i));
        }
        i = comma + 1;
    }
    if (found.empty()) {
        say(io.err, kept ? kept : kNoFile);
        setLevel(1);
        return;
    }
    std::string target, error;
    if (!posix::resolveDosPath(operands[1], target, error)) {
        say(io.err, kNoPath);
        setLevel(1);
        return;
    }
    const bool intoFolder = posix::isDir(target);
    if (!intoFolder && found.size() > 1) {
        say(io.err, "Cannot move multiple files to a single file.\r\n");
        setLevel(1);
        return;
    }
    int moved = 0;
    for (const std::string& from : found) {
        const std::string to = intoFolder ? posix::joined(target, posix::fileName(from)) : target;
        if (const char* kept = posix::isDir(from) ? keptFolder(from) : nullptr) {
            say(io.err, kept);
            setLevel(1);
            continue;
        }
        int why = 0;
        if (to == from || moveFile(from, to, why)) {
            ++moved;
        } else {
            say(io.err, why == ENOENT || why == ENOTDIR ? std::string(kNoPath) : std::string(writeFailure(why)) + "\r\n");
            setLevel(1);
        }
    }
    if (moved > 0) {
        say(io.out, "        " + std::to_string(moved) + " file(s) moved.\r\n");
        if (moved == int(found.size())) setLevel(0);
    }
}

void BatchInterpreter::cmdType(const ReadLine& line, const Io& io) {
    std::vector<std::string> operands, switches;
    operandsAndSwitches("TYPE", line.text, operands, switches);
    if (operands.empty()) {
        badSyntax(io);
        return;
    }
    for (const std::string& p : operands) {
        if (deviceOf(p) == Device::Nul) continue;  // reads as empty
        const posix::Found found = posix::dosFind(p);
        const std::vector<std::string>& files = found.paths;
        if (files.empty()) {
            std::string host, error;
            const bool folder = posix::resolveDosPath(p, host, error) && posix::isDir(host);
            say(io.err, folder || !found.listed() ? "Access is denied.\r\n" : kNoFile);
            setLevel(1);
            continue;
        }
        for (const std::string& f : files) {
            // With a wildcard each file is named first, on the error output.
            if (hasWildcard(p)) say(io.err, "\r\n" + posix::fileName(f) + "\r\n\r\n\r\n");
            std::string bytes;
            int why = 0;
            if (!posix::readWholeFile(f, bytes, &why)) {
                say(io.err, "Access is denied.\r\n");
                setLevel(1);
                continue;
            }
            // A reader that has gone or a full disk fails this write only:
            // the files after it are named and read all the same.
            put(io.out, bytes);
        }
    }
}

}  // namespace standin
