#include "tests/common/FaultSweep.h"
#include "tests/common/ProcessState.h"
#include "tests/common/Sanitizers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <map>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace faults {

QProcessEnvironment underTracer(QProcessEnvironment env) {
    return sanitizers::withOption(std::move(env), QStringLiteral("detect_leaks=0"));
}

namespace {

QString straceProgram() { return QStandardPaths::findExecutable(QStringLiteral("strace")); }

// The same hash order in every run, so that a run under the trace makes its
// calls in the order of the run that was counted.
QProcessEnvironment fixed(QProcessEnvironment env) {
    env.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
    return underTracer(env);
}

Result runTraced(const Job& job, const QStringList& straceArgs) {
    Result r;
    QProcess p;
    p.setProcessEnvironment(fixed(job.env));
    p.setWorkingDirectory(job.workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = straceArgs;
    args << QStringLiteral("--") << job.program << job.args;
    p.start(straceProgram(), args);
    if (!p.waitForStarted(30000)) {
        r.output = "strace could not be started";
        return r;
    }
    if (!p.waitForFinished(job.timeoutMs)) {
        r.timedOut = true;
        p.kill();
        p.waitForFinished(30000);
    }
    r.output = p.readAll();
    if (p.exitStatus() == QProcess::CrashExit) {
        r.killed = true;
    } else if (p.exitCode() >= 128 && p.exitCode() < 160) {
        // strace reports a tracee a signal ended as 128 + the signal when it
        // cannot end itself the same way.
        r.killed = true;
    } else {
        r.exitCode = p.exitCode();
    }
    return r;
}

QString faultWord(Fault f) {
    switch (f) {
        case Fault::Kill: return QStringLiteral("kill");
        case Fault::NoSpace: return QStringLiteral("ENOSPC");
        case Fault::IoError: return QStringLiteral("EIO");
        case Fault::ReaderGone: return QStringLiteral("reader gone");
        case Fault::NotSupported: return QStringLiteral("EOPNOTSUPP");
        case Fault::IsFolder: return QStringLiteral("EISDIR");
    }
    return {};
}

QString injection(Fault f) {
    switch (f) {
        case Fault::Kill: return QStringLiteral("signal=SIGKILL");
        case Fault::NoSpace: return QStringLiteral("error=ENOSPC");
        case Fault::IoError: return QStringLiteral("error=EIO");
        case Fault::ReaderGone: return QStringLiteral("error=EPIPE:signal=SIGPIPE");
        case Fault::NotSupported: return QStringLiteral("error=EOPNOTSUPP");
        case Fault::IsFolder: return QStringLiteral("error=EISDIR");
    }
    return {};
}

bool below(const QString& path, const QString& under) {
    return path == under || path.startsWith(under + QLatin1Char('/'));
}

// The file below `under` that a line of the trace (strace -y) names: a
// descriptor's file (`5</x/y>`), an absolute path, or a relative one taken
// from the folder of the descriptor printed before it (`AT_FDCWD</x>`).
QString targetOf(const QString& line, const QString& under) {
    static const QRegularExpression token(QStringLiteral(R"re(<(/[^>]*)>|"((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression returned(QStringLiteral(R"(\)\s+= )"));
    const int result = line.lastIndexOf(returned);
    const QString named = result < 0 ? line : line.left(result);  // not what the call returned
    QString folder;
    auto it = token.globalMatch(named);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString file = m.captured(1);
        if (!file.isEmpty()) {
            if (named.left(m.capturedStart(0)).endsWith(QLatin1String("AT_FDCWD")))
                folder = file;  // the folder a relative name below is taken from
            else if (below(file, under))
                return file;  // a descriptor's file
            continue;
        }
        const QString text = m.captured(2);
        if (text.isEmpty()) continue;
        const QString path = QDir::cleanPath(text.startsWith(QLatin1Char('/')) ? text : folder + QLatin1Char('/') + text);
        if (below(path, under)) return path;
    }
    return {};
}

// A program built with the sanitizers (scripts/sanitize.sh) makes calls of
// its runtime's beside its own: UndefinedBehaviorSanitizer's check of an
// object's type first tests the memory before the type's table with a
// write to a pipe of its own, which it then closes, and it does so at the
// first check of each type, wherever in the run the program happens to make
// it (a folder's listing kept or let go with the clock decides some). Those
// calls are not the program's and move from run to run: a call is counted,
// and a fault injected, only where the program itself made it, so that a
// fault lands at the same call of the program's in every run.
constexpr bool kSanitized = sanitizers::kBuilt;

// Whether a file is one of the sanitizers' runtime libraries.
bool sanitizerRuntime(QStringView path) {
    static const QRegularExpression name(QStringLiteral(R"((^|/)lib(a|ub|l|t|hwa)san\.so)"));
    return name.match(path.toString()).hasMatch();
}

// The counting run's options: under the sanitizers, each call with the
// frames it was made from, the innermost first (strace -k).
QStringList countingArgs(const QString& log, const QString& calls) {
    QStringList args{QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-s"), QStringLiteral("0"),
                     QStringLiteral("-o"), log, QStringLiteral("-e"), QStringLiteral("trace=") + calls};
    if (kSanitized) args.prepend(QStringLiteral("-k"));
    return args;
}

// The lines of a counting run's trace that are calls the program made: the
// frames strace -k prints below a call are dropped, and with them a call
// whose innermost frame lies in a sanitizer's runtime.
QStringList programCalls(const QString& trace) {
    static const QString frame = QStringLiteral(" > ");
    const QStringList lines = trace.split(QLatin1Char('\n'));
    QStringList out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.startsWith(frame) || line.isEmpty()) continue;
        if (i + 1 < lines.size() && lines[i + 1].startsWith(frame)) {
            const QString top = lines[i + 1].mid(frame.size());
            if (sanitizerRuntime(QStringView(top).left(top.indexOf(QLatin1Char('('))))) continue;
        }
        out << line;
    }
    return out;
}

// The sanitized programs' faults are injected by this process itself (see
// kSanitized): strace counts every call of a name, whoever made it.
#if defined(__x86_64__)
constexpr bool kOwnInjection = kSanitized;

long callNumber(const QString& name) {
    static const QMap<QString, long> numbers = {
        {QStringLiteral("read"), SYS_read},           {QStringLiteral("pread64"), SYS_pread64},
        {QStringLiteral("write"), SYS_write},         {QStringLiteral("pwrite64"), SYS_pwrite64},
        {QStringLiteral("writev"), SYS_writev},       {QStringLiteral("close"), SYS_close},
        {QStringLiteral("open"), SYS_open},           {QStringLiteral("openat"), SYS_openat},
        {QStringLiteral("rename"), SYS_rename},       {QStringLiteral("renameat"), SYS_renameat},
        {QStringLiteral("renameat2"), SYS_renameat2}, {QStringLiteral("link"), SYS_link},
        {QStringLiteral("linkat"), SYS_linkat},       {QStringLiteral("unlink"), SYS_unlink},
        {QStringLiteral("unlinkat"), SYS_unlinkat},   {QStringLiteral("mkdir"), SYS_mkdir},
        {QStringLiteral("mkdirat"), SYS_mkdirat},     {QStringLiteral("rmdir"), SYS_rmdir},
        {QStringLiteral("fsync"), SYS_fsync},         {QStringLiteral("fdatasync"), SYS_fdatasync},
        {QStringLiteral("ftruncate"), SYS_ftruncate}, {QStringLiteral("fchmod"), SYS_fchmod},
        {QStringLiteral("fchown"), SYS_fchown},       {QStringLiteral("symlink"), SYS_symlink},
        {QStringLiteral("symlinkat"), SYS_symlinkat},
    };
    return numbers.value(name, -1);
}

// Which code of a process's its calls come from: the ranges of its
// mappings, each marked whether it is a sanitizer's runtime (read again
// when a call comes from a range not yet seen: a library loaded since).
class RuntimeRanges {
public:
    explicit RuntimeRanges(pid_t pid) : pid_(pid) {}
    bool holds(quint64 address) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const Range& r : ranges_)
                if (address >= r.low && address < r.high) return r.sanitizer;
            if (pass == 0) read();
        }
        return false;
    }

private:
    struct Range {
        quint64 low = 0, high = 0;
        bool sanitizer = false;
    };
    void read() {
        ranges_.clear();
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid_));
        if (!maps.open(QIODevice::ReadOnly)) return;
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.isEmpty()) continue;
            const QList<QByteArray> span = cols[0].split('-');
            if (span.size() != 2) continue;
            ranges_.push_back(Range{span[0].toULongLong(nullptr, 16), span[1].toULongLong(nullptr, 16),
                                    cols.size() >= 6 && sanitizerRuntime(QString::fromLocal8Bit(cols[5]))});
        }
    }
    pid_t pid_;
    std::vector<Range> ranges_;
};

