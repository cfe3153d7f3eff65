/*
 * Tests the server's event log. The first entry creates the log with its column header. A log
 * larger than maxlogsize is moved to ZELK32.OLD before the new entry goes in. A log path that
 * cannot be opened is reported in the error log instead. Refusal lines left by a batch each become
 * one entry. Each test gets a fresh TempBoard and a reset ServerConfig. Entry times come from
 * plat::Clock, and the expected lines assume a fixed starting moment that only advance() moves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/core/EventLog.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/TempBoard.h"

namespace {

// Expected header, with CR LF line ends. Its column titles start at offsets 0, 15 and 25, the same
// offsets as an entry's date, time and text.
const QByteArray kHeader =
    "ZELK32 Event Log\r\n"
    "-------------------------------------------------------------------------------\r\n"
    "Date           Time      Description\r\n"
    "-------------------------------------------------------------------------------\r\n";

class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets every server setting, then sets a 1024-byte log limit; ProgramVersion supplies
        // the version that the error log line in UnwritableLogGoesToTheErrorLogOnly must contain.
        ServerConfig = Zelk32Cfg{};
        ServerConfig.maxlogsize = 1024;
        ProgramVersion = QStringLiteral("3.0.060711");
    }
    TempBoard b;
};

}  // namespace

TEST_F(EventLogTest, FirstEntryCreatesTheLogWithItsHeader) {
    Zelk32Log(QStringLiteral("--- ZELK32 v3.0.060711 Loaded"));
    // 61 seconds later, so the second entry reads 05:49:07 where the first read 05:48:06.
    plat::Clock::advance(61);
    // The é is expected as the single byte 0xE9 (code page 1252), not as UTF-8.
    Zelk32Log(QStringLiteral("(5) Caf\u00e9 caller connected"));
    EXPECT_EQ(b.read("main/ZELK32.LOG"), kHeader +
                                             "Mon 2026-12-14 05:48:06  --- ZELK32 v3.0.060711 Loaded\r\n"
                                             "Mon 2026-12-14 05:49:07  (5) Caf\xe9 caller connected\r\n");
    // The header's columns line up with the entries.
    const QString entry = zelk32LogLine(QStringLiteral("x"));
    // The time starts at offset 15 and the text at 25, the columns where the header's "Time" and
    // "Description" start.
    EXPECT_EQ(entry.indexOf(QStringLiteral("05:49:07")), 15);
    EXPECT_EQ(entry.indexOf(QLatin1Char('x')), 25);
}

TEST_F(EventLogTest, RotationAtTheSizeLimitLosesNoLine) {
    struct Case {
        qint32 maxlogsize;
        int logBytes;
        bool rotates;
    } cases[] = {
        {1024, 1500, true},
        {1024, 1024, false},  // only beyond the limit
        {0, 5000, false},     // never
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.maxlogsize << " / " << k.logBytes);
        ServerConfig.maxlogsize = k.maxlogsize;
        // Pads with 'o' so the file, header included, is exactly logBytes long. 1500 exceeds 1024
        // and rotates; 1024 equals the limit and does not; a maxlogsize of 0 never rotates, even
        // at 5000 bytes.
        const QByteArray old = kHeader + QByteArray(k.logBytes - kHeader.size(), 'o');
        b.write("main/ZELK32.LOG", old);
        b.write("main/ZELK32.OLD", "an older log");
        Zelk32Log(QStringLiteral("Connection Closed"));
        const QByteArray line = "Mon 2026-12-14 05:48:06  Connection Closed\r\n";
        if (k.rotates) {
            EXPECT_EQ(b.read("main/ZELK32.OLD"), old);
            EXPECT_EQ(b.read("main/ZELK32.LOG"), kHeader + line);
        } else {
            EXPECT_EQ(b.read("main/ZELK32.OLD"), QByteArray("an older log"));
            EXPECT_EQ(b.read("main/ZELK32.LOG"), old + line);
        }
    }
}

TEST_F(EventLogTest, UnwritableLogGoesToTheErrorLogOnly) {
    // A directory at the log's path makes opening it as a file fail.
    ASSERT_TRUE(QDir(b.path("main")).mkdir(QStringLiteral("ZELK32.LOG")));  // cannot be opened as a file
    Zelk32Log(QStringLiteral("Server is now in Offline Mode [2]"));
    const QStringList errors = b.errorLogLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral(" v3.0.060711  modZELK32 Zelk32Log - "))) << errors[0].toStdString();
}

TEST_F(EventLogTest, EveryLineEndOfTheRefusalsEndsAnEntry) {
    // What an earlier batch's interpreter reported goes into the log before
    // the next start, one entry per line, whatever ends the line.
    const struct {
        const char* name;
        QByteArray refusals;
    } cases[] = {
        {"CR LF", "one\r\ntwo\r\n"},
        {"lone CR", "one\rtwo\r"},
        {"lone LF", "one\ntwo"},
        {"blank lines", "\r\n one \r\r\n\ttwo\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no log, so the expected file is just the header plus two entries.
        QFile::remove(b.path("main", "ZELK32.LOG"));
        b.write("main/JOB.RFS", c.refusals);
        plat::StartOptions o;
        o.commandLine = QStringLiteral("NOSUCHPROGRAM.EXE");
        o.workDir = b.path("main");
        startBatchWatchingRefusals(o, b.path("main", "JOB.BAT"));
        // The refusals file is removed once it has been read.
        EXPECT_FALSE(b.exists("main/JOB.RFS"));
        // The expected log is the same for every case: blank lines add no entry, and the blanks
        // and tabs around a line are trimmed.
        EXPECT_EQ(b.read("main/ZELK32.LOG"),
                  kHeader + plat::toCp1252(zelk32LogLine(QStringLiteral("one"))) + "\r\n" +
                      plat::toCp1252(zelk32LogLine(QStringLiteral("two"))) + "\r\n");
    }
}
