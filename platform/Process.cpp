#include "platform/Process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcessEnvironment>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/Windows.h"

namespace plat {
namespace {

const QStringList& programExtensions() {
    static const QStringList exts = {QStringLiteral(".COM"), QStringLiteral(".EXE"), QStringLiteral(".BAT"),
                                     QStringLiteral(".CMD")};
    return exts;
}

bool isBatchFile(const QString& hostPath) {
    return hostPath.endsWith(QLatin1String(".BAT"), Qt::CaseInsensitive) ||
           hostPath.endsWith(QLatin1String(".CMD"), Qt::CaseInsensitive);
}

bool hasFolder(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           (name.size() >= 2 && name[1] == QLatin1Char(':'));
}

bool hasExtension(const QString& name) {
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.lastIndexOf(QLatin1Char('.')) > slash;
}

// The file a board path or a folder-and-name names, letter case ignored.
QString existingFile(const QString& path) {
    const ResolvedPath r = resolveDosPath(path);
    if (!r.ok()) return {};
    return QFileInfo(r.host).isFile() ? r.host : QString();
}

QString fileWithExtensions(const QString& path) {
    QString f = existingFile(path);
    if (!f.isEmpty()) return f;
    if (hasExtension(path)) return {};
    for (const QString& ext : programExtensions()) {
        f = existingFile(path + ext);
        if (!f.isEmpty()) return f;
    }
    return {};
}

QString searchFolders(const QString& name, const QStringList& folders) {
    for (const QString& dir : folders) {
        if (dir.isEmpty()) continue;
        const QString f = fileWithExtensions(QDir(dir).absolutePath() + QLatin1Char('/') + name);
        if (!f.isEmpty()) return f;
    }
    return {};
}

// The first word of a command line and the untouched rest after it.
void splitFirst(const QString& line, QString& first, QString& rest) {
    const QString s = line.trimmed();
    qsizetype i = 0;
    bool quoted = false;
    first.clear();
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && c.isSpace()) break;
        first += c;
    }
    rest = s.mid(i);
}

// ---- /proc -----------------------------------------------------------------

// Fields of /proc/<pid>/stat after the command name: [0] state, [1] ppid, ...
// [19] start time.
bool readStat(qint64 pid, QList<QByteArray>& fields) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray all = f.readAll();
    const qsizetype close = all.lastIndexOf(')');
    if (close < 0) return false;
    fields = all.mid(close + 2).split(' ');
    return fields.size() > 19;
}

QString exeNameOf(qint64 pid) {
    const QString base = QStringLiteral("/proc/%1/").arg(pid);
    QString target = QFile::symLinkTarget(base + QStringLiteral("exe"));
    if (!target.isEmpty()) {
        if (target.endsWith(QLatin1String(" (deleted)"))) target.chop(10);
        return QFileInfo(target).fileName();
    }
    QFile cmd(base + QStringLiteral("cmdline"));
    if (cmd.open(QIODevice::ReadOnly)) {
        const QByteArray argv0 = cmd.readAll().split('\0').value(0);
        if (!argv0.isEmpty()) return QFileInfo(QString::fromLocal8Bit(argv0)).fileName();
    }
    QFile comm(base + QStringLiteral("comm"));
    if (comm.open(QIODevice::ReadOnly)) return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return {};
}

// ---- children ----------------------------------------------------------------

int exitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The children started here, collected as they end: by the event loop when
// there is one (a pidfd becomes readable when its process ends), otherwise by
// reapChildren/waitProcess.
class Reaper {
public:
    static Reaper& instance() {
        static Reaper r;
        return r;
    }

    void add(qint64 pid) {
        Child c;
        c.pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (c.pidfd >= 0) ::fcntl(c.pidfd, F_SETFD, FD_CLOEXEC);
        QCoreApplication* app = QCoreApplication::instance();
        if (c.pidfd >= 0 && app && QThread::currentThread() == app->thread()) {
            c.notifier = new QSocketNotifier(c.pidfd, QSocketNotifier::Read);
            QObject::connect(c.notifier, &QSocketNotifier::activated, c.notifier, [pid] {
                Reaper::instance().collect(pid);
            });
        }
        children_.insert(pid, c);
    }

