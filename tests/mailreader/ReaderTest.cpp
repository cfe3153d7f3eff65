/*
 * Checks the reader window frmOpenMessage and the read receipt that opening a message sends. The
 * reader works from shared globals: CurrentUserRecord for the reader, CurrentFolder for the base,
 * CurrentListIndex for the 1-based row of the MessageListModel, and CurrentMessage for the record
 * and key of that row. It is built over the list, so Previous and Next can move along it. Opening
 * an unread message, unless it came from another network or from user 0, sets its Offline field to
 * 1. It also writes a one-liner to the sender: a 582-byte header in ONELINE.DAT and its text in
 * ONELINE.BIN.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroMarks.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/ReaderWindow.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;

namespace {

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ferrofx::resetFerroState();
        // Seven users and the board's configuration give the handles and the board address the
        // reader shows.
        ferrofx::writeUsers(board, 7);
        ferrofx::writeMainCfg(board);
        ferrofx::writeNetworks(board);
        qint16 flag = 0;
        // The reader is user 1; the flag GetUser fills is not used.
        ferro::CurrentUserRecord = GetUser(1, flag);
    }

    // The list of the current folder, as the main window has it.
    void loadList() {
        QString error;
        // Loads the rows the current user sees in the current folder, as frmMain has them.
        ASSERT_TRUE(list.load(ferro::currentBase(), ferro::CurrentUser, CurrentFolder != 1, error));
    }
    // Opens the reader on list row `row` (1-based).
    std::unique_ptr<frmOpenMessage> openRow(int row) {
        ferro::CurrentListIndex = row;
        // refAt is 0-based while CurrentListIndex is 1-based; the reader reads both when it is
        // built.
        ferro::CurrentMessage = list.refAt(row - 1);
        return std::make_unique<frmOpenMessage>(&list, nullptr);
    }

    TempBoard board;
    ui::Script script;
    ferro::MessageListModel list;
};

// The read receipt's header exactly as the layout lays it out.
QByteArray expectedReceipt(const QString& subject) {
    ByteImage img(582);
    img.i32(0, 1).i32(4, 7);
    img.text(8, 40, "User 1").text(48, 40, "User 7").text(88, 80, "77").text(168, 80, "77");
    img.i16(248, 1).i16(250, 1);
    img.i32(252, UnixTime(0)).i32(256, 2).i32(260, 0).i32(264, 0);
    img.text(268, 64, subject.toLatin1());
    img.i16(332, 0);
    img.text(334, 40, CreationText(testNow()).toLatin1());
    img.i32(374, 0).i32(378, 0).text(382, 12, "").text(394, 64, "");
    img.i32(458, 0).i32(462, 0).i32(466, 0).text(470, 8, "ONELINE");
    img.i32(478, 1).i32(482, 2).i16(486, 0).i16(488, 0).i32(490, 0);
    img.text(494, 24, "").text(518, 64, "");
    return img.bytes();
}

TEST_F(ReaderTest, OpeningAnUnreadLocalMessageSendsExactlyOneReadReceipt) {
    ferrofx::writeBase(board, "EMAIL", {Mail().From(7).To(1).Subject("  Lunch?  ")});
    const QByteArray before = board.read("db/EMAIL.DAT");
    frmMain w;
    bool opened = false;
    w.setReaderHook([&](frmOpenMessage* r) {
        opened = true;
        // The close is queued with a zero timer, so it runs once the reader is up, and the open
        // can return.
        QTimer::singleShot(0, r, [r] { r->mnuClose->trigger(); });
    });
    w.mnuOpen->trigger();
    ASSERT_TRUE(opened);

    EXPECT_EQ(board.read("db/ONELINE.DAT"), expectedReceipt("User 1 #1 Read Email: Lunch?"));
    EXPECT_EQ(board.read("db/ONELINE.BIN"), QByteArray("\r\n"));
    // The opened message: read now, nothing else changed.
    QByteArray expected = before;
    // Only the byte at offset 374, the read mark, differs from before.
    expected[374] = 1;
    EXPECT_EQ(board.read("db/EMAIL.DAT"), expected);
    EXPECT_EQ(w.model()->index(0, 0).data(ferro::MessageListModel::IconKeyRole).toString(), "open");

    // Opening it again writes nothing.
    const QByteArray seq = board.read("dat/DBSEQ.DAT");
    w.mnuOpen->trigger();
    EXPECT_EQ(board.read("db/ONELINE.DAT").size(), 582);
    EXPECT_EQ(board.read("db/ONELINE.BIN"), QByteArray("\r\n"));
    EXPECT_EQ(board.read("db/EMAIL.DAT"), expected);
    EXPECT_EQ(board.read("dat/DBSEQ.DAT"), seq);
}

TEST_F(ReaderTest, WhoGetsAReceipt) {
    const QString longSubject(70, QLatin1Char('x'));
    struct Case {
        const char* what;
        Mail mail;
        bool receipt;
        QString notice;
    };
    // A message from network 2, one from user 0 and one already read get no receipt. A
    // 70-character subject is cut so the notice, with its 22-character "User 1 #1 Read Email: ",
    // fills the 64-byte field.
    const std::vector<Case> cases = {
        {"from another network", Mail().From(7).Nets(2, 1), false, {}},
        {"from user 0", Mail().From(0), false, {}},
        {"read already", Mail().From(7).Read(), false, {}},
        {"long subject", Mail().From(7).Subject(longSubject), true,
         QStringLiteral("User 1 #1 Read Email: ") + longSubject.left(64 - 22)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed per case, so whether the files exist shows only this case's receipt.
        QFile::remove(board.path("db", "ONELINE.DAT"));
        QFile::remove(board.path("db", "ONELINE.BIN"));
        ferrofx::writeBase(board, "EMAIL", {c.mail});
        loadList();
        auto reader = openRow(1);
        // The opened message ends up read in every case, receipt or not.
        EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[0].Offline, 1);
        EXPECT_EQ(board.exists("db/ONELINE.DAT"), c.receipt);
        if (c.receipt) {
            EXPECT_EQ(ferrofx::readHeaders(board, "ONELINE")[0].Subject, c.notice);
        }
    }
}

TEST_F(ReaderTest, SendOneLinerRefusesWhatItCannotAddress) {
    // Text that is blank after trimming, and user 0, are refused before anything is written;
    // accepted text is trimmed.
    EXPECT_FALSE(SendOneLiner(7, "   "));
    EXPECT_FALSE(SendOneLiner(0, "hello"));
    EXPECT_FALSE(board.exists("db/ONELINE.DAT"));
    EXPECT_TRUE(SendOneLiner(3, " hello "));
    EXPECT_EQ(ferrofx::readHeaders(board, "ONELINE")[0].Subject, "hello");
    EXPECT_EQ(ferrofx::readHeaders(board, "ONELINE")[0].ToHandle, "User 3");
}

TEST_F(ReaderTest, TheReadMarkNeverLandsOnAMessagePackedIntoItsPlace) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("first"), Mail().Subject("second")});
    // The key taken here identifies "second" while it was still record 2.
    const MessageHeader second = ferrofx::headerAt(2);
    // Packed: "second" is record 1 now, and nothing is record 2.
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("second").Text("x")});
    bool turnedOn = true;
    // Record 2 is gone after packing, so MarkRead reports BaseChanged, writes nothing and leaves
    // turnedOn false.
    EXPECT_EQ(ferro::MarkRead("EMAIL", {2, MessageKey::of(second)}, turnedOn), MarkResult::BaseChanged);
    EXPECT_FALSE(turnedOn);
    EXPECT_EQ(board.read("db/EMAIL.DAT").size(), 582);
    // Seq gives these messages other numbers, so record 2 now holds a message with a different
    // key.
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("other").Seq(500), Mail().Subject("third").Seq(501)});
    const QByteArray other = board.read("db/EMAIL.DAT");
    // another message in that place
    EXPECT_EQ(ferro::MarkRead("EMAIL", {2, MessageKey::of(second)}, turnedOn), MarkResult::BaseChanged);
    EXPECT_EQ(board.read("db/EMAIL.DAT"), other);
    // With the key of what record 2 now holds, the unread message is marked and turnedOn is set.
    EXPECT_EQ(ferro::MarkRead("EMAIL", ferrofx::messageAt(2), turnedOn), MarkResult::Written);
    EXPECT_TRUE(turnedOn);
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[1].Offline, 1);
    // Read already: nothing to turn on, so no second receipt would follow.
    EXPECT_EQ(ferro::MarkRead("EMAIL", ferrofx::messageAt(2), turnedOn), MarkResult::Written);
    EXPECT_FALSE(turnedOn);
}

TEST_F(ReaderTest, ShowsTheMessageAsTheBoardAddressesIt) {
    Mail m = Mail().From(7).To(1).Subject(" Report ").Attach("REPORT.ZIP", 1234).Text("Line one\r\nLine two  \r\n\r\n");
    m.fromNode = QStringLiteral("1:2/3");
    m.fromNet = 9;  // not in the network list
    // The second message, from user 4, goes from network 3 to network 2 and is read already.
    ferrofx::writeBase(board, "EMAIL", {m, Mail().From(4).Nets(3, 2).Read()});
    loadList();
    {
        auto r = openRow(2);  // record 1
        EXPECT_EQ(r->windowTitle(), "Ferro - Message");
        EXPECT_EQ(r->lblMailFromValue->text(), "User 7 @1:2/3 (Unknown)");
        // To this board with a node of value 0: the board's own address.
        EXPECT_EQ(r->lblMailToValue->text(), "User 1 @77 (ZelkNet)");
        EXPECT_EQ(r->lblMailSubjectValue->text(), "Report");
        EXPECT_EQ(r->lblMailDateValue->text(), "Mon Dec 14, 2026 05:48:06 +0100");
        // Trailing spaces in the body are dropped on screen. The attachment follows a "---" line
        // with its name and size in bytes.
        EXPECT_EQ(r->txtMessage->toPlainText(),
                  "Line one\nLine two\n\n---\nAttached File: REPORT.ZIP (1234 bytes)");
        EXPECT_TRUE(r->lblMailDeleteValue->isHidden());
    }
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[0].ToNetNode, "0");  // only the screen shows the address
    // Node 0 became the board address for network 1 above; on network 2 it stays 0.
    auto r = openRow(1);  // record 2: network 3 has no name, network 2 has
    EXPECT_EQ(r->lblMailFromValue->text(), "User 4 @0 (Unknown)");
    EXPECT_EQ(r->lblMailToValue->text(), "User 1 @0 (FarNet)");
}

TEST_F(ReaderTest, PreviousAndNextStepThroughTheList) {
    // The third message is to user 5, so user 1's list leaves it out.
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("one").Read(), Mail().Subject("two").Read(),
                                        Mail().To(5), Mail().Subject("three").Read()});
    loadList();  // rows: records 4, 2, 1
    auto r = openRow(1);
    EXPECT_EQ(r->lblMailSubjectValue->text(), "three");
    EXPECT_FALSE(r->mnuPrevious->isEnabled());
    EXPECT_TRUE(r->mnuNext->isEnabled());
    r->mnuNext->trigger();
    EXPECT_EQ(ferro::CurrentListIndex, 2);
    EXPECT_EQ(ferro::CurrentMessage.record, 2);
    EXPECT_EQ(r->lblMailSubjectValue->text(), "two");
    EXPECT_TRUE(r->mnuPrevious->isEnabled());
    r->mnuNext->trigger();
    EXPECT_EQ(r->lblMailSubjectValue->text(), "one");
    EXPECT_FALSE(r->mnuNext->isEnabled());
    // Called directly past the last row: the slot must leave the index at 3.
    r->mnuNext_Click();  // past the end: nothing moves
    EXPECT_EQ(ferro::CurrentListIndex, 3);
    r->mnuPrevious->trigger();
    EXPECT_EQ(ferro::CurrentMessage.record, 2);
    EXPECT_TRUE(r->mnuReply->isEnabled());
    EXPECT_TRUE(r->mnuAddSender->isEnabled());
}

TEST_F(ReaderTest, DeleteTwiceLeavesTheMessageAsItWas) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Read()});
    const QByteArray before = board.read("db/EMAIL.DAT");
    loadList();
    auto r = openRow(1);
    // Delete toggles the Deleted field; the second press restores the file byte for byte and hides
    // the notice.
    r->mnuDelete->trigger();
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[0].Deleted, 1);
    EXPECT_FALSE(r->lblMailDeleteValue->isHidden());
    EXPECT_EQ(r->lblMailDeleteValue->text(), "This message is marked for deletion.");
    r->mnuDelete->trigger();
    EXPECT_TRUE(r->lblMailDeleteValue->isHidden());
    EXPECT_EQ(board.read("db/EMAIL.DAT"), before);
}

TEST_F(ReaderTest, AnUnreadableHeaderShowsAnEmptyMessageAndWritesNothing) {
    ferrofx::writeBase(board, "EMAIL", {Mail()});
    loadList();
    // Removed after the list was loaded, so the row exists but its header cannot be read.
    QFile::remove(board.path("db", "EMAIL.DAT"));
    auto r = openRow(1);
    EXPECT_EQ(r->txtMessage->toPlainText(), "");
    // The reader neither recreates the base nor sends a receipt.
    EXPECT_FALSE(board.exists("db/EMAIL.DAT"));
    EXPECT_FALSE(board.exists("db/ONELINE.DAT"));
}

TEST_F(ReaderTest, AnEmptyListLeavesTheCommandsIdle) {
    loadList();  // no base: no rows
    // Row 0 of an empty list: the commands, called directly, must change no file and raise no
    // dialog.
    ferro::CurrentListIndex = 0;
    ferro::CurrentMessage = ferrofx::messageAt(1);
    frmOpenMessage r(&list, nullptr);
    r.mnuDelete_Click();
    r.mnuSaveAs_Click();
    r.mnuNext_Click();
    EXPECT_FALSE(board.exists("db/EMAIL.DAT"));
    EXPECT_TRUE(script.asked.empty());
}

}  // namespace
