/*
 * Reads and rewrites NET.<n> settings files and lists the files a settings form removes on
 * Uninstall. parseKeyedLine is the single parser, so readNetFile and rewriteNetSettings agree on
 * which lines carry a key. Every write goes through writeNetLines, and every failure is logged
 * through failed() under the caller's procedure name before false is returned. uninstallFiles only
 * collects paths; deleteNetFiles removes them.
 */
#include "server/networks/NetFile.h"

#include <QFile>
#include <QSet>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "server/networks/NetworkList.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"

namespace net {
namespace {

// Logs, then returns false, so callers can write return failed(...) as one step.
bool failed(const QString& procedure, const QString& owner, const QString& error) {
    ErrorLog(procedure, ProgramVersion, owner, error);
    return false;
}

bool failed(const char* procedure, const QString& owner, const QString& error) {
    return failed(QString::fromLatin1(procedure), owner, error);
}

}  // namespace

std::optional<KeyedLine> parseKeyedLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // The blank test uses the trimmed line, but key and value are cut from the original line: "
    // Key = a=b " gives key "key" and value "a=b".
    if (line.trimmed().isEmpty() || eq < 0) return std::nullopt;
    return KeyedLine{line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed(), line};
}

std::optional<QString> NetFile::value(const QString& key) const {
    const QString wanted = key.trimmed().toLower();
    std::optional<QString> found;
    // There is no early exit, so the last match wins: lines "a=1" then "A=2" give "2".
    for (const KeyedLine& l : lines)
        if (l.key == wanted) found = l.value;
    return found;
}

bool writeNetLines(const QString& dosPath, const QStringList& lines, QString& error) {
    return writeTextLines(dosPath, lines, error, plat::sysopsOnly());
}

bool readNetFile(const QString& dosPath, NetFile& file, QString& error, const QString& owner) {
    // Reset first so that a failed read leaves no lines from an earlier use of the same NetFile.
    file = NetFile{};
    QStringList lines;
    if (!readTextLines(dosPath, lines, file.exists, error)) return failed("ReadNetFile", owner, error);
    for (const QString& l : lines)
        if (std::optional<KeyedLine> k = parseKeyedLine(l)) file.lines << *k;
    return true;
}

bool writeNetFileWhole(const QString& dosPath, const QString& systemId, QString& error, const QString& owner) {
    if (!writeNetLines(dosPath, {QStringLiteral("systemid=") + systemId}, error))
        return failed("WriteNetFile", owner, error);
    return true;
}

bool rewriteNetSettings(const QString& dosPath, const QList<Setting>& settings, QString& error,
                        const QString& owner) {
    QStringList lines;
    bool exists = false;
    if (!readTextLines(dosPath, lines, exists, error)) return failed("WriteNetFile", owner, error);
    QSet<QString> own;
    QStringList out;
    for (const Setting& s : settings) {
        // Every own key goes into the set, including those with written false, so their old lines
        // are dropped either way.
        own.insert(s.key.trimmed().toLower());
        if (s.written) out << s.key + QLatin1Char('=') + s.value;
    }
    // Lines of the lists and of keys added by hand (the DOS tools may read
    // them) stay, after the form's own keys.
    for (const QString& l : lines) {
        const std::optional<KeyedLine> k = parseKeyedLine(l);
        // Keyless lines are dropped and kept lines are trimmed; an old "Foo=1" is dropped when a
        // setting "foo" is given.
        if (k && !own.contains(k->key)) out << l.trimmed();
    }
    if (!writeNetLines(dosPath, out, error)) return failed("WriteNetFile", owner, error);
    return true;
}

bool fidoOwnsNetFile(const QString& number, const QStringList& networkLines) {
    const QString n = normaliseNetworkNumber(number);
    if (n == QString::number(kSprigcastNetFile) || n == QString::number(kInternetNetFile)) return false;
    for (const QString& l : networkLines) {
        if (l.trimmed().isEmpty()) continue;
        const NetworkEntry e = parseNetworkLine(l);
        // One entry of another type with this number means the files are shared; otherwise,
        // including when no entry has the number, the answer is true.
        if (e.number == n && e.type != kFidoType) return false;
    }
    return true;
}

QStringList uninstallFiles(SettingsForm form, const QString& number, const QStringList& networkLines) {
    QStringList paths;
    auto add = [&paths](const QString& p) {
        // An entry whose number is no network number names no file.
        if (!p.isEmpty() && !paths.contains(p)) paths << p;
    };
    const QString n = normaliseNetworkNumber(number);
    // The "0" test is made on the normalised number; a blank or zero number deletes nothing for
    // QWK and Ravelnode.
    const bool found = !number.trimmed().isEmpty() && n != QLatin1String("0");
    switch (form) {
    case SettingsForm::Sprigcast:
        add(sprigcastNetFilePath());
        break;
    case SettingsForm::Internet:
        add(internetNetFilePath());
        break;
    case SettingsForm::Qwk:
        if (found) add(netFilePath(n));
        break;
    case SettingsForm::Ravelnode:
        if (found) {
            add(netFilePath(n));
            add(netListPath(n));
        }
        break;
    case SettingsForm::Fidonet:
        // NET.4 is the main FidoNet network's whatever number its entry
        // carries; NETLIST.4 goes with it.
        add(fidoNetFilePath());
        add(netListPath(QString::number(kFidoNetFile)));
        for (const QString& l : networkLines) {
            if (l.trimmed().isEmpty()) continue;
            const NetworkEntry e = parseNetworkLine(l);
            // add drops duplicates, so NET.4 is listed once even when a FidoNet entry is numbered
            // 4.
            if (e.type != kFidoType || !fidoOwnsNetFile(e.number, networkLines)) continue;
            add(netFilePath(e.number));
            add(netListPath(e.number));
        }
        break;
    }
    return paths;
}

bool deleteNetFiles(const QStringList& dosPaths, QString& error, const QString& owner, const QString& procedure) {
    bool ok = true;
    for (const QString& p : dosPaths) {
        const plat::ResolvedPath r = plat::resolveDosPath(p);
        // A path that cannot be mapped is logged and marks the result false, and the loop goes on
        // with the remaining paths.
        if (!r.ok()) {
            error = plat::pathFault(QStringLiteral("Cannot delete"), p);
            ok = failed(procedure, owner, error);
            continue;
        }
        // Gone already only when the system says so: one behind a folder
        // that may not be entered is refused by the removal, by name.
        const plat::PathState state = plat::pathState(r.host);
        if (state.missing()) continue;
        QString why = state.reason;
        // Something that is a folder is reported, not removed; for a file, removeFile replaces why
        // with its own reason.
        if (state.kind == plat::PathKind::Folder || !plat::removeFile(r.host, why)) {
            error = plat::fileFault(QStringLiteral("Cannot delete"), p, why);
            ok = failed(procedure, owner, error);
        }
    }
    return ok;
}

}  // namespace net
