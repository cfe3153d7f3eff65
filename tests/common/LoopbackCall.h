#pragma once
// One loopback connection as the server's listener holds it: the caller's
// end and the accepted end whose descriptor is handed to a node.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

struct LoopbackCall {
    QTcpServer listener;  // first, so that it outlives the sockets below
    std::unique_ptr<QTcpSocket> caller;
    std::unique_ptr<QTcpSocket> accepted;

    // Listens on 127.0.0.1 (once) and connects a new caller; false when the
    // connection is not made within `ms`.
    bool connect(int ms = 30000) {
        if (!listener.isListening() && !listener.listen(QHostAddress::LocalHost)) return false;
        caller = std::make_unique<QTcpSocket>();
        caller->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!listener.waitForNewConnection(ms)) return false;
        accepted.reset(listener.nextPendingConnection());
        return accepted && caller->waitForConnected(ms);
    }

    // The accepted end's descriptor, the handle a node is given.
    int handle() const { return int(accepted->socketDescriptor()); }

    // The listener lets go of its end; the node holds its own copy.
    void letGo() {
        if (accepted) accepted->close();
        accepted.reset();
    }
};
