#pragma once
// The daily run: the board's four activity logs keep three generations and
// start the day empty, the caller lists are emptied, the closing day's
// figures go into DAYSTATS.LOG and the day counters of STATKORB.DAT start
// again.
#include <QDate>
#include <QString>

#include "shared/RecordsStatus.h"

namespace mopper {

void RunDailyMaint();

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
