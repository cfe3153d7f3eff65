#include "server/core/TelnetListener.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Callers that may wait in the system's queue while one is being taken.
constexpr int kBacklog = 128;
// How often a waiting queue is looked at again.
constexpr int kRetryMs = 10;
// Connections taken in one turn of the event loop at most.
constexpr int kPerTurn = 16;
}  // namespace

QString listenFailureText(int errorNumber, quint16 port) {
    switch (errorNumber) {
    case EADDRINUSE:
        return QStringLiteral("The Telnet listen port %1 is being used by another application.").arg(port);
    case EACCES:
    case EPERM:
        return QStringLiteral("The Telnet listen port %1 needs a privilege this account does not have: on Linux, "
                              "ports below 1024 do. Let the server bind it (setcap cap_net_bind_service) or keep "
                              "it on a port above 1023 and redirect port %1 there; see \"Port 23\" in the README.")
            .arg(port);
    default:
        return QStringLiteral("The Telnet listen port %1 cannot be opened: %2.")
            .arg(port)
            .arg(QString::fromLocal8Bit(std::strerror(errorNumber)));
    }
}

TelnetListener::TelnetListener(QObject* parent) : QObject(parent) {
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (notifier_) notifier_->setEnabled(true);
        acceptPending();
    });
}

TelnetListener::~TelnetListener() { close(); }

bool TelnetListener::listen(const QHostAddress& address, quint16 port) {
    close();
    error_.clear();
    errno_ = 0;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        errno_ = errno;
        error_ = QString::fromLocal8Bit(std::strerror(errno_));
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address.isNull() || address == QHostAddress::AnyIPv4 ? INADDR_ANY : address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, kBacklog) != 0) {
        errno_ = errno;
        error_ = QString::fromLocal8Bit(std::strerror(errno_));
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    fd_ = fd;
    port_ = ntohs(sa.sin_port);
    notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { acceptPending(); });
    return true;
}

void TelnetListener::close() {
    retry_.stop();
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    port_ = 0;
}

void TelnetListener::waitAWhile(int ms) {
    if (notifier_) notifier_->setEnabled(false);
    if (!retry_.isActive()) retry_.start(ms);
}

void TelnetListener::acceptPending() {
    // The accept path yields to the event queue; a request seen meanwhile
    // waits for it to finish.
    if (inside_ || fd_ < 0) return waitAWhile(kRetryMs);
    for (int i = 0; i < kPerTurn; ++i) {
        if (takesCallers && !takesCallers()) return waitAWhile(kRetryMs);
        const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors: the queue keeps the caller for a moment.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) waitAWhile(100);
            return;
        }
        if (!onConnection) {
            ::close(c);
            continue;
        }
        // Whatever is written goes out at once, not held back for the
        // caller's acknowledgement of the piece before: the node inherits the
        // socket with it, and its driver writes the board's screens in
        // pieces whose last one would otherwise wait for a delayed ACK.
        const int on = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        inside_ = true;
        onConnection(qintptr(c));
        inside_ = false;
        if (fd_ < 0) return;
    }
    // More may be waiting: the notifier says so on the next turn.
}
