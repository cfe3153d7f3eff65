#include "platform/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileFault.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Settings.h"
#include "platform/WholeFile.h"

namespace plat {
namespace {

struct Held {
    int fd = -1;
    int count = 0;
    LockFile::Mode mode = LockFile::Mode::Shared;
};

// flock belongs to the open file description, so a second open of the same
// file in this process would conflict with our own lock; every hold of one
// file shares a single descriptor instead.
QHash<QString, Held>& heldLocks() {
    static QHash<QString, Held> held;
    return held;
}

thread_local LockWait* t_wait = nullptr;

bool takeFlock(int fd, LockFile::Mode mode, bool wait, const QString& host) {
    const int op = mode == LockFile::Mode::Exclusive ? LOCK_EX : LOCK_SH;
    if (wait && !LockWait::current()) {
        for (;;) {
            if (::flock(fd, op) == 0) return true;
            if (errno != EINTR) return false;
        }
    }
    // A window's thread tries without blocking, its events going on between
    // tries.
    HolderWait pauses;
    for (;;) {
        if (::flock(fd, op | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || !wait) return false;
        pauses.pause(host);
    }
}

// A running maker's hold on a file of a known name the programs make anew
// is waited for as a lock is: on a window's thread in steps of its events,
// the window naming the file.
bool waitForHeldFile(int fd, const std::string& path) {
    return takeFlock(fd, LockFile::Mode::Exclusive, true, QFile::decodeName(path.c_str()));
}
[[maybe_unused]] const bool g_heldFileWaitSet = (posix::setHeldFileWait(&waitForHeldFile), true);

// The lock file's descriptor, the file made the board's when missing
// (posix::openFile). Only a file of that very name serves: a link at the
// name is not followed, and a channel or device there, or a file with a
// second name elsewhere, is refused (a lock that would wait on a reader, or
// take a lock elsewhere, is none). One that
// is there but may not be written still serves: a lock needs no write. -1
// with `reason` set when it cannot be had.
int openLockFile(const QString& key, QString* reason) {
    const QByteArray native = QFile::encodeName(key);
    int fd = posix::openFile(native.toStdString(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        const int refused = errno;
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) errno = refused;
    }
    if (fd < 0) {
        if (reason) *reason = errno == ELOOP ? QStringLiteral("a link stands in its place") : systemReason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (reason) *reason = QStringLiteral("something other than a file stands in its place");
        ::close(fd);
        return -1;
    }
    // A file that has another name elsewhere is that file too: a lock on it
    // would be held up by whoever locks it there.
    if (st.st_nlink != 1) {
        if (reason) *reason = QStringLiteral("a file with another name elsewhere stands in its place");
        ::close(fd);
        errno = EMLINK;
        return -1;
    }
    return fd;
}

}  // namespace

LockWait::LockWait(Step step, std::function<void()> done)
    : step_(std::move(step)), done_(std::move(done)), outer_(t_wait) {
    t_wait = this;
}

LockWait::~LockWait() {
    // Usually ended in turn; one ended out of turn (a window's, owned by
    // the window, gone before a wait made later) is taken out of the chain
    // wherever it stands, so no wait made later falls back on it.
    if (t_wait == this) {
        t_wait = outer_;
        return;
    }
    for (LockWait* w = t_wait; w; w = w->outer_) {
        if (w->outer_ == this) {
            w->outer_ = outer_;
            return;
        }
    }
}

LockWait* LockWait::current() { return t_wait; }

HolderWait::~HolderWait() {
    if (!shown_) return;
    const int why = errno;
    steps_->done();
    errno = why;
}

void HolderWait::pause(const QString& hostPath, const QString& holder) {
    if (steps_) {
        shown_ = true;
        steps_->step(hostPath, holder);
        const timespec pause{0, 5 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    } else {
        const timespec pause{0, 50 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
}

LockFile::~LockFile() { unlock(); }

bool LockFile::lock(const QString& hostPath, Mode mode, bool wait, QString* reason) {
    return lockWithin(hostPath, mode, wait ? -1 : 0, reason);
}

bool LockFile::lockWithin(const QString& hostPath, Mode mode, int waitMs, QString* reason, bool* busy,
                          const std::function<void()>& waiting) {
    unlock();
    if (busy) *busy = false;
    const QString key = QFileInfo(hostPath).absoluteFilePath();
    auto& held = heldLocks();
    // A bounded wait asks again and again without blocking; an unbounded
    // one blocks in the system.
    const auto take = [&](int fd) {
        if (waitMs < 0) return takeFlock(fd, mode, true, key);
        if (takeFlock(fd, mode, false, key)) return true;
        if (errno != EWOULDBLOCK || waitMs == 0) return false;
        if (waiting) waiting();
        // A window's thread keeps its events going between tries; any other
        // pauses.
        HolderWait pauses;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            pauses.pause(key);
            if (takeFlock(fd, mode, false, key)) return true;
            if (errno != EWOULDBLOCK || waited.elapsed() >= waitMs) return false;
        }
    };
    const auto refused = [&] {
        if (busy) *busy = errno == EWOULDBLOCK;
        if (reason) *reason = systemReason(errno);
        return false;
    };
    auto it = held.find(key);
    if (it != held.end()) {
        if (mode == Mode::Exclusive && it->mode == Mode::Shared) {
            if (!take(it->fd)) return refused();
            it->mode = Mode::Exclusive;
        }
        ++it->count;
        key_ = key;
        outermost_ = false;
        return true;
    }
    const int fd = openLockFile(key, reason);
    if (fd < 0) return false;
    if (!take(fd)) {
        refused();
        ::close(fd);
        return false;
    }
    held.insert(key, Held{fd, 1, mode});
    key_ = key;
    outermost_ = true;
    return true;
}

int LockFile::descriptor() const {
    if (key_.isEmpty()) return -1;
    const auto it = heldLocks().find(key_);
    return it == heldLocks().end() ? -1 : it->fd;
}

void LockFile::unlock() {
    if (key_.isEmpty()) return;
    auto& held = heldLocks();
    auto it = held.find(key_);
    if (it != held.end() && --it->count <= 0) {
        ::close(it->fd);  // closing the only descriptor drops the lock
        held.erase(it);
    }
    key_.clear();
    outermost_ = false;
}

QString runtimeDir() { return QFile::decodeName(posix::runtimeFolder(true).c_str()); }

namespace {
QString instanceLock(const QString& name) { return runtimeDir() + QLatin1Char('/') + name + QStringLiteral(".lock"); }
}  // namespace

bool SingleInstance::acquire(QString* error) {
    // Without a runtime folder of the account's own (said where it was
    // sought) no lock is kept anywhere else.
    if (runtimeDir().isEmpty()) return false;
    QString reason;
    bool busy = false;
    if (lock_.lockWithin(instanceLock(name_), LockFile::Mode::Exclusive, 0, &reason, &busy)) return true;
    if (!busy && error) *error = fileFault(QStringLiteral("Cannot lock"), instanceLock(name_), reason);
    return false;
}

qint64 lockHolder(const QString& hostPath) {
    struct stat st {};
    if (::lstat(QFile::encodeName(hostPath).constData(), &st) != 0) return 0;
    // A line of the table: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF".
    const QByteArray file = QByteArray::number(::major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(::minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(quint64(st.st_ino));
    QFile table(QStringLiteral("/proc/locks"));
    if (!openFile(table, QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : splitLineBytes(table.readAll())) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f[1] == "FLOCK" && f[3] == "WRITE" && f[5] == file) return f[4].toLongLong();
    }
    return 0;
}

qint64 SingleInstance::holder() const { return lockHolder(instanceLock(name_)); }

}  // namespace plat
