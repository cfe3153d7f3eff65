#include "platform/posix/Path.h"
#include "platform/posix/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat::posix {

namespace {

char upperChar(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool isBlankValue(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

int controlByteIn(std::string_view value) {
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) return u;
    }
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

bool startsWithNoCase(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && equalsNoCase(s.substr(0, head.size()), head);
}

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && equalsNoCase(s.substr(s.size() - tail.size()), tail);
}

char32_t upperOf(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    return c;
}

char32_t lowerOf(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    return c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    const auto ascii = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    if (ascii(a) && ascii(b)) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (upperChar(a[i]) != upperChar(b[i])) return false;
        return true;
    }
    const std::u32string x = utf8Characters(a), y = utf8Characters(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (upperOf(x[i]) != upperOf(y[i])) return false;
    return true;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upperChar(c);
    return out;
}

namespace {

// The value of ZELK_DRIVE_<letter> and whether it names a folder (with the
// system's reason when it does not).
struct DriveSetting {
    std::string name, value;
    int error = 0;  // 0: a folder
};

DriveSetting driveSetting(char letter) {
    DriveSetting d;
    const char up = upperChar(letter);
    if (up < 'A' || up > 'Z') return d;
    d.name = std::string("ZELK_DRIVE_") + up;
    const char* v = std::getenv(d.name.c_str());
    d.value = v ? v : "";
    if (d.value.empty()) return d;
    struct stat st {};
    if (::stat(d.value.c_str(), &st) != 0) d.error = errno;
    else if (!S_ISDIR(st.st_mode)) d.error = ENOTDIR;
    return d;
}

}  // namespace

std::string driveRoot(char letter) {
    const DriveSetting d = driveSetting(letter);
    return d.error ? std::string() : d.value;
}

std::string driveFault(char letter) {
    const DriveSetting d = driveSetting(letter);
    if (!d.value.empty() && !d.error) return {};
    const std::string drive = std::string("drive ") + upperChar(letter) + ":";
    if (d.value.empty()) return drive + " is not mapped (set " + (d.name.empty() ? "ZELK_DRIVE_<letter>" : d.name) + ")";
    return drive + " is not mapped: " + d.name + "=" + d.value + " names no folder (" + std::strerror(d.error) + ")";
}

std::u32string utf8Characters(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len > 0 && i + size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((d >> 6) != 0x2) ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!ok) {
            out += U'\xFFFD';
            ++i;
            continue;
        }
        out += cp;
        i += size_t(len);
    }
    return out;
}

namespace {

// Calls `step` with each component of a path between its slashes, the
// empty ones left out.
template <class Step>
void eachPart(std::string_view path, Step step) {
    size_t i = 0;
    while (i <= path.size()) {
        const size_t slash = std::min(path.find('/', i), path.size());
        const std::string_view part = path.substr(i, slash - i);
        i = slash + 1;
        if (!part.empty()) step(part);
    }
}

}  // namespace

std::string cleanPath(std::string_view path) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    eachPart(path, [&](std::string_view part) {
        if (part == ".") return;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
            return;
        }
        parts.push_back(part);
    });
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '/';
        out += parts[k];
    }
    if (out.empty()) out = path.empty() ? "" : ".";
    return out;
}

std::string currentPath() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool currentFolder(std::string& here, std::string& error) {
    here = currentPath();
    if (here.empty()) error = "the current folder cannot be read";
    return !here.empty();
}

namespace {

// The path with its links followed; where its end does not exist, the part
// that does with its links followed and the rest as written, so that a file
// still to be made lies on the same drive as its folder.
std::string realFolder(const std::string& path) {
    const std::string clean = cleanPath(path);
    char buf[PATH_MAX];
    if (::realpath(clean.c_str(), buf)) return std::string(buf);
    const size_t slash = clean.rfind('/');
    if (slash == std::string::npos || clean == "/") return clean;
    const std::string above = realFolder(slash == 0 ? std::string("/") : clean.substr(0, slash));
    return joined(above, clean.substr(slash + 1));
}

// The folder above which ".." does not lead from the current folder `here`
// (a real path): its drive's folder, as DOS keeps ".." at a drive's root;
// the host's root when it lies on no mapped drive.
std::string floorOf(const std::string& here) {
    std::string root;
    return driveHolding(here, &root) ? realFolder(root) : std::string("/");
}

// One step up from the cleaned path `cur`, never above `floor`: the one
// rule every ".." of a path goes by.
std::string climbed(const std::string& cur, const std::string& floor) {
    return cur == floor ? cur : cleanPath(cur + "/..");
}

}  // namespace

