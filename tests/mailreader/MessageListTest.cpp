/*
 * Drives the message list window and its settings file against temporary boards. Each test writes
 * header bases, users or a FERRO.DAT record, builds a `frmMain`, then checks the model's cells,
 * icons, fonts and header pictures, the menu states, or the bytes left on disk. Sorting is driven
 * by header section clicks, and rebuilding by `RefreshList` or `Timer1_Timer`. Files are also
 * replaced under an open window to see how the list and an open reader respond. Results also show
 * in globals such as `CurrentFolder`, `CurrentUser`, `CurrentMessage`, `CurrentListIndex` and
 * `DialogParameter`, which the window tests read after acting; the last tests check the FERRO.DAT
 * load rules on their own.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeView>

#include "mailreader/FerroIcons.h"
#include "mailreader/FerroSettings.h"
#include "mailreader/FerroUserListing.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/ReaderWindow.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

using ferrofx::Mail;
using ferro::MessageListModel;

namespace {

// Each test gets its own `TempBoard` with seven users and a main config written before the body
// runs; tests that need other users write them again over these.
class MessageListTest : public ::testing::Test {
protected:
    // The fixture state is reset before any files are written, so globals left by an earlier
    // test's window do not carry over into this one.
    void SetUp() override {
        ferrofx::resetFerroState();
        ferrofx::writeUsers(board, 7);
        ferrofx::writeMainCfg(board);
    }

    // Reads the display text of model column `c` row by row, so expectations follow the view's
    // current sort. These columns are 0-based model columns, while the settings' `SortedColumn` is
    // 1-based: clicking section 5 stores 6.
    QStringList column(const frmMain& w, int c) const {
        QStringList out;
        for (int r = 0; r < w.model()->rowCount(); ++r) out << w.model()->index(r, c).data().toString();
        return out;
    }
    // The icon key of column 0 for every row, top to bottom, such as "new", "open", "delete" or
    // "email_attach".
    QStringList icons(const frmMain& w) const {
        QStringList out;
        for (int r = 0; r < w.model()->rowCount(); ++r)
            out << w.model()->index(r, 0).data(MessageListModel::IconKeyRole).toString();
        return out;
    }
    // Makes the row current and selects it whole, clearing any other selection, because commands
    // such as delete and open act on the current row.
    void select(frmMain& w, int row) {
        w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Replaces the header file the way packing does: a new file renamed
    // over the old one.
    void replaceBase(const QString& name, const QList<Mail>& mails) {
        // The .BIN file is written in place, while the .DAT file is written under another name and
        // renamed over the old one. That way the header file is a new file even when its size
        // matches the old one, which the timer test relies on. A failed rename fails the `ASSERT`
        // and returns from this helper only.
        QByteArray dat, bin;
        ferrofx::baseImages(mails, dat, bin);
        board.write(QStringLiteral("db/NEW.TMP"), dat);
        board.write(QStringLiteral("db/") + name + QStringLiteral(".BIN"), bin);
        ASSERT_EQ(::rename(QFile::encodeName(board.path("db", "NEW.TMP")).constData(),
                           QFile::encodeName(board.path("db", name + QStringLiteral(".DAT"))).constData()),
                  0);
    }

    // Destroyed with the fixture, so no test sees another's files.
    TempBoard board;
    ui::Script script;
};

// Of the five records, only 1, 3 and 5 are addressed to user 1, so the list shows them as records
// 5, 3, 1. Model column 1 is the record number, 2 the other party's handle, 3 the subject, 4 the
// date and 5 the size; `Text("12345")` gives size 5.
TEST_F(MessageListTest, ListsTheCurrentUsersReceivedMailNewestFirst) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().To(1).From(2).Subject("one"), Mail().To(3), Mail().To(1).From(4).Subject("three"),
                        Mail().To(5), Mail().To(1).From(6).Subject("five").Text("12345")});
    frmMain w;
    EXPECT_EQ(w.windowTitle(), "Ferro - User 1 (#1)");
    EXPECT_EQ(column(w, 1), QStringList({"5", "3", "1"}));
    EXPECT_EQ(column(w, 2), QStringList({"User 6", "User 4", "User 2"}));
    EXPECT_EQ(column(w, 3), QStringList({"five", "three", "one"}));
    EXPECT_EQ(column(w, 4).first(), "Mon Dec 14, 2026 05:48:06 +0100");
    EXPECT_EQ(column(w, 5).first(), "5");
    EXPECT_EQ(w.model()->headerData(2, Qt::Horizontal).toString(), "From");
    EXPECT_EQ(w.model()->headerData(1, Qt::Horizontal).toString(), "#");
    // The first row is selected after the rebuild.
    EXPECT_EQ(w.ListView1->selectionModel()->currentIndex().row(), 0);
    EXPECT_TRUE(w.mnuOpen->isEnabled());
}

// Tab index 1 switches `CurrentFolder` to 2 and lists SNTEMAIL. Records 1 and 3 are sent by user
// 1, and the column heading reads "To" with the recipients' handles. Going back to tab 0 with no
// EMAIL base leaves the list empty: open and delete-all are disabled, but refresh stays enabled so
// a base that appears later can be listed.
TEST_F(MessageListTest, SentTabListsMailFromTheCurrentUserUnderTo) {
    ferrofx::writeBase(board, "SNTEMAIL",
                       {Mail().From(1).To(4).Read(), Mail().From(2).To(1).Read(), Mail().From(1).To(6).Read()});
    frmMain w;
    w.tbsOptions->setCurrentIndex(1);
    EXPECT_EQ(CurrentFolder, 2);
    EXPECT_EQ(w.model()->headerData(2, Qt::Horizontal).toString(), "To");
    EXPECT_EQ(column(w, 1), QStringList({"3", "1"}));
    EXPECT_EQ(column(w, 2), QStringList({"User 6", "User 4"}));
    w.tbsOptions->setCurrentIndex(0);
    EXPECT_EQ(CurrentFolder, 1);
    EXPECT_EQ(w.model()->rowCount(), 0);  // no EMAIL base at all
    EXPECT_FALSE(w.mnuOpen->isEnabled());
    EXPECT_FALSE(w.mnuDeleteAll->isEnabled());
    EXPECT_TRUE(w.mnuRefresh->isEnabled());
}

// Read from the cases: a positive delete mark wins over read state and attachment, an attachment
// shows only while unread, and bold means unread in columns 1 to 4 but never in the size column.
TEST_F(MessageListTest, IconsAndBoldFollowTheHeader) {
    struct Case {
        Mail mail;
        const char* icon;
        bool bold;
    };
    const std::vector<Case> cases = {
        {Mail().Deleted(1), "delete", true},
        {Mail().Deleted(1).Read(), "delete", false},
        {Mail().Deleted(-1).Read(), "open", false},  // only a positive mark shows as deleted
        {Mail().Attach("A.ZIP", 10), "email_attach", true},
        {Mail().Attach("A.ZIP", 10).Read(), "open", false},
        {Mail().Read(), "open", false},
        {Mail(), "new", true},
    };
    QList<Mail> mails;
    for (const Case& c : cases) mails << c.mail;
    ferrofx::writeBase(board, "EMAIL", mails);
    frmMain w;
    ASSERT_EQ(w.model()->rowCount(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        // Case `i` is record `i + 1`, and the list is newest first: with seven cases, case 0 sits
        // on row 6 and case 6 on row 0.
        const int row = w.model()->rowCount() - 1 - int(i);  // newest first
        SCOPED_TRACE(i);
        EXPECT_EQ(w.model()->index(row, 0).data(MessageListModel::IconKeyRole).toString(), cases[i].icon);
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(w.model()->index(row, c).data(Qt::FontRole).value<QFont>().bold(), cases[i].bold) << c;
        EXPECT_FALSE(w.model()->index(row, 5).data(Qt::FontRole).value<QFont>().bold());
    }
}

// Sizes come from text lengths: banana 10, Apple 1, cherry 9, apple 100. Compared as texts they
// would give 1, 10, 100, 9, so the first expectation proves a numeric sort.
TEST_F(MessageListTest, HeaderClicksSortAscendingThenDescending) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("banana").Text(QByteArray(10, 'x')), Mail().Subject("Apple").Text("x"),
                        Mail().Subject("cherry").Text(QByteArray(9, 'x')),
                        Mail().Subject("apple").Text(QByteArray(100, 'x'))});
    frmMain w;
    QHeaderView* header = w.ListView1->header();
    header->sectionClicked(5);  // Size
    EXPECT_EQ(column(w, 5), QStringList({"1", "9", "10", "100"}));  // as numbers, not as texts
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(w.settings().SortedColumn, 6);
    EXPECT_EQ(w.settings().SortOrder, 0);
    header->sectionClicked(5);
    EXPECT_EQ(column(w, 5), QStringList({"100", "10", "9", "1"}));
    EXPECT_EQ(w.settings().SortOrder, 1);

    // A new column starts ascending; letter case does not count and equal
    // subjects keep their order (record 2 before record 4 as listed).
    header->sectionClicked(3);
    // Before this click the list is by size descending, which puts record 4 "apple" (100) ahead of
    // record 2 "Apple" (1). The stable case-folded sort keeps that pair in that order.
    EXPECT_EQ(column(w, 3), QStringList({"apple", "Apple", "banana", "cherry"}));
    EXPECT_EQ(header->sortIndicatorSection(), 3);

    // The date column is ranked by record number, so clicking it twice gives records 1 to 4 and
    // then 4 to 1.
    header->sectionClicked(4);  // Date sorts by record number
    EXPECT_EQ(column(w, 1), QStringList({"1", "2", "3", "4"}));
    header->sectionClicked(4);
    EXPECT_EQ(column(w, 1), QStringList({"4", "3", "2", "1"}));
}

// Header pictures are read from the model's `DecorationRole` and matched to the "up" and "down"
// icons by cache key. Only the sorted column carries one, while the view's own sort indicator
// stays hidden.
TEST_F(MessageListTest, TheSortedHeaderShowsUpAscendingAndDownDescending) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Text("22"), Mail().Text("1")});
    frmMain w;
    auto pictures = [&w] {
        QStringList out;
        for (int c = 0; c < MessageListModel::ColumnCount; ++c) {
            const QIcon icon = w.model()->headerData(c, Qt::Horizontal, Qt::DecorationRole).value<QIcon>();
            // Any picture other than the two known icons maps to "?", so a wrong icon fails the
            // comparison rather than passing as empty.
            out << (icon.isNull()                                                   ? QString()
                    : icon.cacheKey() == ferroIcon(QStringLiteral("up")).cacheKey()   ? QStringLiteral("up")
                    : icon.cacheKey() == ferroIcon(QStringLiteral("down")).cacheKey() ? QStringLiteral("down")
                                                                                      : QStringLiteral("?"));
        }
        return out;
    };
    // Opens sorted by "#" descending, newest first.
    EXPECT_EQ(pictures(), QStringList({"", "down", "", "", "", ""}));
    QHeaderView* header = w.ListView1->header();
    header->sectionClicked(5);
    EXPECT_EQ(pictures(), QStringList({"", "", "", "", "", "up"}));
    header->sectionClicked(5);
    EXPECT_EQ(pictures(), QStringList({"", "", "", "", "", "down"}));
    EXPECT_FALSE(header->isSortIndicatorShown()) << "the style's arrow points the other way";
}

// With no FERRO.DAT the window takes default settings. Every column must be at least as wide as
// both its widest cell and its header hint, and all columns together must fit the viewport.
TEST_F(MessageListTest, AtTheDefaultSizeEveryColumnShowsItsWidestCell) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("Meeting notes for sysops").Text(QByteArray(20000, 'x')),
                        Mail().Subject("Re: Meeting notes").Read(), Mail().Subject("Files").Text("x")});
    frmMain w;  // a fresh board: no FERRO.DAT yet
    // Lets queued events run before any widths are read.
    QApplication::processEvents();
    const FerroDat d = w.settings();
    EXPECT_EQ(w.width(), ferro::twipsToPixels(d.WindowWidth));
    QHeaderView* header = w.ListView1->header();
    int total = 0;
    for (int c = 0; c < MessageListModel::ColumnCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_GE(w.ListView1->columnWidth(c), static_cast<QAbstractItemView*>(w.ListView1)->sizeHintForColumn(c));
        EXPECT_GE(w.ListView1->columnWidth(c), header->sectionSizeHint(c));
        total += w.ListView1->columnWidth(c);
    }
    EXPECT_LE(total, w.ListView1->viewport()->width()) << "no column behind the scroll bar";
    // Sorting by another column puts its picture in the header; it still fits.
    header->sectionClicked(5);
    EXPECT_GE(w.ListView1->columnWidth(5), header->sectionSizeHint(5));
}

// The texts give sizes 2, 1 and 3. The inner block ends the window's life after `close`, and only
// then is FERRO.DAT read back. A second window then opens already sorted by size ascending from
// the saved record.
TEST_F(MessageListTest, RebuildKeepsTheSortAndItIsSavedOnClose) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Text("22"), Mail().Text("1"), Mail().Text("333")});  // sizes 2, 1, 3
    {
        frmMain w;
        w.ListView1->header()->sectionClicked(5);
        w.RefreshList();
        EXPECT_EQ(column(w, 5), QStringList({"1", "2", "3"}));
        w.close();
    }
    const FerroDat saved = rec::decodeRecord<FerroDat>(board.read("main/FERRO.DAT"));
    EXPECT_EQ(saved.SortedColumn, 6);
    EXPECT_EQ(saved.SortOrder, 0);
    frmMain again;
    EXPECT_EQ(column(again, 5), QStringList({"1", "2", "3"}));
}

// Newest first: row 0 is record 2 (read) and row 1 is record 1 (unread with an attachment). Each
// trigger flips the mark on the selected row's record on disk. The icon goes to "delete" and back
// to "email_attach", and the tooltip and popup text swap between "Delete" and "UnDelete".
TEST_F(MessageListTest, DeleteTurnsTheSelectedRowsMarkAround) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Attach("A.ZIP", 5), Mail().Read()});
    frmMain w;
    select(w, 1);  // record 1: unread with attachment
    w.mnuDelete->trigger();
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[0].Deleted, 1);
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[1].Deleted, 0);
    EXPECT_EQ(icons(w), QStringList({"open", "delete"}));
    EXPECT_EQ(w.mnuDelete->toolTip(), "UnDelete");
    EXPECT_EQ(w.popDelete->text(), "UnDelete");
    w.mnuDelete->trigger();
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL")[0].Deleted, 0);
    EXPECT_EQ(icons(w), QStringList({"open", "email_attach"}));
    EXPECT_EQ(w.mnuDelete->toolTip(), "Delete");
}

TEST_F(MessageListTest, DeleteAllMarksEveryListedMessageAndUndeletesNone) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Deleted(1), Mail(), Mail().To(3), Mail().Read()});
    // The file image is taken before the window exists, so any byte the window changes beyond the
    // two expected marks fails the comparison.
    QByteArray expected = board.read("db/EMAIL.DAT");
    frmMain w;
    w.mnuDeleteAll->trigger();
    // Records 2 and 4 get the mark, record 1 keeps it, record 3 is another
    // user's and is not touched; nothing else in the file changes.
    expected[582 + 332] = 1;
    expected[3 * 582 + 332] = 1;
    EXPECT_EQ(board.read("db/EMAIL.DAT"), expected);
    EXPECT_EQ(icons(w), QStringList({"delete", "delete", "delete"}));
    w.mnuDeleteAll->trigger();  // again: nothing comes back
    EXPECT_EQ(board.read("db/EMAIL.DAT"), expected);
}

// The timer rebuilds the list only when the base was renumbered. A file that merely grew keeps the
// three old rows. A shorter file shows "d", "c", "b" under their new record numbers 4, 2 and 1. So
// does a same-sized file that `replaceBase` swapped in by rename.
TEST_F(MessageListTest, ATimerTickRebuildsTheListWhenTheBaseWasRenumbered) {
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().Subject("c"), Mail().To(4)});
    frmMain w;
    ASSERT_EQ(column(w, 3), QStringList({"c", "b", "a"}));

    // Appended mail makes the file longer: no rebuild by the timer.
    ferrofx::writeBase(board, "EMAIL",
                       {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().Subject("c"), Mail().To(4),
                        Mail().Subject("d")});
    w.Timer1_Timer();
    EXPECT_EQ(w.model()->rowCount(), 3);

    // Packed: shorter, renumbered.
    replaceBase("EMAIL", {Mail().Subject("b"), Mail().Subject("c"), Mail().To(4), Mail().Subject("d")});
    w.Timer1_Timer();
    EXPECT_EQ(column(w, 3), QStringList({"d", "c", "b"}));
    EXPECT_EQ(column(w, 1), QStringList({"4", "2", "1"}));

    // Packed while as much new mail came in as was dropped: the size is the
    // same, the file a new one.
    replaceBase("EMAIL", {Mail().Subject("c"), Mail().To(4), Mail().Subject("d"), Mail().Subject("e")});
    w.Timer1_Timer();
    EXPECT_EQ(column(w, 3), QStringList({"e", "d", "c"}));
}

// `mnuOpen` opens a reader on record 2, and the hook schedules the checks onto the reader's event
// loop. `trigger` returns only after the reader closes, which is why `checked` is set by then.
// After packing and a timer tick, every message command on the reader is disabled except Close and
// About.
TEST_F(MessageListTest, PackingUnderAnOpenReaderTakesItsCommands) {
    ferrofx::writeBase(board, "EMAIL", {Mail().Subject("a").Deleted(1), Mail().Subject("b"), Mail().Subject("c")});
    frmMain w;
    select(w, 1);  // record 2, "b"
    bool checked = false;
    w.setReaderHook([&](frmOpenMessage* reader) {
        QTimer::singleShot(0, reader, [&, reader] {
            EXPECT_TRUE(reader->mnuPrint->isEnabled());
            EXPECT_TRUE(reader->mnuNext->isEnabled());
            replaceBase("EMAIL", {Mail().Subject("b"), Mail().Subject("c")});
            w.Timer1_Timer();
            EXPECT_EQ(w.model()->rowCount(), 2);
            for (QAction* a : {reader->mnuSaveAs, reader->mnuPrint, reader->mnuReply, reader->mnuDelete,
                               reader->mnuInfo, reader->mnuAddSender, reader->mnuPrevious, reader->mnuNext,
                               reader->mnuPopUpAddSender})
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            EXPECT_TRUE(reader->mnuClose->isEnabled());
            EXPECT_TRUE(reader->mnuAbout->isEnabled());
            // Nothing works on the renumbered base from here.
            reader->mnuDelete_Click();
            reader->mnuNext_Click();
            checked = true;
            reader->mnuClose->trigger();
        });
    });
    w.mnuOpen->trigger();
    EXPECT_TRUE(checked);
    for (const MessageHeader& h : ferrofx::readHeaders(board, "EMAIL")) EXPECT_EQ(h.Deleted, 0);
    // Closing the reader after the renumbering leaves no current message and list index 0.
    EXPECT_EQ(ferro::CurrentMessage.record, 0);
    EXPECT_EQ(ferro::CurrentListIndex, 0);
}

// User 3 has level 0 and is not offered, so picker row 2 is user 4. The modal handler is
// registered before the menu trigger that opens the picker. Choosing user 4 lists records 3 and 2
// and leaves `DialogParameter` empty.
TEST_F(MessageListTest, ChangeCurrentUserListsThatUsersMail) {
    ferrofx::writeUsers(board, 4, {255, 10, 0, 20});
    ferrofx::writeBase(board, "EMAIL", {Mail().To(1), Mail().To(4).Subject("for four"), Mail().To(4)});
    frmMain w;
    QStringList rows;
    ferrofx::whenModal<frmUserListing>([&](frmUserListing* picker) {
        for (int i = 0; i < picker->lstUsers->count(); ++i) rows << picker->lstUsers->item(i)->text();
        picker->lstUsers->setCurrentRow(2);
        picker->cmdOk->click();
    });
    w.mnuChangeUser->trigger();
    // The free record (level 0) is not offered.
    EXPECT_EQ(rows, QStringList({"1:     User 1                Real 1", "2:     User 2                Real 2",
                                 "4:     User 4                Real 4"}));
    EXPECT_EQ(ferro::CurrentUser, 4);
    EXPECT_EQ(w.windowTitle(), "Ferro - User 4 (#4)");
    EXPECT_EQ(column(w, 1), QStringList({"3", "2"}));
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}

// With every user at level 0 the picker is empty, and OK hands nothing back.
TEST_F(MessageListTest, AUserPickerWithoutUsersHandsNothingBack) {
    ferrofx::writeUsers(board, 2, {0, 0});
    frmUserListing picker;
    EXPECT_EQ(picker.lstUsers->count(), 0);
    picker.cmdOk->click();  // nothing selected: stays open, nothing handed back
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
    // `userRow` drops the handle's surrounding blanks and cuts a long handle short, as "A handle
    // far longer than twenty" shows.
    EXPECT_EQ(frmUserListing::userRow(12, "  Handle  ", "Name"), "12:    Handle                Name");
    EXPECT_EQ(frmUserListing::userRow(3, "A handle far longer than twenty", "N"), "3:     A handle far longer   N");
}

// 32799 records for user 2 come before the one record for user 1. That puts the listed record at
// 32800, past the 32767 limit of a signed 16-bit number. Deleting it must mark the last record in
// the file.
TEST_F(MessageListTest, RecordsBeyond32767List) {
    QByteArray dat;
    MessageHeader h = ferrofx::header(Mail().To(2));
    h.MsgPos = 1;
    h.MsgLength = 2;
    const QByteArray other = rec::encodeRecord(h);
    for (int i = 0; i < 32799; ++i) dat += other;
    h = ferrofx::header(Mail().To(1).Subject("far out"));
    h.MsgPos = 1;
    h.MsgLength = 2;
    dat += rec::encodeRecord(h);
    board.write("db/EMAIL.DAT", dat);
    board.write("db/EMAIL.BIN", "hi");
    frmMain w;
    ASSERT_EQ(w.model()->rowCount(), 1);
    EXPECT_EQ(column(w, 1), QStringList({"32800"}));
    EXPECT_EQ(column(w, 3), QStringList({"far out"}));
    w.mnuDelete->trigger();
    EXPECT_EQ(ferrofx::readHeaders(board, "EMAIL").last().Deleted, 1);
    EXPECT_EQ(icons(w), QStringList({"delete"}));
}

// With a single listed message, each of these commands is enabled.
TEST_F(MessageListTest, SendingAndAddressBookCommandsAreAvailable) {
    ferrofx::writeBase(board, "EMAIL", {Mail()});
    frmMain w;
    for (QAction* a : {w.mnuNew, w.mnuReply, w.mnuAddressBook, w.mnuAddSender, w.popReply, w.popAddSender})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : {w.mnuOpen, w.mnuPrint, w.mnuSaveAs, w.mnuDelete, w.mnuDeleteAll, w.mnuChangeUser})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}

// ---- FERRO.DAT ----------------------------------------------------------------

TEST(FerroSettingsTest, LoadRules) {
    // `applyLoadRules` is checked on a stored record against a fixed screen size, one changed
    // field per case.
    const QSize screen(19200, 14400);
    struct Case {
        const char* what;
        std::function<void(FerroDat&)> stored;
        std::function<void(const FerroDat&)> check;
    };
    // A record that passes every rule unchanged, as the "kept" case confirms, so each case's
    // result comes from its one change.
    auto base = [] {
        FerroDat d;
        d.WindowTop = 100;
        d.WindowLeft = 200;
        d.WindowWidth = 9000;
        d.WindowHeight = 6000;
        d.WindowState = 1;
        d.SortedColumn = 4;
        d.SortOrder = 0;
        d.ColumnWidths = {400, 900, 2100, 3600, 2600, 1100};
        return d;
    };
    // Sort column 9 or 0 falls back to 2. Sort order 5 becomes 1 and -1 becomes 0. A width of 99
    // takes that column's default while the other widths stay, and 100 is kept. A top past the
    // screen height recentres a default-sized window. A left of -10216 resets the width, while
    // -10215 keeps it.
    const std::vector<Case> cases = {
        {"kept", [](FerroDat&) {},
         [](const FerroDat& d) {
             EXPECT_EQ(d.WindowTop, 100);
             EXPECT_EQ(d.WindowWidth, 9000);
             EXPECT_EQ(d.WindowState, 1);
             EXPECT_EQ(d.SortedColumn, 4);
             EXPECT_EQ(d.SortOrder, 0);
             EXPECT_EQ(d.ColumnWidths[0], 400);
         }},
        {"sort column 9", [](FerroDat& d) { d.SortedColumn = 9; }, [](const FerroDat& d) { EXPECT_EQ(d.SortedColumn, 2); }},
        {"sort column 0", [](FerroDat& d) { d.SortedColumn = 0; }, [](const FerroDat& d) { EXPECT_EQ(d.SortedColumn, 2); }},
        {"sort order 5", [](FerroDat& d) { d.SortOrder = 5; }, [](const FerroDat& d) { EXPECT_EQ(d.SortOrder, 1); }},
        {"sort order -1", [](FerroDat& d) { d.SortOrder = -1; }, [](const FerroDat& d) { EXPECT_EQ(d.SortOrder, 0); }},
        {"width 99", [](FerroDat& d) { d.ColumnWidths[3] = 99; },
         [](const FerroDat& d) {
             EXPECT_EQ(d.ColumnWidths[3], ferro::defaultListLayout().columns[3]);
             EXPECT_EQ(d.ColumnWidths[2], 2100);
         }},
        {"width 100", [](FerroDat& d) { d.ColumnWidths[3] = 100; }, [](const FerroDat& d) { EXPECT_EQ(d.ColumnWidths[3], 100); }},
        {"top below the screen", [](FerroDat& d) { d.WindowTop = 14401; },
         [](const FerroDat& d) {
             EXPECT_EQ(d.WindowTop, (14400 - 5865) / 2);
             EXPECT_EQ(d.WindowLeft, (19200 - ferro::defaultListLayout().windowWidth) / 2);
             EXPECT_EQ(d.WindowWidth, ferro::defaultListLayout().windowWidth);
             EXPECT_EQ(d.WindowHeight, 5865);
         }},
        {"left far off to the left", [](FerroDat& d) { d.WindowLeft = -10216; },
         [](const FerroDat& d) { EXPECT_EQ(d.WindowWidth, ferro::defaultListLayout().windowWidth); }},
        {"left just on", [](FerroDat& d) { d.WindowLeft = -10215; }, [](const FerroDat& d) { EXPECT_EQ(d.WindowWidth, 9000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FerroDat d = base();
        c.stored(d);
        c.check(ferro::applyLoadRules(d, screen));
    }
}

// A plain `TEST`, so the fixture's SetUp does not run here. A missing file is created with 48
// bytes holding exactly the defaults returned: "#" descending and the default layout. A stored
// out-of-range record is corrected only in memory, and a too-short file gives the defaults;
// neither file is rewritten.
TEST(FerroSettingsTest, MissingFileIsCreatedWithDefaultsAndAStoredFileIsNotRewritten) {
    TempBoard board;
    const FerroDat created = LoadDat();
    ASSERT_TRUE(board.exists("main/FERRO.DAT"));
    EXPECT_EQ(board.read("main/FERRO.DAT").size(), 48);
    EXPECT_EQ(rec::encodeRecord(rec::decodeRecord<FerroDat>(board.read("main/FERRO.DAT"))),
              rec::encodeRecord(created));
    EXPECT_EQ(created.WindowWidth, ferro::defaultListLayout().windowWidth);
    EXPECT_EQ(created.WindowHeight, 5865);
    EXPECT_EQ(created.SortedColumn, 2);
    EXPECT_EQ(created.SortOrder, 1);
    EXPECT_EQ(created.ColumnWidths, ferro::defaultListLayout().columns);

    FerroDat odd = created;
    odd.SortedColumn = 9;
    odd.ColumnWidths[0] = 5;
    const QByteArray stored = rec::encodeRecord(odd);
    board.write("main/FERRO.DAT", stored);
    const FerroDat loaded = LoadDat();
    EXPECT_EQ(loaded.SortedColumn, 2);
    EXPECT_EQ(loaded.ColumnWidths[0], ferro::defaultListLayout().columns[0]);
    EXPECT_EQ(board.read("main/FERRO.DAT"), stored);

    // A file too short for the record gives the defaults, and is left alone.
    board.write("main/FERRO.DAT", QByteArray(20, '\x7f'));
    EXPECT_EQ(LoadDat().SortedColumn, 2);
    EXPECT_EQ(board.read("main/FERRO.DAT"), QByteArray(20, '\x7f'));
}

// `applyLoadRules` keeps a `WindowState` of 1 (the "kept" case), so declining the stored minimised
// state is the window's doing.
TEST_F(MessageListTest, AStoredMinimisedStateIsNotApplied) {
    FerroDat d = ferro::defaultFerroDat(ferro::screenTwips());
    d.WindowState = 1;
    board.write("main/FERRO.DAT", rec::encodeRecord(d));
    frmMain w;
    EXPECT_FALSE(w.isMinimized());
}

}  // namespace
