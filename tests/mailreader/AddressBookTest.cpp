// The address book: the file, adding a message's other party, and the list
// and edit windows.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "mailreader/AddressBook.h"
#include "mailreader/AddressBookWindow.h"
#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"
#include "tests/mailreader/SendMailBoard.h"

using namespace ferro;

namespace {

// Fixture for one test's address book. The user is set to 7, and file() and write() work on
// dat/AB7.DAT, the file the window and AddToAddressBook are expected to use for that user. The
// destructor puts user 1 back and clears DialogParameter and CurrentMessage, so no test leaves
// these globals set for the next one.
struct Book {
    TempBoard b;
    Book() {
        ferro::CurrentUser = 7;
        ferro::DialogParameter.clear();
        ferro::CurrentMessage = {};
        CurrentFolder = 1;
    }
    ~Book() {
        ferro::CurrentUser = 1;
        ferro::DialogParameter.clear();
        ferro::CurrentMessage = {};
        CurrentFolder = 1;
    }
    QByteArray file() const { return b.read("dat/AB7.DAT"); }
    void write(const QByteArray& bytes) const { b.write("dat/AB7.DAT", bytes); }
};

// Builds entries from..to, both ends included, as "description,address,network" lines ending in CR
// LF. For example, lines(3, 3) is "Friend 3,friend3@1:2/3,4\r\n", and lines(4, 3) is empty.
QByteArray lines(int from, int to) {
    QByteArray out;
    for (int i = from; i <= to; ++i) out += "Friend " + QByteArray::number(i) + ",friend" + QByteArray::number(i) + "@1:2/" + QByteArray::number(i) + ",4\r\n";
    return out;
}

// The mode reaches the window only through the global DialogParameter, so it must be set before
// the window is constructed. "view" gives the view mode, and an empty string gives the select mode
// that hands back an address.
std::unique_ptr<frmAddressBook> openBook(const QString& mode) {
    ferro::DialogParameter = mode;
    return std::make_unique<frmAddressBook>();
}

// A list window opened for viewing, its editor answering with `edit`.
struct ViewWindow {
    // owner is declared before w, so it is built first and w can bind to the window it holds.
    // Swapping the two members would bind w to an empty pointer.
    std::unique_ptr<frmAddressBook> owner;
    frmAddressBook& w;
    explicit ViewWindow(std::function<void(frmAddressBookEdit&)> edit = {}) : owner(openBook("view")), w(*owner) {
        // The editor is replaced with one that runs at once on the stack for the chosen record.
        // When edit is empty, that editor is built and dropped without any action, so an Edit
        // click leaves the file alone.
        w.openEditor = [edit](int record) {
            frmAddressBookEdit e(record);
            if (edit) edit(e);
        };
    }
};

// Appends a message of the received folder from the sender given.
void receive(const QString& handle, const QString& node, qint16 net) {
    // ToUserNo 7 matches the Book's current user, so the message lands in that user's received
    // folder. flag is AppendMessage's out parameter, and it is not checked here.
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromHandle = handle;
    h.FromNetNode = node;
    h.FromNetId = net;
    h.ToUserNo = 7;
    h.ToHandle = QStringLiteral("Frank");
    h.ToNetNode = QStringLiteral("0");
    h.ToNetId = 1;
    qint16 flag = 0;
    AppendMessage("EMAIL", h, QByteArray("text"), flag);
}

}  // namespace

