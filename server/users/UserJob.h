#pragma once
// Deleting a user and inserting a slot change files of other subsystems as
// well: the user file and its index, then the purge of the number (the
// three mail bases, the address list, the voting files, the user's own
// files). Such a change is one job that ends whole:
//
// - Everything it will change is judged first (rights, the system's marks,
//   sound bases); a refused job changes nothing and says which file and why.
// - Its record, <dat>\USERFILE.JOB ("DELETE 3" or "INSERT 6", and where the
//   purge of the base under way started), is made before its first change
//   and removed after its last. Every step can be run again: the record and
//   index are written whole in place, the purge of a base that went through
//   is seen from where the base started, the rest finds nothing left to do.
// - A job cut short (a kill, a full disk, a failed write) leaves its record;
//   the next opening of the user editor and the server's start-up finish it,
//   to exactly what the job gives when nothing stops it.
// - The record is a job record of kind USER (shared/JobRecord.h): ACTION
//   DELETE or INSERT, USER <n>, and BASE with where the purge under way
//   started. One that is not whole, or whose user is no slot of the file
//   (a deletion past its end, an insertion that would leave a gap), is
//   refused: nothing of it is done, one line names it, and it is set aside
//   as USERFILE.JOB.~zk32~BAD.
#include <QString>

#include "server/users/UserPurge.h"

namespace users {

// The job a record tells of, as the job writes it: before its first change
// (no base yet), then before each base's purge, with where that base
// started. Whatever state the job writes from, the next run's reader
// (finishPendingJob) takes it.
enum class JobKind { Delete, Insert };
struct JobRecord {
    JobKind kind = JobKind::Delete;
    qint32 user = 0;
    int base = 0;  // the base whose purge is under way (0: none yet, or EMAIL)
    BaseStart since;
};

// Writes the job's record whole (through its temporary). False with
// `error` naming the file and why.
bool writeJobRecord(const JobRecord& job, QString& error);

struct JobOutcome {
    bool ok = true;
    // Judged and refused before its first change: nothing was changed.
    bool refused = false;
    // The record of a job left unfinished was refused (damaged, or naming
    // what the editor never makes): nothing of it was done, and it was set
    // aside; `error` is the line the log has.
    bool setAside = false;
    // Why, naming the file and the system's reason; the error log has it too.
    QString error;
};

// Frees slot n: user flags blank, access flags 0, security level 0, daily
// time 1; the index entry keeps the real name and reads "!-*<DELETED>*-!";
// then the purge of user n.
JobOutcome deleteUser(qint32 n);

// A fresh slot n (the next after the last) with its index entry, then the
// purge of the number.
JobOutcome insertUser(qint32 n);

// Finishes the job a killed or failed run left; ok when there was none.
JobOutcome finishPendingJob();

// The host path of the job's record (empty when the data folder is unset).
QString jobRecordPath();

}  // namespace users
