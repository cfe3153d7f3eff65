#include "server/core/SingleCopy.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/SingleInstance.h"

namespace {

QString channelPath(const QString& name) { return plat::runtimeDir() + QLatin1Char('/') + name + QStringLiteral(".show"); }

}  // namespace

SingleCopy::SingleCopy(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

SingleCopy::~SingleCopy() = default;

bool SingleCopy::claim() {
    lock_ = std::make_unique<plat::SingleInstance>(name_);
    if (!lock_->acquire()) {
        lock_.reset();
        QLocalSocket s;
        s.connectToServer(channelPath(name_));
        if (s.waitForConnected(1000)) {
            s.write("SHOW\n");
            s.waitForBytesWritten(1000);
            s.disconnectFromServer();
        }
        return false;
    }
    // Holding the lock, any socket file left there is a dead copy's.
    QLocalServer::removeServer(channelPath(name_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("SHOW")) emit activateRequested();
                s->disconnectFromServer();
            });
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    server_->listen(channelPath(name_));
    return true;
}
