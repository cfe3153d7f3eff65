#include "platform/ProcessWatch.h"

#include <QSocketNotifier>
#include <QTimer>

#include "platform/Process.h"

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
        watching_ = true;
        // No such process: it has ended (and been collected) already.
        if (errno == ESRCH) {
            QTimer::singleShot(0, this, &ProcessEndWatch::fire);
            return;
        }
        // A system that cannot hand out a process's descriptor (too old,
        // or none left): the process is looked at on a timer, known by its
        // start time, so that another one given its number later is not
        // taken for it.
        const quint64 started = processStartTime(pid);
        poll_ = new QTimer(this);
        poll_->setInterval(kPollMs);
        connect(poll_, &QTimer::timeout, this, [this, started] {
            if (!isSameProcessAlive(pid_, started)) fire();
        });
        poll_->start();
        if (!isSameProcessAlive(pid_, started)) QTimer::singleShot(0, this, &ProcessEndWatch::fire);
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
    if (poll_) poll_->stop();
    if (ended_) ended_();
}

}  // namespace plat
