#include "server/console/TriggersRun.h"

#include <QFile>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "platform/Wildcard.h"
#include "server/console/ToolsContext.h"
#include "platform/ShellOpen.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "server/settings/ServerLists.h"
#include "shared/CommonFunctions.h"
#include "shared/FaultOnce.h"
#include "shared/FileSearch.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"

NodeCloser::NodeCloser()
    : processId(NodeProcessId),
      owned(NodeCommands::isServersNode),
      killTree(KillProcessTree),
      reset(ResetNode),
      purge(PurgeNode) {}

namespace {

// Whether the board file is there; false with `error` naming it when it is
// there but cannot be looked at, which ends the run: a trigger is never
// taken as missing, nor a file as gone, on a guess.
bool there(const QString& dosPath, bool& present, QString& error) {
    const BoardFile state = console::fileHere(dosPath, error);
    present = state == BoardFile::Present;
    return state != BoardFile::Unreadable;
}

// The kill files; false with `error` when the run must end.
bool killNodes(const std::function<void()>& refreshNodeList, const NodeCloser& nodes, QString& error) {
    const QString main = SysPaths.main.trimmed() + QLatin1Char('\\');
    bool seen = false;
    for (int n = 1; n <= MainConfig.maxchannelno; ++n) {
        if (!CheckFileExists(main + QStringLiteral("KILLNODE.*"), true)) break;
        const QString kill = main + QStringLiteral("KILLNODE.") + QString::number(n);
        bool killed = false;
        if (!there(kill, killed, error)) return false;
        if (!killed) continue;
        seen = true;
        if (!plat::removeFile(plat::hostPath(kill), error)) return false;
        const qint32 pid = nodes.processId(qint16(n));
        if (pid == 0) continue;  // no tracking file: the node does not run
        const bool owned = nodes.owned(qint16(n), pid);
        if (!owned || nodes.killTree(pid, false) == 0) {
            // The node still runs (or the tracking file names a process that
            // is not ours): its record and files stay as they are.
            DebugText(console::clockText() + QStringLiteral(" : File Trigger : Node %1 Could Not Be Closed").arg(n));
            Zelk32Log(QStringLiteral("(%1) File Trigger : Node Could Not Be Closed").arg(n));
            ErrorLog(QStringLiteral("RunTriggers"), ProgramVersion, QStringLiteral("frmMain"),
                     owned ? QStringLiteral("The processes of node %1 could not be ended").arg(n)
                           : QStringLiteral("Process %1 named for node %2 is not this server's node").arg(pid).arg(n));
            continue;
        }
        nodes.reset(qint16(n));
        nodes.purge(qint16(n));
        const QString batch = main + QStringLiteral("ZK32N%1.BAT").arg(n);
        bool left = false;
        if (!there(batch, left, error)) return false;
        if (left && !plat::removeFile(plat::hostPath(batch), error)) return false;
        DebugText(console::clockText() + QStringLiteral(" : File Trigger : Node %1 Closed").arg(n));
        Zelk32Log(QStringLiteral("(%1) File Trigger : Node Closed").arg(n));
    }
    if (seen && refreshNodeList) refreshNodeList();
    return true;
}

bool fireTriggers(QString& error) {
    const QString path = triggersPath();
    bool listed = false;
    if (!there(path, listed, error)) return false;
    if (!listed) return true;
    const rec::RecordCount count = rec::recordCount(path, Trigger::kLength);
    if (count.unreadable()) {
        error = count.error;
        return false;
    }
    const qint64 n = count.orNone();
    for (qint64 i = 1; i <= n; ++i) {
        QByteArray image;
        if (!rec::readRecordBytes(path, Trigger::kLength, i, image, error)) return false;
        const Trigger t = rec::decodeRecord<Trigger>(image.constData());
        const QString trg = t.trigger.trimmed();
        const QString cmd = t.command.trimmed();
        const QString par = t.parameters.trimmed();
        if (trg.isEmpty() || cmd.isEmpty()) continue;
        // A trigger given by wildcards is there when any file matches.
        bool fired = false, program = false;
        if (trg.contains(QLatin1Char('*')) || trg.contains(QLatin1Char('?'))) {
            QStringList matching;
            if (!findFiles(trg, matching, error)) return false;
            fired = !matching.isEmpty();
        } else if (!there(trg, fired, error)) {
            return false;
        }
        if (!fired) continue;
        if (!there(cmd, program, error)) return false;
        if (!program) continue;
        // The sysop named these files for removal (the trigger's own
        // switch): every match goes, ours or not.
        const auto sysopsOrder = [](const QString&) { return true; };
        if (t.deletetrigger == 1 && !removeMatching(trg, error, sysopsOrder)) return false;
        const int show = ServerConfig.showeventwindow == 0 ? plat::SW_HIDE : plat::SW_SHOWMINNOACTIVE;
        const plat::ShellResult started = plat::shellOpen(cmd, par, QString(), show);
        if (!started.ok) {
            error = started.error;
            return false;
        }
    }
    return true;
}

}  // namespace

void RunTriggers(const std::function<void()>& refreshNodeList, const NodeCloser& nodes) {
    console::trapped(QStringLiteral("RunTriggers"), [&] {
        // The run comes back every few seconds: a failure that stands is told
        // once, until a run goes through.
        static QString told;
        QString error;
        const bool ran = killNodes(refreshNodeList, nodes, error) && fireTriggers(error);
        // Another failure mends the one told before it.
        if (!told.isEmpty() && (ran || told != error)) tellOnce(true, told, QString(), QString(), QString());
        told = ran ? QString() : error;
        if (!ran) tellOnce(false, told, QStringLiteral("RunTriggers"), QStringLiteral("frmMain"), error);
    });
}
