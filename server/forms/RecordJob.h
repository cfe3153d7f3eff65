#pragma once
// One change of a record file together with the files that travel with its
// records (VOTE.CFG with VOTE<n>.DAT) is one job that ends whole.
//
// - Before its first change, every file the change may touch is kept under a
//   second name (a hard link "<name>.~zk32~KEP"), a file that is not there is
//   noted as missing, and a record file changed in place (an insert) notes
//   its old length and the bytes of its last partial record. The job's
//   record, "<record file>.~zk32~JOB", lists them and is written whole
//   (through "<record file>.~zk32~JBT") before the second names are made,
//   so that none of them stands without it.
// - The change done, the record first says that it stands (from then on the
//   change stands), the kept names go, and the record last: a kept name
//   never outlives its record.
// - A job cut short (a kill, a full disk, a failed write) leaves its record:
//   the list's next opening and the server's start-up put every file back as
//   it was before the job (undone, not finished: the old state is the one the
//   record can always give back), and every step of that can run again.
//
// The record is input when it is read back: it has the one form of every
// job's record (shared/JobRecord.h, kind RECORD), each file named in the
// board's form ("DAT\VOTE3.DAT": a board copied or moved finishes its own
// files) and read back only through the checked reader. A record that is not whole, or that
// names a file out of the job's scope (the record file, the files it is
// changed together with, and its side files), is refused: nothing of it is
// done, one line names it and why, and it is set aside as
// "<record file>.~zk32~JOB.~zk32~BAD".
//
// A killed replacement's temporary beside those files ("<name>.~zk32~XXXXXX")
// is removed at the same time, once no job is pending and unless a running
// program holds it; kept and holding names go only through their job's
// record. Never a sysop's VOTE.TMP, VOTE.CFG.KEP or VOTE5.DAT.~zk32~KEEP.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace forms {

// What a job may name besides the record file: the files it is changed
// together with (host paths), and the side files, those of `sideDirs` whose
// names `ownsName` claims.
struct JobScope {
    QStringList partners;
    QStringList sideDirs;
    std::function<bool(const QString& name)> ownsName;
};

bool finishRecordJob(const QString& recordHost, const JobScope& scope, bool& hadJob, QString& error,
                     bool stands = false);

class RecordJob {
public:
    // The job's record beside the record file.
    static QString recordPath(const QString& recordHost);
    // The name a file is kept under while a job runs.
    static QString keptPath(const QString& hostPath);

    // Keeps `recordHost` (changed in place from byte `inPlaceFrom` on when
    // that is >= 0, else replaced) and every file of `others`, and writes the
    // record. False with `error` when it cannot: nothing was changed then.
    bool begin(const QString& recordHost, qint64 inPlaceFrom, const QStringList& others, QString& error);
    // The change stands: the record says so, the kept names go, then the
    // record. False when the record cannot say so (nothing stands then);
    // a name that cannot go after that is logged and its record stays, for
    // the next finish to end the same way.
    bool end(QString& error);
    // The job pending beside `recordHost` is past its point of return: a
    // side step that cannot be taken back (files deleted) is about to begin,
    // so a run cut short from here on is finished as done, not undone. False
    // with `error` when the record cannot be rewritten (nothing is changed).
    static bool markStands(const QString& recordHost, QString& error);
    // Every file back as it was; the record goes last. False with `error`
    // naming what could not be put back (the record then stays for the next
    // run).
    bool undo(QString& error);

private:
    QString recordHost_;
    JobScope scope_;
    bool active_ = false;
};

// The job left beside `recordHost` by a run that was cut short, undone (or,
// with `stands`, taken as done: a caller that knows the change went through
// whole, its record and kept names go); then a killed replacement's fresh
// temporaries of the record file and of the side files removed, unless a
// running program holds them (the partners' are their own jobs').
// `hadJob` tells whether there was a job. False with `error` when the job
// could not be undone (it stays for the next run), when its record was
// refused (set aside; `error` is the line that names it), or when a
// temporary could not be removed (logged).
bool finishRecordJob(const QString& recordHost, const JobScope& scope, bool& hadJob, QString& error, bool stands);

}  // namespace forms
