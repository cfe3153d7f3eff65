#pragma once
// Caller addresses to host names and back, through the system resolver. One
// object per lookup; every failure gives an empty text, nothing is raised or
// logged. The lookups block until the resolver answers.
#include <QByteArray>
#include <QString>
#include <QStringList>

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
