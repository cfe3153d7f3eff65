/*
 * Bridges the server's Qt-typed process calls to the posix layer, converting every string through
 * the local file-name encoding in both directions. The first startProcess call hands watchChild
 * and forgetChild to posix::setChildHooks. With an event loop, each started child then gets a
 * notifier on its process descriptor, which collects the child once it becomes readable. The
 * process list is built from the numbered folders of /proc. The routines called by name below
 * match those entries by executable name, or read this program's own /proc/self/status.
 */
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/posix/Process.h"
#include "platform/Windows.h"
#include "platform/WholeFile.h"

namespace plat {
namespace {

// Strings cross to the posix layer in the encoding QFile uses for file names, so a name with
// non-ASCII letters comes back unchanged through fromLocal.
std::string local(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString fromLocal(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }

QStringList fromLocal(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v) out << fromLocal(s);
    return out;
}

// ---- /proc -----------------------------------------------------------------

// Fields of /proc/<pid>/stat after the command name: [0] state, [1] ppid, ...
bool readStat(qint64 pid, std::vector<std::string>& fields) { return posix::readStat(long(pid), fields); }

// Tries three sources in turn: the target of the exe link, the first NUL-separated word of
// cmdline, then comm; empty when none of them can be read.
QString exeNameOf(qint64 pid) {
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QString target = QFile::symLinkTarget(base + QStringLiteral("exe"));
    if (!target.isEmpty()) {
        // The link of a program whose file was replaced or removed ends in " (deleted)", and
        // chopping those 10 characters leaves the bare file name.
        if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
        return QFileInfo(target).fileName();
    }
    const WholeFile cmd = readWholeFile(base + QStringLiteral("cmdline"));
    if (cmd.ok()) {
        // Only argv[0] is kept, and QFileInfo drops its folder, so "/usr/bin/sleep" gives "sleep".
        const QByteArray argv0 = cmd.bytes.split('\0').value(0);
        if (!argv0.isEmpty()) return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }
    const WholeFile comm = readWholeFile(base + QStringLiteral("comm"));
    if (comm.ok()) return QString::fromLocal8Bit(comm.bytes).trimmed();
    return {};
}

// ---- children ----------------------------------------------------------------

// With an event loop, each child is collected as it ends: its process
// descriptor becomes readable then. The application holds each watch, so a
// child still running when the program ends takes its watch with it.
QHash<qint64, QPointer<QSocketNotifier>>& notifiers() {
    // Keyed by pid. A QPointer turns null once its notifier has been deleted with the application,
    // so forgetChild then finds nothing to delete.
    static QHash<qint64, QPointer<QSocketNotifier>> n;
    return n;
}

void watchChild(long pid, int pidfd) {
    QCoreApplication* app = QCoreApplication::instance();
    // No watch is set without a descriptor, without an application, or off the application's
    // thread, because a socket notifier belongs to its object's thread; such children are left to
    // reapChildren.
    if (pidfd < 0 || !app || QThread::currentThread() != app->thread()) return;
    auto* n = new QSocketNotifier(pidfd, QSocketNotifier::Read, app);
    QObject::connect(n, &QSocketNotifier::activated, n, [pid] { posix::collectChild(pid); });
    notifiers().insert(pid, n);
}

void forgetChild(long pid) {
    // take removes the pid's entry whether or not a notifier is still there. deleteLater keeps the
    // object valid until control returns to the event loop, in case this runs from within its own
    // activated signal.
    if (QSocketNotifier* n = notifiers().take(pid).data()) {
        n->setEnabled(false);
        n->deleteLater();
    }
}

}  // namespace

// ---- starting ------------------------------------------------------------------

QStringList splitCommandLine(const QString& line) { return fromLocal(posix::splitCommandLine(local(line))); }

QStringList programFolders() { return fromLocal(posix::programFolders()); }

void setSiblingsFolder(const QString& folder) { posix::setSiblingsFolder(local(folder)); }

QString findProgram(const QString& name) { return fromLocal(posix::findProgram(local(name))); }

// For the path C:\BBS\NET.EXE with arguments /N3 this gives "C:\BBS\NET.EXE" /N3; empty arguments
// add no trailing blank.
QString commandLineFor(const QString& path, const QString& arguments) {
    QString line = QLatin1Char('"') + path + QLatin1Char('"');
    if (!arguments.isEmpty()) line += QLatin1Char(' ') + arguments;
    return line;
}

StartedProcess startProcess(const StartOptions& o) {
    // A function-local static runs its initializer once, so the hooks are installed by the first
    // start and never again.
    static const bool hooked = [] {
        posix::ChildHooks h;
        h.added = watchChild;
        h.collected = forgetChild;
        posix::setChildHooks(h);
        return true;
    }();
    (void)hooked;
    posix::StartOptions p;
    p.commandLine = local(o.commandLine);
    p.title = local(o.title);
    p.show = o.show;
    p.newWindow = o.console == ConsoleMode::New;
    p.autoWindow = o.console == ConsoleMode::Auto;
    p.inheritHandles = o.inheritHandles;
    for (const FdPass& f : o.pass) p.pass.push_back({f.fd, f.childFd});
    p.workDir = local(o.workDir);
    for (const QString& kv : o.environment) p.environment.push_back(local(kv));
    p.stdinFd = o.stdinFd;
    p.stdoutFd = o.stdoutFd;
    p.stderrFd = o.stderrFd;
    const posix::Started s = posix::startProcess(p);
    StartedProcess result;
    result.pid = s.pid;
    result.window = s.window;
    result.error = fromLocal(s.error);
    return result;
}

int waitProcess(qint64 pid, int timeoutMs) { return posix::waitProcess(long(pid), timeoutMs); }

void reapChildren() { posix::reapChildren(); }

int childExitCode(qint64 pid) { return posix::childExitCode(long(pid)); }

// ---- the process list ------------------------------------------------------------

bool processSnapshot(QList<ProcessEntry>& out) {
    out.clear();
    QDir proc(QStringLiteral("/proc"));
    // Anything but a folder at /proc, whether missing or unreadable, reports failure rather than
    // an empty list.
    if (pathState(proc.path()).kind != PathKind::Folder) return false;
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        bool ok = false;
        const qint64 pid = n.toLongLong(&ok);
        // Skips non-numeric entries such as self or sys, and pids of 0 or below.
        if (!ok || pid <= 0) continue;
        std::vector<std::string> f;
        if (!readStat(pid, f)) continue;  // ended meanwhile
        ProcessEntry e;
        e.pid = pid;
        // Field [1] after the command name is the parent pid, in decimal.
        e.ppid = std::strtoll(f[1].c_str(), nullptr, 10);
        e.exeName = exeNameOf(pid);
        out << e;
    }
    return true;
}