    bool has(qint64 pid) const { return children_.contains(pid); }

    // True when the child has ended and was collected now.
    bool collect(qint64 pid) {
        auto it = children_.find(pid);
        if (it == children_.end()) return false;
        int status = 0;
        const pid_t r = ::waitpid(pid_t(pid), &status, WNOHANG);
        if (r == 0) return false;
        remember(pid, r == pid_t(pid) ? exitCodeOf(status) : -1);
        return true;
    }

    void collectAll() {
        const QList<qint64> pids = children_.keys();
        for (qint64 pid : pids) collect(pid);
    }

    int wait(qint64 pid, int timeoutMs) {
        if (!children_.contains(pid)) return exitCodes_.value(pid, -1);
        QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
        const int pidfd = children_.value(pid).pidfd;
        for (;;) {
            if (timeoutMs < 0 && pidfd < 0) {
                int status = 0;
                pid_t r;
                do {
                    r = ::waitpid(pid_t(pid), &status, 0);
                } while (r < 0 && errno == EINTR);
                remember(pid, r == pid_t(pid) ? exitCodeOf(status) : -1);
                return exitCodes_.value(pid, -1);
            }
            if (collect(pid)) return exitCodes_.value(pid, -1);
            if (deadline.hasExpired()) return -1;
            const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
            if (pidfd >= 0) {
                pollfd p{pidfd, POLLIN, 0};
                ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, 1000)));
            } else {
                const timespec ts{0, 2 * 1000 * 1000};
                ::nanosleep(&ts, nullptr);
            }
        }
    }

    int exitCode(qint64 pid) const { return exitCodes_.value(pid, -1); }

private:
    struct Child {
        int pidfd = -1;
        QSocketNotifier* notifier = nullptr;
    };

    void remember(qint64 pid, int code) {
        const Child c = children_.take(pid);
        if (c.notifier) {
            c.notifier->setEnabled(false);
            c.notifier->deleteLater();
        }
        if (c.pidfd >= 0) ::close(c.pidfd);
        if (exitCodes_.size() > 4096) exitCodes_.clear();
        exitCodes_.insert(pid, code);
    }

    QHash<qint64, Child> children_;
    QHash<qint64, int> exitCodes_;
};

// ---- the child side of a start -------------------------------------------------

// One descriptor to place in the child: `from` (this program's) becomes `to`.
struct Placement {
    int from;
    int to;
};

// Everything the child needs, prepared before fork: after fork only calls
// that are safe between fork and exec are made.
struct ChildPlan {
    std::vector<Placement> placements;  // every descriptor not placed is closed
    std::vector<int> lifted;            // room for the lifted copies, one per placement
    bool newSession = false;
    std::string workDir;
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int statusFd = -1;
    long maxFd = 1024;
};

[[noreturn]] void childFail(int statusFd) {
    const int e = errno;
    ssize_t n;
    do {
        n = ::write(statusFd, &e, sizeof e);
    } while (n < 0 && errno == EINTR);
    ::_exit(127);
}

// Runs in the child, which shares this program's memory until it runs its
// own program (vfork), with every signal blocked: each handler of ours is
// put aside before the signals are let in, so none runs in the child.
[[noreturn]] void runChild(ChildPlan& plan, char* const* argv, char* const* envp) {
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now;
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN)
            ::sigaction(sig, &dfl, nullptr);
    }
    ::sigaction(SIGPIPE, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.newSession) ::setsid();

    // Lift every source above the numbers the child will use, so placing one
    // never overwrites another still to be placed.
    int floor = 3;
    for (const Placement& p : plan.placements) floor = std::max({floor, p.from + 1, p.to + 1});
    floor = std::max(floor, plan.statusFd + 1);
    int statusFd = ::fcntl(plan.statusFd, F_DUPFD_CLOEXEC, floor);
    if (statusFd < 0) childFail(plan.statusFd);
    // (No allocation here: the room was made before the child was made.)
    int* lifted = plan.lifted.data();
    for (size_t i = 0; i < plan.placements.size(); ++i) {
        lifted[i] = ::fcntl(plan.placements[i].from, F_DUPFD_CLOEXEC, floor);
        if (lifted[i] < 0) childFail(statusFd);
    }
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
        for (int fd = 3; fd < plan.maxFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    for (size_t i = 0; i < plan.placements.size(); ++i)
        if (::dup2(lifted[i], plan.placements[i].to) < 0) childFail(statusFd);
    if (!plan.workDir.empty() && ::chdir(plan.workDir.c_str()) != 0) childFail(statusFd);
    ::execve(plan.program.c_str(), argv, envp);
    childFail(statusFd);
}

