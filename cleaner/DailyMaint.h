#pragma once
// The daily run: the board's four activity logs keep three generations and
// start the day empty, the caller lists are emptied, the closing day's
// figures go into DAYSTATS.LOG and the day counters of STATKORB.DAT start
// again.
#include <QDate>
#include <QString>

#include "shared/RecordsStatus.h"

#include "shared/JobRecord.h"

namespace mopper {

void RunDailyMaint();

// The day's record of its steps (dat\MOPPER.DAY, a job record of kind
// DAY): the step begun last, the length the old day's log had when it was
// set aside, the day number being closed and the line that closes it.
struct DaySteps {
    int step = 0;
    qint64 asideLength = 0;
    qint32 dayNo = 0;
    QString line;
};
// The last step of a day (the counters reset).
int lastDayStep();
// Writes the record whole, naming `step` as the one under way.
bool writeDaySteps(const DaySteps& day, int step, QString& error);
// The record as a resumed run takes it: Whole, or Refused (`error` says
// why) when it is not a day's record.
jobrec::Found readDaySteps(jobrec::Reader& reader, DaySteps& day, QString& error);

// The header line of DAYSTATS.LOG.
QString dayStatsHeader();

// The day line of DAYSTATS.LOG for the statistics record on `date`: the date
// "yymmdd", the day number, calls, network calls, posts, e-mails, downloads,
// uploads, active and idle minutes right-aligned in their columns, and the
// duty cycle (active share of active plus idle, one decimal, in the system's
// number format) with "%". A figure wider than its column keeps all its
// digits and pushes the rest of the line right.
QString dayStatsLine(const StatKorbDat& stats, const QDate& date);

}  // namespace mopper
