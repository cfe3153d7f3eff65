#include "platform/Activation.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {
constexpr char kKnock[] = "SHOW\n";
}

Activation::Activation(QObject* parent) : QObject(parent) {}

bool Activation::listen(const QString& socketPath) {
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the holder of the single-copy lock gets here, so a socket file
    // already there is a leftover of a copy that died.
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("SHOW")) emit activated();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return true;
}

bool knockOnRunningCopy(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    // The running copy may hang up before the knock arrives; that must not
    // end this one with a signal.
    if (ok) (void)!::send(fd, kKnock, sizeof(kKnock) - 1, MSG_NOSIGNAL);
    ::close(fd);
    return ok;
}

}  // namespace plat