// The descriptors this program was handed by the program that started it.
QList<int> inheritedHandles() {
    QList<int> out;
    for (const QString& t : qEnvironmentVariable("ZELK_HANDLES").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int fd = t.trimmed().toInt(&ok);
        if (ok && fd > 2) out << fd;
    }
    return out;
}

QString cmdInterpreter() {
    return searchFolders(QStringLiteral("CMD.EXE"), programFolders());
}

}  // namespace

// ---- starting ------------------------------------------------------------------

QStringList splitCommandLine(const QString& line) {
    QStringList out;
    QString cur;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && c.isSpace()) {
            if (any) out << cur;
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
    }
    if (any) out << cur;
    return out;
}

QStringList programFolders() {
    QStringList out;
    const QString bin = qEnvironmentVariable("ZELK_BIN");
    if (!bin.isEmpty()) out << bin;
    QString own;
    if (QCoreApplication::instance())
        own = QCoreApplication::applicationDirPath();
    else
        own = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    if (!own.isEmpty() && !out.contains(own)) out << own;
    return out;
}

QString findProgram(const QString& name) {
    const QString n = name.trimmed();
    if (n.isEmpty()) return {};
    if (hasFolder(n)) return fileWithExtensions(n);
    QStringList folders;
    folders << QDir::currentPath();
    folders << programFolders();
    folders << qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return searchFolders(n, folders);
}

