#include "platform/posix/AtomicFile.h"

#include <cctype>
#include <map>
#include <cerrno>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/posix/Path.h"

namespace plat::posix {

namespace {

// One look at what `path` names (a link followed): its kind, its mode and
// the system's marks, where the file system tells them with the rest.
bool lookAt(const std::string& path, struct statx& sx) {
    if (path.empty()) return false;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_MODE, &sx) == 0) return true;
    // A system without that call (or one that forbids it): the kind and
    // mode as ever, the marks then asked of the file itself.
    if (errno != ENOSYS && errno != EPERM) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    sx = {};
    sx.stx_mode = static_cast<decltype(sx.stx_mode)>(st.st_mode);
    return true;
}

// The marks of the file `sx` is the look at.
SystemMarks marksOf(const std::string& path, const struct statx& sx) {
    SystemMarks marks;
    constexpr unsigned long long both = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    if ((sx.stx_attributes_mask & both) == both) {
        // Told with the file's other facts, without opening it.
        marks.appendOnly = (sx.stx_attributes & STATX_ATTR_APPEND) != 0;
        marks.immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
        return marks;
    }
    // A file system that tells them only when asked: the file's flags. Only
    // files and folders are opened (a device or a pipe is never touched).
    if (!S_ISREG(sx.stx_mode) && !S_ISDIR(sx.stx_mode)) return marks;
    const int saved = errno;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        marks.appendOnly = (flags & FS_APPEND_FL) != 0;
        marks.immutable = (flags & FS_IMMUTABLE_FL) != 0;
    }
    if (fd >= 0) ::close(fd);
    errno = saved;
    return marks;
}

}  // namespace

SystemMarks systemMarks(const std::string& path) {
    struct statx sx {};
    if (!lookAt(path, sx)) return {};
    return marksOf(path, sx);
}

namespace {

// The rights part of the rule: the owner's write bit, and the account's
// own access to the file.
Refusal rightsOf(const std::string& path, mode_t mode, int& error) {
    if ((mode & S_IWUSR) == 0) {
        error = EACCES;
        return (mode & S_IRUSR) != 0 ? Refusal::ReadOnly : Refusal::OwnerNoRights;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return Refusal::NoAccess;
    }
    return Refusal::None;
}

}  // namespace

Refusal mayChange(const std::string& path, int& error) {
    error = 0;
    // The kind, the mode and the marks from the one look.
    struct statx sx {};
    if (!lookAt(path, sx)) return Refusal::None;
    if (const SystemMarks marks = marksOf(path, sx); marks.any()) {
        error = EPERM;
        return marks.immutable ? Refusal::Immutable : Refusal::AppendOnly;
    }
    return rightsOf(path, sx.stx_mode, error);
}

Refusal mayAppend(const std::string& path, int& error) {
    error = 0;
    struct statx sx {};
    if (!lookAt(path, sx)) return Refusal::None;
    // Growing is all an append does: only a file the system keeps from any
    // change refuses it by its mark.
    if (marksOf(path, sx).immutable) {
        error = EPERM;
        return Refusal::Immutable;
    }
    return rightsOf(path, sx.stx_mode, error);
}

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

mode_t sysopsMode(const std::string& path, gid_t group) {
    struct stat dir {};
    const int saved = errno;
    const bool shared = ::stat(folderOf(path).c_str(), &dir) == 0 && (dir.st_mode & S_IWGRP) != 0 && dir.st_gid == group;
    errno = saved;
    return shared ? mode_t(S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) : mode_t(S_IRUSR | S_IWUSR);
}

bool takeOwnerAndMode(int fd, const std::string& like, bool sysopsOnly) {
    struct stat old {}, now {};
    const bool there = ::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (!there) return !sysopsOnly || ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (::fstat(fd, &now) != 0) return false;
    // The sysops' file keeps its group, and with it the group's bits where
    // the folder is the group's to share.
    mode_t mode = sysopsOnly ? sysopsMode(like, old.st_gid) : mode_t(old.st_mode & 07777);
    // Before the mode: a change of owner may clear the set-id bits.
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // The owner cannot pass (the account may not give it): the group and
        // the mode must. Any other failure (EIO) fails the replacement.
        if (errno != EPERM) return false;
        if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) != 0) return false;
        mode &= ~mode_t(S_ISUID);
    }
    return ::fchmod(fd, mode) == 0;
}

