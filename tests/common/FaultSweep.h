#pragma once
// Every step of a job under an injected fault. The job, a program run as a
// process, is traced once (strace) to list each system call of the kinds
// asked for that it makes on the files below a folder; it is then run again
// with a kill or a failure injected at each such call in turn, so that a test
// can check, after every one, what a following normal run leaves. Only the
// job's own process is traced and injected (not its threads or children):
// the programs do their file work on their one thread.
#include <QList>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include "tests/common/Sanitizers.h"

class QProcess;

namespace faults {

// The environment `env` of a program run under strace: the leak check of a
// sanitized build stops the program's threads through ptrace, which the
// tracer holds, and would end the program with an error instead; it is left
// out there (every other check stays).
QProcessEnvironment underTracer(QProcessEnvironment env);

// ReaderGone: the write meets a pipe whose reader has ended, as the system
// answers it (the error EPIPE and the signal SIGPIPE). NotSupported and
// IsFolder: what a file system that cannot make a file without a name
// answers its open (EOPNOTSUPP, or EISDIR from some).
enum class Fault { Kill, NoSpace, IoError, ReaderGone, NotSupported, IsFolder };

struct Job {
    QString program;  // absolute path
    QStringList args;
    QString workDir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 120000 * sanitizers::kSlowdown;
};

// One call of the job: the system call's name, which call of that name it is
// in the run (from 1, counting every call of the name the program made,
// wherever it went; in a sanitized build not those the sanitizers' runtime
// makes of its own, which move from run to run), and the file it named or
// wrote to.
struct Step {
    QString call;
    int nth = 0;
    QString target;
    Fault fault = Fault::Kill;
    QString text = {};  // the call as the trace showed it (its flags), when it was traced
    // "rename #3 (db/EMAIL.PKB): kill", the target relative to `under`.
    QString describe(const QString& under = {}) const;
};

struct Result {
    int exitCode = -1;  // -1 when a signal ended it
    bool killed = false;
    bool timedOut = false;
    QByteArray output;  // what the program wrote to stdout and stderr
};

// Why faults cannot be injected here (strace missing, tracing not allowed);
// empty when they can.
QString unavailable();

// Runs the job once under strace and lists, in order, the calls named in
// `calls` (write, pwrite64, rename, renameat2, unlink, fsync, ftruncate ...)
// that named or wrote to a file below `under`. Empty, with `why` said, when
// the trace could not be made. `slowed` names calls each held that many
// microseconds as it returns (a run as slow as a loaded machine's, counted
// the same way).
QList<Step> tracedSteps(const Job& job, const QStringList& calls, const QString& under, QString* why = nullptr,
                        const QMap<QString, int>& slowed = {});

// Runs the job once under strace and lists, in order, its writes to its
// output or error output where a pipe takes them (the steps at which a
// reader can go). Empty, with `why` said, when there are none or the trace
// could not be made.
QList<Step> outputSteps(const Job& job, QString* why = nullptr);

// A job that starts other programs (a batch and the programs it runs),
// stopped the way `strace -f -e inject=<calls>:signal=SIGKILL:when=N` stops
// it: strace counts each system call of the set per process, so at point N
// every process of the tree that makes its N-th call of one name is killed
// there (the interpreter, a program it runs or a copy of it in a pipe). The
// points of a whole run: 1 up to the most calls of one name any process of
// the tree made in a plain run under the trace (0, with `why` said, when the
// trace could not be made).
int treeKillPoints(const Job& job, const QString& calls, QString* why = nullptr);
// The job run with the kill of point `n`.
Result runTreeKilledAt(const Job& job, const QString& calls, int n);

// Every step with each of the faults.
QList<Step> withFaults(const QList<Step>& steps, const QList<Fault>& faults);

// The job run with the step's fault injected at its call.
Result runWith(const Job& job, const Step& step);
// The job run with each step's fault injected at its call (one step per
// call name).
Result runWith(const Job& job, const QList<Step>& steps);
// The job run plainly.
Result run(const Job& job);

// The job held at one of its calls, as a program is that another program
// meets half-way through its work: run under strace with a delay injected
// at the step's call that lasts until release(), so that a test finds the
// job stopped just before that call (its files as they are then) while it
// runs something else beside it. The test's process adopts the job when
// the tracer lets go of it (it becomes a child subreaper), so that the
// job's end is still its to see.
// It counts with strace, every call of the name: in a sanitized build the
// step must be a call the sanitizer's runtime never makes of its own (a
// rename, a removal), not a write or a close.
class PausedRun {
public:
    PausedRun(const Job& job, const Step& step);
    // Releases a job still held and waits for its end (killed after its
    // timeout).
    ~PausedRun();
    PausedRun(const PausedRun&) = delete;
    PausedRun& operator=(const PausedRun&) = delete;

    // Waits (up to `ms`) until the job stands at the step. False when it
    // ended first or never got there.
    bool reached(int ms = 60000);
    // Lets the job go on and waits (up to its timeout) for its end.
    Result release();

private:
    Job job_;
    QProcess* tracer_ = nullptr;
    long pid_ = 0;
    bool released_ = false;
    Result result_;
};

// A job started beside another that is held (a second session's run): it
// runs plainly, and a test can wait for what it says while it runs.
class BesideRun {
public:
    explicit BesideRun(const Job& job);
    // Kills a job still running.
    ~BesideRun();
    BesideRun(const BesideRun&) = delete;
    BesideRun& operator=(const BesideRun&) = delete;

    // Waits (up to `ms`) until its output holds `words`; false when it
    // ended, or never said them, first.
    bool says(const QByteArray& words, int ms = 60000);
    // Waits (up to its timeout) for its end.
    Result end();
    QString said() const { return QString::fromLocal8Bit(said_); }

private:
    Job job_;
    QProcess* process_ = nullptr;
    QByteArray said_;
};

// Every step in turn, `parallel` at a time: `prepare` is called on the
// calling thread (where a test may make its boards) and gives the check to
// run for the step, which runs on a thread of its own (its processes with
// it) and returns what went wrong (empty: nothing). The checks of a batch
// are dropped on the calling thread once all of them are done. The
// failures, each led by its step's description.
using Check = std::function<QString()>;
QStringList sweep(const QList<Step>& steps, int parallel, const std::function<Check(const Step&)>& prepare,
                  const QString& under = {});

// Every file below `root` (relative path -> bytes), but those whose relative
// path matches one of `ignore` (regular expressions, matched in full); a
// channel, socket or device as "<no plain file>", never opened.
QMap<QString, QByteArray> snapshot(const QString& root, const QStringList& ignore = {});
// What differs between two snapshots, one line a file; empty when none does.
QString differences(const QMap<QString, QByteArray>& want, const QMap<QString, QByteArray>& got);

}  // namespace faults
