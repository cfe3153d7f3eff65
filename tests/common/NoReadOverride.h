#pragma once
// Root reads and writes any file whatever its mode. For a case that needs a
// file the program may not read (mode 000) in the test's own process, this
// takes root's right to pass over a file's mode out of the calling thread's
// effective set while it is in scope, and gives it back after: the code
// under test runs on that thread and meets the mode as any other account
// would. Without root there is nothing to take (the mode already stands).
// Where the system refuses, ok() is false and why() says why, for the test
// to skip with.
#include <QString>

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class NoReadOverride {
public:
    NoReadOverride() {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            why_ = QStringLiteral("the capabilities cannot be read: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        __user_cap_data_struct without[2];
        std::memcpy(without, saved_, sizeof without);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) without[cap / 32].effective &= ~(1u << (cap % 32));
        if (::syscall(SYS_capset, &header_, without) != 0) {
            why_ = QStringLiteral("root may not give up its right to read any file here: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        ok_ = dropped_ = true;
    }
    ~NoReadOverride() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    NoReadOverride(const NoReadOverride&) = delete;
    NoReadOverride& operator=(const NoReadOverride&) = delete;

    bool ok() const { return ok_; }
    QString why() const { return why_; }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool ok_ = false;
    bool dropped_ = false;
    QString why_;
};
