/*
 * Runs a job under strace, following every child process and tracing only calls that make, write,
 * rename or link a name, run a program or change folder. It then parses each process's trace file
 * line by line and resolves each written name against a folder descriptor or the tracked working
 * folder. Names below a given root are kept, in time order and each only once. lay puts a chosen
 * stand at a name after clearing whatever stood there, standName gives each stand's words, and
 * programsOf lists the writing programs in first-seen order.
 */
#include "tests/common/WrittenNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace written {

namespace {

// The calls handed to strace's trace= filter; execve and chdir write nothing and are traced only
// to follow which program a process runs and which folder its relative names start from.
const QStringList kCalls = {
    QStringLiteral("open"),     QStringLiteral("openat"),    QStringLiteral("openat2"), QStringLiteral("creat"),
    QStringLiteral("rename"),   QStringLiteral("renameat"),  QStringLiteral("renameat2"), QStringLiteral("link"),
    QStringLiteral("linkat"),   QStringLiteral("symlink"),   QStringLiteral("symlinkat"), QStringLiteral("mkdir"),
    QStringLiteral("mkdirat"),  QStringLiteral("truncate"),  QStringLiteral("mknod"),   QStringLiteral("mknodat"),
    QStringLiteral("execve"),   QStringLiteral("chdir"),
};

// The slash is required, so "/b/main" is below "/b" but "/bx" is not; the folder itself also
// counts.
bool below(const QString& path, const QString& under) {
    return path == under || path.startsWith(under + QLatin1Char('/'));
}

// A call's arguments, split at the top level (not inside quotes, braces or
// brackets), and what it returned.
struct Call {
    QString name;
    QStringList args;
    QString returned;  // "0", "3</x/y>", "-1 ENOENT (...)"
};

// Splits at commas only at depth 0 and outside quotes; a backslash inside quotes copies the next
// character, so an escaped quote does not end the string. Returns true only when the closing
// parenthesis was reached, so a line with no '(' or one cut off before its ')' is rejected.
bool parse(const QString& line, Call* out) {
    const int paren = line.indexOf(QLatin1Char('('));
    if (paren <= 0) return false;
    out->name = line.left(paren);
    int depth = 0;
    bool quoted = false;
    QString arg;
    int i = paren + 1;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            arg += c;
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                arg += line[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            arg += c;
        } else if (c == QLatin1Char('{') || c == QLatin1Char('[') || c == QLatin1Char('(')) {
            ++depth;
            arg += c;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']') || (c == QLatin1Char(')') && depth > 0)) {
            --depth;
            arg += c;
        } else if (c == QLatin1Char(')')) {
            break;
        } else if (c == QLatin1Char(',') && depth == 0) {
            out->args << arg.trimmed();
            arg.clear();
        } else {
            arg += c;
        }
    }
    if (!arg.trimmed().isEmpty()) out->args << arg.trimmed();
    // The return is the text after the first '=' past the closing parenthesis, e.g.
    // "3</b/main/X.DAT>" or "-1 ENOENT (No such file or directory)".
    const int eq = line.indexOf(QLatin1Char('='), i);
    out->returned = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    return i < line.size();
}

