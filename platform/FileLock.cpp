/*
 * Decides whether another process holds a host file open by walking /proc. For every other numeric
 * process entry it follows each numeric entry of that process's fd folder to the file it names and
 * matches it to the target by device and inode. It then reads that descriptor's access mode from
 * fdinfo. The scan stops at the first conflicting descriptor, and processes whose fd folder cannot
 * be opened are passed over.
 */
#include "platform/FileLock.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {
namespace {

bool allDigits(const char* s) {
    // Empty is false; only names made of the digits 0-9 pass, the form /proc gives to processes
    // and descriptors.
    if (*s == '\0') return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The open flags of one descriptor from /proc/<pid>/fdinfo/<fd> ("flags:"
// line, octal). -1 when they cannot be read.
long descriptorFlags(const char* pid, const char* fd) {
    char path[600];
    std::snprintf(path, sizeof path, "/proc/%s/fdinfo/%s", pid, fd);
    FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    long flags = -1;
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "flags:", 6) == 0) {
            // The flags are written in octal, e.g. "0100002" has O_RDWR in its access bits.
            flags = std::strtol(line + 6, nullptr, 8);
            break;
        }
    }
    std::fclose(f);
    return flags;
}

bool conflicts(long flags, OpenAccess wanted) {
    // ReadWrite conflicts with any open, whatever its flags.
    if (wanted == OpenAccess::ReadWrite) return true;
    // Flags we could not read: assume the holder may do anything.
    if (flags < 0) return true;
    const long mode = flags & O_ACCMODE;
    const bool reads = mode == O_RDONLY || mode == O_RDWR;
    const bool writes = mode == O_WRONLY || mode == O_RDWR;
    // Read is refused by a holder that reads (O_RDONLY or O_RDWR), Write by one that writes
    // (O_WRONLY or O_RDWR).
    return wanted == OpenAccess::Read ? reads : writes;
}

}  // namespace

bool isOpenElsewhere(const QString& hostPath, OpenAccess wanted) {
    if (hostPath.isEmpty()) return false;
    struct stat target {};
    // A file that cannot be stat'ed has no device and inode to look for, so it counts as not open.
    if (::stat(QFile::encodeName(hostPath).constData(), &target) != 0) return false;

    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    const long self = long(::getpid());
    bool found = false;
    while (!found) {
        const dirent* pe = ::readdir(proc);
        if (!pe) break;
        // Non-numeric entries are not processes; our own pid is skipped, so this process's own
        // opens never count.
        if (!allDigits(pe->d_name) || std::strtol(pe->d_name, nullptr, 10) == self) continue;

        char fdDirPath[300];
        std::snprintf(fdDirPath, sizeof fdDirPath, "/proc/%s/fd", pe->d_name);
        DIR* fds = ::opendir(fdDirPath);
        if (!fds) continue;  // gone meanwhile, or not ours to look at
        const int fdDirFd = ::dirfd(fds);
        while (const dirent* fe = ::readdir(fds)) {
            if (!allDigits(fe->d_name)) continue;
            struct stat st {};
            // fstatat without flags follows the fd link, so st describes the open file itself and
            // not the link.
            if (::fstatat(fdDirFd, fe->d_name, &st, 0) != 0) continue;
            if (st.st_dev != target.st_dev || st.st_ino != target.st_ino) continue;
            const long flags = descriptorFlags(pe->d_name, fe->d_name);
#ifdef O_PATH
            // A path-only descriptor neither reads nor writes the file.
            if (flags >= 0 && (flags & O_PATH)) continue;
#endif
            if (conflicts(flags, wanted)) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

}  // namespace plat