int errorOf(Fault f) {
    switch (f) {
        case Fault::NoSpace: return ENOSPC;
        case Fault::IoError: return EIO;
        case Fault::ReaderGone: return EPIPE;
        case Fault::NotSupported: return EOPNOTSUPP;
        case Fault::IsFolder: return EISDIR;
        case Fault::Kill: break;
    }
    return 0;
}

// The job run under this process's own trace, with each step's fault at
// the step's call of the program's own (as strace would: a kill before the
// call is made, an error instead of it, the reader gone as an EPIPE with
// SIGPIPE). Its output, both channels, as a QProcess would take it.
Result runInjected(const Job& job, const QList<Step>& steps) {
    Result r;
    struct Planned {
        int nth = 0;
        Fault fault = Fault::Kill;
        int seen = 0;
    };
    std::map<long, Planned> plan;
    for (const Step& s : steps) {
        const long nr = callNumber(s.call);
        if (nr < 0) {
            r.output = "no system call number known for " + s.call.toLocal8Bit();
            return r;
        }
        plan[nr] = Planned{s.nth, s.fault};
    }
    // All the child needs, made before the fork.
    std::vector<QByteArray> argStore{QFile::encodeName(job.program)};
    for (const QString& a : job.args) argStore.push_back(a.toLocal8Bit());
    std::vector<QByteArray> envStore;
    for (const QString& e : fixed(job.env).toStringList()) envStore.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    for (QByteArray& e : envStore) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(job.workDir);
    int out[2] = {-1, -1}, in[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
        r.output = "no pipe for the job";
        for (int fd : {out[0], out[1], in[0], in[1]})
            if (fd >= 0) ::close(fd);
        return r;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!dir.isEmpty() && ::chdir(dir.constData()) != 0) ::_exit(127);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(127);
        ::raise(SIGSTOP);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    if (pid < 0) {
        ::close(out[0]);
        ::close(in[1]);
        r.output = "the job could not be started";
        return r;
    }
    // Its output is read as it comes; past its time it is killed.
    std::mutex endLock;
    bool ended = false;
    std::atomic<bool> timedOut{false};
    QByteArray said;
    std::thread reader([&] {
        QElapsedTimer clock;
        clock.start();
        char buf[4096];
        for (;;) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                const ssize_t got = ::read(out[0], buf, sizeof buf);
                if (got > 0) {
                    said.append(buf, qsizetype(got));
                    continue;
                }
                if (got < 0 && errno == EINTR) continue;
                break;  // every writer has gone
            }
            const std::lock_guard<std::mutex> hold(endLock);
            if (ended) break;  // a program it started may hold the pipe still
            if (!timedOut && clock.elapsed() > job.timeoutMs) {
                timedOut = true;
                ::kill(pid, SIGKILL);
            }
        }
    });
    RuntimeRanges runtime(pid);
    int pendingError = 0;
    bool pendingSignal = false;
    bool started = false;
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, __WALL) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            const std::lock_guard<std::mutex> hold(endLock);
            ended = true;
            if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
            else r.killed = true;
            break;
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        int deliver = 0;
        if (!started) {
            // Its stop before it runs the program: from here each call is seen.
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
                     reinterpret_cast<void*>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC)));
        } else if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0) {
                if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
                    const auto at = plan.find(long(info.entry.nr));
                    if (at != plan.end() && !runtime.holds(info.instruction_pointer) && ++at->second.seen == at->second.nth) {
                        if (at->second.fault == Fault::Kill) {
                            ::kill(pid, SIGKILL);
                        } else {
                            // The call is not made: it answers with the error.
                            user_regs_struct regs{};
                            ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                            regs.orig_rax = ~0ULL;
                            ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                            pendingError = errorOf(at->second.fault);
                            pendingSignal = at->second.fault == Fault::ReaderGone;
                        }
                    }
                } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && pendingError) {
                    user_regs_struct regs{};
                    ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
                    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(pendingError));
                    ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
                    pendingError = 0;
                    if (pendingSignal) ::syscall(SYS_tgkill, pid, pid, SIGPIPE);
                    pendingSignal = false;
                }
            }
        } else if ((status >> 16) == 0) {
            deliver = sig;  // a signal of its own, passed on
        }
        ::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(long(deliver)));
    }
    {
        const std::lock_guard<std::mutex> hold(endLock);
        ended = true;
    }
    reader.join();
    ::close(out[0]);
    ::close(in[1]);
    r.timedOut = timedOut;
    r.output = said;
    return r;
}
#else
constexpr bool kOwnInjection = false;
Result runInjected(const Job&, const QList<Step>&) { return {}; }
#endif

}  // namespace

