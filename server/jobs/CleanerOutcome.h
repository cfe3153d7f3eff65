#pragma once
// How a run of the cleaner that the server started through a batch ended,
// read back once the batch has ended: the batch leaves the cleaner's error
// level beside itself ("MOPPER <level>" in <main>\<word>.LVL) when the
// cleaner failed, and removes itself only at its end. Shared by the day's
// maintenance and the Tools menu's cleaning.
#include <QDateTime>
#include <QString>

#include "server/core/BatchFile.h"

namespace jobs {

// The level a cleaner's batch left in `levelFile` (a board path), read as
// input: the one line "MOPPER <level>" (at most 64 bytes), removed once
// read; anything else is no level of ours and stays where it is. -1 when
// there is none; -2 when something else stands there (`seen` says what).
// A removal that fails is logged under `trap`.
int takeCleanerLevel(const QString& levelFile, QString& seen, const QString& trap);

// The batch line that leaves the cleaner's level for takeCleanerLevel in
// <main>\<word>.LVL, in the one form it reads: where the batch's lines
// before it leave the level, with `onlyIfFailed` only for a level of 1 or
// more.
void addLevelLine(BatchText& lines, const QString& main, const QString& word, bool onlyIfFailed);

// Before a cleaner's batch starts: the level an earlier batch left is taken
// (it is no word of this one's), the level's name cleared as below (what
// went aside said in the debug pane and the event log, at `now`), and the
// error log's length taken as the mark for cleanerFailure. False with
// `error` when the name could not be cleared: the batch is then not
// started.
bool prepareCleanerRun(const QString& main, const QString& word, const QString& trap, const QDateTime& now,
                       qint64& mark, QString& error);

// Before a cleaner's batch starts: what stands at <main>\<word>.LVL, the
// name its batch writes the level to, and is no file of its own (a link, a
// folder, a second name of a file elsewhere, a channel) is moved aside as
// itself, so the batch's redirection never writes where it leads; `told`
// the line that says so (empty when nothing was moved). False with `error`
// when it could not be moved: the batch is then not started.
bool clearLevelName(const QString& main, const QString& word, QString& told, QString& error);

// What the cleaner's exit status means (empty for one without a meaning of
// its own).
QString cleanerStatusMeaning(int level);

// The length of <main>\Z32ERROR.LOG now (-1 when it cannot be looked at),
// taken when the batch starts, so that the cleaner's own lines after it
// can be quoted.
qint64 errorLogLength();

// The line that says how the cleaner's run `run` ("Mopper /DAILY") of the
// batch <word>.BAT failed: with `level` -2 what its level file holds, -1 that
// the batch was stopped before its end, else the cleaner's status and its
// meaning; then its own lines in the error log since `mark` (at most three,
// printable, each cut to a length), or why the log could not take them.
QString cleanerFailure(const QString& run, const QString& word, int level, const QString& seen, qint64 mark);

}  // namespace jobs
