#include "server/core/NodeSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/core/FileOut.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsBoard.h"

namespace {

constexpr qint32 kFossilRate = 115200;
constexpr qint16 kFossilDevice0 = 65;
constexpr qint16 kBase3F8 = 1016;
constexpr qint16 kIrq4 = 4;

}  // namespace

void ConfigureNode(qint16 node) {
    if (node < 1 || node > 100) return;
    ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
    x.baudrate = kFossilRate;
    x.serialport = kFossilDevice0;
    x.baseaddy = kBase3F8;
    x.irq = kIrq4;
    ChannelsCfg s = rec::freshRecord<ChannelsCfg>();
    s.baudrate = kFossilRate;
    s.serialport = kFossilDevice0;
    s.baseaddy = kBase3F8;
    s.irq = kIrq4;
    qint16 flag = 0;
    PutChannelXCfg(node, x, flag);
    PutChannelsCfg(node, s, flag);
}

bool CheckNodeDir(qint16 node) {
    const QString dir = nodeDir(node);
    // Asked at every call to the node: told once, until the folder serves.
    const auto fail = [&dir](const QString& error) {
        tellFileOnce(false, QStringLiteral("make"), dir, QStringLiteral("CheckNodeDir"), QStringLiteral("frmMain"), error);
        return false;
    };
    const auto served = [&dir] {
        tellFileOnce(true, QStringLiteral("make"), dir, QString(), QString(), QString());
        return true;
    };
    const plat::ResolvedPath p = plat::resolveDosPath(dir);
    if (!p.ok()) return fail(plat::pathFault(QStringLiteral("Cannot create"), dir));
    // Only a missing folder is made; a file in its place, or a path that
    // cannot be looked at, is told with the system's reason.
    const plat::PathState state = plat::pathState(p.host);
    if (state.kind == plat::PathKind::Folder) return served();
    if (!state.missing()) return fail(plat::folderFault(QStringLiteral("Cannot use"), dir, p.host));
    if (!plat::makeFolder(p.host, false)) {
        const int why = errno;
        // Another start may have made it meanwhile.
        if (plat::pathState(p.host).kind == plat::PathKind::Folder) return served();
        return fail(plat::fileFault(QStringLiteral("Cannot create"), dir, plat::systemReason(why)));
    }
    return served();
}

namespace {

QString tcpCfgFile(qint16 node) { return nodeDir(node) + QStringLiteral("\\TCPIP.CFG"); }

// What keeps the board path `file` from serving as a file (wantFolder:
// as a folder) that the start makes when it is missing; empty when nothing.
QString unusableAs(const QString& file, bool wantFolder) {
    const plat::ResolvedPath p = plat::resolveDosPath(file);
    if (!p.ok()) return plat::pathFault(QStringLiteral("Cannot use"), file);
    const plat::PathState s = plat::pathState(p.host);
    switch (s.kind) {
    case plat::PathKind::Missing:
        return {};
    case plat::PathKind::File:
        return wantFolder ? file + QStringLiteral(" is a file, not a folder") : QString();
    case plat::PathKind::Folder:
        return wantFolder ? QString() : file + QStringLiteral(" is a folder");
    case plat::PathKind::Other:
        return file + (wantFolder ? QStringLiteral(" is no folder") : QStringLiteral(" is no file"));
    case plat::PathKind::Unknown:
        break;
    }
    return file + QStringLiteral(" cannot be looked at: ") + s.reason;
}

// unusableAs, and beyond it what keeps this account from writing there: a
// file the start replaces that it may not replace, a folder it may make no
// file in.
QString writableAs(const QString& file, bool wantFolder) {
    if (QString why = unusableAs(file, wantFolder); !why.isEmpty()) return why;
    const plat::ResolvedPath p = plat::resolveDosPath(file);
    QString error;
    if (wantFolder) {
        if (plat::pathState(p.host).kind == plat::PathKind::Folder && !plat::mayCreateIn(p.host, error)) return error;
    } else if (!plat::mayReplace(p.host, error)) {
        return error;
    }
    return {};
}

}  // namespace

QStringList nodeFiles(qint16 node) { return {trackingFile(node), nodeBatchFile(node), nodeDir(node), tcpCfgFile(node)}; }

NodeDamage judgeTrackingFile(qint16 node) {
    const QString file = trackingFile(node);
    QString error;
    switch (boardFileState(file, error)) {
    case BoardFile::Missing:
        return {};
    case BoardFile::Unreadable: {
        const QString why = unusableAs(file, false);
        return {file, why.isEmpty() ? error : why};
    }
    case BoardFile::Present:
        break;
    }
    // The server reads it to find the node's window and removes it when the
    // node ends: one it may do neither with would keep the node busy for good.
    const plat::ResolvedPath p = plat::resolveDosPath(file);
    const plat::WholeFile read = plat::readWholeFile(p.host);
    if (!read.ok()) return {file, plat::readFailure(read, file)};
    if (!plat::mayReplace(p.host, error)) return {file, error};
    return {};
}

NodeDamage judgeNodeFiles(qint16 node) {
    if (const NodeDamage tracking = judgeTrackingFile(node); !tracking.none()) return tracking;
    QString why;
    if (ServerConfig.autoload != 0 && !(why = writableAs(nodeBatchFile(node), false)).isEmpty())
        return {nodeBatchFile(node), why};
    if (!(why = writableAs(nodeDir(node), true)).isEmpty()) return {nodeDir(node), why};
    if (!(why = writableAs(tcpCfgFile(node), false)).isEmpty()) return {tcpCfgFile(node), why};
    return {};
}

QString fileStamp(const QDateTime& t) {
    const QLocale c = QLocale::c();
    return c.toString(t.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" on ") +
           c.toString(t.date(), QStringLiteral("MM-dd-yyyy"));
}

QStringList tcpCfgLines(const QString& handle, const QString& address, const QString& host, const QDateTime& now) {
    qint64 up = StartTime.isValid() ? StartTime.secsTo(now) : 0;
    if (up > 2147483647) up = 2147483647;
    return {handle.trimmed(),
            address.trimmed(),
            host.trimmed(),
            CalcUptime(qint32(up), false),
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("This file created by ZELK32 v") + ProgramVersion + QStringLiteral(" @ ") + fileStamp(now),
            QStringLiteral("Line 1: Socket Handle ID"),
            QStringLiteral("Line 2: User's IP Address"),
            QStringLiteral("Line 3: User's Hostname"),
            QStringLiteral("Line 4: Server's Uptime When User Connected")};
}

bool WriteTcpCfg(const QString& handle, qint16 node, const QString& address, const QString& host) {
    const QString file = tcpCfgFile(node);
    QString error;
    const bool written = writeCallFile(file, crlfLines(tcpCfgLines(handle, address, host, plat::Clock::now())), error);
    tellFileOnce(written, QStringLiteral("write"), file, QStringLiteral("WriteTcpCfg"), QStringLiteral("frmMain"), error);
    if (written) return true;
    // Never leave an earlier caller's connection for this caller's board.
    QString ignored;
    deleteIfExists(file, ignored);
    return false;
}