bool absoluteHostPath(std::string_view path, std::string& out, std::string& error) {
    out.clear();
    if (trimmed(path).empty()) {
        error = "empty path";
        return false;
    }
    if (path[0] == '/') {
        out = cleanPath(path);
        return true;
    }
    std::string here;
    if (!currentFolder(here, error)) return false;
    const std::string floor = floorOf(here);
    std::string cur = cleanPath(here);
    eachPart(path, [&](std::string_view part) {
        if (part != ".") cur = part == ".." ? climbed(cur, floor) : joined(cur, std::string(part));
    });
    out = cur;
    return true;
}

char driveHolding(const std::string& host, std::string* root, std::string* below) {
    const std::string path = realFolder(host);
    char best = 0;
    size_t bestLength = 0;
    for (char d = 'A'; d <= 'Z'; ++d) {
        const std::string mapped = driveRoot(d);
        if (mapped.empty()) continue;
        const std::string r = realFolder(mapped);
        const std::string inside = !r.empty() && r.back() == '/' ? r : r + '/';
        std::string rest;
        if (path == r) rest.clear();
        else if (path.compare(0, inside.size(), inside) == 0) rest = path.substr(inside.size());
        else continue;
        if (best && r.size() <= bestLength) continue;
        best = d;
        bestLength = r.size();
        if (root) *root = mapped;
        if (below) *below = rest;
    }
    return best;
}

std::string withoutTrailingDots(std::string_view path) {
    const size_t cut = path.find_last_of("\\/");
    const size_t start = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view last = path.substr(start);
    if (last.empty() || last == "." || last == "..") return std::string(path);
    size_t end = path.size();
    while (end > start && (path[end - 1] == '.' || path[end - 1] == ' ')) --end;
    return std::string(path.substr(0, end));
}

std::string blankDirectory(std::string_view what) {
    std::string out(1, '\0');
    out += what;
    return out;
}

std::string joined(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + '/' + name;
}

std::string fileName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool readWholeFile(const std::string& path, std::string& out, int* error, bool* opened) {
    out.clear();
    auto fail = [&](bool afterOpen) {
        if (error) *error = errno;
        if (opened) *opened = afterOpen;
        return false;
    };
    // A channel or device at the name is refused at once, never waited on.
    const int fd = openFile(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(false);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            fail(true);
            ::close(fd);
            out.clear();
            return false;
        }
    }
    ::close(fd);
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// The names in a folder in byte order, "." and ".." left out; `error` the
// system's error number when it could not be listed whole (0 when it was).
std::vector<std::string> listedNames(const std::string& dir, int& error) {
    std::vector<std::string> out;
    error = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        error = errno;
        return out;
    }
    for (;;) {
        // A null ends the listing both at its end and on a failure: only
        // the error number tells them apart.
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            error = errno;
            break;
        }
        const std::string_view n = e->d_name;
        if (n != "." && n != "..") out.emplace_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::string> folderNames(const std::string& dir) {
    int error = 0;
    std::vector<std::string> out = listedNames(dir, error);
    if (error) out.clear();
    return out;
}

namespace {

// A name with its letters in one case, as equalsNoCase compares them: two
// names are equal without regard to case when their keys are equal.
std::string caseKey(std::string_view s) {
    if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return upper(s);
    std::string key(1, '\x01');
    for (const char32_t c : utf8Characters(s)) {
        const char32_t u = upperOf(c);
        key.append(reinterpret_cast<const char*>(&u), sizeof u);
    }
    return key;
}

// A folder's names by their keys (the first in byte order for each), as a
// listing found them, with the folder's identity and times then. While
// those stand the folder holds the same names: a name it does not hold in
// its exact spelling is looked for without listing it again, so a lookup
// in a folder of many files (a db folder of a board with many bases) costs
// the same as in an empty one. A listing is kept only where the folder's
// times were unchanged across it and at least two seconds old when it
// began, so that no entry made in the same tick of the clock (a file
// system's times may be as coarse as two seconds) hides behind them; a
// folder put in its place (another identity) or renamed (another status
// time) is listed again.
struct FolderIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{}, ctime{};
    std::shared_ptr<const std::vector<std::string>> names;  // in byte order
    std::unordered_map<std::string, std::string> byKey;
    int error = 0;  // the folder could not be listed: nothing is kept
};

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool sameFolder(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && sameTime(a.st_mtim, b.st_mtim) &&
           sameTime(a.st_ctim, b.st_ctim);
}

