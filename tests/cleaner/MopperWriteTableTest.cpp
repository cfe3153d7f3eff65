// Every name Mopper's daily run and its clean write, found by tracing them,
// with a link to a file outside the board, a second name of that file, a
// link to nothing, a channel or a folder in its place: the file outside is
// left as it was (a sysop's linked file gets what the board's would), the
// run finishes as a clean run does or refuses in one line naming the file,
// and never hangs. See tests/common/WriteTable.h.
#include <gtest/gtest.h>

#include "tests/common/CleanerFixture.h"
#include "tests/common/WriteTable.h"

namespace {

const qint32 kNow = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());

writetable::Spec daily() {
    writetable::Spec s;
    s.title = QStringLiteral("Mopper /DAILY");
    s.fill = [](const TempBoard& b) { cleanfix::dayBoard(b.root()); };
    s.job = [](const TempBoard& b) { return cleanfix::dailyJob(b.root(), b.root() + QStringLiteral("/run")); };
    s.programs = {QStringLiteral("Mopper")};
    s.aside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK", "run/.*"};
    // A record of the day that cannot be taken: nothing rotated, today
    // named settled.
    s.records = {"main/Z32DATA\\.DAT", "dat/MOPPER\\.END"};
    return s;
}

writetable::Spec superclean() {
    writetable::Spec s;
    s.title = QStringLiteral("Mopper /SUPERCLEAN");
    s.fill = [](const TempBoard& b) { cleanfix::packBoard(b, kNow); };
    s.job = [](const TempBoard& b) { return cleanfix::supercleanJob(b); };
    s.programs = {QStringLiteral("Mopper")};
    s.aside = {"main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", ".*\\.LCK", "run/.*"};
    s.records = {"main/Z32DATA\\.DAT", "main/MOPPER\\.LOG"};
    // A pack writes a base anew beside the old one and renames it into
    // place: a base's file kept elsewhere by a link is replaced by the
    // packed one (the db folder as a whole may be kept elsewhere).
    s.madeAnew = {"db/[A-Z]+\\.(DAT|BIN|QSC)"};
    return s;
}

}  // namespace

TEST(MopperWriteTable, TheDailyRunWritesNothingOutsideTheBoardAndNeverHangs) { writetable::check(daily()); }

TEST(MopperWriteTable, TheCleanWritesNothingOutsideTheBoardAndNeverHangs) { writetable::check(superclean()); }
