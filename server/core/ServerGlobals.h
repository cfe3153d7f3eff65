#pragma once
// Process-wide values of the server program, through which its main window,
// timers and editors hand work to each other.
#include <QDateTime>
#include <QSet>
#include <QString>

#include "server/core/ServerConfig.h"

// -2 loading, -1 unloading, 0 Stopped, 1 Online, 2 Offline.
enum ServerStates : int { StateLoading = -2, StateUnloading = -1, StateStopped = 0, StateOnline = 1, StateOffline = 2 };
extern int ServerState;
// The accept lock: 0 free; 1 from the start of loading until the first
// housekeeping tick; 101 while a node is sought; else the node being connected.
// It is held while one caller is taken in and freed when that is done; the
// telnet negotiations then run side by side.
extern int ConnectingNode;
// True while the lock holds its start-up value 1: no caller is behind it,
// so the sysop's questions about callers on line do not count it
// (NodesInUse); the accept path and the timed jobs still do.
extern bool StartupLockHeld;
// The nodes whose callers are being taken in after the accept lock was
// freed (their host name being looked up, their telnet negotiation): busy,
// and not free for the next caller, until the node has started or the call
// failed.
extern QSet<qint16> NegotiatingNodes;
// The longest wait for a caller's host name, in milliseconds (5000); past it
// the caller is greeted as one whose address has no name. Only tests of a
// name server that never answers shorten it.
extern int HostLookupLimitMs;

// Set while the main window shows a configuration window modally.
extern bool DialogOpen;
// Sets DialogOpen for its own lifetime: cleared again when the window
// closes, whether the steps in between finished or threw.
class DialogOpenScope {
public:
    DialogOpenScope() { DialogOpen = true; }
    ~DialogOpenScope() { DialogOpen = false; }
    DialogOpenScope(const DialogOpenScope&) = delete;
    DialogOpenScope& operator=(const DialogOpenScope&) = delete;
};
// The 1-based record, line, node or room a list window hands to its edit window.
extern qint16 RecordNumber;
// Text handed between windows (a bulletin number, a function-block file name).
extern QString DialogParameter;
// Keeps RecordNumber and DialogParameter as they were and puts them back
// when it ends, so a window handing values to a nested one leaves the
// values of the window below it as it found them.
class HandOverScope {
public:
    HandOverScope() : record_(RecordNumber), parameter_(DialogParameter) {}
    ~HandOverScope() {
        RecordNumber = record_;
        DialogParameter = parameter_;
    }
    HandOverScope(const HandOverScope&) = delete;
    HandOverScope& operator=(const HandOverScope&) = delete;

private:
    qint16 record_;
    QString parameter_;
};
// When the server started.
extern QDateTime StartTime;

// The server's own settings (ZELK32.CFG) as LoadCfg last loaded and clamped them.
extern Zelk32Cfg ServerConfig;
// The main window's saved position (ZELK32.DAT), in twips.
extern Zelk32Dat WindowData;
// The last window position the housekeeping timer saw, in twips; SaveDat
// takes them over into WindowData.
extern float LastTop;
extern float LastLeft;