bool fitNewFile(int fd, const std::string& path, NewMode mode) {
    struct stat dir {}, now {};
    const int saved = errno;
    if (::stat(folderOf(path).c_str(), &dir) != 0 || ::fstat(fd, &now) != 0) {
        errno = saved;
        return true;
    }
    int failed = 0;
    if (now.st_uid != dir.st_uid || now.st_gid != dir.st_gid) {
        // Root gives both; an account of the folder's group may still give
        // the group. Neither refusal (EPERM) is an error: the file is then
        // the creator's. Any other failure is.
        if (::fchown(fd, dir.st_uid, dir.st_gid) != 0) {
            if (errno != EPERM)
                failed = errno;
            else if (now.st_gid != dir.st_gid && ::fchown(fd, uid_t(-1), dir.st_gid) != 0 && errno != EPERM)
                failed = errno;
        }
        if (::fstat(fd, &now) != 0) now.st_gid = gid_t(-1);
    }
    // The mode the rule gives is no favour: a change of it that fails is
    // told (with errno), the file then being what the rule does not allow.
    if (mode == NewMode::SysopsOnly) {
        // Nothing for others ever; the group's bits only in the group's folder.
        const mode_t wanted = sysopsMode(path, now.st_gid);
        if ((now.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0 && failed == 0) failed = errno;
        errno = failed != 0 ? failed : saved;
        return failed == 0;
    }
    const mode_t shared = S_IRGRP | S_IWGRP | (S_ISDIR(now.st_mode) ? S_IXGRP : 0);
    if (mode == NewMode::Usual && (dir.st_mode & S_IWGRP) != 0 && now.st_gid == dir.st_gid &&
        (now.st_mode & shared) != shared && ::fchmod(fd, (now.st_mode & 07777) | shared) != 0 && failed == 0)
        failed = errno;
    errno = failed != 0 ? failed : saved;
    return failed == 0;
}

mode_t usualMode() {
    // The umask as the system keeps it for this process; asking umask(2)
    // would change it for a moment under the other threads.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = mode_t(std::strtoul(line + 6, nullptr, 8));
                break;
            }
        std::fclose(f);
    }
    return mode_t(0666) & ~mask;
}

std::string temporaryName(const std::string& target, std::string_view word) {
    return target + std::string(kTemporaryMark) + std::string(word);
}

bool isOwnTemporary(std::string_view name, std::string_view of) {
    const size_t at = name.rfind(kTemporaryMark);
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view word = name.substr(at + kTemporaryMark.size());
    if (word.empty()) return false;
    for (const char c : word)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    if (of.empty()) return true;
    const std::string_view stem = name.substr(0, at);
    if (stem.size() != of.size()) return false;
    for (size_t i = 0; i < stem.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(stem[i])) != std::toupper(static_cast<unsigned char>(of[i])))
            return false;
    return true;
}

bool isReplacementTemporary(std::string_view name) {
    const size_t at = name.rfind(kTemporaryMark);
    return isOwnTemporary(name) && name.size() - at - kTemporaryMark.size() == 6;
}

