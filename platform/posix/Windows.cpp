#include "platform/posix/Windows.h"

#include "platform/posix/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/Lines.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Settings.h"

namespace plat::posix {
namespace {

std::string entryName(uint32_t handle) { return "W" + std::to_string(handle); }
std::string keyName(uint32_t handle) { return "K" + std::to_string(handle); }

std::string regPath(const std::string& name) { return windowRegistryDir(false) + '/' + name; }

std::string readWhole(const std::string& path, bool& ok) {
    std::string out;
    ok = readWholeFile(path, out);
    return out;
}

// Replaces a registry file whole, so a reader sees the old one or the new
// one. It is not forced to the disk: the registry describes the programs
// running now, none of which outlives a crash, and an entry counts only
// while its program, checked by its start time, lives; waiting for the disk
// here would hold up every node start.
bool writeRegistryFile(const std::string& path, const std::string& bytes) {
    ReplaceOptions options;
    options.sync = false;
    int error = 0;
    ReplaceStep step = ReplaceStep::None;
    return replaceFile(path, bytes, options, error, step);
}

const char* stateText(int s) {
    switch (s) {
    case 1: return "minimized";
    case 2: return "maximized";
    default: return "normal";
    }
}

int stateFromText(const std::string& t) {
    if (t == "minimized") return 1;
    if (t == "maximized") return 2;
    return 0;
}

uint64_t toU64(const std::string& s) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    return end != s.c_str() && *end == '\0' && s[0] != '-' ? v : 0;
}

}  // namespace

