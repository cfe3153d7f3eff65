/*
 * Holds a file open in a child shell that prints one line once it has the file and then blocks in
 * cat on its input; closing that input ends the shell and lets go of the file.
 */
#include "tests/common/HeldFile.h"

#include <QFile>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;

}  // namespace

HeldFile::HeldFile(const QString& hostPath, const QString& redirect, bool locked) {
    // The shell opens the file (and takes its flock), says so, and then
    // waits on its input: the file stays open (and locked) until that input
    // closes.
    proc_.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("exec 3%1\"$1\"; %2echo ready; exec cat")
                     .arg(redirect, locked ? QStringLiteral("flock -x 3 || exit 1; ") : QString()),
                 QStringLiteral("sh"), hostPath});
}

HeldFile::~HeldFile() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.closeWriteChannel();
    // A holder that outlives the wait is killed, so none stays behind.
    if (!proc_.waitForFinished(kWaitMs)) {
        proc_.kill();
        proc_.waitForFinished(kWaitMs);
    }
}

bool HeldFile::ready() {
    if (ready_) return true;
    if (!proc_.waitForStarted(kWaitMs)) return false;
    while (!proc_.canReadLine())
        if (!proc_.waitForReadyRead(kWaitMs)) return false;
    // Any first line other than ready gives false; a shell that ends before printing fails the
    // wait above.
    ready_ = proc_.readLine().trimmed() == "ready";
    return ready_;
}

bool HeldFile::release() {
    proc_.closeWriteChannel();
    return proc_.waitForFinished(kWaitMs);
}

void HeldFile::letGo() { proc_.closeWriteChannel(); }

bool heldElsewhere(const QString& host) {
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // Any failure to take the lock without waiting counts as held; a lock taken here is
            // dropped again by the close.
            const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            if (busy) return true;
        }
        QThread::msleep(10);
    }
    return false;
}
