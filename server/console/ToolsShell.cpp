/*
 * Turns a target string into either a started process or a hand-off to the document opener. open()
 * trims the target and sends web addresses straight to the opener. Otherwise it resolves the board
 * path through plat::resolveDosPath, falling back to a search for bare program names, then gives
 * program files to startHost and anything else to handOn. The opener lives in one function-local
 * static slot that setDocumentOpener replaces. startProgram skips both the web check and the
 * search, and openInNotepad prefers a Notepad found by plat::findProgram.
 */
#include "server/console/ToolsShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "platform/DosPath.h"
#include "platform/Process.h"

namespace shell {
namespace {

// The parameters are not used here: a web address becomes a URL as it stands, and anything else
// becomes a local-file URL.
bool desktopOpen(const QString& target, const QString&) {
    const QUrl url = isWebAddress(target) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

// A function-local static, so the desktop default is in place on the first call whatever order
// other files' statics are set up in.
DocumentOpener& opener() {
    static DocumentOpener o = desktopOpen;
    return o;
}

// A separator or a drive letter in second place means a folder was given, e.g. "C:PLUVO" or
// "bin/x"; such names are never searched for.
bool hasFolder(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           (name.size() >= 2 && name[1] == QLatin1Char(':'));
}

// The extension is compared in lower case, so "PLUVO.EXE" counts; a file with the execute bit set
// counts too, and a directory never does.
bool isProgramFile(const QFileInfo& f) {
    static const QStringList kPrograms = {QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
                                          QStringLiteral("cmd")};
    return f.isFile() && (kPrograms.contains(f.suffix().toLower()) || f.isExecutable());
}

// The program's host path stays one argument even with blanks in it; parameters are appended after
// it unquoted.
QString quoted(const QString& hostPath) { return QLatin1Char('"') + hostPath + QLatin1Char('"'); }

Opened startHost(const QString& hostPath, const QString& parameters, const QString& workDir, int show) {
    Opened out;
    plat::StartOptions o;
    o.commandLine = quoted(hostPath);
    const QString p = parameters.trimmed();
    if (!p.isEmpty()) o.commandLine += QLatin1Char(' ') + p;
    o.title = QFileInfo(hostPath).fileName();
    o.show = show;
    o.console = plat::ConsoleMode::New;
    o.workDir = workDir;
    const plat::StartedProcess started = plat::startProcess(o);
    if (!started.ok()) {
        // A failed start with an empty error gets a generic message, so `error` is never empty
        // when `ok` is false.
        out.error = started.error.isEmpty() ? QStringLiteral("The program could not be started") : started.error;
        return out;
    }
    out.pid = started.pid;
    out.ok = true;
    return out;
}

// `pid` stays 0 for anything handed on, which is how callers tell a document from a started
// program.
Opened handOn(const QString& target, const QString& parameters) {
    Opened out;
    out.ok = opener()(target, parameters.trimmed());
    if (!out.ok) out.error = QStringLiteral("No program is registered to open ") + target;
    return out;
}

}  // namespace

// An empty function puts desktopOpen back, so opener() never holds an empty function.
void setDocumentOpener(DocumentOpener o) { opener() = o ? std::move(o) : DocumentOpener(desktopOpen); }

bool isWebAddress(const QString& target) {
    // The pattern needs a letter and at least one more scheme character before the colon, so
    // "C:\X" is not a web address while "http:" is.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target.trimmed()).hasMatch();
}

Opened open(const QString& file, const QString& parameters, const QString& workDir, int show) {
    const QString f = file.trimmed();
    if (f.isEmpty()) return Opened{0, false, QStringLiteral("Nothing to open")};
    if (isWebAddress(f)) return handOn(f, parameters);
    const plat::ResolvedPath r = plat::resolveDosPath(f);
    // When resolution fails, the info is built from an empty path, so exists() is false and the
    // search below runs.
    QFileInfo info(r.ok() ? r.host : QString());
    if (!r.ok() || !info.exists()) {
        // A bare program name is looked for as the shell does.
        const QString found = hasFolder(f) ? QString() : plat::findProgram(f);
        if (found.isEmpty()) return Opened{0, false, QStringLiteral("File not found: ") + f};
        info = QFileInfo(found);
    }
    // E.g. a resolved "PLUVO.EXE" is started and gets a pid, while "README.TXT" goes to the opener
    // with pid 0.
    if (isProgramFile(info)) return startHost(info.absoluteFilePath(), parameters, workDir, show);
    return handOn(info.absoluteFilePath(), parameters);
}

Opened openInNotepad(const QString& dosPath) {
    const QString notepad = plat::findProgram(QStringLiteral("notepad.exe"));
    // Notepad gets the DOS path itself, quoted, as its parameter; only the fallback converts it to
    // a host path.
    if (!notepad.isEmpty()) return startHost(notepad, quoted(dosPath), QString(), plat::SW_SHOWNORMAL);
    const QString host = plat::hostPath(dosPath);
    // When plat::hostPath gives nothing, the DOS path is handed on unchanged.
    return handOn(host.isEmpty() ? dosPath : host, QString());
}

Opened startProgram(const QString& program, const QString& parameters, const QString& workDir, int show) {
    // There is no search and no web check here: only an existing file at the resolved path is
    // started.
    const plat::ResolvedPath r = plat::resolveDosPath(program.trimmed());
    if (!r.ok() || !QFileInfo(r.host).isFile())
        return Opened{0, false, QStringLiteral("File not found: ") + program.trimmed()};
    return startHost(QFileInfo(r.host).absoluteFilePath(), parameters, workDir, show);
}

}  // namespace shell
