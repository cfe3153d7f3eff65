/*
 * Checks the message information window and its static daysOld helper. The window reads the
 * current message's header from the current folder's base and shows each field as label text. Each
 * test resets the shared reader state, writes base files into a fresh temporary board and sets
 * CurrentMessage, and CurrentFolder where needed. It then builds frmMessageInfo, whose labels are
 * already filled once it is constructed.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>

#include "mailreader/MessageInfoWindow.h"
#include "shared/WinHelpers.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;

namespace {

class ReaderInfoTest : public ::testing::Test {
protected:
    // The window reads globals such as CurrentFolder, which an earlier test may have changed, so
    // they are reset before each test.
    void SetUp() override { ferrofx::resetFerroState(); }
    TempBoard board;
};

TEST_F(ReaderInfoTest, ShowsEveryInterpretedMember) {
    // Every field gets its own value, including negatives, the largest qint32 and non-ASCII text,
    // so a label bound to the wrong field or converted wrongly shows as a mismatch.
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = 12;
    h.ToUserNo = -7;
    h.FromHandle = QStringLiteral("Sysop");
    h.ToHandle = QStringLiteral("J\u00e9r\u00f4me");
    h.FromNetNode = QStringLiteral("1:234/5");
    h.ToNetNode = QStringLiteral("0");
    h.FromNetId = 1;
    h.ToNetId = 3;
    // 36 hours before UnixTime(0), which the age test takes as now: 1.5 days, shown as 1 day old.
    h.TimeStamp = UnixTime(0) - 36 * 3600;
    h.SysMsgNo = 3999999;
    h.ThreadBk = 11;
    h.ThreadBkN = 22;
    h.Subject = QStringLiteral("Subject line");
    h.Deleted = -1;
    h.Creation = QStringLiteral("Sun Dec 13, 2026 17:48:06 +0100");
    h.Offline = 1;
    h.AttFileSize = 123456;
    h.AttFileName = QStringLiteral("FILE.ZIP");
    h.AttFilePath = QStringLiteral("C:\\BBS\\ATTACH\\FILE.ZIP");
    h.MsgFlags = 0x4000;
    h.DbId = 6;
    h.Filename = QStringLiteral("EMAIL");
    h.MsgPos = 2147483647;
    h.MsgLength = 65536;
    h.OriginNet = 7;
    h.FidoFlags = -8;
    h.OriginNode = 9;
    // 582 zero bytes come first, so the header is record 2 and the window must read the record
    // CurrentMessage names, not the first one.
    board.write("db/EMAIL.DAT", QByteArray(582, '\0') + rec::encodeRecord(h));
    ferro::CurrentMessage = ferrofx::messageAt(2);
    frmMessageInfo w;
    EXPECT_EQ(w.windowTitle(), "Ferro - Message Information");
    const std::vector<std::pair<QLabel*, QString>> expected = {
        {w.lblFromUserNoValue, "12"},        {w.lblToUserNoValue, "-7"},
        {w.lblFromHandleValue, "Sysop"},     {w.lblToHandleValue, "J\u00e9r\u00f4me"},
        {w.lblFromNetNodeValue, "1:234/5"},  {w.lblToNetNodeValue, "0"},
        {w.lblFromNetIdValue, "1"},          {w.lblToNetIdValue, "3"},
        {w.lblTimeStampValue, QString::number(h.TimeStamp)},
        {w.lblDaysOldValue, "1"},            {w.lblSysMsgNoValue, "3999999"},
        {w.lblThreadBkValue, "11"},          {w.lblThreadBkNValue, "22"},
        {w.lblSubjectValue, "Subject line"}, {w.lblDeletedValue, "-1"},
        {w.lblCreationValue, "Sun Dec 13, 2026 17:48:06 +0100"},
        {w.lblOfflineValue, "1"},            {w.lblAttFileSizeValue, "123456"},
        {w.lblAttFileNameValue, "FILE.ZIP"}, {w.lblAttFilePathValue, "C:\\BBS\\ATTACH\\FILE.ZIP"},
        {w.lblDbIdValue, "6"},               {w.lblFilenameValue, "EMAIL"},
        {w.lblMsgPosValue, "2147483647"},    {w.lblMsgLengthValue, "65536"},
        {w.lblOriginNetValue, "7"},          {w.lblFidoFlagsValue, "-8"},
        {w.lblOriginNodeValue, "9"},
    };
    // The label's object name goes into the failure message, so a mismatch names its field.
    for (const auto& [label, text] : expected) EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    // Caption labels carry the layout's texts.
    EXPECT_EQ(w.findChild<QLabel*>("lblDaysOld")->text(), "Days Old:");
    EXPECT_EQ(w.findChild<QLabel*>("lblFilename")->text(), "DB Filename:");
    EXPECT_EQ(w.findChild<QLabel*>("lblThreadBkN")->text(), "Thread Back Node:");
}

TEST_F(ReaderInfoTest, AgeInWholeDaysCutTowardsZero) {
    const qint32 now = UnixTime(0);
    struct Case {
        qint32 stamp;
        bool shown;
        qint16 days;
    };
    // 1.5 days back gives 1 and 10 seconds gives 0. 2.5 days ahead gives -2, not -3, since the age
    // is cut towards zero. Exactly 32767 days, the largest qint16, still fits; 32768 days and 5
    // seconds does not, so daysOld returns false.
    const std::vector<Case> cases = {
        {now - 36 * 3600, true, 1},
        {now - 10, true, 0},
        {now + 5 * 86400 / 2, true, -2},  // two and a half days ahead
        {qint32(qint64(now) - qint64(86400) * 32767), true, 32767},
        {qint32(qint64(now) - qint64(86400) * 32768 - 5), false, 0},
    };
    for (const Case& c : cases) {
        // Preset to 99 so that a shown case which never wrote days fails.
        qint16 days = 99;
        EXPECT_EQ(frmMessageInfo::daysOld(c.stamp, days), c.shown) << c.stamp;
        if (c.shown) {
            EXPECT_EQ(days, c.days) << c.stamp;
        }
    }
}

TEST_F(ReaderInfoTest, ASentCopyAndAnUnreadableHeader) {
    MessageHeader h = ferrofx::header(Mail().From(1).To(3).Read());
    h.Filename = QStringLiteral("SNTEMAIL");
    board.write("db/SNTEMAIL.DAT", rec::encodeRecord(h));
    CurrentFolder = 2;
    ferro::CurrentMessage = ferrofx::messageAt(1);
    {
        frmMessageInfo w;
        EXPECT_EQ(w.lblOfflineValue->text(), "1");
        EXPECT_EQ(w.lblFilenameValue->text(), "SNTEMAIL");
        EXPECT_EQ(w.lblAttFileSizeValue->text(), "0");
    }
    CurrentFolder = 1;  // no EMAIL base at all
    frmMessageInfo w;
    // With no header to read, numbers show as 0 and texts as empty, rather than the window
    // failing.
    EXPECT_EQ(w.lblFromUserNoValue->text(), "0");
    EXPECT_EQ(w.lblSubjectValue->text(), "");
    EXPECT_EQ(w.lblFilenameValue->text(), "");
}

// An empty value reads as empty, not as the title of its frame.
TEST_F(ReaderInfoTest, EmptyValuesReadAsEmpty) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("Plain")});
    ferro::CurrentMessage = ferrofx::messageAt(1);
    frmMessageInfo w;
    // The accessible Name is what assistive tools announce for the label.
    auto heard = [](QLabel* l) { return QAccessible::queryAccessibleInterface(l)->text(QAccessible::Name); };
    for (QLabel* empty : {w.lblAttFileNameValue, w.lblAttFilePathValue}) {
        // ASSERT, because if the text were not empty the check of what is announced would prove
        // nothing.
        ASSERT_EQ(empty->text(), "");
        EXPECT_EQ(heard(empty), "") << empty->objectName().toStdString();
    }
    EXPECT_EQ(heard(w.lblSubjectValue), "Plain");
    EXPECT_EQ(heard(w.findChild<QLabel*>("lblAttFileName")), "Attached Filename:");
}

}  // namespace
