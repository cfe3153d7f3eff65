#include "platform/ProcessWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

ProcessEndWatch::ProcessEndWatch(qint64 pid, std::function<void()> ended, QObject* parent)
    : QObject(parent), pid_(pid), ended_(std::move(ended)) {
    if (pid <= 0) return;
    fd_ = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd_ < 0) {
        // No such process: it has ended (and been collected) already.
        if (errno == ESRCH) {
            watching_ = true;
            QTimer::singleShot(0, this, &ProcessEndWatch::fire);
        }
        return;
    }
    ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
    watching_ = true;
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ProcessEndWatch::fire);
}

ProcessEndWatch::~ProcessEndWatch() {
    delete notifier_;  // before the descriptor it watches is closed
    if (fd_ >= 0) ::close(fd_);
}

void ProcessEndWatch::fire() {
    if (fired_) return;
    fired_ = true;
    if (notifier_) notifier_->setEnabled(false);
    if (ended_) ended_();
}

}  // namespace plat
