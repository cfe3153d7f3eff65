#include "standins/core/Io.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace standin {

void prepareProcess() { ::signal(SIGPIPE, SIG_IGN); }

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n > 0) {
            p += n;
            left -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd w{fd, POLLOUT, 0};
            if (::poll(&w, 1, 30000) <= 0) return false;
            if (w.revents & (POLLERR | POLLNVAL)) return false;
            continue;
        }
        return false;
    }
    return true;
}

const char* writeFailure(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return "There is not enough space on the disk.";
        case EIO: return "The request could not be performed because of an I/O device error.";
        default: return "Access is denied.";
    }
}

bool readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, size_t(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
}

}  // namespace standin
