// COPY as the Windows interpreter has it:
//   COPY [/Y | /-Y] [/V] [/A | /B] source [/A | /B] [+ source [/A | /B] ...] [target [/A | /B]]
// A target that is a folder (also ".", "..", "C:\", one ending in "\")
// takes each source under its own name; a target file takes the sources
// joined, as does the first source when no target is named and several
// are joined ("COPY POLL.BAT+POLL1.NET" appends). A join reads each source
// in ASCII mode, up to its first Ctrl-Z, unless /B says otherwise; a single
// copy reads it whole unless /A says otherwise. A switch applies to the file
// right before it and to every file after it until the next one; /A on the
// target adds a Ctrl-Z at its end. A source that is its own target is
// refused before anything is written.
#include <algorithm>
#include <cerrno>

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

constexpr char kEndOfFile = '\x1a';

bool hasWildcard(const std::string& p) { return p.find_first_of("*?") != std::string::npos; }

// The folder part of a path as written ("SUB\" of "SUB\*.TXT"), for the
// names a copy lists.
std::string writtenFolder(const std::string& p) {
    const size_t cut = p.find_last_of("\\/");
    if (cut != std::string::npos) return p.substr(0, cut + 1);
    if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2);
    return {};
}

// The parts of a word between its plain "+" signs (inside quotes a "+" is
// part of a name).
std::vector<std::string> plusParts(const std::string& word) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (const char c : word) {
        if (c == '"') quoted = !quoted;
        if (c == '+' && !quoted) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    if (::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// A file replaced whole or not at all; false with the system's error number.
bool replaceWhole(const std::string& host, const std::string& bytes, int& why) {
    posix::ReplaceOptions options;
    posix::ReplaceStep step = posix::ReplaceStep::None;
    return posix::replaceFile(host, bytes, options, why, step);
}

// A join onto its first source: the file cut to the `keep` bytes the join
// takes of it, then `bytes` added. A failure takes back what was added and
// puts back what was cut (the `tail` after them), so the file is as it was;
// false with the system's error number.
bool appendJoin(const std::string& host, size_t keep, const std::string& tail, const std::string& bytes, int& why) {
    auto cut = [&](size_t length) {
        const int fd = posix::openFile(host, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        // Nothing is written through it: its close has nothing to fail.
        const bool ok = ::ftruncate(fd, off_t(length)) == 0;
        const int why = errno;
        ::close(fd);
        errno = why;
        return ok;
    };
    if (!tail.empty() && !cut(keep)) {
        why = errno;
        return false;
    }
    if (bytes.empty() || posix::appendWhole(host, bytes, false, true)) return true;
    why = errno;
    // What was added goes, however far it got (a close that failed after
    // the writes leaves them all), and the cut-off end comes back.
    if (!cut(keep) || (!tail.empty() && !posix::appendWhole(host, tail, false, true))) {
        // The file could not be put back whole: the failure is said all the same.
    }
    return false;
}

}  // namespace

CopyForm readCopy(const std::string& args) {
    CopyForm f;
    struct Token {
        bool isFile;
        size_t file;  // index into `files`
        char mode;    // a switch's: 'A', 'B', or 0 for another switch
    };
    std::vector<Token> tokens;
    std::vector<CopyFile> files;
    std::vector<size_t> group;  // each file's operand: 0 the sources, 1 the target, ...
    size_t groups = 0;
    bool pendingPlus = false;
    for (const std::string& w : commandWords("COPY", args)) {
        if (switchWord(w)) {
            const std::string u = posix::upper(w);
            char mode = 0;
            if (u == "/A" || u == "/B") mode = u[1];
            else if (u == "/-Y") f.asks = true;
            else if (u == "/Y") f.asks = false;
            else if (u != "/V") {
                // /D, /N, /L, /Z and the rest change what is copied or how:
                // none is done nearly.
                f.wrong = "the switch " + u + " of COPY";
                return f;
            }
            tokens.push_back({false, 0, mode});
            continue;
        }
        const std::vector<std::string> parts = plusParts(w);
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].empty()) continue;
            if (parts[k][0] == ',') {
                f.wrong = "COPY's \"+,,\" (a file's time renewed)";
                return f;
            }
            const bool joined = k > 0 || pendingPlus;
            if (!joined || groups == 0) ++groups;
            files.push_back({unquote(parts[k]), 0});
            group.push_back(groups - 1);
            tokens.push_back({true, files.size() - 1, 0});
            pendingPlus = false;
        }
        if (parts.size() > 1 && parts.back().empty()) pendingPlus = true;
    }
    if (groups == 0 || groups > 2 || pendingPlus) {
        f.syntax = true;
        return f;
    }
    // A switch names the mode of the file right before it, and of every
    // file after it until the next switch.
    char current = 0;
    for (size_t t = 0; t < tokens.size(); ++t) {
        if (tokens[t].isFile) {
            files[tokens[t].file].mode = current;
            continue;
        }
        if (!tokens[t].mode) continue;
        current = tokens[t].mode;
        for (size_t b = t; b > 0; --b) {
            if (tokens[b - 1].isFile) {
                files[tokens[b - 1].file].mode = current;
                break;
            }
            if (tokens[b - 1].mode) break;  // a switch of its own stands between
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (group[i] == 0) f.sources.push_back(files[i]);
        else if (f.haveTarget) f.syntax = true;  // a join as the target
        else {
            f.target = files[i];
            f.haveTarget = true;
        }
    }
    for (const CopyFile& s : f.sources) {
        const Device d = deviceOf(s.path);
        if (d != Device::None && d != Device::Nul) f.wrong = deviceRefusal(s.path);
    }
    if (f.haveTarget && deviceOf(f.target.path) == Device::Other) f.wrong = deviceRefusal(f.target.path);
    if (f.haveTarget && hasWildcard(f.target.path) && f.sources.size() > 1)
        f.wrong = "a COPY that joins onto a target with wildcards";
    if (!f.haveTarget && f.sources.size() > 1 && hasWildcard(f.sources[0].path))
        f.wrong = "a COPY that joins onto a first source with wildcards";
    return f;
}