// A quoted name's text ("d/a" -> d/a), the escapes strace writes undone.
QString unquoted(const QString& arg) {
    // Anything not starting with a quote (NULL, a pointer) gives an empty name. The text ends at
    // the last quote, so strace's trailing "..." on a cut string is left out.
    if (arg.size() < 2 || !arg.startsWith(QLatin1Char('"'))) return {};
    const QString inner = arg.mid(1, arg.lastIndexOf(QLatin1Char('"')) - 1);
    QByteArray bytes;
    for (int i = 0; i < inner.size(); ++i) {
        if (inner[i] == QLatin1Char('\\') && i + 1 < inner.size()) {
            const QChar n = inner[++i];
            if (n == QLatin1Char('x') && i + 2 < inner.size()) {
                bytes += char(inner.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else if (n == QLatin1Char('n')) {
                bytes += '\n';
            } else if (n == QLatin1Char('t')) {
                bytes += '\t';
            } else {
                bytes += n.toLatin1();
            }
        } else {
            bytes += QString(inner[i]).toUtf8();
        }
    }
    return QString::fromUtf8(bytes);
}

// The file a descriptor names (`5</x/y>`, `AT_FDCWD</x>`).
QString descriptorPath(const QString& arg) {
    const int lt = arg.indexOf(QLatin1Char('<'));
    // The last '>' is used, so a '>' inside the path is kept; without brackets the result is
    // empty.
    const int gt = arg.lastIndexOf(QLatin1Char('>'));
    return lt < 0 || gt < lt ? QString() : arg.mid(lt + 1, gt - lt - 1);
}

// A name given relative to a folder descriptor, or to the process's own
// folder when none is given.
QString resolved(const QString& folderArg, const QString& nameArg, const QString& cwd) {
    const QString name = unquoted(nameArg);
    // An absolute name ignores the folder; an empty name (a call on the descriptor itself)
    // resolves to the folder. With "AT_FDCWD</b>" and "\"main/X\"" the result is "/b/main/X".
    if (name.startsWith(QLatin1Char('/'))) return QDir::cleanPath(name);
    const QString folder = folderArg.isEmpty() ? cwd : descriptorPath(folderArg);
    // Empty when the descriptor shows no path; the caller then drops the call.
    if (folder.isEmpty()) return {};
    return QDir::cleanPath(name.isEmpty() ? folder : folder + QLatin1Char('/') + name);
}

// A line with no '=' has an empty return and counts as failed, as does any negative return.
bool failed(const Call& c) { return c.returned.startsWith(QLatin1Char('-')) || c.returned.isEmpty(); }

// Whether an open's flags write or make the file (an unnamed file counts
// by the name it is given later).
bool writes(const QString& flags) {
    if (flags.contains(QLatin1String("O_TMPFILE"))) return false;
    // Flags are matched as substrings of strace's text such as "O_WRONLY|O_CREAT|O_TRUNC"; O_CREAT
    // alone counts, and a read-only open with none of these does not.
    for (const char* f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
        if (flags.contains(QLatin1String(f))) return true;
    return false;
}

}  // namespace

QList<Name> namesWritten(const faults::Job& job, const QString& under, QString* why) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) {
        if (why) *why = QStringLiteral("strace is not installed");
        return {};
    }
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    QProcess p;
    p.setProcessEnvironment(faults::underTracer(job.env));
    p.setWorkingDirectory(job.workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // -ff gives each process its own trace.<pid> file, -qq drops attach and exit notes, -y prints
    // the path after each descriptor, and -ttt stamps each line with seconds since the epoch.
    p.start(strace, QStringList{QStringLiteral("-ff"), QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-ttt"),
                                QStringLiteral("-o"), log, QStringLiteral("-e"),
                                QStringLiteral("trace=") + kCalls.join(QLatin1Char(',')), QStringLiteral("--"),
                                job.program}
                        + job.args);
    // The tracer gets 30 seconds to start and then the job's own timeout; on either failing it is
    // killed and the list is empty, with its merged output in `why`.
    if (!p.waitForStarted(30000) || !p.waitForFinished(job.timeoutMs)) {
        p.kill();
        p.waitForFinished(30000);
        if (why) *why = QStringLiteral("the traced run did not end: ") + QString::fromLocal8Bit(p.readAll());
        return {};
    }
    const QString root = QDir::cleanPath(under);
    // Each process's calls in a file of its own (trace.<pid>), each call
    // with its time, so that the names come in the run's order.
    QDir dir(scratch.path());
    const QStringList files = dir.entryList({QStringLiteral("trace.*")}, QDir::Files);
    struct Made {
        double at;
        Name name;
    };
    std::vector<Made> made;
    const QString first = QFileInfo(job.program).fileName();
    for (const QString& file : files) {
        QFile f(dir.filePath(file));
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Each process's file starts from the job's program and working folder, then follows its
        // own execve and chdir lines and any AT_FDCWD<...> path strace shows.
        QString program = first;
        QString cwd = job.workDir;
        for (const QString& stamped : QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'))) {
            const int space = stamped.indexOf(QLatin1Char(' '));
            if (space <= 0) continue;
            const double at = stamped.left(space).toDouble();
            const QString line = stamped.mid(space + 1);
            Call c;
            if (!parse(line, &c)) continue;
            // The working folder is taken from the AT_FDCWD annotation before the failure check,
            // so even a failed call keeps it current.
            if (c.args.contains(QStringLiteral("AT_FDCWD")) || line.contains(QLatin1String("AT_FDCWD<"))) {
                const int at = line.indexOf(QLatin1String("AT_FDCWD<"));
                if (at >= 0) cwd = descriptorPath(line.mid(at, line.indexOf(QLatin1Char('>'), at) - at + 1));
            }
            if (failed(c)) continue;
            QString path;
            bool folder = false;
            const QString& n = c.name;
            if (n == QLatin1String("execve") && !c.args.isEmpty()) {
                // Later names in this file are credited to the new program's file name, e.g.
                // "/usr/bin/sh" gives "sh".
                program = QFileInfo(unquoted(c.args[0])).fileName();
                continue;
            } else if (n == QLatin1String("chdir") && !c.args.isEmpty()) {
                cwd = resolved({}, c.args[0], cwd);
                continue;
            } else if (n == QLatin1String("open") && c.args.size() >= 2) {
                if (writes(c.args[1])) path = resolved({}, c.args[0], cwd);
            } else if (n == QLatin1String("openat") && c.args.size() >= 3) {
                if (writes(c.args[2])) path = resolved(c.args[0], c.args[1], cwd);
            } else if (n == QLatin1String("openat2") && c.args.size() >= 3) {
                if (writes(c.args[2])) path = resolved(c.args[0], c.args[1], cwd);
            } else if ((n == QLatin1String("creat") || n == QLatin1String("truncate") || n == QLatin1String("mknod"))
                       && !c.args.isEmpty()) {
                path = resolved({}, c.args[0], cwd);
            } else if ((n == QLatin1String("mkdir")) && !c.args.isEmpty()) {
                path = resolved({}, c.args[0], cwd);
                folder = true;
            } else if ((n == QLatin1String("mkdirat") || n == QLatin1String("mknodat")) && c.args.size() >= 2) {
                path = resolved(c.args[0], c.args[1], cwd);
                folder = n == QLatin1String("mkdirat");
            } else if ((n == QLatin1String("rename") || n == QLatin1String("link") || n == QLatin1String("symlink"))
                       && c.args.size() >= 2) {
                // The name made is the second argument; symlink's first argument is the link's
                // text, not a name written.
                path = resolved({}, c.args[1], cwd);
            } else if (n == QLatin1String("symlinkat") && c.args.size() >= 3) {
                path = resolved(c.args[1], c.args[2], cwd);
            } else if ((n == QLatin1String("renameat") || n == QLatin1String("renameat2")
                        || n == QLatin1String("linkat"))
                       && c.args.size() >= 4) {
                // The new name's folder descriptor and name are the third and fourth arguments.
                path = resolved(c.args[2], c.args[3], cwd);
            }
            // Names outside the root, or ones that could not be resolved, are dropped.
            if (path.isEmpty() || !below(path, root)) continue;
            made.push_back(Made{at, Name{path, n, program, folder}});
        }
    }
    // The stable sort merges all processes' files into run order, calls with equal stamps keeping
    // the order they were read in; then each path is kept only at its first write, so its call and
    // program are those of that write.
    std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) { return a.at < b.at; });
    QList<Name> out;
    QSet<QString> seen;
    for (const Made& m : made) {
        if (seen.contains(m.name.path)) continue;
        seen.insert(m.name.path);
        out.append(m.name);
    }
    if (out.isEmpty() && why) *why = QStringLiteral("the job wrote no name below ") + root;
    return out;
}