StartedProcess startProcess(const StartOptions& o) {
    StartedProcess result;
    QString first, rest;
    splitFirst(o.commandLine, first, rest);
    if (first.isEmpty()) {
        result.error = QStringLiteral("empty command line");
        return result;
    }
    const QString program = findProgram(first);
    if (program.isEmpty()) {
        result.error = QStringLiteral("program not found: %1").arg(first);
        return result;
    }

    ChildPlan plan;
    QStringList args;
    if (isBatchFile(program)) {
        const QString cmd = cmdInterpreter();
        if (cmd.isEmpty()) {
            result.error = QStringLiteral("CMD.EXE not found next to the program");
            return result;
        }
        // A batch named relative to here must still be found from the new
        // working folder.
        QString line = o.commandLine.trimmed();
        if (!o.workDir.isEmpty() && !hasFolder(first))
            line = QLatin1Char('"') + program + QLatin1Char('"') + rest;
        plan.program = QFile::encodeName(cmd).toStdString();
        args << cmd << QStringLiteral("/C") << line;
    } else {
        plan.program = QFile::encodeName(program).toStdString();
        args << program << splitCommandLine(rest);
    }
    for (const QString& a : args) plan.args.push_back(a.toLocal8Bit().toStdString());

    if (!o.workDir.isEmpty()) {
        const ResolvedPath wd = resolveDosPath(o.workDir);
        if (!wd.ok() || !QFileInfo(wd.host).isDir()) {
            result.error = QStringLiteral("working folder not found: %1").arg(o.workDir);
            return result;
        }
        plan.workDir = QFile::encodeName(wd.host).toStdString();
    }

    const quint32 ownWindow = currentWindow();
    const int ownKeys = keyChannelFd();
    bool newWindow = o.console == ConsoleMode::New || (o.console == ConsoleMode::Auto && ownWindow == 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::vector<int> toClose;  // this program's copies, closed after the start
    quint32 window = 0;
    int keyFd = -1;
    if (newWindow) {
        window = detail::createWindow(keyFd, result.error);
        if (!window) return result;
        toClose.push_back(keyFd);
        env.insert(QStringLiteral("ZELK_WINDOW"), QString::number(window));
        env.insert(QStringLiteral("ZELK_KEYS"), QString::number(keyFd));
        plan.newSession = true;
    } else if (ownKeys >= 0) {
        keyFd = ownKeys;
    } else {
        env.remove(QStringLiteral("ZELK_WINDOW"));
        env.remove(QStringLiteral("ZELK_KEYS"));
    }
    for (const QString& kv : o.environment) {
        const qsizetype eq = kv.indexOf(QLatin1Char('='));
        if (eq > 0) env.insert(kv.left(eq), kv.mid(eq + 1));
    }
    auto fail = [&](const QString& why) {
        for (int fd : toClose) ::close(fd);
        if (window) detail::discardWindow(window);
        result = StartedProcess{};
        result.error = why;
        return result;
    };

    // Standard handles.
    int stdFds[3] = {o.stdinFd, o.stdoutFd, o.stderrFd};
    if (newWindow) {
        if (stdFds[0] < 0) {
            stdFds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            toClose.push_back(stdFds[0]);
        }
        if (stdFds[1] < 0 || stdFds[2] < 0) {
            const QByteArray scr = QFile::encodeName(detail::screenFile(window));
            const int fd = ::open(scr.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            toClose.push_back(fd);
            if (stdFds[1] < 0) stdFds[1] = fd;
            if (stdFds[2] < 0) stdFds[2] = fd;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (stdFds[i] < 0) stdFds[i] = i;  // keep this program's own
        if (::fcntl(stdFds[i], F_GETFD) < 0) {
            // A closed standard handle stays closed in the child.
            continue;
        }
        plan.placements.push_back({stdFds[i], i});
    }
    QList<int> handed;  // what the child may pass on in its turn
    for (const FdPass& p : o.pass) {
        const int to = p.childFd >= 0 ? p.childFd : p.fd;
        if (::fcntl(p.fd, F_GETFD) < 0) return fail(QStringLiteral("descriptor %1 is not open").arg(p.fd));
        if (to <= 2 || to == keyFd || handed.contains(to))
            return fail(QStringLiteral("descriptor %1 is taken in the child").arg(to));
        plan.placements.push_back({p.fd, to});
        handed << to;
    }
    if (o.inheritHandles) {
        for (int fd : inheritedHandles()) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags < 0 || (flags & FD_CLOEXEC) || fd == keyFd || handed.contains(fd)) continue;
            plan.placements.push_back({fd, fd});
            handed << fd;
        }
    }
    if (keyFd >= 0) plan.placements.push_back({keyFd, keyFd});
    QStringList handedText;
    for (int fd : handed) handedText << QString::number(fd);
    if (handed.isEmpty()) env.remove(QStringLiteral("ZELK_HANDLES"));
    else env.insert(QStringLiteral("ZELK_HANDLES"), handedText.join(QLatin1Char(',')));
    plan.lifted.assign(plan.placements.size(), -1);
    for (const QString& kv : env.toStringList()) plan.env.push_back(kv.toLocal8Bit().toStdString());
    plan.maxFd = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);

    int status[2];
    if (::pipe2(status, O_CLOEXEC) != 0) return fail(QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    plan.statusFd = status[1];

    std::vector<char*> argv, envp;
    for (std::string& s : plan.args) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string& s : plan.env) envp.push_back(s.data());
    envp.push_back(nullptr);

    // The child borrows this program's memory until it runs its program
    // instead of copying it: copying a large program's memory map would hold
    // up every start (a node start among them) by milliseconds.
    sigset_t all, mask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    const pid_t pid = ::vfork();
    if (pid == 0) runChild(plan, argv.data(), envp.data());
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(status[1]);
    if (pid < 0) {
        ::close(status[0]);
        return fail(QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(strerror(forkError))));
    }
    int childErrno = 0;
    ssize_t n;
    do {
        n = ::read(status[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(status[0]);
    if (n == ssize_t(sizeof childErrno)) {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return fail(QStringLiteral("cannot run %1: %2").arg(program, QString::fromLocal8Bit(strerror(childErrno))));
    }

    Reaper::instance().add(pid);
    if (window) {
        QString title = o.title;
        if (title.isEmpty()) title = first;
        detail::attachWindow(window, pid, title, o.show);
    }
    for (int fd : toClose) ::close(fd);
    result.pid = pid;
    result.window = window;
    return result;
}

int waitProcess(qint64 pid, int timeoutMs) { return Reaper::instance().wait(pid, timeoutMs); }

void reapChildren() { Reaper::instance().collectAll(); }

int childExitCode(qint64 pid) { return Reaper::instance().exitCode(pid); }

// ---- the process list ------------------------------------------------------------

bool processSnapshot(QList<ProcessEntry>& out) {
    out.clear();
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists()) return false;
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        bool ok = false;
        const qint64 pid = n.toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        QList<QByteArray> f;
        if (!readStat(pid, f)) continue;  // ended meanwhile
        ProcessEntry e;
        e.pid = pid;
        e.ppid = f[1].toLongLong();
        e.exeName = exeNameOf(pid);
        out << e;
    }
    return true;
}