TEST(AddressBook, EveryEntryOfALongBookSurvivesAChange) {
    Book book;
    // 120 entries with blank lines among them, and one added from a message
    // beyond the window's limit.
    book.write(lines(1, 60) + "\r\n   \r\n" + lines(61, 120));
    // The whitespace-only line and the empty line between 60 and 61 are not entries, so 120
    // entries come from the file and one more from AddToAddressBook. That makes 121, even though
    // the window refuses an insert from 100 entries on. The surrounding spaces are trimmed, as the
    // rewritten file shows.
    EXPECT_TRUE(AddToAddressBook("  Latecomer,late@9:9/9,4  ").ok());
    ViewWindow v;
    frmAddressBook& w = v.w;
    EXPECT_TRUE(w.ViewMode);
    EXPECT_FALSE(w.cmdOk->isEnabled());
    ASSERT_EQ(w.lstAddressBook->count(), 121);
    EXPECT_EQ(w.fraAddressBook->title(), QStringLiteral("Address Book Entries (121)"));
    // The number is right-aligned to the width of the entry count, three digits for 121. A colon,
    // a space and the description padded to 23 characters follow it.
    EXPECT_EQ(w.lstAddressBook->item(0)->text(), QStringLiteral("  1: ") + QStringLiteral("Friend 1").leftJustified(23));
    EXPECT_EQ(w.lstAddressBook->item(120)->text(), QStringLiteral("121: ") + QStringLiteral("Latecomer").leftJustified(23));
    EXPECT_FALSE(w.cmdInsert->isEnabled());  // the limit applies to adding only

    // Delete entry 2: everything else stays, in order, without blank lines.
    w.lstAddressBook->setCurrentRow(1);
    // Deleting row 1 (Friend 2) rewrites the whole file without the blank lines. The selection
    // stays on row 1, which now holds Friend 3.
    w.cmdDelete_Click();
    EXPECT_EQ(book.file(), lines(1, 1) + lines(3, 120) + "Latecomer,late@9:9/9,4\r\n");
    EXPECT_EQ(w.lstAddressBook->currentRow(), 1);

    // Move the last entry up one.
    w.lstAddressBook->setCurrentRow(119);
    // After the delete, rows 1..118 hold Friend 3..120 and row 119 holds Latecomer. Moving row 119
    // up swaps Latecomer with Friend 120 in the file, and the selection follows to row 118. The
    // move down then restores the order.
    w.cmdMoveUp_Click();
    EXPECT_EQ(book.file(), lines(1, 1) + lines(3, 119) + "Latecomer,late@9:9/9,4\r\n" + lines(120, 120));
    EXPECT_EQ(w.lstAddressBook->currentRow(), 118);
    w.cmdMoveDown_Click();
    EXPECT_EQ(book.file(), lines(1, 1) + lines(3, 120) + "Latecomer,late@9:9/9,4\r\n");

    // Editing entry 120 rewrites that entry alone.
    ViewWindow edited([](frmAddressBookEdit& e) {
        // Row 119 is the 120th of the 120 entries left after the delete.
        EXPECT_EQ(e.fraAddressBook->title(), QStringLiteral("Entry 120 / 120"));
        EXPECT_EQ(e.AddressValue->text(), QStringLiteral("late@9:9/9"));
        e.DescriptionValue->setText("Late but here");
        // The comma and the semicolon are refused as typed, and only "!" reaches the description.
        // That is why the file shows "Late but here!".
        QTest::keyClicks(e.DescriptionValue, ",;!");  // separators cannot be typed
        e.cmdOk_Click();
    });
    edited.w.lstAddressBook->setCurrentRow(119);
    edited.w.cmdEdit_Click();
    EXPECT_EQ(book.file(), lines(1, 1) + lines(3, 120) + "Late but here!,late@9:9/9,4\r\n");
}

TEST(AddressBook, InsertEditDeleteOnASmallBook) {
    Book book;
    ViewWindow v;
    frmAddressBook& w = v.w;
    EXPECT_EQ(w.lstAddressBook->count(), 0);
    EXPECT_FALSE(w.cmdEdit->isEnabled());
    EXPECT_FALSE(w.cmdMoveUp->isEnabled());
    // Insert on an empty book writes one empty entry, ",,0", and selects it.
    w.cmdInsert_Click();
    EXPECT_EQ(book.file(), QByteArray(",,0\r\n"));
    EXPECT_EQ(w.lstAddressBook->currentRow(), 0);
    // The editor's OK without typing writes the entry back unchanged.
    ViewWindow unchanged([](frmAddressBookEdit& e) { e.cmdOk_Click(); });
    unchanged.w.lstAddressBook->setCurrentRow(0);
    unchanged.w.cmdEdit_Click();
    EXPECT_EQ(book.file(), QByteArray(",,0\r\n"));
    // Cancel writes nothing.
    ViewWindow cancelled([](frmAddressBookEdit& e) {
        e.DescriptionValue->setText("Not kept");
        e.cmdCancel->click();
    });
    cancelled.w.lstAddressBook->setCurrentRow(0);
    cancelled.w.cmdEdit_Click();
    EXPECT_EQ(book.file(), QByteArray(",,0\r\n"));

    // A fresh window reads the file again, so it sees the one entry the editors left.
    ViewWindow again;
    again.w.lstAddressBook->setCurrentRow(0);
    again.w.cmdDelete_Click();
    EXPECT_EQ(book.file(), QByteArray());
    EXPECT_EQ(again.w.lstAddressBook->count(), 0);
    EXPECT_EQ(again.w.fraAddressBook->title(), QStringLiteral("Address Book Entries (0)"));

    // 100 entries disables Insert and 99 leaves room, so 100 is the limit for adding from the
    // window.
    book.write(lines(1, 100));
    ViewWindow full;
    EXPECT_FALSE(full.w.cmdInsert->isEnabled());
    book.write(lines(1, 99));
    ViewWindow room;
    EXPECT_TRUE(room.w.cmdInsert->isEnabled());
}

