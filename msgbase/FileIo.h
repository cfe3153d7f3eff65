#pragma once
// The few raw file routines the base writers share: whole reads and writes
// at a position, the size of an open file, a descriptor closed with its
// owner, and how a writer that must keep step with the DOS board waits.
#include <QFile>
#include <QString>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "shared/RecordFile.h"

namespace mb::io {

inline QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }
inline QByteArray native(const QString& host) { return QFile::encodeName(host); }

inline qint64 sizeOf(int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

// Reads up to len bytes at off into buf; `got` tells how many (fewer only at
// the end of the file). False on a read error.
inline bool readSome(int fd, char* buf, qint64 len, qint64 off, qint64& got) {
    got = rec::readUpTo(fd, buf, len, off);
    if (got >= 0) return true;
    got = 0;
    return false;
}

// All len bytes at off, or false.
inline bool readAt(int fd, char* buf, qint64 len, qint64 off) {
    qint64 got = 0;
    return readSome(fd, buf, len, off, got) && got == len;
}

inline bool writeAt(int fd, const char* buf, qint64 len, qint64 off) {
    qint64 put = 0;
    while (put < len) {
        const ssize_t w = ::pwrite(fd, buf + put, size_t(len - put), off_t(off + put));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += w;
    }
    return true;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    // A file it creates is the board's (plat::posix::openFile).
    Fd(const QString& host, int flags) : fd_(plat::posix::openFile(native(host).toStdString(), flags | O_CLOEXEC)) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) {
        close();
        fd_ = fd;
    }
    // Gives the descriptor up without closing it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closes a file written to: false with errno set when the system
    // reports a failure of the writing only now.
    bool finish() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_ = -1;
};

// Spends about `ms` milliseconds through `wait` when given, else asleep;
// 0 is a moment (a fraction of a millisecond).
inline void pause(const std::function<void(int)>& wait, int ms) {
    if (wait)
        wait(ms);
    else if (ms > 0)
        QThread::msleep(ulong(ms));
    else
        QThread::usleep(200);
}

}  // namespace mb::io
