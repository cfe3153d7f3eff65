#include "server/networks/NodelistCompile.h"

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "platform/Wildcard.h"
#include "server/core/BatchFile.h"
#include "server/core/EventLog.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"

namespace net {

namespace {

// The value of the first "netdir" line of the settings file; empty when it
// has none or cannot be read.
QString firstNetDir(const QString& dosPath) {
    QStringList lines;
    bool exists = false;
    QString error;
    if (!readTextLines(dosPath, lines, exists, error)) return {};
    for (const QString& line : lines) {
        const auto keyed = parseKeyedLine(line);
        if (keyed && keyed->key == QLatin1String("netdir")) return keyed->value;
    }
    return {};
}

bool anyFile(const QString& dosPattern) { return !plat::dosFind(dosPattern).isEmpty(); }

}  // namespace

QList<CompilableNetwork> compilableNetworks(const QStringList& networkLines) {
    QList<CompilableNetwork> out;
    for (const QString& raw : networkLines) {
        if (raw.trimmed().isEmpty()) continue;
        const QStringList f = Explode(QStringLiteral(","), raw.trimmed(), 8, 8);
        const double type = ValNumber(f[1].trimmed());
        if (type != 1 && type != 4) continue;
        const QString own = netFilePath(f[0]);
        const QString settings = type == 4 ? fidoNetFilePath() : own;
        if (!CheckFileExists(own) || !CheckFileExists(settings)) continue;
        const QString dir = firstNetDir(settings);
        if (plat::isBlankFolder(dir)) continue;
        const QString nodelist = f[5].trimmed();
        if (type == 1 ? !anyFile(plat::dosJoin(dir, QStringLiteral("BBSLIST.???")))
                      : nodelist.isEmpty() || !anyFile(plat::dosJoin(dir, nodelist + QStringLiteral(".???"))))
            continue;
        out.append({f[0].trimmed(), f[1].trimmed(), f[2].trimmed()});
    }
    return out;
}

QString compileRow(const CompilableNetwork& network) {
    return network.name + QStringLiteral(" (") + normaliseNetworkNumber(network.number) + QLatin1Char(')');
}

QString compileBatchPath(const QString& mainDir, int number) {
    return plat::dosJoin(trimBlanks(mainDir), QStringLiteral("CMP%1.BAT").arg(number));
}

std::optional<jobs::BatchText> compileBatchLines(const QString& mainDir, int number, int type, const QDateTime& now) {
    if (number == 0 || (type != 1 && type != 4)) return std::nullopt;
    const QString n = QString::number(number);
    // Trimmed of blanks only: a control character stays, for the writer to
    // refuse, never cut to another folder.
    const QString m = trimBlanks(mainDir);
    jobs::BatchText b(now);
    b.line(u"SET DSZLOG={}\\DSZ1.LOG", {m}).line(u"CD /D {}", {m});
    if (type == 1)
        b.line(u"RAVL.EXE /A NETWORKID={}", {n});
    else
        b.line(u"TOSSR.EXE /NC /NL NETWORKID={}", {n});
    b.line(u"CD /D {}", {m})
        .line(u"SET DSZLOG=")
        .line(u"DEL {path} > NUL.", {compileBatchPath(m, number)})
        .line(u"EXIT");
    return b;
}

CompileStart startCompile(const CompilableNetwork& network, QString& error) {
    const int number = ValLong(network.number);
    const int type = ValLong(network.type);
    const auto lines = compileBatchLines(boardDir(BoardDir::Main), number, type, plat::Clock::now());
    if (!lines) return CompileStart::Nothing;
    const QString batch = compileBatchPath(boardDir(BoardDir::Main), number);
    auto fail = [&error](const QString& why) {
        error = why;
        ErrorLog(QStringLiteral("cmdOk_Click"), ProgramVersion, QStringLiteral("zelknetcompile"), why);
        return CompileStart::Failed;
    };
    if (!jobs::writeBatchFile(batch, *lines, error)) return fail(error);
    plat::StartOptions o;
    o.commandLine = plat::commandLineFor(plat::hostPath(batch));
    o.title = QStringLiteral("CMP%1.BAT").arg(number);
    o.show = plat::SW_SHOWNORMAL;
    o.console = plat::ConsoleMode::New;
    o.workDir = boardDir(BoardDir::Main);
    const plat::StartedProcess p = startBatchWatchingRefusals(o, plat::hostPath(batch));
    if (!p.ok()) return fail(p.error.isEmpty() ? batch + QStringLiteral(" could not be started") : p.error);
    return CompileStart::Started;
}

}  // namespace net
