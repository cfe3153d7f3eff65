#include "shared/HostName.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/CodePage.h"
#include "shared/Trap.h"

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

// ---- the lookup beside the event loop ------------------------------------------

namespace {

HostNameLookup::Resolver& customResolver() {
    static HostNameLookup::Resolver r;
    return r;
}

std::atomic<int> g_underWay{0};

}  // namespace

// What the lookup's thread hands back; shared with the thread, so that a
// lookup that has gone (time limit, owner closed) leaves the late thread
// something to write to. `wake` tells the event loop that the answer is in.
struct HostNameLookup::Answer {
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex m;
    QString name;
    ~Answer() {
        if (wake >= 0) ::close(wake);
    }
};

HostNameLookup::Resolver HostNameLookup::setResolver(Resolver resolver) {
    Resolver old = customResolver();
    customResolver() = std::move(resolver);
    return old;
}

HostNameLookup::HostNameLookup(QObject* parent, std::function<void(const QString&)> done)
    : QObject(parent), done_(std::move(done)), answer_(std::make_shared<Answer>()) {}

HostNameLookup::~HostNameLookup() {
    // The notifier goes before the descriptor it watches can be closed.
    delete notifier_;
    notifier_ = nullptr;
}

HostNameLookup* HostNameLookup::start(const QString& address, int limitMs, QObject* parent,
                                      std::function<void(const QString&)> done) {
    auto* lookup = new HostNameLookup(parent, std::move(done));
    lookup->limit_ = new QTimer(lookup);
    lookup->limit_->setSingleShot(true);
    connect(lookup->limit_, &QTimer::timeout, lookup, [lookup] { lookup->finish({}); });
    const std::shared_ptr<Answer> answer = lookup->answer_;
    if (answer->wake < 0 || g_underWay.fetch_add(1) >= kMaxUnderWay) {
        if (answer->wake >= 0) g_underWay.fetch_sub(1);
        lookup->limit_->start(0);  // no thread for it: no name, on the next turn of the loop
        return lookup;
    }
    lookup->notifier_ = new QSocketNotifier(qintptr(answer->wake), QSocketNotifier::Read);
    connect(lookup->notifier_, &QSocketNotifier::activated, lookup, [lookup] {
        quint64 count = 0;
        if (::read(lookup->answer_->wake, &count, sizeof count) < 0) return;  // not yet
        QString name;
        {
            const std::lock_guard<std::mutex> hold(lookup->answer_->m);
            name = lookup->answer_->name;
        }
        lookup->finish(name);
    });
    lookup->limit_->start(qMax(0, limitMs));
    Resolver resolver = customResolver();
    if (!resolver) resolver = [](const QString& a) { return clsIPResolve().AddressToName(a); };
    try {
        std::thread([answer, resolver = std::move(resolver), address] {
            QString name;
            try {
                name = resolver(address);
            } catch (...) {
                name.clear();  // a failed lookup is a lookup without a name
            }
            {
                const std::lock_guard<std::mutex> hold(answer->m);
                answer->name = name;
            }
            // Free again before the loop hears of the answer.
            g_underWay.fetch_sub(1);
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t w = ::write(answer->wake, &one, sizeof one);
        }).detach();
    } catch (const std::exception&) {
        // No thread to be had: the time limit answers, without a name.
        g_underWay.fetch_sub(1);
        lookup->limit_->start(0);
    }
    return lookup;
}

void HostNameLookup::finish(const QString& name) {
    if (finished_) return;
    finished_ = true;
    limit_->stop();
    if (notifier_) notifier_->setEnabled(false);
    deleteLater();
    if (done_) trapToLog(QStringLiteral("HostNameLookup"), QStringLiteral("clsIPResolve"), [&] { done_(name); });
}
