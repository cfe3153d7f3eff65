// The database reports on one fixture board, byte for byte, and the tables
// of their rules: file sizes, activity brackets, duplicate pairs and the
// colour check.
#include <QFile>

#include "server/databases/DatabaseReports.h"
#include "tests/server/databases/ReportFixture.h"

namespace {

using namespace dbtest;

// Lines joined with CR LF after each; `last` without one.
QString crlf(const QStringList& lines, const QString& last = QString()) {
    QString out;
    for (const QString& l : lines) out += l + QStringLiteral("\r\n");
    return out + last;
}

class DatabaseReportsTest : public ReportFixture {};

TEST_F(DatabaseReportsTest, DuplicatesOnTheFixtureBoard) {
    QString text, error;
    ASSERT_TRUE(reports::duplicatesText(text, error)) << str(error);
    EXPECT_EQ(str(text), str(crlf({"ZELK32 Duplicate Database Results", "---------------------------------", "",
                                   "MESSAGE DATABASES", "-----------------",
                                   "GENERAL  (A) General Chat == (A) Old General",
                                   "TECH     (A) Tech Talk == (C) Tech Custom", "---2 found.", "", "FILE DATABASES",
                                   "--------------", "No duplicates found.", "", "CUSTOM DATABASES",
                                   "----------------", "No duplicates found.", "",
                                   "---------------------------------", "2 duplicates found."})));
}

TEST_F(DatabaseReportsTest, GatedOnTheFixtureBoard) {
    QString text, error;
    ASSERT_TRUE(reports::gatedText(text, error)) << str(error);
    const QStringList tech = {
        "TECH",
        "    --> (0)   x  !! Network number is a string !!!! Network is not configured !!",
        "    --> (7)   abc  !! Network is not configured !!",
        "    --> (12345big  !! Network is not configured !!",
        "    --> (0)   -  !! No network identifier !!!! Network number is a string !!!! Network is not configured !!"};
    QStringList lines = {"ZELK32 Gated Databases Results", "------------------------------", "",
                         "MESSAGE DATABASES", "-----------------",
                         "GENERAL", "    --> (1)   100  ", "    --> (3)   -  !! No network identifier !!",
                         "general", "    --> (1)   100  ", "    --> (3)   -  !! No network identifier !!"};
    lines << tech << "---8 found." << "9 errors." << "" << "FILE DATABASES" << "--------------"
          << "No gated databases found." << "" << "CUSTOM DATABASES" << "----------------";
    lines << tech << "---4 found." << "7 errors." << "" << "---------------------------------"
          << "12 gated databases found." << "16 errors found.";
    EXPECT_EQ(str(text), str(crlf(lines)));
}

TEST_F(DatabaseReportsTest, ActivityOnTheFixtureBoard) {
    QString text, error;
    ASSERT_TRUE(reports::activityText(text, error)) << str(error);
    EXPECT_EQ(str(text),
              str(crlf({"ZELK32 Message Activity Results", "-------------------------------", "",
                        " Days  Filename  Description                       Nets",
                        "-----  --------  --------------------------------  ----", "", "Last 30 Days",
                        "--------------------",
                        "   10  GENERAL   " + padded("General Chat", 32) + "  (1,3)",
                        "   10  general   " + padded("Old General", 32) + "  (1,3)", "", "31 - 60 Days",
                        "--------------------", "   45  TECH      " + padded("Tech Talk", 32) + "  (7,12345)", "",
                        "61 - 90 Days", "--------------------", "", "91 - 365 Days", "--------------------", "",
                        "Longer Than One Year", "--------------------", "", "No Posts Ever", "--------------------",
                        "----- EMPTY    " + padded("Nothing Here", 32), "", "", "Average Days Since a Post",
                        "-------------------------"},
                       "21 days")));
}

TEST_F(DatabaseReportsTest, FileListingOnTheFixtureBoard) {
    const QStringList head = {"Test Board Available Files", "----------------------------------------", "", "",
                              "[F]  File Area", "========================================", "", "1 - Uploads Area",
                              "--------------------", "A.ZIP        (1KB)        - Alpha archive",
                              "B.TXT        (0 bytes)    - *** MISSING ***", "C.TXT        (0 bytes)    - Empty one",
                              "--------------------", "(1) 3"};
    const QStringList tail = {"", "", "----------------------------------------"};
    for (bool requestable : {false, true}) {
        QString text, error;
        ASSERT_TRUE(reports::fileListText(requestable, text, error)) << str(error);
        QStringList lines = head;
        if (!requestable)
            lines << "" << "2 - Old Files" << "--------------------" << "OLD.ZIP      (0 bytes)    - *** MISSING ***"
                  << "--------------------" << "(1) 1";
        lines << tail << (requestable ? "Missing Files: 1" : "Missing Files: 2")
              << (requestable ? "Total Files..: 3" : "Total Files..: 4");
        EXPECT_EQ(str(text), str(crlf(lines))) << requestable;
    }
}

TEST_F(DatabaseReportsTest, FileListingIsWrittenWholeOrNotAtAll) {
    ui::Script script;
    QString error;
    ASSERT_TRUE(CreateFileList(false, error)) << str(error);
    QString expected, ignored;
    ASSERT_TRUE(reports::fileListText(false, expected, ignored));
    EXPECT_EQ(str(board_.read(QStringLiteral("main/BBSFILES.TXT"))), str(expected));

    // An unreadable configuration ends the listing: the earlier one stays
    // and the failure is logged and handed back.
    board_.write(QStringLiteral("main/BBSFILES.TXT"), "earlier");
    QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG")));
    board_.write(QStringLiteral("main/DATABASE.CFG/inside"), "x");
    EXPECT_FALSE(CreateFileList(false, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(str(board_.read(QStringLiteral("main/BBSFILES.TXT"))), "earlier");
    EXPECT_TRUE(board_.errorLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("CreateFileList")));
}

TEST(DatabaseReportSizes, Units) {
    const struct {
        qint64 length;
        const char* text;
    } cases[] = {{0, "0 bytes"},      {1, "1 bytes"},         {1024, "1024 bytes"}, {1025, "1KB"},
                 {1048576, "1024KB"}, {1048577, "1MB"},       {1073741824, "1024MB"}, {1073741825, "1GB"},
                 {5368709120LL, "5GB"}, {6442450944LL + 7, "6GB"}};
    for (const auto& c : cases) EXPECT_EQ(str(reports::sizeText(c.length)), c.text) << c.length;
}

TEST_F(DatabaseReportsTest, ActivityBrackets) {
    const qint64 now = boardNow();
    const struct {
        qint64 age;  // seconds before now
        const char* days;
        const char* bracket;
    } cases[] = {{30 * 86400 + 5 * 3600, "30", "Last 30 Days"},
                 {31 * 86400, "31", "31 - 60 Days"},
                 {60 * 86400, "60", "31 - 60 Days"},
                 {90 * 86400, "90", "61 - 90 Days"},
                 {365 * 86400, "365", "91 - 365 Days"},
                 {366 * 86400, "366", "Longer Than One Year"},
                 {-2 * 86400, "-2", "Last 30 Days"}};
    for (const auto& c : cases) {
        board_.write(QStringLiteral("main/DATABASE.CFG"), reportDb("ONE", 'A', 'M', "One"));
        board_.write(QStringLiteral("db/ONE.DAT"), header(0) + header(qint32(now - c.age)));
        QString text, error;
        ASSERT_TRUE(reports::activityText(text, error)) << str(error);
        const QString entry = QString::fromLatin1(c.days).rightJustified(5) + QStringLiteral("  ONE       ");
        const qsizetype at = text.indexOf(entry);
        ASSERT_GE(at, 0) << c.days;
        const QString before = text.left(at);
        EXPECT_TRUE(before.endsWith(QLatin1String(c.bracket) + QStringLiteral("\r\n--------------------\r\n")))
            << c.days;
        EXPECT_TRUE(text.endsWith(QLatin1String(c.days) + QStringLiteral(" days"))) << c.days;
    }
    // No dated base at all (a header file shorter than one header counts as
    // none): the average reads 0 days.
    board_.write(QStringLiteral("db/ONE.DAT"), QByteArray(100, 'x'));
    QString text, error;
    ASSERT_TRUE(reports::activityText(text, error));
    EXPECT_TRUE(text.contains(QStringLiteral("No Posts Ever\r\n--------------------\r\n----- ONE      One")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n0 days")));
}

TEST_F(DatabaseReportsTest, DuplicatePairs) {
    const struct {
        const char* name;
        const char* names[5];  // the databases' file names, all in group A
        const char* pairs[4];
    } cases[] = {
        {"case and blanks", {"Dup", "DUP  ", "dUp", nullptr}, {"DUP      (A) d1 == (A) d2", "DUP      (A) d1 == (A) d3"}},
        {"triple", {"X", "Y", "Z", "Y", "Y"}, {"Y        (A) d2 == (A) d4", "Y        (A) d2 == (A) d5"}},
        {"blank names", {"", "A", "", nullptr}, {"         (A) d1 == (A) d3"}},
    };
    for (const auto& c : cases) {
        QByteArray file;
        int n = 0;
        for (const char* name : c.names)
            if (name) file += reportDb(name, 'A', 'M', QByteArray("d" + QByteArray::number(++n)).constData());
        board_.write(QStringLiteral("main/DATABASE.CFG"), file);
        QString text, error;
        ASSERT_TRUE(reports::duplicatesText(text, error)) << str(error);
        QStringList pairs;
        for (const char* p : c.pairs)
            if (p) pairs << QString::fromLatin1(p);
        const QString expected = crlf(pairs) + QStringLiteral("---%1 found.\r\n").arg(pairs.size());
        EXPECT_TRUE(text.contains(QStringLiteral("-----------------\r\n") + expected)) << c.name << "\n" << str(text);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n%1 duplicates found.\r\n").arg(pairs.size()))) << c.name;
    }
}

TEST_F(DatabaseReportsTest, DiagnosticsAndTheColourCheck) {
    QStringList lines = {"ZELK Path Diagnostics", "---------------------", "", "System Paths", "------------"};
    for (const char* d : {"main", "script", "dat", "txt", "control", "temp", "db", "sysop", "fdx"})
        lines << QStringLiteral("Testing ") + (board_.path(QLatin1String(d)).toUpper() + QString(40, QLatin1Char('.'))).left(40) +
                     QStringLiteral(" OK");
    lines << "" << "Database Paths" << "--------------"
          << QStringLiteral("Testing ..\\FILES") + QString(32, QLatin1Char('.')) + QStringLiteral(" OK")
          << QStringLiteral("Testing ..\\FILES2") + QString(31, QLatin1Char('.')) + QStringLiteral(" Path Missing!")
          << "" << "---------------------";
    const QString report = crlf(lines, QStringLiteral("1 Paths Missing"));
    const QString advice = QStringLiteral("\r\n\r\n\r\nOther Diagnostics\r\n-----------------\r\nCOLOR.CFG - You are using");
    QByteArray changed = defaultColours();
    changed[2] = 5;
    const struct {
        const char* name;
        std::optional<QByteArray> colours;
        bool advice;
    } cases[] = {{"default", defaultColours(), false},
                 {"one more record", defaultColours() + QByteArray(6, '\0'), true},
                 {"one value changed", changed, true},
                 {"empty", QByteArray(), true},
                 {"missing", std::nullopt, true}};
    for (const auto& c : cases) {
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("COLOR.CFG")));
        if (c.colours) board_.write(QStringLiteral("main/COLOR.CFG"), *c.colours);
        QString text, error;
        ASSERT_TRUE(reports::diagnosticsText(text, error)) << str(error);
        if (!c.advice) {
            EXPECT_EQ(str(text), str(report)) << c.name;
            continue;
        }
        EXPECT_TRUE(text.startsWith(report + advice)) << c.name;
        EXPECT_TRUE(text.endsWith(QStringLiteral("copy it to your\r\nmain ZELK directory."))) << c.name;
    }
}

// A record cut short at the end of DATABASE.CFG is in no report, and every
// report that lists the databases says so instead of skipping it silently.
TEST_F(DatabaseReportsTest, ARecordCutShortIsNamedByEveryReport) {
    board_.write(QStringLiteral("main/DATABASE.CFG"),
                 board_.read(QStringLiteral("main/DATABASE.CFG")) + reportDb("CUT", 'A', 'M', "Cut").left(40));
    const QString note = QStringLiteral("DATABASE.CFG ends in a record cut short (40 of its 131 bytes, after record 7)");
    using Report = bool (*)(QString&, QString&, dbrun::Progress*);
    for (Report report : {Report(reports::duplicatesText), Report(reports::gatedText), Report(reports::activityText)}) {
        QString text, error;
        ASSERT_TRUE(report(text, error, nullptr)) << str(error);
        EXPECT_TRUE(text.contains(note)) << str(text.right(300));
    }
    QString text, error;
    ASSERT_TRUE(reports::diagnosticsText(text, error)) << str(error);
    EXPECT_TRUE(text.contains(note));
}

}  // namespace