QString Step::describe(const QString& under) const {
    QString t = target;
    if (!under.isEmpty() && below(t, under)) t = t.mid(under.size() + 1);
    return QStringLiteral("%1 #%2 (%3): %4").arg(call).arg(nth).arg(t, faultWord(fault));
}

QString unavailable() {
    if (straceProgram().isEmpty()) return QStringLiteral("strace is not installed");
    QProcess p;
    p.start(straceProgram(), {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                              QStringLiteral("--"), QStringLiteral("/bin/true")});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("strace cannot trace here (ptrace not allowed): ") +
               QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return {};
}

PausedRun::PausedRun(const Job& job, const Step& step) : job_(job), tracer_(new QProcess) {
    // A job its tracer lets go of becomes this process's child.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    tracer_->setProcessEnvironment(fixed(job.env));
    tracer_->setWorkingDirectory(job.workDir);
    tracer_->setProcessChannelMode(QProcess::ForwardedChannels);
    // A delay of ten minutes: the job waits there until the tracer goes.
    // -I1: the tracer may be ended at any moment (it then lets go of the job).
    QStringList args = {QStringLiteral("-qq"), QStringLiteral("-I1"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                        QStringLiteral("trace=") + step.call, QStringLiteral("-e"),
                        QStringLiteral("inject=%1:delay_enter=600000000:when=%2").arg(step.call).arg(step.nth)};
    args << QStringLiteral("--") << job.program << job.args;
    tracer_->start(straceProgram(), args);
}

PausedRun::~PausedRun() {
    if (!released_) {
        if (pid_ > 0) ::kill(pid_t(pid_), SIGKILL);
        release();
    }
    delete tracer_;
}

namespace {

// The first child of the process `parent`; 0 when it has none yet.
long childOf(long parent) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (children.open(QIODevice::ReadOnly)) return children.readAll().trimmed().split(' ').value(0).toLong();
    // Without that file: the process whose parent it is.
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (processStatFields(name.toLong()).value(1).toLong() == parent) return name.toLong();
    }
    return 0;
}

}  // namespace

