#pragma once
// Starting the board for an accepted caller: the node batch file
// ZK32N<node>.BAT (or the sysop's LOADBBS.BAT), a new console window titled
// "Node[<node>] - ZELK32" whose process receives the caller's socket under
// the same descriptor number, and the node's tracking file.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "server/core/BatchFile.h"

// <main>\ZK32N<node>.BAT for the socket handle, as of `now`.
jobs::BatchText nodeBatchLines(qint16 node, const QString& handle, const QDateTime& now);

// The command line of the node's process when the server writes no batch
// file: <main>\LOADBBS.BAT <node> <handle>.
QString loadBbsCommandLine(qint16 node, const QString& handle);

// The six lines of the tracking file <temp>\ZELK32.<node>.
QStringList trackingLines(qint64 pid, qint64 processHandle, qint64 window, const QString& handle,
                          const QDateTime& now);

// The window show code for ServerConfig.runminimized: 1 minimised without
// activation, 2 hidden, anything else normal.
int nodeShowCode(qint16 runminimized);

// Starts the node's process on the socket descriptor and writes its tracking
// file. False with `error` set when the batch file, the process or the
// tracking file could not be made; nothing of the node is left running then.
// The socket stays open here: the caller closes its own copy afterwards.
bool RunBbs(qint16 node, int socketFd, QString& error);
