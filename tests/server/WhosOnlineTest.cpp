// Who's online and today's callers: the exact texts for fixture node, web
// and caller lists at the test clock.
#include <gtest/gtest.h>

#include <QFile>

#include "server/console/WhosOnline.h"
#include "shared/Globals.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

const QString kHeader = QStringLiteral(
    "Zelkboard Who's Online\r\n"
    "-----------------------------\r\n"
    "\r\n"
    "Ch # User # Handle                           Action                   Baud\r\n"
    "---- ------ -------------------------------- ------------------------ --------\r\n");

QByteArray nodeRecord(qint32 rate, const char* status, qint32 user, const char* handle) {
    return ByteImage(106).i32(0, rate).text(4, 24, status).i32(28, user).text(32, 32, handle);
}

QByteArray webRecord(const char* key, const char* address, qint64 stamp, qint16 user, const char* handle,
                     const char* action) {
    return ByteImage(159)
        .text(0, 32, key)
        .text(32, 15, address)
        .text(47, 12, QByteArray::number(stamp))
        .i16(59, user)
        .text(61, 40, handle)
        .text(101, 24, action)
        .text(125, 32, "not shown")
        .i16(157, 7);
}

class WhosOnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainConfig.maxchannelno = 4;
        // Node 0 local, 1 idle, 2 at 115200, 3 at 2400, 4 idle with an empty status.
        board_.write(QStringLiteral("control/CONTROL.DAT"),
                     nodeRecord(0, "Sysop Local", 1, "The Sysop") + nodeRecord(11520, "Waiting...", 0, "") +
                         nodeRecord(11520, "Main Menu", 12, "Fast Caller") + nodeRecord(2400, "Reading Mail", 345, "Slow Caller") +
                         nodeRecord(11520, "", 0, ""));
    }

    QString text() {
        QString t, error;
        EXPECT_TRUE(whos::whosOnlineText(t, error)) << qPrintable(error);
        return t;
    }

    // Sets the web list's last-write time `minutesAgo` before the test clock.
    void writeWebList(const QByteArray& bytes, int minutesAgo) {
        board_.write(QStringLiteral("dat/WEBCALLER.LST"), bytes);
        QFile f(board_.path(QStringLiteral("dat"), QStringLiteral("WEBCALLER.LST")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(testNow().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
    }

    static qint64 nowUnix() { return testNow().toSecsSinceEpoch(); }

    TempBoard board_;
};

const QString kNodeRows = QStringLiteral(
    "   0      1 The Sysop                        Sysop Local              Local   \r\n"
    "   2     12 Fast Caller                      Main Menu                115200  \r\n"
    "   3    345 Slow Caller                      Reading Mail              2400   \r\n");

TEST_F(WhosOnlineTest, BusyNodesWithTheirRates) { EXPECT_EQ(str(text()), str(kHeader + kNodeRows)); }

TEST_F(WhosOnlineTest, OnlyTheBoardsNodesAreShown) {
    const QStringList rows = kNodeRows.split(QStringLiteral("\r\n"));
    const struct {
        int maxChannel;
        QString rows;
    } cases[] = {
        {0, rows[0] + QStringLiteral("\r\n")},
        {2, rows[0] + QStringLiteral("\r\n") + rows[1] + QStringLiteral("\r\n")},
        {3, kNodeRows},
        {40, kNodeRows},  // nodes past the end of the file are idle
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxChannel);
        MainConfig.maxchannelno = qint16(c.maxChannel);
        EXPECT_EQ(str(text()), str(kHeader + c.rows));
    }
    // A node record cut short is no node.
    MainConfig.maxchannelno = 4;
    board_.write(QStringLiteral("control/CONTROL.DAT"),
                 nodeRecord(0, "Sysop Local", 1, "The Sysop") + nodeRecord(2400, "Reading Mail", 345, "Slow Caller").chopped(1));
    EXPECT_EQ(str(text()), str(kHeader + rows[0] + QStringLiteral("\r\n")));
}

TEST_F(WhosOnlineTest, NoBusyNodeNoWebListGivesTheHeaderOnly) {
    board_.write(QStringLiteral("control/CONTROL.DAT"), nodeRecord(0, "Waiting...", 0, "") + nodeRecord(0, "Waiting...", 0, ""));
    EXPECT_EQ(str(text()), str(kHeader));
}

TEST_F(WhosOnlineTest, FreshWebVisitorsSortedAfterTheNodes) {
    const qint64 now = nowUnix();
    // In file order Abe (user 9) comes before zed (user 7); the rows are sorted.
    writeWebList(webRecord("key-abe", "192.168.100.200", now - 100, 9, "Abe With A Handle Of Forty Characters!!",
                           "Reading") +
                     webRecord("key-old", "10.0.0.2", now - 900, 8, "old", "Gone") +
                     webRecord("key-zed", "10.0.0.1", now - 899, 7, "zed", "Browsing"),
                 3);
    EXPECT_EQ(str(text()), str(kHeader + kNodeRows + QStringLiteral("\r\n") +
                               QStringLiteral(
                                   " Web      7 zed                              Browsing                 ZELK-WEB : "
                                   "10.0.0.1        key-zed                          1\r\n"
                                   " Web      9 Abe With A Handle Of Forty Chara Reading                  ZELK-WEB : "
                                   "192.168.100.200 key-abe                          800")));
}

TEST_F(WhosOnlineTest, StaleOrMisshapenWebListsAreIgnored) {
    const QByteArray one = webRecord("key", "10.0.0.1", nowUnix() - 10, 7, "recent", "Browsing");
    struct Case {
        const char* name;
        QByteArray bytes;
        int minutesAgo;
    };
    const Case cases[] = {
        {"written 16 minutes ago", one, 16},
        {"300 bytes", one + QByteArray(141, ' '), 1},
        {"empty", QByteArray(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeWebList(c.bytes, c.minutesAgo);
        EXPECT_EQ(str(text()), str(kHeader + kNodeRows));
    }
    // Fifteen minute boundaries ago still counts.
    writeWebList(one, 15);
    EXPECT_TRUE(text().startsWith(kHeader + kNodeRows + QStringLiteral("\r\n Web      7 recent")));
}

TEST_F(WhosOnlineTest, RateTexts) {
    EXPECT_EQ(whos::rateText(0), QStringLiteral("Local"));
    EXPECT_EQ(whos::rateText(11520), QStringLiteral("115200"));
    EXPECT_EQ(whos::rateText(2400), QStringLiteral(" 2400"));
    EXPECT_EQ(whos::rateText(-5), QStringLiteral("-5"));
}

TEST_F(WhosOnlineTest, MissingNodeFileIsReportedAndNothingShown) {
    QFile::remove(board_.path(QStringLiteral("control"), QStringLiteral("CONTROL.DAT")));
    int shown = 0;
    mnuViewWhosOnline_Click([&](const QString&, const QString&) { ++shown; });
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(board_.errorLogLines().size(), 1);
    EXPECT_TRUE(board_.errorLogLines()[0].contains(QStringLiteral("frmMain mnuViewWhosOnline_Click - ")));

    board_.write(QStringLiteral("control/CONTROL.DAT"), nodeRecord(0, "Waiting...", 0, ""));
    QString caption, shownText;
    mnuViewWhosOnline_Click([&](const QString& c, const QString& t) {
        caption = c;
        shownText = t;
    });
    EXPECT_EQ(caption, QStringLiteral("ZELK - Who's Online"));
    EXPECT_EQ(str(shownText), str(kHeader));
}

const QString kCallersHeader = QStringLiteral(
    "Zelkboard Today's Callers\r\n"
    "--------------------------------\r\n"
    "\r\n"
    " Call #  User No.   User Name                     Ch  # Time   Baud\r\n"
    "-------- ---------- ----------------------------- ----- ------ ---------\r\n");

TEST_F(WhosOnlineTest, TodaysCallersShowTheListsWithoutColourCodes) {
    struct Case {
        const char* name;
        const char* callers;  // nullptr: no file
        const char* netcalls;
        QString expected;
    };
    const Case cases[] = {
        {"neither", nullptr, nullptr, kCallersHeader},
        {"local only", "\x03" "1     101        12 Fast Caller\r\n     102\x03" "2 345\r\n", nullptr,
         kCallersHeader + QStringLiteral("     101        12 Fast Caller\r\n     102 345\r\n")},
        {"network only", nullptr, "NET \x03" "5one\r\n", kCallersHeader + QStringLiteral("\r\nNET one\r\n")},
        {"both", "local\r\n", "net\r\n", kCallersHeader + QStringLiteral("local\r\n\r\nnet\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(board_.path(QStringLiteral("dat"), QStringLiteral("CALLERS.LST")));
        QFile::remove(board_.path(QStringLiteral("dat"), QStringLiteral("NETCALLS.LST")));
        if (c.callers) board_.write(QStringLiteral("dat/CALLERS.LST"), c.callers);
        if (c.netcalls) board_.write(QStringLiteral("dat/NETCALLS.LST"), c.netcalls);
        QString caption, shown;
        mnuViewCallers_Click([&](const QString& cap, const QString& t) {
            caption = cap;
            shown = t;
        });
        EXPECT_EQ(caption, QStringLiteral("ZELK - Today's Callers"));
        EXPECT_EQ(str(shown), str(c.expected));
    }
}

}  // namespace