bool PausedRun::reached(int ms) {
    if (!tracer_->waitForStarted(30000)) return false;
    QElapsedTimer waited;
    waited.start();
    int stopped = 0;
    while (waited.elapsed() < ms) {
        // The tracer's child: the job (the tracer's own short-lived probes
        // of what the system allows come and go before it).
        const long child = childOf(tracer_->processId());
        if (child != pid_) stopped = 0;
        pid_ = child;
        if (tracer_->state() == QProcess::NotRunning) return false;
        // Held at the call: stopped by its tracer, time after time for a
        // second (the other calls it traces stop it for a moment only, if
        // for longer on a busy machine, where the tracer waits its turn).
        stopped = pid_ > 0 && processState(pid_) == 't' ? stopped + 1 : 0;
        if (stopped >= 20) return true;
        QThread::msleep(50);
    }
    return false;
}

Result PausedRun::release() {
    if (released_) return result_;
    released_ = true;
    if (tracer_->state() != QProcess::NotRunning) {
        // The tracer lets go of the job as it ends: the job goes on.
        ::kill(pid_t(tracer_->processId()), SIGTERM);
        if (!tracer_->waitForFinished(30000)) {
            tracer_->kill();
            tracer_->waitForFinished(30000);
        }
    }
    if (pid_ <= 0) {
        result_.exitCode = tracer_->exitCode();
        return result_;
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid_t(pid_), &status, WNOHANG);
        if (got == pid_t(pid_)) break;
        if (got < 0) {
            result_.exitCode = -1;  // not ours to wait for: no status known
            return result_;
        }
        if (waited.elapsed() > job_.timeoutMs) {
            result_.timedOut = true;
            ::kill(pid_t(pid_), SIGKILL);
        }
        QThread::msleep(20);
    }
    if (WIFSIGNALED(status))
        result_.killed = true;
    else
        result_.exitCode = WEXITSTATUS(status);
    return result_;
}

