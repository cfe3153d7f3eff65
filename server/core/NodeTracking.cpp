#include "server/core/NodeTracking.h"

#include <QCoreApplication>
#include <QFile>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/WholeFile.h"
#include "platform/Wildcard.h"
#include "platform/Windows.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/FileOut.h"
#include "server/core/ServerGlobals.h"
#include "shared/FileSearch.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "shared/TextLines.h"

namespace {

const QString kModule = QStringLiteral("modZELK32");

// Up to `max` lines of a text file (CR LF, CR or LF ended); false when the
// file cannot be read.
bool readLines(const QString& dosPath, int max, QStringList& lines, QString& error) {
    const plat::WholeFile file = plat::readWholeFile(plat::hostPath(dosPath));
    if (!file.ok()) {
        lines.clear();
        error = plat::readFailure(file, dosPath);
        return false;
    }
    lines = splitTextLines(file.bytes);
    if (lines.size() > max) lines.erase(lines.begin() + max, lines.end());
    return true;
}

// The drop files the board and its doors leave in a node directory.
const QStringList& dropFiles() {
    static const QStringList names = {QStringLiteral("TCPIP.CFG"),   QStringLiteral("CHAIN.TXT"),
                                      QStringLiteral("DOOR.SYS"),    QStringLiteral("DOOR32.SYS"),
                                      QStringLiteral("DOORFILE.SR"), QStringLiteral("DORINFO?.DEF")};
    return names;
}

// Deletes one node's files; false with `error` at the first that cannot go.
bool purgeFiles(int node, QString& error) {
    if (!deleteIfExists(trackingFile(node), error)) return false;
    const QString dir = nodeDir(node);
    // The drop files' names are looked up together: after a call most are
    // not there, and the folder the call has just changed is listed once
    // for all of them at most, not once for each.
    QStringList named;
    for (const QString& name : dropFiles())
        if (!name.contains(QLatin1Char('?'))) named << name;
    const plat::ResolvedPath folder = plat::resolveDosPath(dir);
    const QStringList hosts = folder.ok() ? plat::hostPathsIn(folder.host, named) : QStringList();
    for (const QString& name : dropFiles()) {
        const QString path = plat::dosJoin(dir, name);
        if (const qsizetype k = named.indexOf(name); k >= 0 && k < hosts.size()) {
            // Only a missing file is nothing to do (as deleteIfExists).
            if (!plat::pathState(hosts[k]).missing() && !plat::removeFile(hosts[k], error)) return false;
        } else if (name.contains(QLatin1Char('?'))) {
            // The node's folder in temp is the board's own, made for the
            // drop files of its calls: every DORINFO<n>.DEF there is one.
            const auto dropFile = [](const QString&) { return true; };
            if (!removeMatching(path, error, dropFile)) return false;
        } else if (!deleteIfExists(path, error)) {
            return false;
        }
    }
    return true;
}

int telnetFirst() { return ServerConfig.startnode; }
int telnetLast() { return int(ServerConfig.startnode) + int(ServerConfig.maxconnections) - 1; }

}  // namespace

QString nodeWindowTitle(int node) { return QStringLiteral("Node[%1] - ZELK32").arg(node); }

QString trackingFile(int node) { return dataFile(BoardDir::Temp, QStringLiteral("ZELK32.%1").arg(node)); }

QString nodeDir(int node) { return dataFile(BoardDir::Temp, QStringLiteral("N%1").arg(node)); }

QString nodeBatchFile(int node) { return dataFile(BoardDir::Main, QStringLiteral("ZK32N%1.BAT").arg(node)); }

qint32 NodeProcessId(qint16 node) {
    const QString file = trackingFile(node);
    QStringList lines;
    QString error;
    // No tracking file: the node does not run. One that cannot be read
    // names no process either, and is told.
    const BoardFile tracked = boardFileState(file, error);
    if (tracked == BoardFile::Missing) return 0;
    // The watcher asks at every tick: told once, as NodeWindowHandle does.
    const bool read = tracked != BoardFile::Unreadable && readLines(file, 1, lines, error);
    tellFileOnce(read, QStringLiteral("look at"), file, QStringLiteral("NodeProcessId"), kModule, error);
    return read ? ValLong(lines.value(0)) : 0;
}

qint32 NodeWindowHandle(qint16 node) {
    if (node < telnetFirst() || node > telnetLast() + 1) return 0;
    const quint32 window = plat::findWindowByTitle(nodeWindowTitle(node));
    const QString file = trackingFile(node);
    QString error;
    // A tracking file that is there but cannot be read is neither read nor
    // written over: it is told (once: the node watch asks at every tick),
    // and the window found stands.
    const BoardFile state = boardFileState(file, error);
    if (state == BoardFile::Unreadable) {
        tellFileOnce(false, QStringLiteral("look at"), file, QStringLiteral("NodeWindowHandle"), kModule, error);
        return qint32(window);
    }
    const bool tracked = state == BoardFile::Present;
    if (window == 0) {
        if (!tracked) return 0;
        QStringList lines;
        const bool read = readLines(file, 3, lines, error);
        tellFileOnce(read, QStringLiteral("look at"), file, QStringLiteral("NodeWindowHandle"), kModule, error);
        if (!read) return 0;
        return lines.size() >= 3 ? ValLong(lines[2]) : 0;
    }
    if (!tracked) {
        const QStringList lines = {QString::number(GetWindowProcessId(qint32(window))), QStringLiteral("0"),
                                   QString::number(window), QStringLiteral("0")};
        tellFileOnce(writeCallFile(file, crlfLines(lines), error), QStringLiteral("write"), file,
                     QStringLiteral("NodeWindowHandle"), kModule, error);
    }
    return qint32(window);
}

