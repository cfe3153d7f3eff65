/*
 * Turns a shell "open" of a name and parameters into one ShellRequest and carries it out. A web
 * address or a non-program file is opened through xdg-open, detached; a program is started in a
 * new console by startProcess. Names are tried as a board path, then searched for as a program,
 * then as the document notepad was asked to show. When an interceptor is set, it receives each
 * request instead of performShellRequest, and also sees a request whose target could not be found.
 * openWithTextEditor runs ZELK_EDITOR on a file, or falls back to the same document request.
 */
#include "platform/ShellOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/Process.h"

namespace plat {
namespace {

ShellInterceptor& interceptor() {
    // Empty until setShellInterceptor is called; an unset interceptor tests false, and the request
    // is then performed.
    static ShellInterceptor i;
    return i;
}

bool hasFolder(const QString& name) {
    // A slash, a backslash or a drive letter marks a name with a folder, so "C:NET.EXE" counts
    // even without a separator.
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           (name.size() >= 2 && name[1] == QLatin1Char(':'));
}

QString baseName(const QString& name) {
    // Both searches give -1 when neither separator occurs, and mid(0) then returns the whole name.
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}

bool isProgramFile(const QFileInfo& f) {
    static const QStringList kPrograms = {QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),
                                          QStringLiteral("cmd")};
    // Only regular files qualify: those with a program extension in any letter case, or those with
    // the execute bit. Every other file is opened as a document.
    return f.isFile() && (kPrograms.contains(f.suffix().toLower()) || f.isExecutable());
}

QString unquoted(const QString& s) {
    QString t = s.trimmed();
    // Strips one pair of enclosing quotes after trimming; a lone quote is kept because of the size
    // check.
    if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
    return t;
}

// The document notepad would have shown, when there is no notepad.
QString notepadDocument(const QString& file, const QString& parameters) {
    // Only the base names notepad.exe and notepad, in any letter case, count. The document must
    // resolve as a board path to a regular file, and is returned as an absolute host path.
    if (baseName(file.trimmed()).compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) != 0 &&
        baseName(file.trimmed()).compare(QLatin1String("notepad"), Qt::CaseInsensitive) != 0)
        return {};
    const QString doc = unquoted(parameters);
    if (doc.isEmpty()) return {};
    const ResolvedPath r = resolveDosPath(doc);
    return r.ok() && QFileInfo(r.host).isFile() ? QFileInfo(r.host).absoluteFilePath() : QString();
}

}  // namespace

ShellResult performShellRequest(const ShellRequest& q) {
    ShellResult out;
    out.target = q.target;
    if (q.document) {
        // The desktop's opener returns at once and leaves no child behind.
        if (QProcess::startDetached(QStringLiteral("xdg-open"), {q.target})) {
            out.ok = true;
        } else {
            out.error = QStringLiteral("No application could be started to open ") + q.target;
        }
        return out;
    }
    StartOptions o;
    // The parameters follow the quoted target, and the new console's title is the target's file
    // name.
    o.commandLine = commandLineFor(q.target, q.parameters);
    o.title = QFileInfo(q.target).fileName();
    o.show = q.show;
    o.console = ConsoleMode::New;
    o.workDir = q.workDir;
    const StartedProcess p = startProcess(o);
    if (!p.ok()) {
        out.error = p.error.isEmpty() ? QStringLiteral("The program could not be started") : p.error;
        return out;
    }
    out.ok = true;
    out.pid = p.pid;
    return out;
}

void setShellInterceptor(ShellInterceptor i) { interceptor() = std::move(i); }

bool isWebAddress(const QString& target) {
    // Two letters at least before the colon, so "C:\X" stays a path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(target.trimmed()).hasMatch();
}