QList<Step> tracedSteps(const Job& job, const QStringList& calls, const QString& under, QString* why,
                        const QMap<QString, int>& slowed) {
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    const QString set = calls.join(QLatin1Char(','));
    QStringList args = countingArgs(log, set);
    for (auto it = slowed.begin(); it != slowed.end(); ++it)
        args << QStringLiteral("-e") << QStringLiteral("inject=%1:delay_exit=%2").arg(it.key()).arg(it.value());
    const Result r = runTraced(job, args);
    QFile f(log);
    if (r.timedOut || r.killed || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("the counting run failed: ") + QString::fromLocal8Bit(r.output);
        return {};
    }
    const QString root = QDir::cleanPath(under);
    QMap<QString, int> counts;
    QList<Step> steps;
    for (const QString& line : programCalls(QString::fromLocal8Bit(f.readAll()))) {
        const int paren = line.indexOf(QLatin1Char('('));
        if (paren <= 0) continue;
        const QString name = line.left(paren);
        if (!calls.contains(name)) continue;
        const int n = ++counts[name];
        const QString target = targetOf(line, root);
        if (!target.isEmpty()) steps.append(Step{name, n, target, Fault::Kill, line});
    }
    if (steps.isEmpty() && why) *why = QStringLiteral("the job made none of the calls below ") + root;
    return steps;
}

int treeKillPoints(const Job& job, const QString& calls, QString* why) {
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    const Result r = runTraced(job, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                                     QStringLiteral("-e"), QStringLiteral("trace=") + calls});
    QFile f(log);
    if (r.timedOut || r.killed || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("the counting run failed: ") + QString::fromLocal8Bit(r.output);
        return 0;
    }
    // "<pid> <name>(...": a call begun (an unfinished one is counted where
    // it begins, its resumption not again).
    static const QRegularExpression call(QStringLiteral(R"(^(\d+)\s+(?!<\.\.\.)([a-z0-9_]+)\()"));
    QMap<QString, int> counts;
    int most = 0;
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = call.match(line);
        if (!m.hasMatch()) continue;
        most = std::max(most, ++counts[m.captured(1) + QLatin1Char(' ') + m.captured(2)]);
    }
    if (most == 0 && why) *why = QStringLiteral("the trace holds no call of ") + calls;
    return most;
}

Result runTreeKilledAt(const Job& job, const QString& calls, int n) {
    return runTraced(job, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-e"), QStringLiteral("trace=") + calls, QStringLiteral("-e"),
                           QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(calls).arg(n)});
}

QList<Step> outputSteps(const Job& job, QString* why) {
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    const Result r = runTraced(job, countingArgs(log, QStringLiteral("write")));
    QFile f(log);
    if (r.timedOut || r.killed || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("the counting run failed: ") + QString::fromLocal8Bit(r.output);
        return {};
    }
    static const QRegularExpression toPipe(QStringLiteral(R"(^write\(([12])<(pipe:\[\d+\])>)"));
    QList<Step> steps;
    int n = 0;
    for (const QString& line : programCalls(QString::fromLocal8Bit(f.readAll()))) {
        if (!line.startsWith(QLatin1String("write("))) continue;
        ++n;
        const QRegularExpressionMatch m = toPipe.match(line);
        if (m.hasMatch())
            steps.append(Step{QStringLiteral("write"), n,
                              (m.captured(1) == QLatin1String("1") ? QStringLiteral("output ") : QStringLiteral("error output ")) +
                                  m.captured(2),
                              Fault::ReaderGone});
    }
    if (steps.isEmpty() && why) *why = QStringLiteral("the job wrote nothing to a pipe");
    return steps;
}

QList<Step> withFaults(const QList<Step>& steps, const QList<Fault>& faults) {
    QList<Step> out;
    for (const Step& s : steps)
        for (Fault f : faults) {
            Step one = s;
            one.fault = f;
            out.append(one);
        }
    return out;
}

Result runWith(const Job& job, const Step& step) { return runWith(job, QList<Step>{step}); }

