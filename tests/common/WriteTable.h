#pragma once
// The table of every name a job writes against everything that may stand
// at it: the job is traced once on a fresh board (written::namesWritten),
// and each name its own programs wrote is then given, on a board of its own,
// a link to a file outside the board, a second name of that file, a link to
// nothing, a channel and a folder. Each row checks that the file outside is
// left as it was (or, for a file a sysop may place elsewhere by a link,
// written through as the board's file would have been), that nothing is
// made where a link to nothing leads, that the run neither hangs nor ends
// half way unsaid: it finishes as a clean run does, or refuses with one line
// naming the file, after which a run with the stand taken away ends as a
// clean run does.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

#include "tests/common/FaultSweep.h"
#include "tests/common/TempBoard.h"
#include "tests/common/WrittenNames.h"

namespace writetable {

struct Spec {
    QString title;  // "Mopper /DAILY"
    // Puts the job's files on a fresh board.
    std::function<void(const TempBoard&)> fill;
    // The job on a board so filled.
    std::function<faults::Job(const TempBoard&)> job;
    // The programs whose names count (the file names of the programs the
    // trace reports; a stand-in or the command interpreter writes what its
    // commands name).
    QStringList programs;
    // Files left out of the comparison with a clean run (regular
    // expressions on the path below the board, matched in full): the logs
    // that say what each run met, the lock files, the board's own paths.
    QStringList aside;
    // The files a refused run and the next one leave otherwise than one
    // clean run, or a refused run changes on a board it leaves as it was:
    // the logs that say what each run met, the version stamp, the record
    // of a day settled without being rotated (for the sysop to look at);
    // regular expressions as above.
    QStringList records;
    // The sysop's files the job writes anew whole in the board's folder (a
    // pack's base): a link to one is replaced as itself, and the file it
    // led to is left as it was; regular expressions as above.
    QStringList madeAnew;
    // The names whose stranger the job goes around (a copy's name taken:
    // the next free one is used): a row there may end as a run with a plain
    // file standing at the name; regular expressions as above.
    QStringList goneAround;
    // The run after a refused one, the stand taken away (unset: the job
    // again); Ferro's: what finishes a send cut short.
    std::function<faults::Job(const TempBoard&)> next;
    // The exit status of a clean run.
    int cleanExit = 0;
    // The lines a run said to the sysop (a box's text, say), which then
    // are its refusal's words; unset: the error log's lines.
    std::function<QStringList(const faults::Result&)> said;
    // A run's own words that it went wrong although its status says not
    // (Ferro's helpers end with 0 and say the send's result).
    std::function<bool(const faults::Result&)> finished;
};

// Whether a name below the board (db/EMAIL.DAT) is one the README lets a
// sysop place elsewhere by a link: the logs, the board's settings and data
// files, the message bases. Every other name a program writes is its own.
bool sysopsToPlace(const QString& rel);

// Whose a name is: the programs' own, a file the sysop may place by a link,
// or a lock of the board's (which refuses anything but its own plain file,
// a second name too).
enum class Owner { Ours, Sysops, Lock };
Owner ownerOf(const QString& rel);

// The names of a fresh board's run that `spec.programs` wrote, below the
// board, relative to it, in run order; a fresh temporary (a random name,
// made exclusively) left out, as nothing can stand at a name not yet drawn.
struct Names {
    QList<written::Name> names;  // path relative to the board
    QStringList fresh;           // the temporaries left out
    QString why;                 // set when the trace failed
};
Names traced(const Spec& spec);

// The rows of a table: every name with every stand when ZELK_WRITE_TABLE
// is "all" or the table has no more than a few hundred rows, else every
// name once with the stands taken in turn.
struct Row {
    written::Name name;
    written::Stand stand;
};
QList<Row> rows(const QList<written::Name>& names);

struct Figures {
    int names = 0, rows = 0, failed = 0;
    qint64 ms = 0;
    QStringList failures;
    QStringList passed;  // each row that passed, with how the run ended
};
// Runs the rows, a few at a time; each failure led by its row.
Figures run(const Spec& spec, const QList<Row>& rows);

// The whole table of a job as a test: traced, run, its figures printed,
// each failed row a failure of the test (skipped where strace cannot trace).
void check(const Spec& spec);

}  // namespace writetable
