// What the server's side of a telnet connection does on the wire: the
// accepted socket sends at once, and the option commands leave in one write.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/core/TelnetListener.h"
#include "server/core/TelnetNegotiation.h"
#include "tests/common/ServerBoard.h"

namespace {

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
