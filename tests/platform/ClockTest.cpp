/*
 * Tests plat::Clock, the clock the program reads in place of the system time. A fixed clock
 * returns one moment until advance() moves it, and a running clock starts at a given moment and
 * then ticks. On reset() the clock is set again from the ZELK_CLOCK environment variable, or falls
 * back to the system time. TearDown unsets the variable and resets, so no test's clock reaches the
 * next.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include "platform/Clock.h"

namespace {

const QDateTime kMoment(QDate(2026, 12, 14), QTime(5, 48, 6));

class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        qunsetenv("ZELK_CLOCK");
        plat::Clock::reset();
    }
};

TEST_F(ClockTest, FixedClockStandsAndMovesOnlyWhenAdvanced) {
    plat::Clock::setFixed(kMoment);
    EXPECT_EQ(plat::Clock::now(), kMoment);
    EXPECT_EQ(plat::Clock::now(), kMoment);
    EXPECT_EQ(plat::Clock::today(), kMoment.date());
    EXPECT_EQ(plat::Clock::time(), kMoment.time());
    // 86400 + 60 is one day and one minute, so now() must read kMoment plus 86460 seconds.
    plat::Clock::advance(86400 + 60);
    EXPECT_EQ(plat::Clock::now(), kMoment.addSecs(86460));
}

TEST_F(ClockTest, RunningClockStartsAtTheMomentAndRuns) {
    plat::Clock::setRunningFrom(kMoment);
    const QDateTime first = plat::Clock::now();
    EXPECT_GE(first, kMoment);
    // The five-second window leaves room for a slow machine between setRunningFrom and now().
    EXPECT_LT(first, kMoment.addSecs(5));
    // Busy-waits until the clock moves on, giving up after two seconds so a stopped clock fails
    // the test instead of hanging it.
    QDeadlineTimer deadline(2000);
    while (plat::Clock::now() == first && !deadline.hasExpired()) {
    }
    EXPECT_GT(plat::Clock::now(), first);
}

TEST_F(ClockTest, EnvironmentStartsARunningClockAndResetReturnsToTheSystem) {
    qputenv("ZELK_CLOCK", "2026-12-14T05:48:06");
    // The variable is read only on reset(), so setting it alone changes nothing.
    plat::Clock::reset();
    const QDateTime t = plat::Clock::now();
    EXPECT_GE(t, kMoment);
    EXPECT_LT(t, kMoment.addSecs(5));

    qputenv("ZELK_CLOCK", "not a time");
    plat::Clock::reset();
    EXPECT_LT(qAbs(plat::Clock::now().secsTo(QDateTime::currentDateTime())), 5);

    qunsetenv("ZELK_CLOCK");
    // An unset variable makes reset() drop a fixed clock as well.
    plat::Clock::setFixed(kMoment);
    plat::Clock::reset();
    EXPECT_LT(qAbs(plat::Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

// Only a whole local time is a start moment; anything else leaves the system
// clock running (and is said on the error output, see the e2e test).
TEST_F(ClockTest, EnvironmentTakesOnlyAWholeLocalTime) {
    struct Case {
        const char* value;
        bool taken;
    };
    // Fractional seconds and surrounding blanks are taken; a date alone, missing seconds, an
    // offset or Z, and a day the month lacks are refused.
    for (const Case& c : {Case{"2026-12-14T05:48:06", true}, Case{"2026-12-14T05:48:06.250", true},
                          Case{" 2026-12-14T05:48:06 ", true}, Case{"garbage", false}, Case{"2001-02-03", false},
                          Case{"2001-02-03T04:05", false}, Case{"2001-02-03T04:05:06+02:00", false},
                          Case{"2001-02-03T04:05:06Z", false}, Case{"2001-02-30T04:05:06", false}}) {
        qputenv("ZELK_CLOCK", c.value);
        plat::Clock::reset();
        const QDateTime t = plat::Clock::now();
        if (c.taken) {
            EXPECT_GE(t, kMoment) << c.value;
            EXPECT_LT(t, kMoment.addSecs(5)) << c.value;
        } else {
            EXPECT_LT(qAbs(t.secsTo(QDateTime::currentDateTime())), 5) << c.value;
        }
    }
}

}  // namespace