namespace {

HeldFileWait g_heldFileWait = nullptr;

bool holdExclusive(int fd, bool wait) {
    for (;;) {
        if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

// Whether the open file `fd` is still the one under `path` (`follow`: a
// link at `path` followed, as an open does).
bool stillNamed(int fd, const std::string& path, bool follow) {
    struct stat opened {}, named {};
    const int saved = errno;
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
                      (follow ? ::stat(path.c_str(), &named) : ::lstat(path.c_str(), &named)) == 0 &&
                      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    errno = saved;
    return same;
}

// Whether some process holds a flock on the file `st` describes, as the
// system's table of locks (/proc/locks) tells it.
bool flockHeld(const struct stat& st) {
    FILE* f = std::fopen("/proc/locks", "re");
    if (!f) return false;
    char line[512];
    bool held = false;
    while (!held && std::fgets(line, sizeof line, f)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
        if (!std::strstr(line, "FLOCK")) continue;
        char* save = nullptr;
        for (char* word = ::strtok_r(line, " \t\n", &save); word && !held; word = ::strtok_r(nullptr, " \t\n", &save)) {
            unsigned major = 0, minor = 0;
            unsigned long long inode = 0;
            int used = 0;
            if (std::sscanf(word, "%x:%x:%llu%n", &major, &minor, &inode, &used) == 3 && word[used] == '\0')
                held = inode == st.st_ino && makedev(major, minor) == st.st_dev;
        }
    }
    std::fclose(f);
    return held;
}

}  // namespace

namespace {

// A name of the programs' own, made anew by `make` (an exclusive making,
// failing with EEXIST where anything stands): whatever stands there goes
// first (what a killed run left, once its maker no longer holds it; a link,
// as itself, whatever it leads to), and the name is then made, never
// through a link. A folder there stays (EISDIR). What `make` gives (-1 with
// errno set on a failure).
template <typename Make>
int makeAtOwnName(const std::string& path, const Make& make) {
    for (int turn = 0; turn < 16; ++turn) {
        const int fd = make();
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            // A running maker's file is waited for, then taken away. (One
            // with a second name elsewhere is none of a maker's: it goes
            // as itself at once, whoever holds it.)
            const int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (old < 0 && errno == ENOENT) continue;
            if (old < 0 && flockHeld(st)) {
                errno = EBUSY;
                return -1;
            }
            if (old >= 0) {
                const bool held = g_heldFileWait ? g_heldFileWait(old, path) : holdExclusive(old, true);
                const bool same = held && stillNamed(old, path, false);
                ::close(old);
                if (!same) continue;
            }
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    }
    errno = EBUSY;
    return -1;
}

// The file made anew at a name of the programs' own (above), created
// exclusively by this open.
int makeOwnName(const std::string& path, mode_t mode) {
    return makeAtOwnName(path,
                         [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
}

}  // namespace

void setHeldFileWait(HeldFileWait wait) { g_heldFileWait = wait; }

bool makeOwnLink(const std::string& path, const std::string& text) {
    return makeAtOwnName(path, [&] { return ::symlink(text.c_str(), path.c_str()); }) == 0;
}

bool readOwnLink(const std::string& path, std::string& text) {
    char buffer[512];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n < 0) return false;
    if (size_t(n) == sizeof buffer) {
        errno = ENAMETOOLONG;
        return false;
    }
    text.assign(buffer, size_t(n));
    return true;
}

int makeOwnFile(const std::string& path, mode_t mode) {
    const int fd = makeOwnName(path, mode);
    if (fd >= 0) fitNewFile(fd, path, (mode & 077) == 0 ? NewMode::SysopsOnly : NewMode::Usual);
    return fd;
}

int openOwnFile(const std::string& path, mode_t mode) {
    for (int turn = 0; turn < 16; ++turn) {
        struct stat named {};
        const bool there = ::lstat(path.c_str(), &named) == 0;
        if (!there && errno != ENOENT) return -1;
        if (there && S_ISDIR(named.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        // Missing, or nothing the programs made there: made anew, what
        // stands there gone as itself.
        if (!there || !S_ISREG(named.st_mode) || named.st_nlink != 1) return makeOwnFile(path, mode);
        int refusedWhy = 0;
        if (mayChange(path, refusedWhy) != Refusal::None) {
            errno = refusedWhy;
            return -1;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENXIO) continue;  // changed under us: looked at again
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
            S_ISREG(opened.st_mode) && opened.st_nlink == 1) {
            ::fcntl(fd, F_SETFL, O_WRONLY);
            return fd;
        }
        ::close(fd);
    }
    errno = EBUSY;
    return -1;
}

int makeHeldTemporary(std::string& path, bool fresh) {
    const std::string pattern = path;
    for (int turn = 0; turn < 16; ++turn) {
        if (fresh) path = pattern;
        const int fd = fresh ? ::mkostemp(path.data(), O_CLOEXEC) : makeOwnName(path, 0600);
        if (fd < 0) return -1;
        // A cleanup may have taken the file between its making and the
        // hold: then it is made again.
        if (!holdExclusive(fd, true)) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return -1;
        }
        if (!stillNamed(fd, path, false)) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    errno = EBUSY;
    return -1;
}

TemporaryRemoval removeTemporary(const std::string& path, int& error, Refusal* refusal) {
    error = 0;
    if (refusal) *refusal = Refusal::None;
    struct stat named {};
    if (path.empty()) {
        error = ENOENT;
        return TemporaryRemoval::Failed;
    }
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return TemporaryRemoval::Gone;
        error = errno;
        return TemporaryRemoval::Failed;
    }
    // The programs make their temporaries as files: a folder or a link so
    // named is none of them.
    if (!S_ISREG(named.st_mode)) return TemporaryRemoval::NotAFile;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        // Another account's temporary that this one may not open (a member
        // of the board's group meets the owner's, still owner-only): the
        // system's table of locks tells whether its maker holds it.
        if (flockHeld(named)) {
            error = EBUSY;
            return TemporaryRemoval::Held;
        }
        return removeFile(path, error, refusal) ? TemporaryRemoval::Gone : TemporaryRemoval::Failed;
    }
    if (fd < 0) {
        if (errno == ENOENT) return TemporaryRemoval::Gone;
        error = errno;
        return TemporaryRemoval::Failed;
    }
    if (!holdExclusive(fd, false)) {
        error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            error = EBUSY;
            return TemporaryRemoval::Held;
        }
        return TemporaryRemoval::Failed;
    }
    // Held by us now; the name must still be that file (its maker may have
    // renamed it over its target meanwhile, and another file taken it).
    TemporaryRemoval result = TemporaryRemoval::Gone;
    if (!stillNamed(fd, path, false)) {
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 && errno == ENOENT) {
            result = TemporaryRemoval::Gone;
        } else {
            error = EBUSY;
            result = TemporaryRemoval::Held;
        }
    } else if (!removeFile(path, error, refusal)) {
        result = TemporaryRemoval::Failed;
    }
    ::close(fd);
    return result;
}