bool sameFolder(const FolderIndex& index, const struct stat& st) {
    return index.dev == st.st_dev && index.ino == st.st_ino && sameTime(index.mtime, st.st_mtim) &&
           sameTime(index.ctime, st.st_ctim);
}

// Whether a folder whose time was `changed` when a listing began at `now`
// shows every later change by another time. An entry made later takes the
// clock's time as the file system keeps it, which may still be `changed`
// while that tick lasts: a whole second, or two, on a file system that keeps
// coarse times (or a file server's clock), so the listing is trusted only
// two seconds on. The local file systems that keep nanoseconds take this
// machine's clock, whose ticks are of a few milliseconds at most: there a
// tenth of a second will do, and a folder a caller's node start has just
// written to is trusted again before the next call.
bool settledBefore(const std::string& dir, const timespec& changed, const timespec& now) {
    const long long age = (now.tv_sec - changed.tv_sec) * 1000000000LL + (now.tv_nsec - changed.tv_nsec);
    if (now.tv_sec - changed.tv_sec >= 2) return true;
    if (changed.tv_nsec == 0 || age < 100000000LL) return false;
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
        return true;
    default:
        return false;
    }
}

constexpr size_t kIndexedFolders = 8;
std::mutex g_indexLock;
// The folders last indexed, the latest first.
std::list<std::pair<std::string, std::shared_ptr<const FolderIndex>>> g_indexes;

// The folder's index, and whether it is kept for the next look; where the
// folder had to be listed, its names go into `listed` as well (in byte
// order). Null when the folder cannot be looked at (`error`).
std::shared_ptr<const FolderIndex> indexOf(const std::string& dir, std::optional<std::vector<std::string>>& listed,
                                           bool* kept = nullptr, int* error = nullptr) {
    if (kept) *kept = false;
    struct stat before {};
    if (::stat(dir.c_str(), &before) != 0) {
        if (error) *error = errno;
        return nullptr;
    }
    if (kept) *kept = true;
    {
        const std::lock_guard<std::mutex> hold(g_indexLock);
        for (auto it = g_indexes.begin(); it != g_indexes.end(); ++it)
            if (it->first == dir && sameFolder(*it->second, before)) {
                if (it != g_indexes.begin()) g_indexes.splice(g_indexes.begin(), g_indexes, it);
                return g_indexes.front().second;
            }
    }
    timespec listedAt{};
    ::clock_gettime(CLOCK_REALTIME, &listedAt);
    auto index = std::make_shared<FolderIndex>();
    index->dev = before.st_dev;
    index->ino = before.st_ino;
    index->mtime = before.st_mtim;
    index->ctime = before.st_ctim;
    int unlisted = 0;
    listed = listedNames(dir, unlisted);
    index->error = unlisted;
    if (unlisted) listed->clear();
    for (const std::string& n : *listed) index->byKey.try_emplace(caseKey(n), n);
    index->names = std::make_shared<const std::vector<std::string>>(*listed);
    if (kept) *kept = false;
    if (unlisted) return index;
    struct stat after {};
    // Its entries change its modification time (and its status time, which
    // a rename or a change of its mode moves too: those make a new listing,
    // not an untrusted one).
    const bool settled = settledBefore(dir, before.st_mtim, listedAt);
    if (settled && ::stat(dir.c_str(), &after) == 0 && sameFolder(before, after)) {
        const std::lock_guard<std::mutex> hold(g_indexLock);
        g_indexes.remove_if([&dir](const auto& entry) { return entry.first == dir; });
        g_indexes.emplace_front(dir, index);
        if (g_indexes.size() > kIndexedFolders) g_indexes.pop_back();
        if (kept) *kept = true;
    }
    return index;
}

}  // namespace

std::string matchComponent(const std::string& dir, const std::string& name,
                           std::optional<std::vector<std::string>>& entries) {
    if (name == "." || name == "..") return name;
    if (exists(joined(dir, name))) return name;
    if (!entries) {
        // A listing made here is kept in `entries` for the caller's next
        // name in the same folder.
        if (const std::shared_ptr<const FolderIndex> index = indexOf(dir, entries)) {
            const auto found = index->byKey.find(caseKey(name));
            return found == index->byKey.end() ? std::string() : found->second;
        }
        entries = folderNames(dir);
    }
    for (const std::string& e : *entries)
        if (equalsNoCase(e, name)) return e;
    return {};
}

