#pragma once
// The listening socket. Callers are taken one at a time, and only while the
// accept path can take one: the others wait in the system's listen queue
// instead of being hung up, so nobody is turned away without a word.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;

// What the sysop is told when the listen on `port` failed with the system's
// error number: a port in use, a port that needs a privilege (with the
// remedy), or the system's own reason.
QString listenFailureText(int errorNumber, quint16 port);

class TelnetListener : public QObject {
    Q_OBJECT
public:
    explicit TelnetListener(QObject* parent = nullptr);
    ~TelnetListener() override;

    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const { return fd_ >= 0; }
    quint16 serverPort() const { return port_; }
    QString errorString() const { return error_; }
    // The system's error number of the last failed listen (0 after one that
    // worked).
    int errorNumber() const { return errno_; }

    // Gets each accepted connection as a plain descriptor.
    std::function<void(qintptr)> onConnection;
    // False while the accept path is busy with a caller: the next one waits
    // in the queue and is looked at again shortly.
    std::function<bool()> takesCallers;

private:
    void acceptPending();
    void waitAWhile(int ms);

    int fd_ = -1;
    quint16 port_ = 0;
    QString error_;
    int errno_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    bool inside_ = false;
};
