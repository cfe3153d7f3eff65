#include "platform/posix/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::posix {

bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step) {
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
        return false;
    };
    if (fd < 0) return fail(ReplaceStep::Create, false);
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0 && ok) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
        } else if (!(n < 0 && errno == EINTR)) {
            ok = false;
        }
    }
    ok = ok && (!options.sync || ::fsync(fd) == 0);
    struct stat old {};
    if (ok && options.ownerOnly)
        ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    else if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (!ok) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return fail(ReplaceStep::Write, true);
    }
    if (::close(fd) != 0) return fail(ReplaceStep::Write, true);
    if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(ReplaceStep::Rename, true);
    error = 0;
    step = ReplaceStep::None;
    return true;
}

}  // namespace plat::posix
