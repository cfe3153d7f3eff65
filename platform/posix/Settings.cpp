#include "platform/posix/Settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"

namespace plat::posix {

namespace {

// Writes `line` after the program's name on the error output, the first
// time `key` is asked only.
void sayOnce(const std::string& key, const std::string& line) {
    static std::mutex guard;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!said.insert(key).second) return;
    }
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
    std::fflush(stderr);
}

std::string octal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
    return buf;
}

}  // namespace

void refuseSetting(const char* name, const std::string& value, const std::string& why, const std::string& instead) {
    sayOnce(std::string("setting ") + name, std::string(name) + "=\"" + value + "\" " + why + "; " + instead + ".");
}

std::string privateFolderFault(const std::string& path, bool tighten) {
    // The folder is judged through one descriptor of it, so that what is
    // judged is what is tightened, whatever is put in its place meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) return "is a link";
            if (!S_ISDIR(st.st_mode)) return "is no folder";
        }
        if (why == ENOENT) return "is not there";
        return std::string("cannot be opened: ") + std::strerror(why);
    }
    struct stat st {};
    std::string fault;
    if (::fstat(fd, &st) != 0) fault = std::string("cannot be looked at: ") + std::strerror(errno);
    else if (st.st_uid != ::geteuid())
        fault = "belongs to another account (uid " + std::to_string(st.st_uid) + ")";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        fault = "may be written in by other accounts (mode " + octal(st.st_mode) + ")";
    else if ((st.st_mode & 07777) != 0700 && (!tighten || ::fchmod(fd, 0700) != 0))
        fault = "has mode " + octal(st.st_mode) + ", not 0700";
    ::close(fd);
    return fault;
}

std::optional<std::string> textSetting(const char* name, const std::string& instead) {
    const char* raw = std::getenv(name);
    if (!raw) return std::nullopt;
    if (trimmed(raw).empty()) {
        refuseSetting(name, raw, "names nothing", instead);
        return std::nullopt;
    }
    return std::string(raw);
}

long numberSetting(const char* name, long least, long fallback) {
    const std::string instead = std::to_string(fallback) + " is used";
    const std::optional<std::string> raw = textSetting(name, instead);
    if (!raw) return fallback;
    long v = 0;
    if (!toInt(trimmed(*raw), v) || v < least) {
        refuseSetting(name, *raw, "is no whole number of at least " + std::to_string(least), instead);
        return fallback;
    }
    return v;
}

namespace {

std::string wordsOf(std::initializer_list<const char*> words) {
    std::string out;
    for (const char* w : words) out += (out.empty() ? "" : ", ") + std::string(w);
    return out;
}

int indexOf(const std::string& word, std::initializer_list<const char*> words) {
    int i = 0;
    for (const char* w : words) {
        if (equalsNoCase(word, w)) return i;
        ++i;
    }
    return -1;
}

// A folder this account may make files in.
bool usableFolder(const std::string& path) { return isDir(path) && ::access(path.c_str(), W_OK | X_OK) == 0; }

}  // namespace

int wordSetting(const char* name, std::initializer_list<const char*> words, const std::string& instead) {
    const std::optional<std::string> raw = textSetting(name, instead);
    if (!raw) return -1;
    const int i = indexOf(trimmed(*raw), words);
    if (i < 0) refuseSetting(name, *raw, "names none of " + wordsOf(words), instead);
    return i;
}

std::vector<int> wordListSetting(const char* name, const std::string& value, std::initializer_list<const char*> words) {
    std::vector<int> out;
    size_t from = 0;
    while (from <= value.size()) {
        const size_t comma = std::min(value.find(',', from), value.size());
        const std::string word = trimmed(value.substr(from, comma - from));
        from = comma + 1;
        if (word.empty()) continue;
        const int i = indexOf(word, words);
        if (i >= 0) out.push_back(i);
        else refuseSetting(name, value, "holds " + word + ", which names none of " + wordsOf(words), "it is left out");
    }
    return out;
}

std::string tempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (t && *t && !usableFolder(dir)) {
        refuseSetting("TMPDIR", t, isDir(dir) ? "is a folder this account may not write in" : "names no folder",
                      "/tmp is used");
        dir = "/tmp";
        // Qt's own temporary folder, and the programs started, follow.
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    return dir;
}

namespace {

// Another folder of the account's own in `tmp` when <tmp>/zelk-<uid> is not
// one: the first of <tmp>/zelk-<uid>.XXXXXX that is (one an earlier start
// made), else a new one (made when `create` is given). Empty when there is
// none, with `why` saying why none could be made.
std::string otherPrivateFolder(const std::string& tmp, const std::string& stem, bool create, std::string& why) {
    std::vector<std::string> found;
    if (DIR* d = ::opendir(tmp.c_str())) {
        const std::string prefix = stem + ".";
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) found.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end());
    for (const std::string& name : found)
        if (privateFolderFault(tmp + "/" + name, false).empty()) return tmp + "/" + name;
    if (!create) return {};
    std::string pattern = tmp + "/" + stem + ".XXXXXX";
    if (!makePrivateFolder(pattern, true)) {
        why = std::strerror(errno);
        return {};
    }
    return pattern;
}

}  // namespace

std::string runtimeFolder(bool create) {
    // The temporary folder is judged first, also where the runtime folder
    // lies elsewhere: Qt and the programs started use it all the same.
    const std::string tmp = tempFolder();
    const std::string stem = "zelk-" + std::to_string(::getuid());
    const std::string own = tmp + "/" + stem;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && usableFolder(xdg)) return xdg;
    const bool given = xdg && *xdg;
    if (given)
        refuseSetting("XDG_RUNTIME_DIR", xdg, isDir(xdg) ? "is a folder this account may not write in" : "names no folder",
                      own + " is used");
    // Only the folder itself is made (mode 0700, as Qt wants a runtime
    // folder): its parent was judged above. One that is there serves only
    // when it is this account's alone; anyone else's (or one anyone may
    // write in, or a link) is refused, said once, and nothing of ours goes
    // into it.
    if (create) {
        std::string made = own;
        makePrivateFolder(made);
    }
    const std::string fault = privateFolderFault(own, create);
    std::string chosen = own;
    if (!fault.empty() && (create || fault != "is not there")) {
        std::string why;
        chosen = otherPrivateFolder(tmp, stem, create, why);
        if (create)
            sayOnce("runtime folder " + own,
                    "the runtime folder " + own + " " + fault + "; " +
                        (chosen.empty() ? "no folder of this account's own can be made in " + tmp + ": " + why
                                        : chosen + " is used") +
                        ".");
    }
    if (!create && !given) return chosen;
    // The rest of the program, the libraries that would make a folder of
    // their own, and the programs it starts use the same folder.
    if (!chosen.empty()) ::setenv("XDG_RUNTIME_DIR", chosen.c_str(), 1);
    return chosen;
}

}  // namespace plat::posix
