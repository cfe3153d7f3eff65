#pragma once
// Caller addresses to host names and back, through the system resolver. One
// object per lookup; every failure gives an empty text, nothing is raised or
// logged. The lookups of clsIPResolve block until the resolver answers;
// HostNameLookup runs one beside the event loop, with a time limit.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

class clsIPResolve {
public:
    clsIPResolve();
    ~clsIPResolve();
    clsIPResolve(const clsIPResolve&) = delete;
    clsIPResolve& operator=(const clsIPResolve&) = delete;

    // Dotted IPv4 address -> host name; empty for an invalid address or an
    // address without a name. The name comes from outside (whoever runs the
    // reverse zone), so it is cleaned before anyone sees it (CleanHostName).
    QString AddressToName(const QString& address) const;
    // Host name -> its first IPv4 address, dotted; empty without an entry.
    QString NameToAddress(const QString& name) const;

    // A resolver's answer made safe for the banner, the board's files and the
    // logs: at most 255 bytes, cut before the first NUL, read as
    // Windows-1252, control characters removed.
    static QString CleanHostName(const QByteArray& raw);

private:
    bool started_ = false;
    QString HostFromAddress(quint32 networkOrder) const;
    static bool IsValidIP(const QString& address);
    // Network byte order: part 1 is the lowest byte in memory.
    static quint32 LongFromIP(const QString& address);
    QString NameLookup(const QString& name) const;
    static QString StripNull(const QString& text);
};

// A reverse lookup that never holds up the event loop: the blocking lookup
// runs on a thread of its own and its answer comes back through the loop.
// A name server that is slow or never answers costs the caller no more than
// the time limit, and nobody else anything; a late answer is dropped.
class HostNameLookup : public QObject {
    Q_OBJECT
public:
    // The blocking lookup the threads run. Called on those threads, so it
    // may use nothing but its argument and what it owns.
    using Resolver = std::function<QString(const QString& address)>;
    // Lookups at most under way at once (a dead name server holds each
    // thread for its own time-outs); one more is answered at once, without
    // a name.
    static constexpr int kMaxUnderWay = 16;

    // Looks `address` up (clsIPResolve::AddressToName, unless replaced).
    // `done` runs once, on the event loop, with the name, or with an empty
    // text when there is none or it has not come within `limitMs`; the
    // lookup then goes. Destroyed first (with `parent`), it never calls.
    static HostNameLookup* start(const QString& address, int limitMs, QObject* parent,
                                 std::function<void(const QString& name)> done);

    // Replaces the blocking lookup (an empty one puts the system's back);
    // returns the one it replaces.
    static Resolver setResolver(Resolver resolver);

    ~HostNameLookup() override;

private:
    struct Answer;
    HostNameLookup(QObject* parent, std::function<void(const QString&)> done);
    void finish(const QString& name);

    std::function<void(const QString&)> done_;
    std::shared_ptr<Answer> answer_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* limit_ = nullptr;
    bool finished_ = false;
};
