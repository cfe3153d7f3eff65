#include "server/core/NodeStart.h"

#include <QCoreApplication>

#include <fcntl.h>

#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/FileOut.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeTracking.h"
#include "server/core/PackCheck.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"

namespace {

QString mainDir() { return boardDir(BoardDir::Main); }


}  // namespace

jobs::BatchText nodeBatchLines(qint16 node, const QString& handle, const QDateTime& now) {
    const QString main = mainDir();
    const QString n = QString::number(node);
    jobs::BatchText b(now);
    b.line(u"CD /D {}", {main})
        .line(u"PCANSI.COM > NUL.")
        .line(u"{path}\\NETFOSS.COM /N{}", {main, n})
        .line(u"IF ERRORLEVEL 1 GOTO END")
        .line(u"{path}\\NETCOM.EXE /N{} /H{} /S{} /B{} /W{} BBS.EXE {} /AC /B115200 /H",
              {main, n, handle.trimmed(), QString::number(ServerConfig.netfosssleep),
               QString::number(ServerConfig.netfossbuffer), QString::number(ServerConfig.netfossdelay), n})
        .line(u"{path}\\NETFOSS.COM /U", {main})
        .line(u"CD /D {}", {main});
    if (MainConfig.logoffbat == 2 || (MainConfig.logoffbat == 1 && node == 1))
        b.line(u"IF EXIST LOGOFF.BAT CALL LOGOFF.BAT {}", {n});
    b.line(u":END").line(u"CD /D {}", {main}).line(u"DEL {path}\\ZK32N{}.BAT > NUL.", {main, n}).line(u"EXIT");
    return b;
}

QString loadBbsCommandLine(qint16 node, const QString& handle) {
    return plat::commandLineFor(mainDir() + QStringLiteral("\\LOADBBS.BAT"),
                                QString::number(node) + QLatin1Char(' ') + handle.trimmed());
}

QStringList trackingLines(qint64 pid, qint64 processHandle, qint64 window, const QString& handle,
                          const QDateTime& now) {
    return {QString::number(pid),
            QString::number(processHandle),
            QString::number(window),
            handle.trimmed(),
            QString(),
            QStringLiteral("This file created by ZELK32 v") + ProgramVersion + QStringLiteral(" @ ") + fileStamp(now)};
}

int nodeShowCode(qint16 runminimized) {
    if (runminimized == 1) return plat::SW_SHOWMINNOACTIVE;
    if (runminimized == 2) return plat::SW_HIDE;
    return plat::SW_SHOWNORMAL;
}

bool RunBbs(qint16 node, int socketFd, QString& error) {
    if (node < 1) {
        error = QStringLiteral("No node to start");
        return false;
    }
    // No caller's board opens a base left half replaced, or one a packer is
    // replacing.
    if (!WaitForPackers(QStringLiteral("RunBbs"), kNodeStartPackWaitMs, error)) return false;
    const QString handle = QString::number(socketFd);
    plat::StartOptions o;
    o.title = nodeWindowTitle(node);
    o.show = nodeShowCode(ServerConfig.runminimized);
    o.console = plat::ConsoleMode::New;
    if (ServerConfig.autoload != 0) {
        const jobs::BatchText lines = nodeBatchLines(node, handle, plat::Clock::now());
        if (!lines.refusal().isEmpty()) {
            error = lines.refusal();
            return false;
        }
        if (!writeCallFile(nodeBatchFile(node), crlfLines(lines.lines()), error)) return false;
        o.commandLine = plat::commandLineFor(nodeBatchFile(node));
    } else {
        o.commandLine = loadBbsCommandLine(node, handle);
    }
    // The board's side expects an ordinary blocking socket under the number
    // written into its command line and files.
    const int fl = ::fcntl(socketFd, F_GETFL);
    if (fl >= 0) ::fcntl(socketFd, F_SETFL, fl & ~O_NONBLOCK);
    o.pass = {plat::FdPass{socketFd, socketFd}};
    const plat::StartedProcess started = plat::startProcess(o);
    if (!started.ok()) {
        error = QStringLiteral("Cannot start node %1: ").arg(node) + started.error;
        if (ServerConfig.autoload != 0) {
            QString ignored;
            deleteIfExists(nodeBatchFile(node), ignored);
        }
        return false;
    }
    QCoreApplication::processEvents();
    const quint32 window = plat::findWindowByTitle(nodeWindowTitle(node));
    // The process is known by its id; that is also the handle recorded.
    const QStringList lines = trackingLines(started.pid, started.pid, window, handle, plat::Clock::now());
    if (!writeCallFile(trackingFile(node), crlfLines(lines), error)) {
        // Untracked, the node would be invisible to the watcher: end it.
        KillProcessTree(qint32(started.pid), false);
        return false;
    }
    return true;
}