const char* standName(Stand s) {
    switch (s) {
        case Stand::Symlink: return "a link to a file outside";
        case Stand::SecondName: return "a second name of a file outside";
        case Stand::Dangling: return "a link to nothing";
        case Stand::Channel: return "a channel";
        case Stand::Folder: return "a folder";
    }
    // Reached only for a value outside the enum.
    return "?";
}

bool lay(Stand s, const QString& at, const QString& outside, QString* why) {
    const QByteArray host = QFile::encodeName(at);
    const QByteArray there = QFile::encodeName(outside);
    struct stat st {};
    // lstat does not follow a link, so a link is removed as itself and its target stays; a folder
    // is removed with everything in it.
    if (::lstat(host.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode) ? !QDir(at).removeRecursively() : ::unlink(host.constData()) != 0) {
            if (why) *why = QStringLiteral("cannot clear %1: %2").arg(at, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    int rc = 0;
    switch (s) {
        case Stand::Symlink: rc = ::symlink(there.constData(), host.constData()); break;
        case Stand::SecondName: rc = ::link(there.constData(), host.constData()); break;
        // The link leads to the outside file's name plus ".none", a name nothing has made.
        case Stand::Dangling: rc = ::symlink((there + ".none").constData(), host.constData()); break;
        case Stand::Channel: rc = ::mkfifo(host.constData(), 0666); break;
        case Stand::Folder: rc = ::mkdir(host.constData(), 0777); break;
    }
    // errno is read right after the failing call, before anything else can change it.
    if (rc != 0 && why)
        *why = QStringLiteral("cannot lay %1 at %2: %3")
                   .arg(QLatin1String(standName(s)), at, QString::fromLocal8Bit(std::strerror(errno)));
    return rc == 0;
}

// Each program appears once, in the order of the first name it wrote.
QStringList programsOf(const QList<Name>& names) {
    QStringList out;
    for (const Name& n : names)
        if (!out.contains(n.program)) out << n.program;
    return out;
}

}  // namespace written