qint64 currentProcessId() { return ::getpid(); }

quint64 processStartTime(qint64 pid) { return posix::processStartTime(long(pid)); }

bool isProcessAlive(qint64 pid) { return posix::isProcessAlive(long(pid)); }

bool isSameProcessAlive(qint64 pid, quint64 startTime) { return posix::isSameProcessAlive(long(pid), startTime); }

}  // namespace plat

// ---- the routines by name ---------------------------------------------------------

namespace {

using plat::ProcessEntry;

// Cuts at the first NUL, trims both sides and ignores case, so "CMD.EXE" matches " cmd.exe".
bool nameMatches(const QString& exe, const QString& wanted) {
    return TrimNull(exe).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// Sums the kB figures of every line whose name is one of `keys` followed by a colon. VmData 1000
// with VmStk 132 gives 1132; the result is 0 when the file cannot be read or no key is found.
double statusFigureKB(const QList<QByteArray>& keys) {
    const plat::WholeFile status = plat::readWholeFile(QStringLiteral("/proc/self/status"));
    if (!status.ok()) return 0;
    double total = 0;
    bool any = false;
    for (const QByteArray& line : plat::splitLineBytes(status.bytes)) {
        for (const QByteArray& k : keys) {
            if (!line.startsWith(k + ':')) continue;
            // "VmRSS:	    1234 kB"
            const QList<QByteArray> parts = line.mid(k.size() + 1).simplified().split(' ');
            bool ok = false;
            const double v = parts.value(0).toDouble(&ok);
            if (ok) {
                total += v;
                any = true;
            }
        }
    }
    return any ? total : 0;
}

}  // namespace

qint32 GetWindowProcessId(qint32 window) {
    if (window <= 0) return 0;
    return qint32(plat::windowProcessId(quint32(window)));
}

bool IsProcessRunning(const QString& exeName) {
    if (exeName.trimmed().isEmpty()) return false;
    QList<ProcessEntry> snap;
    if (!plat::processSnapshot(snap)) return false;
    for (const ProcessEntry& e : snap)
        if (nameMatches(e.exeName, exeName) && plat::isProcessAlive(e.pid)) return true;
    return false;
}

double GetWorkingSetKB() { return statusFigureKB({"VmRSS"}); }

// The private memory the process has committed: its data segments and stack.
double GetPageFileKB() { return statusFigureKB({"VmData", "VmStk"}); }

qint32 FindProcessWindow(qint32 pid) {
    if (pid <= 0) return 0;
    return qint32(plat::findWindowOfProcess(pid));
}

qint32 KillProcessTree(qint32 pid, bool spare) { return qint32(plat::posix::killProcessTree(pid, spare)); }

qint32 MinimizeChildWindow(qint32 parent, const QString& exeName) {
    if (parent == 0) return 0;
    QList<ProcessEntry> snap;
    // A failed snapshot leaves the list empty, so nothing is minimised and 1 is still returned;
    // only direct children for which a window is found are minimised.
    plat::processSnapshot(snap);
    for (const ProcessEntry& e : snap) {
        if (e.ppid != parent || !nameMatches(e.exeName, exeName)) continue;
        const quint32 h = plat::findWindowOfProcess(e.pid);
        if (h) plat::showWindow(h, plat::SW_SHOWMINIMIZED);
    }
    return 1;
}

QString TrimNull(const QString& text) {
    const qsizetype i = text.indexOf(QChar(0));
    return i < 0 ? text : text.left(i);
}