bool removeLinkAt(const std::string& path, int& error) {
    error = 0;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        error = EINVAL;
        return false;
    }
    if (systemMarks(folderOf(path)).any()) {
        error = EPERM;
        return false;
    }
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    error = errno;
    return false;
}

bool discardTemporary(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    (void)::truncate(path.c_str(), 0);
    return false;
}

bool mayCreateIn(const std::string& dir, int& error) {
    error = 0;
    if (!dir.empty() && ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0) {
        if (!systemMarks(dir).any()) return true;
        error = EPERM;
        return false;
    }
    error = dir.empty() ? ENOENT : errno;
    return false;
}

Refusal mayReplace(const std::string& path, int& error) {
    const Refusal own = mayChange(path, error);
    if (own != Refusal::None || path.empty()) return own;
    const SystemMarks folder = systemMarks(folderOf(path));
    if (!folder.any()) return Refusal::None;
    error = EPERM;
    return folder.immutable ? Refusal::FolderImmutable : Refusal::FolderAppendOnly;
}

int openPlain(const std::string& path, int flags, mode_t mode) {
    // Without waiting: an open of a channel waits for its other end, one of
    // a device may wait for the device. Only a plain file goes on.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A channel nobody reads refuses a writer at once (ENXIO): it is
        // no file, whoever holds it.
        struct stat st {};
        if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) errno = kNotAPlainFile;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : kNotAPlainFile;
        return -1;
    }
    // The flags a descriptor's status takes are those it was opened with
    // (the system keeps the others): set in one call, without asking them.
    if ((flags & O_NONBLOCK) == 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int openFile(const std::string& path, int flags, mode_t mode) {
    if ((flags & O_CREAT) == 0) return openPlain(path, flags, mode);
    const NewMode how = (mode & 077) == 0 ? NewMode::SysopsOnly : NewMode::Usual;
    if ((flags & O_EXCL) != 0) {
        const int fd = openPlain(path, flags, mode);
        if (fd >= 0) fitNewFile(fd, path, how);
        return fd;
    }
    // Whether this open made the file: an open of an existing file first,
    // a creation that must be the one making it after; a file made by
    // another process between the two is opened as it is on the next turn.
    for (int turn = 0; turn < 16; ++turn) {
        int fd = openPlain(path, flags & ~O_CREAT, mode);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = openPlain(path, flags | O_EXCL, mode);
        if (fd >= 0) {
            fitNewFile(fd, path, how);
            return fd;
        }
        if (errno != EEXIST) return -1;
        // A link to nothing is there and names nothing: nothing is made
        // where it leads, outside the board or not.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) {
            errno = ELOOP;
            return -1;
        }
    }
    errno = EBUSY;
    return -1;
}

