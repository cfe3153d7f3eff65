#pragma once
// The last day the cleaner's daily run closed, kept beside its record of the
// day's steps (dat\MOPPER.END, a job record of kind DAYEND). It outlives the
// run and its batch, so a day is judged by what was done, not by what was
// left lying: a day it names is never rotated again, and the server takes a
// leftover batch of a day it names for a batch cut short after its work.
#include <QString>

#include "shared/JobRecord.h"

namespace dayend {

// Where the record lies.
jobrec::Place place();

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

}  // namespace dayend
