// What the server's side of a telnet connection does on the wire: the
// accepted socket sends at once, and the option commands leave in one write.
#include <gtest/gtest.h>

#include <QTcpServer>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/core/TelnetListener.h"
#include "server/core/TelnetNegotiation.h"
#include "tests/common/ServerBoard.h"

namespace {

// What a failed listen is told as, by its cause, each naming the port: "in
// use" only for a port in use, a port that needs a privilege says so with
// the remedy, anything else in the system's words. The listener keeps the cause of a real failure.
TEST(TelnetSocket, AFailedListenIsToldByItsCause) {
    struct Row {
        int error;
        const char* says;
        const char* notSays;
    };
    for (const Row& row : {
             Row{EADDRINUSE, "The Telnet listen port 23 is being used by another application.", "privilege"},
             Row{EACCES, "The Telnet listen port 23 needs a privilege this account does not have", "being used"},
             Row{EPERM, "see \"Port 23\" in the README", "being used"},
             Row{EADDRNOTAVAIL, "The Telnet listen port 23 cannot be opened: ", "being used"},
             Row{EMFILE, "cannot be opened: ", "privilege"},
         }) {
        SCOPED_TRACE(row.error);
        const QString text = listenFailureText(row.error, 23);
        EXPECT_TRUE(text.contains(QLatin1String(row.says))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(row.notSays))) << text.toStdString();
        if (row.error != EADDRINUSE && row.error != EACCES && row.error != EPERM) {
            EXPECT_TRUE(text.endsWith(QString::fromLocal8Bit(std::strerror(row.error)) + QLatin1Char('.')));
        }
    }
    EXPECT_EQ(listenFailureText(EADDRINUSE, 2323),
              QStringLiteral("The Telnet listen port 2323 is being used by another application."));

    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    TelnetListener listener;
    EXPECT_FALSE(listener.listen(QHostAddress::AnyIPv4, holder.serverPort()));
    EXPECT_EQ(listener.errorNumber(), EADDRINUSE);
    EXPECT_EQ(listener.errorString(), QString::fromLocal8Bit(std::strerror(EADDRINUSE)));
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(listener.errorNumber(), 0);
}

TEST(TelnetSocket, AcceptedCallersAreNotHeldBackForAcknowledgements) {
    // A piece the node's driver writes must not wait for the caller's
    // delayed acknowledgement of the piece before it.
    TelnetListener listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0)) << listener.errorString().toStdString();
    int accepted = -1;
    listener.onConnection = [&](qintptr fd) { accepted = int(fd); };
    const int caller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(listener.serverPort());
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_TRUE(pumpUntil([&] { return accepted >= 0; }));
    int on = 0;
    socklen_t len = sizeof on;
    ASSERT_EQ(::getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, &len), 0);
    EXPECT_NE(on, 0);
    ::close(accepted);
    ::close(caller);
}

TEST(TelnetSocket, TheSixOptionCommandsLeaveInOneWrite) {
    // A packet line keeps every write apart, so the first read is the first write.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    QObject owner;
    auto* call = new TelnetNegotiation(pair[0], &owner);
    bool done = false;
    call->onDone = [&](TelnetNegotiation&) { done = true; };
    QString error;
    ASSERT_TRUE(call->start(error)) << error.toStdString();
    char buf[64];
    const ssize_t n = ::recv(pair[1], buf, sizeof buf, MSG_DONTWAIT);
    ASSERT_GT(n, 0);
    EXPECT_EQ(QByteArray(buf, int(n)), kNegotiation);
    // The client's answer ends the exchange.
    ASSERT_EQ(::send(pair[1], "\xFF\xFD\x01", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_TRUE(call->answered());
    ::close(pair[1]);
}

}  // namespace
