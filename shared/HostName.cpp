#include "shared/HostName.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/CodePage.h"

// The system resolver needs no start-up of its own, so an object is always
// ready to look up.
clsIPResolve::clsIPResolve() : started_(true) {}

clsIPResolve::~clsIPResolve() = default;

QString clsIPResolve::StripNull(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString clsIPResolve::CleanHostName(const QByteArray& raw) {
    QByteArray bytes = raw.left(255);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    QString name = plat::fromCp1252(bytes);
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (c.category() != QChar::Other_Control) out += c;
    return out;
}

bool clsIPResolve::IsValidIP(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() < 4) return false;
    for (const QString& p : parts) {
        const QString t = p.trimmed();
        if (t.isEmpty()) return false;
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok || v > 255) return false;
    }
    return true;
}

quint32 clsIPResolve::LongFromIP(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(parts.value(i).trimmed().toInt());
    quint32 v;
    std::memcpy(&v, b, 4);  // b[0] lowest in memory: network byte order
    return v;
}

QString clsIPResolve::HostFromAddress(quint32 networkOrder) const {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = networkOrder;
    char host[NI_MAXHOST] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return CleanHostName(QByteArray(host, int(strnlen(host, sizeof host))));
}

QString clsIPResolve::AddressToName(const QString& address) const {
    if (!started_ || !IsValidIP(address)) return {};
    return StripNull(HostFromAddress(LongFromIP(address)));
}

QString clsIPResolve::NameLookup(const QString& name) const {
    const QByteArray n = name.trimmed().toLocal8Bit();
    if (n.isEmpty()) return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(n.constData(), nullptr, &hints, &res) != 0 || !res) return {};
    QString out;
    for (addrinfo* a = res; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        const auto* b = reinterpret_cast<const unsigned char*>(&sa->sin_addr.s_addr);
        out = QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
        break;
    }
    freeaddrinfo(res);
    return out;
}

QString clsIPResolve::NameToAddress(const QString& name) const {
    if (!started_) return {};
    return NameLookup(name);
}