int openNullDevice(int flags) {
    const int fd = ::open("/dev/null", (flags & O_ACCMODE) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, 3))) {
        ::close(fd);
        errno = kNotAPlainFile;
        return -1;
    }
    return fd;
}

int openChannelForWriting(const std::string& path) {
    // With nobody holding its other end the open fails (ENXIO) instead of
    // waiting, and a full channel refuses what is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool makePrivateFolder(std::string& path, bool fresh) {
    if (!fresh) return ::mkdir(path.c_str(), 0700) == 0;
    const std::string pattern = path;
    const size_t at = pattern.size() >= 6 ? pattern.size() - 6 : std::string::npos;
    if (at == std::string::npos || pattern.compare(at, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return false;
    }
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    for (int turn = 0; turn < 100; ++turn) {
        path = pattern;
        for (size_t i = at; i < path.size(); ++i) path[i] = letters[pick(seed)];
        if (::mkdir(path.c_str(), 0700) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool makeFolder(const std::string& path, bool parents) {
    struct stat st {};
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    const std::string above = folderOf(path);
    if (parents && above != path && !makeFolder(above, true)) return false;
    if (::mkdir(path.c_str(), 0777) != 0) return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool fitted = true;
    if (fd >= 0) {
        fitted = fitNewFile(fd, path);
        const int why = errno;
        ::close(fd);
        errno = why;
    }
    if (fitted) return true;
    // A folder the rule could not give its mode (its group's bits in a
    // group's folder) is not the folder asked for: the one just made, still
    // empty, goes, and the caller is told why (errno).
    const int why = errno;
    (void)::rmdir(path.c_str());
    errno = why;
    return false;
}

bool makeSysopsFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && !makeFolder(path, false)) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) errno = ENOTDIR;
        return false;
    }
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        mode_t wanted = sysopsMode(path, st.st_gid) | S_IXUSR;
        if ((wanted & S_IRGRP) != 0) wanted |= S_IXGRP;
        // A set-group-id bit its parent passed on stays: it keeps the group.
        wanted |= st.st_mode & S_ISGID;
        ok = (st.st_mode & 07777) == wanted || ::fchmod(fd, wanted) == 0;
    }
    const int why = errno;
    ::close(fd);
    errno = why;
    return ok;
}

bool writeFull(int fd, const char* buf, size_t len) {
    while (len > 0) {
        const ssize_t w = ::write(fd, buf, len);
        if (w > 0) {
            buf += w;
            len -= size_t(w);
        } else if (!(w < 0 && errno == EINTR)) {
            if (w == 0) errno = EIO;
            return false;
        }
    }
    return true;
}

bool appendWhole(const std::string& path, std::string_view bytes, bool create, bool sync, bool own) {
    int fd = -1;
    if (own) {
        fd = openOwnFile(path);
        if (fd >= 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND) != 0) {
            const int why = errno;
            ::close(fd);
            errno = why;
            return false;
        }
    } else {
        fd = openFile(path, O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0));
    }
    if (fd < 0) return false;
    // Written in append mode, each piece lands at the end of the file as it
    // is then: where the last piece of ours ended is where our part ends.
    size_t written = 0;
    off_t ours = -1;
    bool ok = true;
    while (written < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (w > 0) {
            written += size_t(w);
            ours = ::lseek(fd, 0, SEEK_CUR);
        } else if (!(w < 0 && errno == EINTR)) {
            if (w == 0) errno = EIO;
            ok = false;
            break;
        }
    }
    if (ok && sync && ::fdatasync(fd) != 0) ok = false;
    int why = errno;
    // A line cut short would run into the next writer's: what went in of it
    // goes again. Only our own part is cut, and only while it is still the
    // end of the file: a line another program appended after it stays (and
    // so does ours then). A file the system lets only grow keeps it.
    if (!ok && written > 0 && ours >= off_t(written) && !systemMarks(path).appendOnly) {
        struct stat now {};
        if (::fstat(fd, &now) == 0 && now.st_size == ours) (void)::ftruncate(fd, ours - off_t(written));
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    errno = ok ? 0 : why;
    return ok;
}

