/*
 * Finds the networks of the network list whose nodelist is ready to compile, and starts a batch
 * that compiles one of them. compilableNetworks filters the list lines by type, settings files,
 * "netdir" value and a matching file, and gathers read failures in `faults`. compileRow labels
 * each result for a pick list. startCompile builds the lines with compileBatchLines, writes them
 * to compileBatchPath and starts that batch, logging and returning any failure.
 */
#include "server/networks/NodelistCompile.h"

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/core/BatchFile.h"
#include "server/core/EventLog.h"
#include "shared/FileSearch.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/TextLines.h"

namespace net {

namespace {

// The value of the first "netdir" line of the settings file; empty when it
// has none. False, with `error` naming the file, when it cannot be read.
bool firstNetDir(const QString& dosPath, QString& dir, QString& error) {
    // Cleared first, so a file without a "netdir" key leaves `dir` empty.
    dir.clear();
    QStringList lines;
    bool exists = false;
    if (!readTextLines(dosPath, lines, exists, error)) return false;
    for (const QString& line : lines) {
        const auto keyed = parseKeyedLine(line);
        // Only the first "netdir" counts: the break keeps later lines from overriding it.
        if (keyed && keyed->key == QLatin1String("netdir")) {
            dir = keyed->value;
            break;
        }
    }
    return true;
}

}  // namespace

QList<CompilableNetwork> compilableNetworks(const QStringList& networkLines, QStringList* faults) {
    QList<CompilableNetwork> out;
    // A network whose files are there but cannot be looked at is left out
    // too, but by name: "missing" is for what is not there.
    auto fault = [faults](const QString& error) {
        if (faults && !faults->contains(error)) faults->append(error);
    };
    for (const QString& raw : networkLines) {
        if (raw.trimmed().isEmpty()) continue;
        // Fields are read by position: 0 number, 1 type, 2 name, 5 nodelist; the result's fields
        // are filled in that order.
        const QStringList f = Explode(QStringLiteral(","), raw.trimmed(), 8, 8);
        const double type = ValNumber(f[1].trimmed());
        if (type != 1 && type != 4) continue;
        const QString own = netFilePath(f[0]);
        // Type 4 reads its folder from the shared FidoNet settings file, and type 1 from its own
        // NET.<n>; both files must be present.
        const QString settings = type == 4 ? fidoNetFilePath() : own;
        QString error;
        bool unreadable = false;
        bool missing = false;
        // For type 1 both paths are the same file, so it is checked twice; the contains test in
        // `fault` keeps that to one report.
        for (const QString& file : {own, settings}) {
            const BoardFile state = boardFileState(file, error);
            if (state == BoardFile::Unreadable) {
                fault(error);
                unreadable = true;
            }
            missing = missing || state == BoardFile::Missing;
        }
        // Skipped only after both files were checked, so each unreadable one gets its own report.
        if (unreadable || missing) continue;
        QString dir;
        if (!firstNetDir(settings, dir, error)) {
            fault(error);
            continue;
        }
        if (plat::isBlankFolder(dir)) continue;
        const QString nodelist = f[5].trimmed();
        // A FidoNet entry with an empty nodelist field has no file name to search for.
        if (type == 4 && nodelist.isEmpty()) continue;
        QStringList found;
        const QString pattern = plat::dosJoin(dir, type == 1 ? QStringLiteral("BBSLIST.???") : nodelist + QStringLiteral(".???"));
        if (!findFiles(pattern, found, error)) {
            fault(error);
            continue;
        }
        if (found.isEmpty()) continue;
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
    // A number field that ValLong turns into 0 gets no batch, so startCompile returns Nothing.
    if (number == 0 || (type != 1 && type != 4)) return std::nullopt;
    const QString n = QString::number(number);
    // Trimmed of blanks only: a control character stays, for the writer to
    // refuse, never cut to another folder.
    const QString m = trimBlanks(mainDir);
    jobs::BatchText b(now);
    // DSZLOG is set before the compiler runs and cleared after it, so it holds only while the
    // batch runs.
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
    // Number and type are read back from the trimmed fields kept by compilableNetworks.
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
    // When the starter gives no reason, the message names the batch path instead.
    if (!p.ok()) return fail(p.error.isEmpty() ? batch + QStringLiteral(" could not be started") : p.error);
    return CompileStart::Started;
}

}  // namespace net
