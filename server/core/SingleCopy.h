#pragma once
// One running copy of the server per session. The first copy holds the
// program's lock (platform/SingleInstance.h) and listens on a local socket
// beside it (platform/Activation.h); a second start finds the lock taken,
// asks the first copy through that socket to come to the front, and ends
// without touching any file of the board.
#include <QObject>
#include <QString>
#include <memory>

namespace plat {
class Activation;
class SingleInstance;
}

class SingleCopy : public QObject {
    Q_OBJECT
public:
    explicit SingleCopy(const QString& name, QObject* parent = nullptr);
    ~SingleCopy() override;

    // True when this is the only copy (it keeps the lock until it ends).
    // False when another copy runs; that copy has been asked to show itself.
    bool claim();
    // After a claim that failed: the process id of the running copy, 0 when
    // it cannot be told (it may have ended meanwhile).
    qint64 runningCopy() const { return runningCopy_; }
    // After a claim that failed though no copy held the lock: why it could
    // not be taken (a link or a channel at its name), naming it; else empty.
    QString lockFault() const { return lockFault_; }

signals:
    // A second start asked this copy to come to the front.
    void activateRequested();

private:
    QString name_;
    std::unique_ptr<plat::SingleInstance> lock_;
    plat::Activation* activation_ = nullptr;
    qint64 runningCopy_ = 0;
    QString lockFault_;
};
