#include "tests/common/FaultSweep.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace faults {

QProcessEnvironment underTracer(QProcessEnvironment env) {
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    return env;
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
    }
    return {};
}

QString injection(Fault f) {
    switch (f) {
        case Fault::Kill: return QStringLiteral("signal=SIGKILL");
        case Fault::NoSpace: return QStringLiteral("error=ENOSPC");
        case Fault::IoError: return QStringLiteral("error=EIO");
        case Fault::ReaderGone: return QStringLiteral("error=EPIPE:signal=SIGPIPE");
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

// The run state of a process ('t' while its tracer holds it), 0 when gone.
char stateOf(long pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = f.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() ? line.at(close + 2) : char(0);
}

// The first child of the process `parent`; 0 when it has none yet.
long childOf(long parent) {
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
    if (children.open(QIODevice::ReadOnly)) return children.readAll().trimmed().split(' ').value(0).toLong();
    // Without that file: the process whose parent it is.
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.value(1).toLong() == parent) return name.toLong();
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
        stopped = pid_ > 0 && stateOf(pid_) == 't' ? stopped + 1 : 0;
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

QList<Step> tracedSteps(const Job& job, const QStringList& calls, const QString& under, QString* why) {
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    const QString set = calls.join(QLatin1Char(','));
    const Result r = runTraced(job, {QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-s"),
                                     QStringLiteral("0"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                                     QStringLiteral("trace=") + set});
    QFile f(log);
    if (r.timedOut || r.killed || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("the counting run failed: ") + QString::fromLocal8Bit(r.output);
        return {};
    }
    const QString root = QDir::cleanPath(under);
    QMap<QString, int> counts;
    QList<Step> steps;
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int paren = line.indexOf(QLatin1Char('('));
        if (paren <= 0) continue;
        const QString name = line.left(paren);
        if (!calls.contains(name)) continue;
        const int n = ++counts[name];
        const QString target = targetOf(line, root);
        if (!target.isEmpty()) steps.append(Step{name, n, target, Fault::Kill});
    }
    if (steps.isEmpty() && why) *why = QStringLiteral("the job made none of the calls below ") + root;
    return steps;
}

QList<Step> outputSteps(const Job& job, QString* why) {
    QTemporaryDir scratch;
    const QString log = scratch.path() + QStringLiteral("/trace");
    const Result r = runTraced(job, {QStringLiteral("-qq"), QStringLiteral("-y"), QStringLiteral("-s"), QStringLiteral("0"),
                                     QStringLiteral("-o"), log, QStringLiteral("-e"), QStringLiteral("trace=write")});
    QFile f(log);
    if (r.timedOut || r.killed || !f.open(QIODevice::ReadOnly)) {
        if (why) *why = QStringLiteral("the counting run failed: ") + QString::fromLocal8Bit(r.output);
        return {};
    }
    static const QRegularExpression toPipe(QStringLiteral(R"(^write\(([12])<(pipe:\[\d+\])>)"));
    QList<Step> steps;
    int n = 0;
    for (const QString& line : QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'))) {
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

Result runWith(const Job& job, const Step& step) {
    return runTraced(job, {QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                           QStringLiteral("-e"), QStringLiteral("trace=") + step.call, QStringLiteral("-e"),
                           QStringLiteral("inject=%1:%2:when=%3").arg(step.call, injection(step.fault)).arg(step.nth)});
}

Result runWith(const Job& job, const QList<Step>& steps) {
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
