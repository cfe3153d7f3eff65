#include "platform/posix/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

Refusal mayChange(const std::string& path, int& error) {
    error = 0;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return Refusal::None;
    if ((st.st_mode & S_IWUSR) == 0) {
        error = EACCES;
        return Refusal::ReadOnly;
    }
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = errno;
        return Refusal::NoAccess;
    }
    return Refusal::None;
}

bool takeOwnerAndMode(int fd, const std::string& like, bool ownerOnly) {
    struct stat old {}, now {};
    const bool there = ::stat(like.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (there) {
        if (::fstat(fd, &now) != 0) return false;
        // Before the mode: a change of owner may clear the set-id bits.
        if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
            return false;
    }
    if (ownerOnly) return ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    return !there || ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step, Refusal* refusal) {
    const Refusal no = mayChange(target, error);
    if (refusal) *refusal = no;
    if (no != Refusal::None) {
        step = ReplaceStep::Refused;
        return false;
    }
    std::string tmp = options.tempPath;
    int fd = -1;
    if (tmp.empty()) {
        tmp = target + ".XXXXXX";
        fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // owner-only
    } else {
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }
    auto fail = [&](ReplaceStep at, bool made) {
        error = errno;
        step = at;
        if (made) ::unlink(tmp.c_str());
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
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (!(n < 0 && errno == EINTR)) {
            if (n == 0) errno = EIO;
            return failOpen(ReplaceStep::Write);
        }
    }
    if (!takeOwnerAndMode(fd, target, options.ownerOnly)) return failOpen(ReplaceStep::Owner);
    if (options.sync && ::fsync(fd) != 0) return failOpen(ReplaceStep::Write);
    if (::close(fd) != 0) return fail(ReplaceStep::Write, true);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(ReplaceStep::Rename, true);
    error = 0;
    step = ReplaceStep::None;
    return true;
}

}  // namespace plat::posix