qint64 currentProcessId() { return ::getpid(); }

quint64 processStartTime(qint64 pid) {
    if (pid <= 0) return 0;
    QList<QByteArray> f;
    if (!readStat(pid, f)) return 0;
    return f[19].toULongLong();
}

bool isProcessAlive(qint64 pid) {
    if (pid <= 0) return false;
    if (Reaper::instance().has(pid)) Reaper::instance().collect(pid);
    QList<QByteArray> f;
    if (!readStat(pid, f)) return false;
    return f[0] != "Z" && f[0] != "X" && f[0] != "x";
}

bool isSameProcessAlive(qint64 pid, quint64 startTime) {
    if (!isProcessAlive(pid)) return false;
    return startTime == 0 || processStartTime(pid) == startTime;
}

}  // namespace plat

// ---- the routines by name ---------------------------------------------------------

namespace {

using plat::ProcessEntry;

// One process of a tree being ended, held by a process descriptor so that a
// signal never reaches another process that was given the same id meanwhile.
struct Member {
    qint64 pid = 0;
    int pidfd = -1;  // -1: no descriptor (signals go by id)
};

// What the kill reads of a process: its parent, session, state and start.
struct ProcState {
    qint64 pid = 0;
    qint64 ppid = 0;
    qint64 session = 0;
    char state = '?';
    quint64 start = 0;
};

bool readProcState(qint64 pid, ProcState& s) {
    QList<QByteArray> f;
    if (!plat::readStat(pid, f)) return false;
    s.pid = pid;
    s.state = f[0].isEmpty() ? '?' : f[0][0];
    s.ppid = f[1].toLongLong();
    s.session = f[3].toLongLong();
    s.start = f[19].toULongLong();
    return true;
}

QList<ProcState> processStates() {
    QList<ProcState> out;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : names) {
        bool ok = false;
        const qint64 pid = n.toLongLong(&ok);
        ProcState s;
        if (ok && pid > 0 && readProcState(pid, s)) out << s;  // else ended meanwhile
    }
    return out;
}

bool ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

void signalMember(const Member& m, int sig) {
    if (m.pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, m.pidfd, sig, nullptr, 0u) == 0) return;
    if (m.pidfd < 0) ::kill(pid_t(m.pid), sig);
}