CachedNames cachedFolderNames(const std::string& dir, const CachedNames* before) {
    // A listing a caller kept stands while its folder does, even when the
    // cache has let it go for others meanwhile.
    if (before && before->kept && before->listing) {
        const auto index = std::static_pointer_cast<const FolderIndex>(before->listing);
        struct stat now {};
        if (::stat(dir.c_str(), &now) == 0 && sameFolder(*index, now)) {
            const std::lock_guard<std::mutex> hold(g_indexLock);
            g_indexes.remove_if([&dir](const auto& entry) { return entry.first == dir; });
            g_indexes.emplace_front(dir, index);
            if (g_indexes.size() > kIndexedFolders) g_indexes.pop_back();
            return *before;
        }
    }
    CachedNames out;
    std::optional<std::vector<std::string>> listed;
    const std::shared_ptr<const FolderIndex> index = indexOf(dir, listed, &out.kept, &out.error);
    if (!index) return out;
    out.error = index->error;
    if (out.error) {
        out.kept = false;
        return out;
    }
    out.names = index->names;
    out.listing = index;
    return out;
}

bool resolveDosPath(std::string_view dosPath, std::string& host, std::string& error) {
    host.clear();
    error.clear();
    std::string p = trimmed(dosPath);
    if (p.empty()) {
        error = "empty path";
        return false;
    }
    if (p.find('\0') != std::string::npos) {
        // A directory that was blank where it was named: see blankDirectory.
        // The message names the entry and the file wanted, never the two
        // joined as if they were a path.
        if (p[0] != '\0') {
            error = "a path cannot hold a zero byte";
            return false;
        }
        const size_t end = p.find_first_of("\\/", 1);
        error = p.substr(1, end == std::string::npos ? std::string::npos : end - 1) + " is blank";
        const std::string wanted = end == std::string::npos ? std::string() : trimmed(p.substr(end + 1));
        if (!wanted.empty()) error += ", so " + wanted + " has no folder";
        return false;
    }
    // A Linux absolute path keeps its meaning; a backslash at the start is
    // the root of the current drive, as DOS reads it.
    const bool hostRooted = p[0] == '/';
    const bool driveRooted = p[0] == '\\';
    // A DOS name's trailing dots and blanks are not part of it ("TD.TXT." is
    // TD.TXT); a host path names its file exactly.
    if (!hostRooted) p = withoutTrailingDots(p);
    std::replace(p.begin(), p.end(), '\\', '/');

    // Where ".." stops: a drive's folder, whether the path names the drive
    // or starts from a current folder that lies on one, as DOS keeps ".."
    // at a drive's root; a host path (and a current folder on no drive)
    // climbs to the host's root.
    std::string root, floor = "/";
    bool relative = false;
    if (p.size() >= 2 && p[1] == ':' && isAsciiLetter(p[0])) {
        root = driveRoot(p[0]);
        if (root.empty()) {
            error = driveFault(p[0]);
            return false;
        }
        p = p.substr(2);
        // "C:FILE" is relative to the drive's root here: there is no
        // per-drive current directory.
    } else if (hostRooted) {
        root = "/";
    } else if (driveRooted) {
        std::string here;
        if (!currentFolder(here, error)) {
            error += ", so it has no drive";
            return false;
        }
        if (!driveHolding(here, &root)) {
            error = "the current folder " + here + " lies on no mapped drive (ZELK_DRIVE_<letter>)";
            return false;
        }
    } else if (!currentFolder(root, error)) {
        return false;
    } else {
        relative = true;
        floor = floorOf(root);
    }

    std::string cur = cleanPath(root);
    if (!hostRooted && !relative) floor = cur;
    // A path whose every name stands as it is written resolves to itself:
    // one look at the whole instead of one per folder on the way. Only
    // where no part climbs, as ".." is taken by name here, not as the
    // system follows links.
    {
        std::string whole = cur;
        bool plain = true;
        eachPart(p, [&](std::string_view part) {
            if (part == "." || part == "..") plain = false;
            whole = whole == "/" ? whole + std::string(part) : whole + '/' + std::string(part);
        });
        if (plain && exists(whole)) {
            host = whole;
            return true;
        }
    }
    bool there = exists(cur);
    eachPart(p, [&](std::string_view given) {
        const std::string part(given);
        std::string comp = part;
        if (there) {
            std::optional<std::vector<std::string>> entries;
            const std::string m = matchComponent(cur, part, entries);
            if (m.empty()) there = false;
            else comp = m;
        }
        if (comp == ".") return;
        if (comp == "..") {
            cur = climbed(cur, floor);
            there = exists(cur);
            return;
        }
        cur = cur == "/" ? cur + comp : cur + '/' + comp;
    });
    host = cur;
    return true;
}

std::string hostPath(std::string_view dosPath) {
    std::string host, error;
    resolveDosPath(dosPath, host, error);
    return host;
}

}  // namespace plat::posix
