#pragma once
// Preparing a node for an accepted caller: its channel records, its work
// directory and its connection file TCPIP.CFG, through which the board learns
// the socket handle, the caller's address and host name and the server's
// uptime.
#include <QDateTime>
#include <QString>
#include <QStringList>

// Writes the FOSSIL channel records of node 1..100 into CHANNELX.CFG and
// CHANNELS.CFG (rate 115200, "Fossil Device 0", base 3F8, IRQ 4); other
// numbers are left alone.
void ConfigureNode(qint16 node);

// Makes <temp>\N<node> when it is missing (one level). False when the folder
// is not there afterwards.
bool CheckNodeDir(qint16 node);

// One of a node's own files in a state in which no start of the node can
// use it: the node is out of service until it is mended, and the callers go
// to the other nodes.
struct NodeDamage {
    QString file;    // the file as the board names it; empty: no damage
    QString reason;  // what is wrong, naming the file ("C:\MAIN\ZK32N1.BAT is a folder")
    bool none() const { return file.isEmpty(); }
};

// Looks at the files a start of `node` writes or reads: its tracking file
// <temp>\ZELK32.<node> (as judgeTrackingFile), its batch file
// <main>\ZK32N<node>.BAT when the server writes one (anything but a file
// or nothing, or a file this account may not replace), its folder
// <temp>\N<node> (anything but a folder or nothing, or a folder this
// account may make no file in) and TCPIP.CFG in it (as the batch file).
// The first damaged one, or none.
NodeDamage judgeNodeFiles(qint16 node);
// The tracking file alone: damaged when it is there but cannot be looked
// at or read, or this account may not remove it. None when it is missing.
NodeDamage judgeTrackingFile(qint16 node);
// The files judgeNodeFiles looks at, whichever it may name.
QStringList nodeFiles(qint16 node);

// The 13 lines of TCPIP.CFG, as of `now` (uptime counted from StartTime).
QStringList tcpCfgLines(const QString& handle, const QString& address, const QString& host, const QDateTime& now);

// Writes <temp>\N<node>\TCPIP.CFG anew. False when it could not be written
// (the error is logged); the file of an earlier caller is then gone too, so
// the board never reads another caller's connection.
bool WriteTcpCfg(const QString& handle, qint16 node, const QString& address, const QString& host);

// "hh:mm:ss on MM-dd-yyyy" as the generated files stamp themselves.
QString fileStamp(const QDateTime& t);
