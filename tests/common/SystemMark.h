#pragma once
// A mark the system keeps on a file or folder (append-only or immutable, as
// chattr +a / +i sets it), put on for a test and taken off again when it
// goes out of scope, so the scratch folder can be removed. Setting it needs
// root and a file system that keeps such marks: where it cannot be set,
// ok() is false and why() says why, for the test to skip with.
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

class SystemMark {
public:
    enum Kind { AppendOnly, Immutable };

    SystemMark(const QString& host, Kind kind) : host_(host), flag_(kind == AppendOnly ? FS_APPEND_FL : FS_IMMUTABLE_FL) {
        why_ = change(true);
        set_ = why_.isEmpty();
    }
    ~SystemMark() { release(); }
    SystemMark(const SystemMark&) = delete;
    SystemMark& operator=(const SystemMark&) = delete;

    bool ok() const { return set_; }
    QString why() const { return why_; }
    // Takes the mark off now (the destructor does it otherwise).
    void release() {
        if (set_) set_ = !change(false).isEmpty();
    }

    static const char* name(Kind kind) { return kind == AppendOnly ? "append-only" : "immutable"; }

private:
    // Empty when done, else the reason.
    QString change(bool on) const {
        const int fd = ::open(QFile::encodeName(host_).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return QStringLiteral("cannot open ") + host_ + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        int flags = 0;
        QString why;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            why = QStringLiteral("the file system keeps no such marks here (") + QString::fromLocal8Bit(std::strerror(errno)) +
                  QLatin1Char(')');
        } else {
            flags = on ? (flags | flag_) : (flags & ~flag_);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                why = QStringLiteral("the mark cannot be set here (") + QString::fromLocal8Bit(std::strerror(errno)) +
                      QStringLiteral("; it needs root)");
        }
        ::close(fd);
        return why;
    }

    QString host_;
    int flag_;
    QString why_;
    bool set_ = false;
};
