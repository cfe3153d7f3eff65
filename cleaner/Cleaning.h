#pragma once
// The cleaning run: every message base of the board is visited once, its
// messages marked deleted by the cleaning rules, one line per base that loses
// messages written to MOPPER.LOG, and each such base packed.
#include <QString>

#include "shared/RecordsDatabase.h"

namespace mopper {

// The four built-in bases, in cleaning order: EMAIL, SNTEMAIL, ONELINE
// (kind "E", private) and UPLOADS (kind "F").
DatabaseCfg builtInBase(int k);  // k = 1..4

// The whole run: the built-in bases, then every record of DATABASE.CFG,
// then the index files <fdx>\*.FDX are deleted.
void CleanDatabases();

// Leaves the base `name` as it is in this run's cleaning (neither marked
// nor packed): a job that stands, which this run could not finish, names
// it, and its next holder finishes that job on the base as the job left
// it. `why` says which job, for the base's one error line.
void leaveBase(const QString& name, const QString& why);

// Marks, logs and packs one base. Rules, in order, for each message:
// already deleted (Deleted not 0) counts; too old (private base, mail hold
// time set) is marked; in EMAIL/ONELINE to, in SNTEMAIL from, a deleted user
// (a user record that exists and has security level 0) is marked. Then the
// oldest unmarked messages without the keep flag are marked until the base is
// down to its maximum. The base is packed when anything counted, in the one
// pass that judges its headers: nothing is written into a base that is not
// packed (it stays byte for byte as it was, and the next run finds the same
// messages to remove), and its "Removed" line follows only a pack that
// replaced it.
void CleanDB(const DatabaseCfg& db);

// Appends "NAME     - Removed <count>" to MOPPER.LOG when count is not 0; the
// first call of a run starts the log with its four header lines.
void MopperLog(const QString& name, qint64 count);

// A forced clean (/OVERRIDE) runs while boards may be on line: every pack
// then waits for and watches their appends.
void setForcedClean(bool forced);

// Packs the base and keeps its last-read pointers in step (only for a base
// that is neither a file base, nor a mail base, nor indexed in fdx).
void PackIt(const DatabaseCfg& db);

}  // namespace mopper