TEST(AddressBook, SelectModeHandsBackTheAddress) {
    Book book;
    // In select mode an entry comes back as "address@node*network". The local "pal" with network 0
    // gets "@0" added, as the first case expects.
    book.write("Local pal,pal,0\r\nFar away,joe@1:2/3,4\r\n");
    struct Case {
        int row;
        const char* want;
    } cases[] = {{0, "pal@0*0"}, {1, "joe@1:2/3*4"}};
    for (const Case& c : cases) {
        auto owner = openBook(QString());
        frmAddressBook& w = *owner;
        EXPECT_FALSE(w.ViewMode);
        EXPECT_TRUE(w.cmdOk->isEnabled());
        w.lstAddressBook->setCurrentRow(c.row);
        w.cmdOk_Click();
        EXPECT_EQ(ferro::DialogParameter, QString::fromLatin1(c.want));
        EXPECT_EQ(w.result(), QDialog::Accepted);
        // Cleared so that the next case's openBook opens the select mode again.
        ferro::DialogParameter.clear();
    }
}

TEST(AddressBook, AddSenderAndFindHimAgain) {
    Book book;
    receive("Joe", "1:2/3", 4);
    receive("JOE", "1:2/3", 2);         // the same address on another network
    // The comma in the handle and the semicolon in the node are separators of the book's lines.
    // The entry added from this message shows them dropped, as "Smith John@56".
    receive("Smith, John", "5;6", 4);   // separators in the header
    receive("Joe", "1:2/4", 4);

    // With no book file yet, IsInAddressBook answers false and writes exactly one log line, naming
    // the file and "File not found".
    EXPECT_FALSE(IsInAddressBook(ferrofx::headerAt(1)));  // no book yet: false, and one log line
    ASSERT_EQ(book.b.errorLogLines().size(), 1);
    EXPECT_TRUE(book.b.errorLogLines()[0].endsWith("modFerro IsInAddressBook - Cannot read " + ferro::addressBookFile() +
                                                    ": File not found"));

    // The dialog fills both the address and the description from the current message's sender. OK
    // puts "description,address,network" into DialogParameter, which AddToAddressBook then
    // appends.
    ferro::CurrentMessage = ferrofx::messageAt(1);
    {
        frmAddToAddressBook d;
        EXPECT_FALSE(d.CloseRequested);
        EXPECT_EQ(d.lblAddressValue->text(), QStringLiteral("Joe@1:2/3"));
        EXPECT_EQ(d.DescriptionValue->text(), QStringLiteral("Joe@1:2/3"));
        d.DescriptionValue->setText("Joe at work");
        d.cmdOk_Click();
        EXPECT_EQ(ferro::DialogParameter, QStringLiteral("Joe at work,Joe@1:2/3,4"));
        EXPECT_TRUE(AddToAddressBook(ferro::DialogParameter).ok());
    }
    ferro::CurrentMessage = ferrofx::messageAt(3);
    {
        frmAddToAddressBook d;
        d.cmdOk_Click();
        EXPECT_TRUE(AddToAddressBook(ferro::DialogParameter).ok());
    }
    EXPECT_EQ(book.file(), QByteArray("Joe at work,Joe@1:2/3,4\r\nSmith John@56,Smith John@56,4\r\n"));
    EXPECT_TRUE(IsInAddressBook(ferrofx::headerAt(1)));
    // Header 2 is "JOE" on network 2, yet the entry Joe@1:2/3 with network 4 matches it. Header 4
    // differs only in the node, and it does not match.
    EXPECT_TRUE(IsInAddressBook(ferrofx::headerAt(2)));  // any letter case, any network
    EXPECT_TRUE(IsInAddressBook(ferrofx::headerAt(3)));
    EXPECT_FALSE(IsInAddressBook(ferrofx::headerAt(4)));

    // In the Sent folder the other party is the recipient.
    MessageHeader sent = rec::freshRecord<MessageHeader>();
    sent.FromUserNo = 7;
    sent.ToHandle = QStringLiteral("Ann");
    sent.ToNetNode = QStringLiteral("200");
    sent.ToNetId = 1;
    qint16 flag = 0;
    AppendMessage("SNTEMAIL", sent, QByteArray("x"), flag);
    // With folder 2 (Sent) the dialog takes the recipient: handle Ann, node 200 and network 1.
    CurrentFolder = 2;
    ferro::CurrentMessage = ferrofx::messageAt(1);
    frmAddToAddressBook d;
    EXPECT_EQ(d.lblAddressValue->text(), QStringLiteral("Ann@200"));
    d.cmdOk_Click();
    EXPECT_EQ(ferro::DialogParameter, QStringLiteral("Ann@200,Ann@200,1"));

    // Without a message the dialog closes as soon as it shows.
    ferro::DialogParameter.clear();
    ferro::CurrentMessage = {};
    // With no message, CloseRequested is set while the dialog is being built. Showing it closes it
    // at once, and QTRY_VERIFY polls until it is hidden, without anything written to
    // DialogParameter.
    frmAddToAddressBook none;
    EXPECT_TRUE(none.CloseRequested);
    none.show();
    QTRY_VERIFY(!none.isVisible());
    EXPECT_TRUE(ferro::DialogParameter.isEmpty());
}

