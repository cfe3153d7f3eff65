#pragma once
// The knock by which a second start of a program asks the running copy to
// come to the front. The running copy, holding the program's single-copy
// lock (SingleInstance.h), listens on a local socket beside it; the second
// start connects, says "SHOW" and ends.
#include <QObject>
#include <QString>

class QLocalServer;

namespace plat {

class Activation : public QObject {
    Q_OBJECT
public:
    explicit Activation(QObject* parent = nullptr);
    // Starts listening on the socket at `socketPath`; false when the socket
    // could not be made (the copy then runs without being brought forward).
    // Only the holder of the single-copy lock may call it.
    bool listen(const QString& socketPath);

signals:
    // A second start knocked.
    void activated();

private:
    QLocalServer* server_ = nullptr;
};

// Knocks on the running copy's socket. Needs no application object and
// writes nothing to any file. False when nobody listens.
bool knockOnRunningCopy(const QString& socketPath);

}  // namespace plat
