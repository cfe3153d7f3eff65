#pragma once
// GlobalsGuard plus the server's own process-wide values
// (server/core/ServerGlobals.h) that windows hand to each other: DialogOpen,
// RecordNumber, DialogParameter, ServerConfig and ServerState.
#include "server/core/ServerGlobals.h"
#include "tests/common/GlobalsGuard.h"

class ServerGlobalsGuard : public GlobalsGuard {
public:
    ServerGlobalsGuard()
        : dialogOpen_(DialogOpen), record_(RecordNumber), parameter_(DialogParameter), config_(ServerConfig),
          state_(ServerState), lock_(ConnectingNode), startupLock_(StartupLockHeld) {}
    ~ServerGlobalsGuard() {
        DialogOpen = dialogOpen_;
        RecordNumber = record_;
        DialogParameter = parameter_;
        ServerConfig = config_;
        ServerState = state_;
        ConnectingNode = lock_;
        StartupLockHeld = startupLock_;
    }

private:
    bool dialogOpen_;
    qint16 record_;
    QString parameter_;
    Zelk32Cfg config_;
    int state_;
    int lock_;
    bool startupLock_;
};