void BatchInterpreter::cmdCopy(const ReadLine& line, const Io& io) {
    const CopyForm form = readCopy(line.text);
    if (!form.wrong.empty()) {
        unsupported(form.wrong, "COPY" + line.text);
        return;
    }
    if (form.syntax) {
        badSyntax(io);
        return;
    }
    auto fail = [&](const char* message) {
        say(io.err, message);
        say(io.out, "        0 file(s) copied.\r\n");
        setLevel(1);
    };
    // The sources as found, each with its mode and the name a listing shows.
    struct Found {
        std::string host;  // empty: the null device
        std::string shown;
        char mode;
    };
    std::vector<Found> found;
    bool listed = form.sources.size() > 1;  // a join or a wildcard lists its sources
    bool firstMissing = false;
    for (size_t k = 0; k < form.sources.size(); ++k) {
        const CopyFile& s = form.sources[k];
        if (deviceOf(s.path) == Device::Nul) {
            found.push_back({{}, posix::upper(s.path), s.mode});
            continue;
        }
        std::string pattern = s.path, host, error;
        // A folder as a source stands for the files in it.
        if (!hasWildcard(pattern) && posix::resolveDosPath(pattern, host, error) && posix::isDir(host)) {
            pattern += pattern.back() == '\\' || pattern.back() == '/' ? "*" : "\\*";
        }
        if (hasWildcard(pattern)) listed = true;
        const posix::Found search = posix::dosFind(pattern);
        // A folder that may not be listed is no folder without the file.
        if (!search.listed()) {
            fail("Access is denied.\r\n");
            return;
        }
        const std::vector<std::string>& hosts = search.paths;
        if (hosts.empty()) {
            // "COPY POLL.BAT+POLL1.NET" makes POLL.BAT when it is not there yet.
            if (!form.haveTarget && form.sources.size() > 1 && k == 0) {
                firstMissing = true;
                continue;
            }
            fail("The system cannot find the file specified.\r\n");
            return;
        }
        for (const std::string& h : hosts) found.push_back({h, writtenFolder(pattern) + posix::fileName(h), s.mode});
    }
    if (found.empty()) {
        fail("The system cannot find the file specified.\r\n");
        return;
    }

    // Where they go.
    enum class To { Folder, File, Mask, Nul, Con };
    To to = To::Folder;
    std::string targetHost, mask;
    const std::string targetText = form.haveTarget ? form.target.path : std::string(".");
    const Device device = deviceOf(targetText);
    if (device == Device::Nul) {
        to = To::Nul;
    } else if (device == Device::Con) {
        to = To::Con;
    } else {
        std::string error;
        const bool masked = hasWildcard(targetText);
        const std::string folderText = masked ? writtenFolder(targetText) : targetText;
        if (!posix::resolveDosPath(folderText.empty() ? std::string(".") : folderText, targetHost, error)) {
            fail("The system cannot find the path specified.\r\n");
            return;
        }
        const char last = targetText.back();
        const bool drive = targetText.size() == 2 && targetText[1] == ':';
        if (masked) {
            if (!posix::isDir(targetHost)) {
                fail("The system cannot find the path specified.\r\n");
                return;
            }
            to = To::Mask;
            mask = targetText.substr(folderText.size());
        } else if (posix::isDir(targetHost)) {
            to = To::Folder;
        } else if (last == '\\' || last == '/' || drive) {
            fail("The system cannot find the path specified.\r\n");
            return;
        } else {
            to = To::File;
        }
    }
    // A join: several sources, or a wildcard's onto one file or device.
    const bool join = form.sources.size() > 1 || (found.size() > 1 && to != To::Folder && to != To::Mask) ||
                      (listed && (to == To::File || to == To::Nul || to == To::Con));
    const char defaultMode = join ? 'A' : 'B';
    const bool endMark = form.haveTarget && form.target.mode == 'A';

    // What is written where, every source checked against its target first:
    // nothing is written when one is its own target.
    struct Output {
        std::string host;  // empty for a device
        std::vector<size_t> sources;
    };
    std::vector<Output> outputs;
    if (join) {
        Output o;
        if (to == To::File) o.host = targetHost;
        else if (to == To::Folder && form.haveTarget) o.host = posix::joined(targetHost, posix::fileName(found[0].host));
        else if (to == To::Folder) {
            // No target: the first source takes the others.
            std::string error;
            if (!posix::resolveDosPath(form.sources[0].path, o.host, error)) {
                fail("The system cannot find the path specified.\r\n");
                return;
            }
        }
        for (size_t i = 0; i < found.size(); ++i) o.sources.push_back(i);
        outputs.push_back(o);
    } else {
        for (size_t i = 0; i < found.size(); ++i) {
            Output o;
            const std::string name = found[i].host.empty() ? std::string("NUL") : posix::fileName(found[i].host);
            if (to == To::Folder) o.host = posix::joined(targetHost, name);
            else if (to == To::Mask) o.host = posix::joined(targetHost, maskedName(name, mask));
            else if (to == To::File) o.host = targetHost;
            o.sources.push_back(i);
            outputs.push_back(o);
        }
    }
    for (const Output& o : outputs) {
        if (o.host.empty()) continue;
        for (size_t k = 0; k < o.sources.size(); ++k) {
            const std::string& s = found[o.sources[k]].host;
            // A join may append to its first source; any other source that
            // is its own target would be lost.
            const bool appends = join && k == 0 && !firstMissing;
            if (!s.empty() && !appends && sameFile(s, o.host)) {
                fail("The file cannot be copied onto itself.\r\n");
                return;
            }
        }
    }

    int copied = 0;
    bool all = !form.asks;
    for (const Output& o : outputs) {
        // A join onto its first source adds to it, as an append does, and
        // needs no more room than what it adds: the first source keeps its
        // bytes up to where it ends (its first Ctrl-Z in ASCII mode), and
        // what stood after that is put back if the join fails.
        const bool appends = join && !firstMissing && !o.host.empty() && !o.sources.empty() &&
                             !found[o.sources[0]].host.empty() && sameFile(found[o.sources[0]].host, o.host);
        std::string bytes, tail;
        size_t keep = 0;
        for (size_t k = 0; k < o.sources.size(); ++k) {
            const Found& s = found[o.sources[k]];
            if (listed) say(io.out, s.shown + "\r\n");
            if (s.host.empty()) continue;
            std::string part;
            if (!posix::readWholeFile(s.host, part)) {
                say(io.err, "Access is denied.\r\n");
                say(io.out, "        " + std::to_string(copied) + " file(s) copied.\r\n");
                setLevel(1);
                return;
            }
            // ASCII mode: the file ends at its first Ctrl-Z.
            const bool ascii = (s.mode ? s.mode : defaultMode) == 'A';
            const size_t end = ascii ? std::min(part.find(kEndOfFile), part.size()) : part.size();
            if (appends && k == 0) {
                keep = end;
                tail = part.substr(end);
                continue;
            }
            bytes += part.substr(0, end);
        }
        if (endMark) bytes += kEndOfFile;
        if (to == To::Nul) {
            ++copied;
            continue;
        }
        if (to == To::Con) {
            // The console, wherever the line's output goes.
            put(1, bytes);
            ++copied;
            continue;
        }
        if (!all && posix::exists(o.host)) {
            say(io.out, "Overwrite " + shownPath(o.host) + "? (Yes/No/All): ");
            std::string answer;
            char c = 0;
            while (::read(io.in, &c, 1) == 1 && c != '\n') answer += c;
            const std::string a = posix::upper(posix::trimmed(answer));
            if (a.empty() || (a[0] != 'Y' && a[0] != 'A')) continue;
            if (a[0] == 'A') all = true;
        }
        int why = 0;
        if (!(appends ? appendJoin(o.host, keep, tail, bytes, why) : replaceWhole(o.host, bytes, why))) {
            say(io.err, why == ENOENT || why == ENOTDIR ? std::string("The system cannot find the path specified.\r\n")
                                                        : std::string(writeFailure(why)) + "\r\n");
            say(io.out, "        " + std::to_string(copied) + " file(s) copied.\r\n");
            setLevel(1);
            return;
        }
        ++copied;
    }
    say(io.out, "        " + std::to_string(copied) + " file(s) copied.\r\n");
    setLevel(0);
}

}  // namespace standin