int makeChannel(const std::string& path) {
    if (::mkfifo(path.c_str(), 0666) != 0) return -1;
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        ::unlink(path.c_str());
        errno = why;
        return -1;
    }
    fitNewFile(fd, path);
    return fd;
}

bool removeFile(const std::string& path, int& error, Refusal* refusal) {
    struct stat st {};
    if (!path.empty() && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        // Never there: nothing to judge, whatever its folder.
        if (refusal) *refusal = Refusal::None;
        error = 0;
        return true;
    }
    const Refusal no = mayReplace(path, error);
    if (refusal) *refusal = no;
    if (no != Refusal::None) return false;
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) {
        error = 0;
        return true;
    }
    error = errno;
    return false;
}

bool removeEmptyFolder(const std::string& path, int& error, Refusal* refusal) {
    const Refusal no = mayReplace(path, error);
    if (refusal) *refusal = no;
    if (no != Refusal::None) return false;
    if (::rmdir(path.c_str()) == 0) {
        error = 0;
        return true;
    }
    error = errno;
    return false;
}

bool renameFile(const std::string& from, const std::string& to, int& error, Refusal* refusal) {
    Refusal no = mayReplace(from, error);
    if (no == Refusal::None) no = mayReplace(to, error);
    if (refusal) *refusal = no;
    if (no != Refusal::None) return false;
    if (::rename(from.c_str(), to.c_str()) == 0) {
        error = 0;
        return true;
    }
    error = errno;
    return false;
}

bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step, Refusal* refusal, std::string* left) {
    // A link at the target's name is replaced itself: what it leads to is
    // neither judged, nor written, nor taken as the model of the new file.
    // (A sysop's file kept elsewhere is resolved by the caller first.)
    struct stat named {};
    const bool link = ::lstat(target.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    Refusal no = Refusal::None;
    if (!link) {
        no = mayReplace(target, error);
    } else if (const SystemMarks folder = systemMarks(folderOf(target)); folder.any()) {
        error = EPERM;
        no = folder.immutable ? Refusal::FolderImmutable : Refusal::FolderAppendOnly;
    }
    if (refusal) *refusal = no;
    if (no != Refusal::None) {
        step = ReplaceStep::Refused;
        return false;
    }
    struct stat old {}, model {};
    const bool isNew = link || ::stat(target.c_str(), &old) != 0;
    const bool modelled = isNew && !options.sysopsOnly && !options.modeOf.empty() &&
                          ::stat(options.modeOf.c_str(), &model) == 0 && S_ISREG(model.st_mode);
    // Owner-only while the content goes in; its own mode once it is whole.
    // Held from its making until it is renamed or discarded (a second
    // descriptor keeps the hold past the checked close).
    std::string tmp = options.tempPath.empty() ? temporaryName(target, "XXXXXX") : options.tempPath;
    int fd = makeHeldTemporary(tmp, options.tempPath.empty());
    int hold = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    auto release = [&] {
        if (hold >= 0) ::close(hold);
        hold = -1;
    };
    auto fail = [&](ReplaceStep at, bool made) {
        error = errno;
        step = at;
        if (made && !discardTemporary(tmp) && left) *left = tmp;
        release();
        errno = error;
        return false;
    };
    auto failOpen = [&](ReplaceStep at) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return fail(at, true);
    };
    if (fd < 0) return fail(ReplaceStep::Create, false);
    if (hold < 0) return failOpen(ReplaceStep::Create);
    if (!writeFull(fd, bytes.data(), bytes.size())) return failOpen(ReplaceStep::Write);
    if (isNew) {
        const mode_t mode = options.sysopsOnly ? mode_t(S_IRUSR | S_IWUSR)
                            : modelled        ? mode_t(model.st_mode & 0777)
                                              : usualMode();
        if (::fchmod(fd, mode) != 0) return failOpen(ReplaceStep::Owner);
        if (!fitNewFile(fd, target,
                        options.sysopsOnly ? NewMode::SysopsOnly : modelled ? NewMode::Given : NewMode::Usual))
            return failOpen(ReplaceStep::Owner);
    } else if (!takeOwnerAndMode(fd, target, options.sysopsOnly)) {
        return failOpen(ReplaceStep::Owner);
    }
    if (options.sync && ::fsync(fd) != 0) return failOpen(ReplaceStep::Write);
    if (::close(fd) != 0) return fail(ReplaceStep::Write, true);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(ReplaceStep::Rename, true);
    release();
    error = 0;
    step = ReplaceStep::None;
    return true;
}

}  // namespace plat::posix

