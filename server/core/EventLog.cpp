#include "server/core/EventLog.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "server/core/ServerGlobals.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace {

// A failure of the event log goes to the error log only, never to itself.
const ModuleLog logFailure{QStringLiteral("modZELK32"), QStringLiteral("Zelk32Log")};

}  // namespace

QString zelk32LogHeader() {
    const QString rule(79, QLatin1Char('-'));
    return QStringLiteral("ZELK32 Event Log\r\n") + rule + QStringLiteral("\r\n") +
           QStringLiteral("Date           Time      Description\r\n") + rule + QStringLiteral("\r\n");
}

QString zelk32LogLine(const QString& text) { return logTimeStamp() + QStringLiteral("  ") + text; }

void Zelk32Log(const QString& text) {
    const QString logHost = plat::hostPath(dataFile(BoardDir::Main, QStringLiteral("ZELK32.LOG")));
    const QString oldHost = plat::hostPath(dataFile(BoardDir::Main, QStringLiteral("ZELK32.OLD")));
    if (logHost.isEmpty()) {
        logFailure(QStringLiteral("Path not found: ") + dataFile(BoardDir::Main, QStringLiteral("ZELK32.LOG")));
        return;
    }

    const QFileInfo info(logHost);
    if (ServerConfig.maxlogsize > 0 && info.isFile() && info.size() > ServerConfig.maxlogsize) {
        // One rename moves the whole log aside (replacing the older one), so
        // no line is lost between a copy and a delete; an older log we may not
        // change is not replaced. Should it fail, the entry still goes into
        // the current log.
        QString refused;
        if (!plat::mayChange(oldHost, refused))
            logFailure(QStringLiteral("Cannot move the log to ZELK32.OLD: ") + refused);
        else if (oldHost.isEmpty() ||
                 std::rename(QFile::encodeName(logHost).constData(), QFile::encodeName(oldHost).constData()) != 0)
            logFailure(QStringLiteral("Cannot move the log to ZELK32.OLD: ") + QString::fromLocal8Bit(std::strerror(errno)));
    }

    QFile f(logHost);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        logFailure(f.errorString());
        return;
    }
    QByteArray out;
    if (f.size() == 0) out = plat::toCp1252(zelk32LogHeader());
    out += plat::toCp1252(zelk32LogLine(text)) + "\r\n";
    if (f.write(out) != out.size()) logFailure(f.errorString());
    f.close();
}
