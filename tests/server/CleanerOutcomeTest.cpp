// How a cleaner's run through a batch is read back once the batch has
// ended: the level it left, read as input, and the line that says how it
// failed, with the cleaner's own lines of the error log quoted within
// limits, or why that log could not take them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "platform/DosPath.h"
#include "server/jobs/BatchNames.h"
#include "server/jobs/CleanerOutcome.h"
#include "shared/Globals.h"
#include "tests/common/TempBoard.h"

namespace {

const QString kTrap = QStringLiteral("CleanerOutcomeTest");

// What stands at the level's name, what is read, and whether it stays.
TEST(CleanerOutcome, TheLevelIsReadAsInputAndOnlyOursIsTaken) {
    struct Case {
        const char* what;
        std::function<void(const TempBoard&)> lay;
        int level;
        const char* seen;  // the start of what is said of it (-2)
        bool stays;
    } cases[] = {
        {"nothing", [](const TempBoard&) {}, -1, "", false},
        {"the batch's line", [](const TempBoard& b) { b.write("main/ZK32DMNT.LVL", "MOPPER 5 \r\n"); }, 5, "", false},
        {"without the blank", [](const TempBoard& b) { b.write("main/ZK32DMNT.LVL", "MOPPER 137\r\n"); }, 137, "", false},
        {"another text", [](const TempBoard& b) { b.write("main/ZK32DMNT.LVL", "ERRORLEVEL 5\r\n"); }, -2,
         "no error level of the batch's", true},
        {"a second line", [](const TempBoard& b) { b.write("main/ZK32DMNT.LVL", "MOPPER 5 \r\nMOPPER 6 \r\n"); }, -2,
         "no error level of the batch's", true},
        {"longer than 64 bytes",
         [](const TempBoard& b) { b.write("main/ZK32DMNT.LVL", "MOPPER 5 \r\n" + QByteArray(60, ' ')); }, -2,
         "no error level of the batch's", true},
        {"a folder", [](const TempBoard& b) { QDir().mkpath(b.path("main", "ZK32DMNT.LVL")); }, -2, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        c.lay(b);
        QString seen;
        EXPECT_EQ(jobs::takeCleanerLevel(plat::dosJoin(boardDir(BoardDir::Main), QStringLiteral("ZK32DMNT.LVL")), seen, kTrap),
                  c.level);
        if (c.level == -2) {
            EXPECT_FALSE(seen.isEmpty());
            EXPECT_TRUE(seen.startsWith(QLatin1String(c.seen))) << seen.toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(b.path("main", "ZK32DMNT.LVL")), c.stays);
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

// A stranger at a batch's name that is gone by the time it would be set
// aside (removed meanwhile) stands in nobody's way: no failure, nothing told.
TEST(CleanerOutcome, AStrangerGoneBeforeItIsSetAsideIsNoFailure) {
    TempBoard b;
    QString told = QStringLiteral("stale"), error;
    EXPECT_TRUE(jobs::setAside(boardDir(BoardDir::Main), QStringLiteral("ZK32DMNT.LVL"), QStringLiteral("A link at it,"), told,
                               error))
        << error.toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(b.path("main", "ZK32DMNT.LVL.BAD")));
}

// The failure line: what the level says, then at most three of the
// cleaner's own lines written since the mark, each printable and cut to 300
// characters; another program's lines and those before the mark are left
// out. Where there are none and the error log cannot take a line, that is
// said instead.
TEST(CleanerOutcome, TheFailureQuotesTheCleanersOwnLinesWithinLimits) {
    TempBoard b;
    const QByteArray before = "Mon 2026-12-14 05:48:06 Mopper v3.0.060711  modDaily Early - before the batch\r\n";
    b.write("main/Z32ERROR.LOG", before);
    const qint64 mark = jobs::errorLogLength();
    ASSERT_EQ(mark, before.size());
    QFile log(b.path("main", "Z32ERROR.LOG"));
    ASSERT_TRUE(log.open(QIODevice::Append));
    log.write("Mon 2026-12-14 05:48:07 ZELK32 v3.0.060711  modZELK32 Tick - the server's own\r\n");
    log.write("Mon 2026-12-14 05:48:07 Mopper v3.0.060711  modDaily One - a bell \a here\r\n");
    log.write("Mon 2026-12-14 05:48:07 Mopper v3.0.060711  modDaily Two - " + QByteArray(400, 'x') + "\r\n");
    log.write("Mon 2026-12-14 05:48:07 Mopper v3.0.060711  modDaily Three - third\r\n");
    log.write("Mon 2026-12-14 05:48:07 Mopper v3.0.060711  modDaily Four - fourth\r\n");
    log.close();

    const QString said = jobs::cleanerFailure(QStringLiteral("Mopper /DAILY"), QStringLiteral("ZK32DMNT"), 5, {}, mark);
    const QString head = QStringLiteral("Mopper /DAILY ended with status 5 (it logged an error): ");
    ASSERT_TRUE(said.startsWith(head)) << said.toStdString();
    const QStringList quoted = said.mid(head.size()).split(QStringLiteral("; "));
    ASSERT_EQ(quoted.size(), 3) << said.toStdString();
    EXPECT_EQ(quoted[0], QStringLiteral("Mopper v3.0.060711  modDaily One - a bell ? here"));
    EXPECT_EQ(quoted[1].size(), 300);
    EXPECT_TRUE(quoted[1].startsWith(QLatin1String("Mopper v3.0.060711  modDaily Two - xxx")));
    EXPECT_EQ(quoted[2], QStringLiteral("Mopper v3.0.060711  modDaily Three - third"));
    EXPECT_FALSE(said.contains(QLatin1String("before the batch")));
    EXPECT_FALSE(said.contains(QLatin1String("the server's own")));

    EXPECT_EQ(jobs::cleanerFailure(QStringLiteral("Mopper /DAILY"), QStringLiteral("ZK32DMNT"), -1, {}, -1),
              QStringLiteral("ZK32DMNT.BAT was stopped before its end"));
    EXPECT_EQ(jobs::cleanerFailure(QStringLiteral("Mopper /DAILY"), QStringLiteral("ZK32DMNT"), -2,
                                   QStringLiteral("no error level of the batch's"), -1),
              QStringLiteral("ZK32DMNT.LVL holds no error level of the batch's"));
}

// No lines of its own and an error log that cannot take one: why is said,
// by the rules the log's own append follows (a file whose mode lets its
// owner not write refuses even an account that could write it anyway).
TEST(CleanerOutcome, AnErrorLogThatCannotTakeTheReasonIsSaid) {
    struct Case {
        const char* what;
        std::function<void(const TempBoard&)> lay;
        const char* refusal;  // in the line; empty: none
    } cases[] = {
        {"a log that takes it", [](const TempBoard& b) { b.write("main/Z32ERROR.LOG", ""); }, ""},
        {"no log yet", [](const TempBoard&) {}, ""},
        {"a read-only log",
         [](const TempBoard& b) {
             b.write("main/Z32ERROR.LOG", "");
             QFile::setPermissions(b.path("main", "Z32ERROR.LOG"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
         },
         " is read-only"},
        {"a folder in its place", [](const TempBoard& b) { QDir().mkpath(b.path("main", "Z32ERROR.LOG")); }, "Cannot write "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        c.lay(b);
        const QString said = jobs::cleanerFailure(QStringLiteral("Mopper /DAILY"), QStringLiteral("ZK32DMNT"), 5, {}, 0);
        const QString plain = QStringLiteral("Mopper /DAILY ended with status 5 (it logged an error)");
        if (*c.refusal == 0) {
            EXPECT_EQ(said, plain);
        } else {
            EXPECT_TRUE(said.startsWith(plain + QStringLiteral("; its error log cannot take its reason: "))) << said.toStdString();
            EXPECT_TRUE(said.contains(QLatin1String(c.refusal))) << said.toStdString();
        }
        QFile::setPermissions(b.path("main", "Z32ERROR.LOG"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

}  // namespace
