#pragma once
// Advisory locks on lock files (flock), and the one-running-copy rule of the
// programs built on them.
//
// A lock is tied to the process: the system drops it when the process ends,
// however it ends, so a crashed program never leaves a stale lock behind.
// Lock files are never deleted; an empty file is all they are. A lock file
// is opened only as a file of its own name: a link, a folder, a channel or
// a file with another name elsewhere (a hard link) in its place is refused,
// never followed, waited on or locked.
#include <QString>

#include <functional>

namespace plat {

// How a thread with a window waits for a lock another process holds: in
// steps, never in one blocking call. While a LockWait lives on the thread
// (the latest made is the one used), every lock of that thread that waits
// tries again every few milliseconds and runs `step` between tries with the
// lock file's host path, so the window's events go on and it can say what
// it waits for; `done` runs when such a wait ends, taken or not. A wait for
// another program's work that is not a lock of ours to take (a pack of the
// message bases a node start waits out) steps it the same way, saying who
// holds the file in `holder` ("a pack of the message bases"); an empty
// `holder` is another program.
class LockWait {
public:
    using Step = std::function<void(const QString& hostPath, const QString& holder)>;
    LockWait(Step step, std::function<void()> done = {});
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // The wait of the thread now, or null (a lock then blocks until taken).
    static LockWait* current();
    void step(const QString& hostPath, const QString& holder = {}) const {
        if (step_) step_(hostPath, holder);
    }
    void done() const { if (done_) done_(); }

private:
    Step step_;
    std::function<void()> done_;
    LockWait* outer_ = nullptr;
};

// One wait for a file another program holds, by a waiter that looks again
// itself between pauses; every wait of the programs for another program's
// lock or mark pauses through here. Each pause() is, while a LockWait stands
// on the thread, one step of it (the window's events, the window saying the
// file and who holds it) and a few milliseconds; else 50 ms asleep. The
// window is told the wait's end when the object goes, however the wait
// ended (errno as it was).
class HolderWait {
public:
    HolderWait() : steps_(LockWait::current()) {}
    ~HolderWait();
    HolderWait(const HolderWait&) = delete;
    HolderWait& operator=(const HolderWait&) = delete;

    void pause(const QString& hostPath, const QString& holder = {});
    // Whether the pauses are a window's steps.
    bool stepped() const { return steps_ != nullptr; }

private:
    LockWait* steps_;
    bool shown_ = false;
};

// An exclusive or shared flock on a lock file, held while the object lives.
// Within one process the locks on one file nest: a second LockFile on a file
// this process already holds just counts, so a routine that takes a lock may
// call another that takes it too. A shared request inside an exclusive hold
// stays exclusive; an exclusive request inside a shared hold upgrades it for
// the rest of the outer hold.
class LockFile {
public:
    enum class Mode { Shared, Exclusive };
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock on the host file (created when missing). wait=false
    // gives up at once when another process holds a conflicting lock.
    // False with `error` set when the lock was not taken.
    bool lock(const QString& hostPath, Mode mode, bool wait, QString* error = nullptr);
    // As lock(), waiting at most `waitMs` (0: not at all) for another
    // process's hold to end; `waiting` is called once when the wait begins.
    // `busy` tells a lock not taken because another process held it all
    // that time, from one that could not be taken at all.
    bool lockWithin(const QString& hostPath, Mode mode, int waitMs, QString* error, bool* busy = nullptr,
                    const std::function<void()>& waiting = {});
    void unlock();
    bool held() const { return !key_.isEmpty(); }
    // The descriptor that holds the lock (close-on-exec; a start hands it on
    // through StartOptions::pass, so the started program holds the lock
    // too); -1 when none is held.
    int descriptor() const;
    // True when this object took the flock itself, false when it nests in a
    // hold of the same file further up in this process.
    bool outermost() const { return outermost_; }

private:
    QString key_;
    bool outermost_ = false;
};

// The process that holds the exclusive flock of the host file now, as the
// system's lock table tells it; 0 when none does or it cannot be told.
qint64 lockHolder(const QString& hostPath);

// Folder of the programs' lock files for the current session:
// $XDG_RUNTIME_DIR when it names a folder the account may write in, else
// <temp>/zelk-<uid> when that is the account's alone, else another folder
// of the account's own (plat::posix::runtimeFolder, which makes it, says a
// runtime folder that cannot be used, and points XDG_RUNTIME_DIR at it).
// Empty only when no such folder could be made.
QString runtimeDir();

// One running copy of a program: the exclusive lock on <runtimeDir>/<name>.lock,
// held until the process ends. acquire() is false while another process
// holds it; nothing else is touched.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name) : name_(name) {}
    // False when another copy holds the lock, or when it cannot be had at
    // all: something other than our own plain file at its name (a link, a
    // second name of a file elsewhere, a channel, a folder), `error` then
    // naming the lock file and what stands there.
    bool acquire(QString* error = nullptr);
    void release() { lock_.unlock(); }
    // The process that holds the lock now, as the system's lock table
    // tells it; 0 when none does or it cannot be told.
    qint64 holder() const;

private:
    QString name_;
    LockFile lock_;
};

}  // namespace plat