QString findOwnProgram(const QString& dosName) {
    const QString name = baseName(dosName.trimmed());
    if (name.isEmpty()) return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot is not an extension, so ".profile" keeps its whole name as the stem.
    const QString stem = dot > 0 ? name.left(dot) : name;
    // ZELK_BIN names the programs' folder; without it, the running
    // program's own folder is that folder.
    const QStringList folders = programFolders();
    // Only the first of programFolders is searched.
    for (const QString& folder : folders.mid(0, 1)) {
        const QDir dir(folder);
        if (pathState(folder).kind != PathKind::Folder) continue;
        // The exact DOS name first, then the name we build it under.
        for (const QString& wanted : {name, stem}) {
            // Candidates are executable regular files sorted by name. For "MOPPER.EXE" the exact
            // name is tried first, then "MOPPER", and the first case-insensitive match wins.
            for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
                if (f.fileName().compare(wanted, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
            }
        }
    }
    return {};
}

QString findShellTarget(const QString& file) {
    const QString f = file.trimmed();
    if (f.isEmpty()) return {};
    const ResolvedPath r = resolveDosPath(f);
    if (r.ok() && QFileInfo(r.host).isFile()) return QFileInfo(r.host).absoluteFilePath();
    // A name with a folder that did not resolve to a file is never searched for elsewhere.
    if (hasFolder(f)) return {};
    const QString found = findProgram(f);
    if (!found.isEmpty()) return QFileInfo(found).absoluteFilePath();
    return findOwnProgram(f);
}

ShellResult shellOpen(const QString& file, const QString& parameters, const QString& workDir, int show) {
    ShellRequest q;
    q.file = file;
    q.parameters = parameters.trimmed();
    q.workDir = workDir;
    q.show = show;
    // givenParameters keeps the trimmed parameters even after they are cleared below for a
    // document.
    q.givenParameters = q.parameters;
    if (isWebAddress(file)) {
        q.target = file.trimmed();
        q.document = true;
    } else if (q.target = findShellTarget(file); !q.target.isEmpty()) {
        q.document = !isProgramFile(QFileInfo(q.target));
    } else {
        q.target = notepadDocument(file, q.parameters);
        q.document = !q.target.isEmpty();
    }
    if (q.target.isEmpty()) {
        ShellResult missing;
        missing.error = QStringLiteral("File not found: ") + file.trimmed();
        // The interceptor sees the refusal too, so a test can tell it from silence.
        if (interceptor()) interceptor()(q);
        return missing;
    }
    // A document opener takes only the target, so parameters are cleared before the interceptor
    // sees the request.
    if (q.document) q.parameters.clear();
    if (interceptor()) return interceptor()(q);
    return performShellRequest(q);
}

ShellResult openWithTextEditor(const QString& hostFile) {
    const QString file = QFileInfo(hostFile).absoluteFilePath();
    const QString editor = qEnvironmentVariable("ZELK_EDITOR").trimmed();
    // Without ZELK_EDITOR the file goes the way of any document, through the interceptor when one
    // is set.
    if (editor.isEmpty()) {
        ShellRequest q;
        q.file = file;
        q.target = file;
        q.document = true;
        if (interceptor()) return interceptor()(q);
        return performShellRequest(q);
    }
    ShellResult out;
    // With ZELK_EDITOR="nano -w" the program is nano, found along PATH, and its arguments are -w
    // followed by the absolute file path.
    QStringList arguments = QProcess::splitCommand(editor);
    const QString program = arguments.isEmpty() ? QString() : arguments.takeFirst();
    out.target = hasFolder(program) ? QFileInfo(program).absoluteFilePath() : QStandardPaths::findExecutable(program);
    // The candidate must be an executable regular file; otherwise target is cleared and the error
    // names the program as written.
    if (out.target.isEmpty() || !QFileInfo(out.target).isExecutable() || !QFileInfo(out.target).isFile()) {
        out.target.clear();
        out.error = QStringLiteral("The text editor was not found: ") + program;
        return out;
    }
    arguments << file;
    if (!QProcess::startDetached(out.target, arguments, QString(), &out.pid)) {
        out.error = QStringLiteral("The text editor could not be started: ") + out.target;
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace plat
