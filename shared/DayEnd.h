#pragma once
// The last day the cleaner's daily run closed, kept beside its record of the
// day's steps (dat\MOPPER.END, a job record of kind DAYEND). It outlives the
// run and its batch, so a day is judged by what was done, not by what was
// left lying: a day it names is never rotated again, and the server takes a
// leftover batch of a day it names for a batch cut short after its work.
#include <QDate>
#include <QString>

#include "shared/JobRecord.h"

namespace dayend {

// Where the record lies.
jobrec::Place place();
// Where the cleaner's record of a day's steps lies while it closes the day
// (dat\MOPPER.DAY), and its kind; its LINE begins with the day's stamp.
jobrec::Place journalPlace();
QString journalKind();

struct Day {
    QString stamp;     // the day closed, "yymmdd"
    qint32 dayNo = 0;  // the day number it closed (any the statistics hold, -1 too)
    // The day was settled without a rotation: the run found a record of
    // the day it could not take, so nothing was rotated, and this day is
    // never rotated now (its logs and figures go with the next day's).
    bool rotated = true;
};

// Reads the record through `reader` (at place()). Refused or Unreadable
// with `error` saying why; the caller that may set a refused one aside does
// so through the reader.
jobrec::Found read(jobrec::Reader& reader, Day& out, QString& error);
// Writes it whole (through its temporary, synced, renamed).
bool write(const Day& day, QString& error);
// The form of a day's stamp: six digits.
bool isStamp(const QString& stamp);
// The day of a stamp "yymmdd" (invalid for none).
QDate dayOf(const QString& stamp);

// Whether the day `stamped` ("yymmdd"), which the server stamped and whose
// batch was stopped before its end, is known to be still open, so that a
// later day's run closes it as its own day before its own. Known only from
// a record of the days closed: the day's steps begun (MOPPER.DAY naming that
// day, which the cleaner finishes as that day); MOPPER.END naming an earlier
// day; or, where
// there is no MOPPER.END (a board whose cleaner has closed no day with it
// yet), DAYSTATS.LOG, whose lines begin with the date of each day closed,
// the newest first, when it holds a day and every day it holds is earlier.
// Anything else (no record of a day closed, one that cannot be read or
// taken, a day it names as late or later) is no knowledge: the day is then
// closed with the later day, in one rotation, never rotated twice. False
// with `why` saying which, when there is no record to tell by.
bool stampedDayOpen(const QString& stamped, QString* why = nullptr);

}  // namespace dayend
