#include "tests/common/SilentNameServer.h"

#include <QStringList>

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

SilentNameServer::SilentNameServer() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        port_ = ntohs(sa.sin_port);
}

SilentNameServer::~SilentNameServer() {
    if (fd_ >= 0) ::close(fd_);
}

int SilentNameServer::questions() {
    int n = 0;
    char buf[512];
    while (fd_ >= 0 && ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) ++n;
    return n;
}

HostNameLookup::Resolver SilentNameServer::resolver() const {
    const quint16 port = port_;
    return [port](const QString& address) -> QString {
        struct __res_state st;
        std::memset(&st, 0, sizeof st);
        if (res_ninit(&st) != 0) return {};
        st.nscount = 1;
        st.nsaddr_list[0].sin_family = AF_INET;
        st.nsaddr_list[0].sin_port = htons(port);
        st.nsaddr_list[0].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        st.retrans = 10;
        st.retry = 1;
        const QStringList p = address.split(QLatin1Char('.'));
        const QByteArray question =
            (p.value(3) + QLatin1Char('.') + p.value(2) + QLatin1Char('.') + p.value(1) + QLatin1Char('.') +
             p.value(0) + QStringLiteral(".in-addr.arpa"))
                .toLatin1();
        unsigned char answer[NS_PACKETSZ];
        const int n = res_nquery(&st, question.constData(), ns_c_in, ns_t_ptr, answer, sizeof answer);
        res_nclose(&st);
        return n > 0 ? QStringLiteral("answered.example") : QString();
    };
}
