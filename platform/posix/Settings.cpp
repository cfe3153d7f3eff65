#include "platform/posix/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <mutex>
#include <set>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"

namespace plat::posix {

void refuseSetting(const char* name, const std::string& value, const std::string& why, const std::string& instead) {
    static std::mutex guard;
    static std::set<std::string> said;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!said.insert(name).second) return;
    }
    std::fprintf(stderr, "%s: %s=\"%s\" %s; %s.\n", program_invocation_short_name, name, value.c_str(), why.c_str(),
                 instead.c_str());
    std::fflush(stderr);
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

std::string runtimeFolder(bool create) {
    // The temporary folder is judged first, also where the runtime folder
    // lies elsewhere: Qt and the programs started use it all the same.
    const std::string own = tempFolder() + "/zelk-" + std::to_string(::getuid());
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg && usableFolder(xdg)) return xdg;
    const bool given = xdg && *xdg;
    if (given)
        refuseSetting("XDG_RUNTIME_DIR", xdg, isDir(xdg) ? "is a folder this account may not write in" : "names no folder",
                      own + " is used");
    if (!create && !given) return own;
    // Only the folder itself is made: its parent was judged above. One
    // that is there is the account's own only at mode 0700, as Qt wants a
    // runtime folder.
    struct stat st {};
    if (::lstat(own.c_str(), &st) != 0) makeFolder(own, false);
    if (::lstat(own.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 07777) != 0700)
        ::chmod(own.c_str(), 0700);
    // The rest of the program, the libraries that would make a folder of
    // their own, and the programs it starts use the same folder.
    ::setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
    return own;
}

}  // namespace plat::posix
