/*
 * Defines the process-wide values with their starting values: server loading, accept lock free,
 * five-second host-name wait.
 */
#include "server/core/ServerGlobals.h"

int ServerState = StateLoading;
int ConnectingNode = 0;
bool StartupLockHeld = false;
QSet<qint16> NegotiatingNodes;
int HostLookupLimitMs = 5000;
bool DialogOpen = false;
qint16 RecordNumber = 0;
QString DialogParameter;
QDateTime StartTime;
Zelk32Cfg ServerConfig;
Zelk32Dat WindowData;
float LastTop = 0;
float LastLeft = 0;
