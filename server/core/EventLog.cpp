#include "server/core/EventLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/Process.h"
#include "platform/ProcessWatch.h"
#include "platform/WholeFile.h"
#include "server/core/ServerGlobals.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/Trap.h"

namespace {

// A failure of the event log goes to the error log only, never to itself.
const ModuleLog logFailure{QStringLiteral("modZELK32"), QStringLiteral("Zelk32Log")};

// The same for a failure that would come back at every entry: told once,
// until the step goes through again.
void logOnce(bool ok, const QString& key, const QString& description) {
    tellOnce(ok, key, QStringLiteral("Zelk32Log"), logFailure.module(), description);
}

}  // namespace

QString zelk32LogHeader() {
    const QString rule(79, QLatin1Char('-'));
    return QStringLiteral("ZELK32 Event Log\r\n") + rule + QStringLiteral("\r\n") +
           QStringLiteral("Date           Time      Description\r\n") + rule + QStringLiteral("\r\n");
}

QString zelk32LogLine(const QString& text) { return logTimeStamp() + QStringLiteral("  ") + text; }

QString zelk32LogLine(const QString& text, const QDateTime& at) {
    return QLocale::c().toString(at, QStringLiteral("ddd yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + text;
}

void Zelk32Log(const QString& text) { Zelk32Log(text, QDateTime()); }

void Zelk32Log(const QString& text, const QDateTime& at) {
    const QString logHost = plat::hostPath(dataFile(BoardDir::Main, QStringLiteral("ZELK32.LOG")));
    const QString oldHost = plat::hostPath(dataFile(BoardDir::Main, QStringLiteral("ZELK32.OLD")));
    if (logHost.isEmpty()) {
        logFailure(plat::pathFault(QStringLiteral("Cannot write"), dataFile(BoardDir::Main, QStringLiteral("ZELK32.LOG"))));
        return;
    }

    const QFileInfo info(logHost);
    if (ServerConfig.maxlogsize > 0 && info.isFile() && info.size() > ServerConfig.maxlogsize) {
        // One rename moves the whole log aside (replacing the older one), so
        // no line is lost between a copy and a delete; a log we may not move
        // or an older one we may not change is not replaced. Should it fail,
        // the entry still goes into the current log.
        // A log that cannot be moved aside is said once, not before every
        // entry, until a move goes through again.
        QString refused;
        const QString rotating = QStringLiteral("move ") + logHost;
        const bool moved = plat::renameFile(logHost, oldHost, refused);
        logOnce(moved, rotating,
                plat::fileFault(QStringLiteral("Cannot move the log to"), QStringLiteral("ZELK32.OLD"), refused));
    }

    const QString writing = QStringLiteral("write ") + logHost;
    QByteArray out;
    if (QFileInfo(logHost).size() == 0) out = plat::toCp1252(zelk32LogHeader());
    out += plat::toCp1252(at.isValid() ? zelk32LogLine(text, at) : zelk32LogLine(text)) + "\r\n";
    QString error;
    logOnce(plat::appendToFile(logHost, out, error), writing, error);
}

namespace {

// The reports in the refusals file into the event log, the file deleted.
void moveRefusals(const QString& refusalsHost) {
    // No refusals file: nothing was refused. One that is there but cannot
    // be looked at is told, and left for the sysop.
    const plat::PathState state = plat::pathState(refusalsHost);
    if (state.missing()) return;
    if (state.unusable()) {
        logFailure(plat::unreadableText(state.reason, refusalsHost));
        return;
    }
    QFile f(refusalsHost);
    QString unread;
    if (!plat::openFile(f, QIODevice::ReadOnly, &unread)) {
        logFailure(plat::fileFault(QStringLiteral("Cannot read"), refusalsHost, unread));
        return;
    }
    // The interpreter writes Latin-1, one report to a line.
    const QList<QByteArray> lines = plat::splitLineBytes(f.readAll());
    f.close();
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (!line.isEmpty()) Zelk32Log(QString::fromLatin1(line));
    }
    QString why;
    if (!plat::removeFile(refusalsHost, why)) logFailure(plat::fileFault(QStringLiteral("Cannot delete"), refusalsHost, why));
}

}  // namespace

plat::StartedProcess startBatchWatchingRefusals(plat::StartOptions o, const QString& batchHost) {
    if (batchHost.isEmpty()) return plat::startProcess(o);  // the start says what is wrong
    const QFileInfo batch(batchHost);
    const QString refusals = batch.absolutePath() + QLatin1Char('/') + batch.completeBaseName() + QStringLiteral(".RFS");
    // What an earlier run left (the server ended before its batch did).
    moveRefusals(refusals);
    o.environment << QStringLiteral("ZELK_REFUSED_LOG=") + refusals;
    const plat::StartedProcess p = plat::startProcess(o);
    if (!p.ok()) return p;
    // The watch goes with the batch's end, or with the program when that
    // ends first (the application holds it).
    auto self = std::make_shared<plat::ProcessEndWatch*>(nullptr);
    auto* watch = new plat::ProcessEndWatch(p.pid, [self, refusals] {
        trapToLog(QStringLiteral("startBatchWatchingRefusals"), QStringLiteral("modZELK32"), [&] { moveRefusals(refusals); });
        if (*self) (*self)->deleteLater();
    }, QCoreApplication::instance());
    if (watch->watching()) *self = watch;
    else delete watch;
    return p;
}
