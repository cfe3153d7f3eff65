#pragma once
// A name server on 127.0.0.1 that takes every question and never answers,
// and the host-name lookup pointed at it, for the tests of a slow or dead
// name server.
#include <QString>

#include "shared/HostName.h"

class SilentNameServer {
public:
    SilentNameServer();
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // 0 when no port could be had.
    quint16 port() const { return port_; }
    // The questions that have come in since the last look.
    int questions();

    // The system's DNS client asking this server only for the name of an
    // address (the reverse question the system resolver asks for a name it
    // has no file entry for); it waits ten seconds for the answer.
    HostNameLookup::Resolver resolver() const;

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// Puts the lookup in the place of the system's for its lifetime.
class ResolverScope {
public:
    explicit ResolverScope(HostNameLookup::Resolver r) : old_(HostNameLookup::setResolver(std::move(r))) {}
    ~ResolverScope() { HostNameLookup::setResolver(old_); }
    ResolverScope(const ResolverScope&) = delete;
    ResolverScope& operator=(const ResolverScope&) = delete;

private:
    HostNameLookup::Resolver old_;
};