std::string windowRegistryDir(bool create) {
    const char* set = std::getenv("ZELK_WINDOWS");
    std::string dir = set ? set : "";
    if (dir.empty()) dir = runtimeFolder(create) + "/zelk-windows";
    if (create && !isDir(dir)) {
        makeFolder(dir);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

RegistryLock::RegistryLock() {
    const std::string p = windowRegistryDir(true) + "/lock";
    // A lock of that very file only: a link at its name is never followed,
    // and goes as itself; so do a channel there (never waited on) and a
    // file with a second name elsewhere (locking it would let whoever locks
    // that file outside hold up every window).
    for (int turn = 0; turn < 3 && fd_ < 0; ++turn) {
        fd_ = openFile(p, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 1) {
            ::close(fd_);
            fd_ = -1;
            errno = EMLINK;
        }
        int why = 0;
        if (fd_ < 0 && !(errno == ELOOP && removeLinkAt(p, why)) &&
            !((errno == kNotAPlainFile || errno == EMLINK) && removeFile(p, why)))
            break;
    }
    if (fd_ >= 0)
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
}

RegistryLock::~RegistryLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

bool readWindowEntry(uint32_t handle, WindowEntry& out) {
    bool ok = false;
    const std::string all = readWhole(regPath(entryName(handle)), ok);
    if (!ok) return false;
    WindowEntry w;
    w.handle = handle;
    for (const std::string& line : splitLines(all)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        long n = 0;
        if (key == "pid") w.pid = toInt(value, n) ? n : 0;
        else if (key == "start") w.startTime = toU64(value);
        else if (key == "title") w.title = value;
        else if (key == "visible") w.visible = value != "0";
        else if (key == "state") w.state = stateFromText(value);
    }
    if (w.pid <= 0) return false;
    out = w;
    return true;
}

bool writeWindowEntry(const WindowEntry& w) {
    std::string title = w.title;
    std::replace(title.begin(), title.end(), '\n', ' ');
    std::replace(title.begin(), title.end(), '\r', ' ');
    std::string text;
    text += "pid=" + std::to_string(w.pid) + '\n';
    text += "start=" + std::to_string(w.startTime) + '\n';
    text += "title=" + title + '\n';
    text += std::string("visible=") + (w.visible ? "1" : "0") + '\n';
    text += std::string("state=") + stateText(w.state) + '\n';
    return writeRegistryFile(regPath(entryName(w.handle)), text);
}

void removeWindowFiles(uint32_t handle) {
    const std::string dir = windowRegistryDir(false) + '/';
    int why = 0;  // one left behind is the registry's to tidy
    removeFile(dir + entryName(handle), why);
    removeFile(dir + keyName(handle), why);
    removeFile(dir + entryName(handle) + ".out", why);
}

std::vector<uint32_t> windowHandles() {
    std::vector<uint32_t> out;
    const std::string dir = windowRegistryDir(false);
    for (const std::string& n : folderNames(dir)) {
        if (n.size() < 2 || n[0] != 'W') continue;
        long h = 0;
        if (n.find_first_not_of("0123456789", 1) == std::string::npos && toInt(n.substr(1), h) && h > 0 &&
            isFile(dir + '/' + n))
            out.push_back(uint32_t(h));
    }
    std::sort(out.begin(), out.end());
    return out;
}

uint32_t readForeground() {
    bool ok = false;
    const std::string text = readWhole(regPath("foreground"), ok);
    long h = 0;
    return ok && toInt(text, h) && h > 0 ? uint32_t(h) : 0;
}

void writeForeground(uint32_t handle) { writeRegistryFile(regPath("foreground"), std::to_string(handle)); }

bool applyShow(WindowEntry& w, int code, int& activate) {
    activate = 0;
    switch (code) {
    case 0: w.visible = false; activate = -1; break;                  // SW_HIDE
    case 1: w.visible = true; w.state = 0; activate = 1; break;       // SW_SHOWNORMAL
    case 2: w.visible = true; w.state = 1; activate = 1; break;       // SW_SHOWMINIMIZED
    case 3: w.visible = true; w.state = 2; activate = 1; break;       // SW_SHOWMAXIMIZED
    case 4: w.visible = true; w.state = 0; break;                     // SW_SHOWNOACTIVATE
    case 5: w.visible = true; activate = 1; break;                    // SW_SHOW
    case 6: w.visible = true; w.state = 1; activate = -1; break;      // SW_MINIMIZE
    case 7: w.visible = true; w.state = 1; break;                     // SW_SHOWMINNOACTIVE
    case 8: w.visible = true; break;                                  // SW_SHOWNA
    case 9: w.visible = true; w.state = 0; activate = 1; break;       // SW_RESTORE
    default: return false;
    }
    return true;
}

void applyActivation(uint32_t handle, int activate) {
    if (activate > 0) writeForeground(handle);
    else if (activate < 0 && readForeground() == handle) writeForeground(0);
}

namespace {

// Whether a window may take `handle`: none of its names in the registry is
// held by a folder (what a window of ours leaves there, a file or a
// channel, is replaced or removed; a folder is damage that is the sysop's
// to mend, and the handle is passed over, so the caller still gets a
// window).
bool namesFree(uint32_t handle) {
    for (const std::string& name : {keyName(handle), entryName(handle), entryName(handle) + ".out"}) {
        struct stat st {};
        if (::lstat(regPath(name).c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : errno != ENOENT) return false;
    }
    return true;
}

}  // namespace

uint32_t createWindow(int& keyFd, std::string& error) {
    keyFd = -1;
    // The folder itself (or what a link there leads to) must be one: a file
    // or a channel in its place is said, naming it, and no window is made.
    const std::string dir = windowRegistryDir(true);
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        error = "the window registry " + dir +
                (::lstat(dir.c_str(), &folder) == 0 ? " is no folder" : " cannot be made: " + std::string(std::strerror(errno)));
        return 0;
    }
    RegistryLock lock;
    const std::string nextPath = regPath("next");
    bool ok = false;
    long last = 0;
    // (Read by the one open of the programs: a channel at the name waits
    // for nothing, and is replaced below.)
    const std::string text = readWhole(nextPath, ok);
    // Handles only grow, so a handle kept in a tracking file never names
    // a later window.
    uint32_t handle = ok && toInt(text, last) && last > 0 ? uint32_t(last) : 0;
    int why = 0;
    for (int turn = 0; turn < 64; ++turn) {
        ++handle;
        if (handle == 0 || handle > 0x7FFFFFFF) handle = 1;
        if (!namesFree(handle)) continue;
        if (!writeRegistryFile(nextPath, std::to_string(handle))) {
            struct stat st {};
            const bool folder = ::lstat(nextPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            error = folder ? "cannot write the window registry's " + nextPath + ": a folder stands in its place"
                           : "cannot write the window registry's " + nextPath;
            return 0;
        }
        const std::string fifo = keyChannelPath(handle);
        int gone = 0;  // one that stays makes the channel below fail, which says so
        removeFile(fifo, gone);
        // Read and write: the window keeps its keyboard open while any program in
        // it lives, so keys sent between two programs wait for the next reader.
        keyFd = makeChannel(fifo);
        if (keyFd >= 0) return handle;
        why = errno;
    }
    error = std::string("cannot make the key channel: ") + std::strerror(why != 0 ? why : EEXIST);
    return 0;
}

bool attachWindow(uint32_t handle, long pid, const std::string& title, int showCode) {
    RegistryLock lock;
    WindowEntry w;
    w.handle = handle;
    w.pid = pid;
    w.startTime = processStartTime(pid);
    w.title = title;
    int activate = 0;
    if (!applyShow(w, showCode, activate)) applyShow(w, 1, activate);
    if (!writeWindowEntry(w)) return false;
    applyActivation(handle, activate);
    return true;
}

void discardWindow(uint32_t handle) {
    RegistryLock lock;
    removeWindowFiles(handle);
}

std::string screenFile(uint32_t handle) { return windowRegistryDir(true) + '/' + entryName(handle) + ".out"; }

int trimScreenFile(uint32_t handle, int64_t limit, int64_t keep) {
    // The file as it is, never through a link, and nothing that could hold
    // up the open (a FIFO in its place).
    const int fd = openFile(screenFile(handle), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (int64_t(st.st_blocks) * 512 > limit && st.st_size > keep) {
        // Whole blocks only: a part of a block would stay on the disk.
        const int64_t block = st.st_blksize > 0 ? int64_t(st.st_blksize) : 4096;
        const int64_t cut = (int64_t(st.st_size) - keep) / block * block;
        if (cut > 0 && ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, cut) != 0) error = errno;
    }
    ::close(fd);
    return error;
}

std::string keyChannelPath(uint32_t handle) { return regPath(keyName(handle)); }

std::vector<RawKeyEvent> takeKeyEvents(std::string& buffer) {
    constexpr size_t kSize = 4;
    std::vector<RawKeyEvent> out;
    size_t i = 0;
    while (i < buffer.size()) {
        if (buffer[i] != 'K') {
            ++i;  // not the start of an event: resynchronise
            continue;
        }
        if (buffer.size() - i < kSize) break;
        out.push_back({uint8_t(buffer[i + 1]), uint8_t(buffer[i + 2]), uint8_t(buffer[i + 3])});
        i += kSize;
    }
    buffer.erase(0, i);
    return out;
}

}  // namespace plat::posix