namespace {

// The last node CONTROL.DAT holds a record for (-1 without the file); false
// when the file cannot be read.
bool lastControlNode(qint64& top) {
    const QString control = controlDatLayout().dosPath();
    top = 0;
    QString error;
    const BoardFile state = boardFileState(control, error);
    if (state == BoardFile::Missing) return true;
    // Asked at every tick and every call: the file that cannot be read is
    // one failure with the reads of its records (mended by the reads of its
    // records that go through).
    rec::RecordCount count;
    if (state != BoardFile::Unreadable) count = rec::recordCount(control, Node::kLength);
    if (state == BoardFile::Unreadable || count.unreadable()) {
        tellFileOnce(false, QStringLiteral("read"), control, QStringLiteral("IsUserOnline"), kModule,
                     state == BoardFile::Unreadable ? error : count.error);
        return false;
    }
    top = count.orNone() - 1;
    return true;
}

bool statusBusy(qint16 n) {
    qint16 flag = 0;
    const Node r = GetNode(n, flag);
    // A record that cannot be read comes back zeroed and counts as busy.
    return flag != 0 || r.status.trimmed() != QLatin1String("Waiting...");
}

}  // namespace

namespace {

bool anyNodeInUse(bool countAcceptLock) {
    qint64 top = 0;
    if (!lastControlNode(top)) return true;
    if ((countAcceptLock && ConnectingNode > 0) || !NegotiatingNodes.isEmpty()) return true;
    for (qint16 n = 1; n <= MainConfig.maxchannelno && n <= top; ++n) {
        if (NodeWindowHandle(n) != 0) return true;
        if (statusBusy(n)) return true;
    }
    return false;
}

}  // namespace

bool NodesInUse() { return anyNodeInUse(!(StartupLockHeld && ConnectingNode == 1)); }

bool IsUserOnline(qint16 node) {
    if (node < 0 || node > 100) return anyNodeInUse(true);
    qint64 top = 0;
    if (!lastControlNode(top)) return true;
    if (node > 0 && (node == ConnectingNode || NegotiatingNodes.contains(node))) return true;
    if (node > top) return false;
    if (NodeWindowHandle(node) != 0) return true;
    return statusBusy(node);
}

bool ResetNode(qint16 node) {
    qint32 rate = 0;
    if (node != 0) {
        qint16 flag = 0;
        rate = GetChannelXCfg(node, flag).baudrate;
    }
    // The record goes out as PutControlDat writes it, and its failure is
    // told once, with the file and the system's reason, in all three places
    // (the same failure of the file's other writers included).
    const QString control = controlDatLayout().dosPath();
    QString error;
    const bool written = rec::writeRecordBytes(control, Node::kLength, qint64(node) + 1,
                                               rec::encodeRecord(idleNode(rate), rec::ZeroPadding::Blank),
                                               rec::freshImage<Node>(), error);
    if (tellFileOnce(written, QStringLiteral("write"), control, QStringLiteral("ResetNode"), kModule, error)) {
        DebugText(QStringLiteral("Error: Error with CONTROL.DAT"));
        Zelk32Log(QStringLiteral("Error with CONTROL.DAT"));
    }
    return written;
}

namespace {

// One failure for a node's files, whether the watcher, a node command or
// the purge of all nodes meets it: told once until the node's files go.
QString purgeKey(int node) { return faultKey(QStringLiteral("purge node %1 in").arg(node), boardDir(BoardDir::Temp)); }

}  // namespace

bool PurgeNode(qint16 node) {
    QString error;
    const bool purged = purgeFiles(node, error);
    if (purged && !faultsTold()) return true;
    if (tellOnce(purged, purgeKey(node), QStringLiteral("PurgeNode"), kModule, error)) {
        DebugText(QStringLiteral("Error: Error Occurred While Purging Node %1").arg(node));
        Zelk32Log(QStringLiteral("Error Occurred While Purging Node %1").arg(node));
    }
    return purged;
}

void PurgeAllNodes() {
    for (int n = telnetFirst(); n <= telnetLast(); ++n) {
        QString error;
        const bool purged = purgeFiles(n, error);
        if (purged && !faultsTold()) {
            QCoreApplication::processEvents();
            continue;
        }
        if (tellOnce(purged, purgeKey(n), QStringLiteral("PurgeAllNodes"), kModule, error)) {
            DebugText(QStringLiteral("Error: Error While Purging ALL Nodes"));
            Zelk32Log(QStringLiteral("Error While Purging ALL Nodes"));
        }
        // One node's files that will not go keep no other node's leftovers.
        QCoreApplication::processEvents();
    }
}
