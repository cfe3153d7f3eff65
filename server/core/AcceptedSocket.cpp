/*
 * Wraps one socket descriptor with a send that waits a bounded time and reads that never block.
 * send, take and connected set ended_ when the peer closes or the socket fails. After that, take,
 * peek and connected return empty or false without touching the socket. close and release set fd_
 * to -1, so every later call returns early.
 */
#include "server/core/AcceptedSocket.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

QString AcceptedSocket::remoteAddress() const {
    if (fd_ < 0) return {};
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        // A dual-stack socket reports an IPv4 caller as ::ffff:a.b.c.d, so its last four bytes are
        // printed as a dotted IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr))
            ::inet_ntop(AF_INET, reinterpret_cast<const char*>(&in6->sin6_addr) + 12, text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    // Any other family leaves text zeroed, which gives an empty string.
    return QString::fromLatin1(text);
}

bool AcceptedSocket::send(const QByteArray& bytes, QString& error) {
    if (fd_ < 0) {
        error = QStringLiteral("Socket is not connected");
        return false;
    }
    // 5000 ms covers the whole message, and each poll waits at most 100 ms of it.
    QDeadlineTimer deadline(5000);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !deadline.hasExpired()) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), 100)));
            continue;
        }
        // Reached on a hard error, on EAGAIN once the deadline has passed, or when send returns 0.
        error = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("Connection is full");
        ended_ = true;
        return false;
    }
    return true;
}

QByteArray AcceptedSocket::take(int max) {
    // One read of a bounded size: a caller that sends without pause can
    // neither grow this buffer nor keep the reader in a loop.
    QByteArray out;
    if (fd_ < 0 || ended_ || max <= 0) return out;
    out.resize(max);
    for (;;) {
        const ssize_t n = ::recv(fd_, out.data(), size_t(max), MSG_DONTWAIT);
        if (n > 0) {
            out.truncate(n);
            return out;
        }
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN only means nothing has arrived, and the connection stays open; n == 0 means the
        // peer closed.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
        return {};
    }
}

QByteArray AcceptedSocket::peek(int max) const {
    QByteArray out;
    if (fd_ < 0 || ended_ || max <= 0) return out;
    out.resize(max);
    for (;;) {
        const ssize_t n = ::recv(fd_, out.data(), size_t(max), MSG_DONTWAIT | MSG_PEEK);
        if (n < 0 && errno == EINTR) continue;
        // An error and a closed connection both give an empty result here, and ended_ is left
        // unchanged.
        out.truncate(n > 0 ? n : 0);
        return out;
    }
}

bool AcceptedSocket::connected() {
    if (fd_ < 0 || ended_) return false;
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    // EINTR and EAGAIN count as still connected.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ended_ = true;
    return !ended_;
}

void AcceptedSocket::waitReadable(int ms) const {
    if (fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, ms);
}

void AcceptedSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