TEST(AddressBook, UnreadableBookIsNeverWrittenOver) {
    Book book;
    // A directory at the book's path makes every read fail. The script records three boxes in
    // order, including the refusal to write on Insert, and the directory is left as it was.
    QDir().mkpath(book.b.path("dat", "AB7.DAT"));  // there, but not readable as a file
    ui::Script script;
    ViewWindow v;
    v.w.cmdInsert_Click();
    // No attempt to write: the book is left for the sysop to look at.
    EXPECT_EQ(script.messages(),
              (QStringList{"The address book could not be read.",
                           "The address book could not be read, so it is left unchanged.",
                           "The address book could not be read."}));
    EXPECT_TRUE(QFileInfo(book.b.path("dat", "AB7.DAT")).isDir());
}

TEST(AddressBook, EntryRows) {
    // For 12 entries the number takes two places, so 3 shows as " 3: ". The description is cut to
    // 23 characters, and surrounding spaces are trimmed, so " Pal " becomes "Pal".
    EXPECT_EQ(frmAddressBook::entryRow(3, 12, "A description longer than twenty-three,x@1,0"),
              QStringLiteral(" 3: A description longer th"));  // cut to 23
    EXPECT_EQ(frmAddressBook::entryRow(1, 1, " Pal ,pal,0"), QStringLiteral("1: ") + QStringLiteral("Pal").leftJustified(23));
}

// The book's lines end at CR LF, a lone CR or a lone LF alike, and a blank
// line is no entry.
TEST(AddressBook, EveryLineEndEndsAnEntry) {
    struct EndCase {
        const char* name;
        QByteArray bytes;
        QStringList entries;
    };
    const QString a = QStringLiteral("Pal,pal@1:2/3,4"), c = QStringLiteral("Chum,chum@1:2/5,0");
    const EndCase cases[] = {
        {"CR LF", "Pal,pal@1:2/3,4\r\nChum,chum@1:2/5,0\r\n", {a, c}},
        {"lone CR", "Pal,pal@1:2/3,4\rChum,chum@1:2/5,0\r", {a, c}},
        {"lone LF, no end on the last", "Pal,pal@1:2/3,4\nChum,chum@1:2/5,0", {a, c}},
        {"blank lines of every kind between", "Pal,pal@1:2/3,4\r\n\r\r\n  \nChum,chum@1:2/5,0\n", {a, c}},
        {"nothing", "", {}},
    };
    for (const EndCase& e : cases) {
        SCOPED_TRACE(e.name);
        Book book;
        book.write(e.bytes);
        // The list starts non-empty to show that readAddressBook replaces its contents. An empty
        // file gives an empty list and still returns true.
        QStringList entries{QStringLiteral("left over")};
        ASSERT_TRUE(readAddressBook(entries));
        EXPECT_EQ(entries, e.entries);
    }
}
