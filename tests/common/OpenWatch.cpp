/*
 * An inotify watch for opens of one file, read in 20 ms polls while the test's events run between
 * them.
 */
#include "tests/common/OpenWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

OpenWatch::OpenWatch(const QString& hostPath) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // A watch that cannot be set leaves fd_ at -1, and waitForOpen then fails at once.
    if (fd_ >= 0 && ::inotify_add_watch(fd_, QFile::encodeName(hostPath).constData(), IN_OPEN) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool OpenWatch::waitForOpen(int limitMs, int times) {
    if (fd_ < 0) return false;
    QDeadlineTimer deadline(limitMs);
    alignas(inotify_event) char buf[4096];
    int seen = 0;
    while (!deadline.hasExpired()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // Each record is the header plus e->len bytes of name; records read in the same batch
            // after the count is reached are dropped.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                if ((e->mask & IN_OPEN) && ++seen >= times) return true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}