Result runWith(const Job& job, const QList<Step>& steps) {
    if (kOwnInjection) return runInjected(job, steps);
    QStringList calls, args{QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null")};
    for (const Step& step : steps) {
        calls << step.call;
        args << QStringLiteral("-e")
             << QStringLiteral("inject=%1:%2:when=%3").arg(step.call, injection(step.fault)).arg(step.nth);
    }
    args << QStringLiteral("-e") << QStringLiteral("trace=") + calls.join(QLatin1Char(','));
    return runTraced(job, args);
}

QStringList sweep(const QList<Step>& steps, int parallel, const std::function<Check(const Step&)>& prepare,
                  const QString& under) {
    QStringList failures;
    for (qsizetype first = 0; first < steps.size(); first += std::max(parallel, 1)) {
        const qsizetype count = std::min<qsizetype>(std::max(parallel, 1), steps.size() - first);
        std::vector<Check> checks;
        for (qsizetype i = 0; i < count; ++i) checks.push_back(prepare(steps[first + i]));
        std::vector<QString> found(static_cast<size_t>(count));
        std::vector<std::thread> workers;
        for (qsizetype i = 0; i < count; ++i)
            workers.emplace_back([&, i] { found[size_t(i)] = checks[size_t(i)] ? checks[size_t(i)]() : QString(); });
        for (std::thread& w : workers) w.join();
        for (qsizetype i = 0; i < count; ++i)
            if (!found[size_t(i)].isEmpty()) failures << steps[first + i].describe(under) + QStringLiteral(": ") + found[size_t(i)];
    }
    return failures;
}

BesideRun::BesideRun(const Job& job) : job_(job), process_(new QProcess) {
    process_->setProcessEnvironment(fixed(job.env));
    process_->setWorkingDirectory(job.workDir);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    process_->start(job.program, job.args);
}

BesideRun::~BesideRun() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(30000);
    }
    delete process_;
}

bool BesideRun::says(const QByteArray& words, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        process_->waitForReadyRead(100);
        said_ += process_->readAll();
        if (said_.contains(words)) return true;
        if (process_->state() == QProcess::NotRunning) return false;
    }
    return false;
}

Result BesideRun::end() {
    Result r;
    if (!process_->waitForFinished(job_.timeoutMs)) {
        r.timedOut = true;
        process_->kill();
        process_->waitForFinished(30000);
    }
    said_ += process_->readAll();
    r.output = said_;
    if (process_->exitStatus() == QProcess::CrashExit) r.killed = true;
    else r.exitCode = process_->exitCode();
    return r;
}

Result run(const Job& job) {
    Result r;
    QProcess p;
    p.setProcessEnvironment(fixed(job.env));
    p.setWorkingDirectory(job.workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(job.program, job.args);
    if (!p.waitForFinished(job.timeoutMs)) {
        r.timedOut = true;
        p.kill();
        p.waitForFinished(30000);
    }
    r.output = p.readAll();
    if (p.exitStatus() == QProcess::CrashExit)
        r.killed = true;
    else
        r.exitCode = p.exitCode();
    return r;
}

QMap<QString, QByteArray> snapshot(const QString& root, const QStringList& ignore) {
    QList<QRegularExpression> skip;
    for (const QString& pattern : ignore)
        skip.append(QRegularExpression(QRegularExpression::anchoredPattern(pattern)));
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = p.mid(root.size() + 1);
        if (std::any_of(skip.begin(), skip.end(), [&](const QRegularExpression& re) { return re.match(rel).hasMatch(); }))
            continue;
        // A channel or device left at a name would hold the reader: only a
        // plain file (or a link to one) is read.
        struct stat st {};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            out.insert(rel, QByteArray("<no plain file>"));
            continue;
        }
        QFile f(p);
        out.insert(rel, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return out;
}

QString differences(const QMap<QString, QByteArray>& want, const QMap<QString, QByteArray>& got) {
    QStringList out;
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (!got.contains(it.key()))
            out << QStringLiteral("missing %1").arg(it.key());
        else if (const QByteArray& have = got.value(it.key()); have != it.value()) {
            qsizetype at = 0;
            while (at < have.size() && at < it.value().size() && have[at] == it.value()[at]) ++at;
            out << QStringLiteral("differs %1 (%2 bytes, want %3; first at byte %4)")
                       .arg(it.key())
                       .arg(have.size())
                       .arg(it.value().size())
                       .arg(at);
        }
    }
    for (auto it = got.begin(); it != got.end(); ++it)
        if (!want.contains(it.key())) out << QStringLiteral("extra %1 (%2 bytes)").arg(it.key()).arg(it.value().size());
    return out.join(QLatin1Char('\n'));
}

}  // namespace faults