namespace plat::posix {

namespace {

// The files makeUnnamedFile made under a fresh temporary name of their own,
// where the file system makes none without a name: by descriptor, until
// nameUnnamedFile names them.
std::map<int, std::string>& stoodInFor() {
    static std::map<int, std::string> names;
    return names;
}

}  // namespace

int makeUnnamedFile(const std::string& path, mode_t mode) {
    const std::string::size_type slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    const NewMode newMode = (mode & 077) == 0 ? NewMode::SysopsOnly : NewMode::Usual;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) stoodInFor().erase(fd);  // a number an earlier file left unnamed had
    if (fd < 0) {
        // A file system that cannot make a file without a name says so in
        // one of these. The file is then made under a fresh temporary name
        // of ours, held while this program writes it, so that nothing stands
        // at `path` before it is named, and what a run cut short left under
        // such a name goes at the next one once no program holds it.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
        const std::string leaf = path.substr(slash == std::string::npos ? 0 : slash + 1);
        for (const std::string& name : folderNames(folder)) {
            int why = 0;
            if (isReplacementTemporary(name) && isOwnTemporary(name, leaf)) removeTemporary(folder + '/' + name, why);
        }
        std::string stand = temporaryName(path, "XXXXXX");
        fd = makeHeldTemporary(stand, true);
        if (fd < 0) return -1;
        if (::fchmod(fd, mode & 0777) != 0) {
            const int why = errno;
            ::close(fd);
            discardTemporary(stand);
            errno = why;
            return -1;
        }
        stoodInFor()[fd] = stand;
    }
    fitNewFile(fd, path, newMode);
    return fd;
}

void discardUnnamedFile(int fd) {
    if (fd < 0) return;
    const auto stood = stoodInFor().find(fd);
    if (stood != stoodInFor().end()) {
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(stood->second.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino)
            discardTemporary(stood->second);
        stoodInFor().erase(stood);
    }
    ::close(fd);
}

bool nameUnnamedFile(int fd, const std::string& path) {
    const auto stood = stoodInFor().find(fd);
    if (stood != stoodInFor().end()) {
        // Made under a temporary name: moved to its name in one step, never
        // over what stands there (where the file system has no such move,
        // linked there and its temporary name removed).
        const std::string from = stood->second;
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || ::lstat(from.c_str(), &named) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino) {
            stoodInFor().erase(stood);
            errno = ENOENT;
            return false;
        }
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            stoodInFor().erase(stood);
            return true;
        }
        if (errno != EINVAL && errno != ENOSYS) return false;
        if (::link(from.c_str(), path.c_str()) != 0) return false;
        ::unlink(from.c_str());
        stoodInFor().erase(stood);
        return true;
    }
    // Through the descriptor's entry under /proc, which any account may
    // link; where that is not there, by the descriptor itself (which the
    // system allows only some accounts). Never over what stands there.
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace plat::posix

namespace plat::posix {

bool setAsideName(const std::string& from, std::string& to, int& error, Refusal* refusal) {
    error = 0;
    if (refusal) *refusal = Refusal::None;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    // A link is moved as itself: what it leads to is neither judged nor
    // touched. Anything else by the rule of every rename.
    const Refusal no = S_ISLNK(st.st_mode) ? (systemMarks(folderOf(from)).any() ? Refusal::FolderImmutable : Refusal::None)
                                           : mayReplace(from, error);
    if (no != Refusal::None) {
        if (error == 0) error = EPERM;
        if (refusal) *refusal = no;
        return false;
    }
    const std::string first = to;
    for (int n = 0; n < 10; ++n) {
        to = n == 0 ? first : first + std::to_string(n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) break;
    }
    error = errno;
    return false;
}

}  // namespace plat::posix
