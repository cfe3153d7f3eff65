#pragma once
// One accepted telnet connection as the accept path uses it: a plain socket
// descriptor, so that it can be handed to a node's process under its own
// number and then closed here without hanging up the caller.
#include <QByteArray>
#include <QString>

class AcceptedSocket {
public:
    explicit AcceptedSocket(int fd = -1) : fd_(fd) {}
    ~AcceptedSocket() { close(); }
    AcceptedSocket(const AcceptedSocket&) = delete;
    AcceptedSocket& operator=(const AcceptedSocket&) = delete;

    int handle() const { return fd_; }
    // The caller's dotted IPv4 address; empty when unknown.
    QString remoteAddress() const;

    // Sends all bytes (waiting at most a few seconds while the connection is
    // full). False with `error` set when the connection failed.
    bool send(const QByteArray& bytes, QString& error);
    // What arrived since the last call, at most `max` bytes, without
    // waiting. Notes an ended connection (see connected()).
    QByteArray take(int max = 4096);
    // What take(max) would give, left in the connection.
    QByteArray peek(int max) const;
    // False once the caller has closed the connection or it failed.
    bool connected();
    // Waits up to `ms` milliseconds for data or the end of the connection.
    void waitReadable(int ms) const;

    // Closes this program's descriptor only: a copy held by another process
    // keeps the connection up.
    void close();
    // Hands the descriptor over to a new owner; this object no longer has it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
    bool ended_ = false;
};