// True once the member has ended (a zombie has).
bool memberGone(const Member& m) {
    if (m.pidfd >= 0) {
        pollfd p{m.pidfd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    ProcState s;
    return !readProcState(m.pid, s) || ended(s.state);
}

// True once the member can run no more: stopped or ended.
bool memberHalted(const Member& m, quint64 start) {
    if (memberGone(m)) return true;
    ProcState s;
    if (!readProcState(m.pid, s) || s.start != start) return true;
    return s.state == 'T' || s.state == 't' || ended(s.state);
}

void pause2ms() {
    const timespec ts{0, 2 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
}

// The tree of a process, frozen: the process, its descendants and - when it
// leads a session of its own, as a program started with a window of its own
// does - every process of that session, also one whose parent has ended
// meanwhile. Each is stopped as soon as it is found; the list is walked again
// once every process found is seen stopped, until a walk finds no new one.
// A stopped process starts nothing and runs no further line, so when the tree
// is then ended nothing in it has gone on: an interpreter never sees its
// program end and goes on to the next line of its batch file.
class FrozenTree {
public:
    explicit FrozenTree(qint64 root) : root_(root) {
        ProcState s;
        if (readProcState(root, s) && !ended(s.state)) {
            leadsSession_ = s.session == root;
            add(s);
        }
        // Enough for a process to be scheduled and stop on a loaded machine;
        // one that cannot stop (held in the kernel) is ended unstopped.
        QDeadlineTimer deadline(5000);
        for (;;) {
            while (!allHalted() && !deadline.hasExpired()) pause2ms();
            if (!addNewcomers()) break;
            // Past the limit what is found by now is ended, stopped or not:
            // the walk never goes on for ever.
            if (deadline.hasExpired()) break;
        }
    }
    ~FrozenTree() {
        for (const Member& m : members_)
            if (m.pidfd >= 0) ::close(m.pidfd);
    }
    FrozenTree(const FrozenTree&) = delete;
    FrozenTree& operator=(const FrozenTree&) = delete;

    // Ends every process of the tree but the root when it is spared; a spared
    // root runs on.
    void end(bool spareRoot) {
        for (const Member& m : members_)
            if (!(spareRoot && m.pid == root_)) signalMember(m, SIGKILL);
        if (spareRoot)
            for (const Member& m : members_)
                if (m.pid == root_) signalMember(m, SIGCONT);
    }

    // True once every ended process of the tree is gone.
    bool endedAll(bool spareRoot) const {
        for (const Member& m : members_)
            if (!(spareRoot && m.pid == root_) && !memberGone(m)) return false;
        return true;
    }

private:
    void add(const ProcState& s) {
        known_.insert(s.pid);
        // This program never stops or ends itself this way; it is a parent
        // of the tree only when it is the root itself.
        if (s.pid == self_) {
            if (self_ == root_) parents_.insert(self_);
            return;
        }
        Member m;
        m.pid = s.pid;
        m.pidfd = int(::syscall(SYS_pidfd_open, pid_t(s.pid), 0));
        if (m.pidfd >= 0) {
            ::fcntl(m.pidfd, F_SETFD, FD_CLOEXEC);
            // The descriptor holds the process that was read only when the
            // id still names it now.
            ProcState again;
            if (!readProcState(s.pid, again) || again.start != s.start) {
                ::close(m.pidfd);
                return;
            }
        } else if (errno == ESRCH) {
            return;  // ended meanwhile
        }
        signalMember(m, SIGSTOP);
        members_ << m;
        starts_ << s.start;
        parents_.insert(s.pid);
    }

    bool allHalted() const {
        for (qsizetype i = 0; i < members_.size(); ++i)
            if (!memberHalted(members_[i], starts_[i])) return false;
        return true;
    }

    // Stops the processes of the tree not seen before; false when there were none.
    bool addNewcomers() {
        const QList<ProcState> all = processStates();
        bool grew = false;
        for (bool more = true; more;) {
            more = false;
            for (const ProcState& s : all) {
                if (known_.contains(s.pid) || ended(s.state)) continue;
                // A child of a stopped process of the tree: a stopped process
                // cannot end, so its id still names it. (An id merely seen
                // may belong to another process by now.)
                if (!parents_.contains(s.ppid) && !(leadsSession_ && s.session == root_)) continue;
                add(s);
                more = grew = true;
            }
        }
        return grew;
    }

    qint64 root_;
    qint64 self_ = ::getpid();
    bool leadsSession_ = false;
    QSet<qint64> known_;    // every process looked at
    QSet<qint64> parents_;  // the stopped ones (and this program when it is the root)
    QList<Member> members_;
    QList<quint64> starts_;
};

bool nameMatches(const QString& exe, const QString& wanted) {
    return TrimNull(exe).trimmed().compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

double statusFigureKB(const QList<QByteArray>& keys) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    double total = 0;
    bool any = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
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

qint32 KillProcessTree(qint32 pid, bool spare) {
    if (pid <= 0) return 0;
    FrozenTree tree(pid);
    tree.end(spare);
    QDeadlineTimer deadline(10000);
    for (;;) {
        plat::reapChildren();
        if (tree.endedAll(spare)) return 1;
        if (deadline.hasExpired()) return 0;
        pause2ms();
    }
}

qint32 MinimizeChildWindow(qint32 parent, const QString& exeName) {
    if (parent == 0) return 0;
    QList<ProcessEntry> snap;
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
