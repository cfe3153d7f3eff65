#pragma once
// What the database sort and the network-link compilation share: one run at
// a time (with news of its start and end, so the menus can grey their
// entries), the progress window, whole-file reads, and the replacement of a
// set of files that either happens whole or is undone.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "shared/ErrorLog.h"
#include "shared/EventPacer.h"
#include "shared/RecordFile.h"
#include "shared/Trap.h"
#include "shared/Written.h"

class QWidget;
class frmStatusBar;

namespace dbrun {

// Whether a sort or a compilation is under way. Both read DATABASE.CFG and
// the sort replaces it, so they never run at the same time, nor twice.
class RunState : public QObject {
    Q_OBJECT
public:
    static RunState& instance();
    bool running() const { return running_; }

signals:
    void runningChanged(bool running);

private:
    friend class RunGuard;
    bool running_ = false;
};

// Taken for the length of a run. A run started while another is under way
// (from an event that ran nested inside it) does not get it.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    bool acquired() const { return acquired_; }

private:
    bool acquired_ = false;
};

// Whether a run may start: false, with a box titled `title` whose text
// begins with `cannot`, while another run holds the guard or another
// program holds one of `files` (board paths).
bool mayStart(const RunGuard& guard, const QStringList& files, const QString& title, const QString& cannot);

// Runs a new `Job`'s run(): whatever it throws is written by `log` and goes
// no further; the events that waited run afterwards. Written when it
// finished; failed with the reason when it ended on an error (thrown, or the
// job's own failure(), both logged); told already when the job refused in a
// box of its own.
template <class Job>
Written runTrapped(const ModuleLog& log) {
    bool done = false;
    // Made inside the trap too: a job that cannot be made is the run's
    // failure like any other.
    std::unique_ptr<Job> job;
    const auto why = caughtError([&] {
        job = std::make_unique<Job>();
        done = job->run();
    });
    if (why) log(*why);
    EventPacer().yieldNow();
    if (why) return Written::failed(*why);
    if (done) return Written::from(true);
    return job->failure().isEmpty() ? Written::toldAlready() : Written::failed(job->failure());
}

// The server's main window: owner of the progress window and of the boxes.
// Null when there is none (a test without one).
QWidget* ownerWindow();

// The progress window of one run, shown without blocking; it closes when
// this goes out of scope, however the run ends.
class Progress {
public:
    Progress(const QString& caption, int total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void step();

private:
    std::unique_ptr<frmStatusBar> bar_;
    int total_ = 0;
    int done_ = 0;
};

// A whole file read by its board path. A missing file reads as no bytes and
// leaves `existed` false; false with `error` when the path cannot be mapped
// or the file cannot be read whole.
bool readWhole(const QString& dosPath, QByteArray& bytes, bool& existed, QString& error);

// Every record of a file by its board path, through the record reader. A
// missing file holds no records; false with `error` when the path cannot be
// mapped, something else (a folder) is in the file's place, or the file
// cannot be read.
bool failedRead(const rec::ScanResult& read, const QString& dosPath, QString& error);
template <class R>
bool readRecords(const QString& dosPath, QList<R>& out, QString& error) {
    return !failedRead(rec::readRecords<R>(dosPath, out), dosPath, error);
}

// One file of the database configuration read whole, for a run that acts on
// all of it (the sort rewrites it, the orphan check deletes what it does not
// name): refused when it cannot be read, when its length is not a whole
// number of records (a record cut short at its end), or when a record breaks
// its own rules (`fault` not empty: a letter the board does not use, a name
// holding a control byte). Then `told` says why for a box ("DATABASE.CFG is
// damaged: ...") and `logged` in full; the caller says what was left alone.
// A missing file reads as no bytes, `existed` false.
struct WholeRefusal {
    QString told;
    QString logged;
};
bool readWholeRecordFile(const QString& dosPath, const QString& name, int recordLength,
                         const std::function<QString(const char* image)>& fault, QByteArray& bytes, bool& existed,
                         WholeRefusal& refusal);
template <class R>
bool readWholeRecords(const QString& dosPath, const QString& name, QString (*fault)(const R&), QByteArray& bytes,
                      bool& existed, WholeRefusal& refusal) {
    return readWholeRecordFile(dosPath, name, R::kLength,
                               [fault](const char* image) { return fault(rec::decodeRecord<R>(image)); }, bytes,
                               existed, refusal);
}

// A whole file written through the atomic writer, or through the tests'
// writer while one is set (setFileWriterForTests).
bool replaceFile(const QString& host, const QByteArray& bytes, QString& error);

// One file of a replacement: its host path, what it becomes (nothing: it is
// removed) and what it held before (nothing: it did not exist).
struct FileChange {
    QString host;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> before;
};

// Applies the changes in order, each new content written beside its file
// and renamed over it. When one fails, those already made are undone (the
// earlier contents written back, new files removed) and false comes back
// with `error` saying what failed.
bool applyChanges(const QList<FileChange>& changes, QString& error);

// For tests: every whole-file write of applyChanges goes through `writer`
// while it is set (a failure it reports counts as a failed write).
using FileWriter = std::function<bool(const QString& host, const QByteArray& bytes, QString& error)>;
void setFileWriterForTests(FileWriter writer);

// A report's text as the window shows it: each control byte a record holds
// (a name the board never writes so) shown as "^" and its letter ("^G" for
// 7, "^?" for 127), never printed raw; the line ends stay.
QString shownControlBytes(const QString& text);

}  // namespace dbrun
