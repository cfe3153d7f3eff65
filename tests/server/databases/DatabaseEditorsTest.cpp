// The database configuration editors: the groups of one kind, the databases
// of one group with Delete-with-files and moves over other groups' records,
// the database dialog, the global edit and the network links, each checked
// byte for byte on the files; and the whole round from the Settings menu
// through the sort and the link compilation that follow.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "server/console/DatabaseWiring.h"
#include "server/console/SettingsMenu.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/databases/DatabaseEditors.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/ServerWindow.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using dlginput::field;

using namespace dbtest;
using namespace databases;

// Paths relative to the fixture's board, used with board_.read, board_.write and board_.exists;
// every byte-for-byte check below reads one of these two files.
const QString kGroups = QStringLiteral("main/DBGROUP.CFG");
const QString kDatabases = QStringLiteral("main/DATABASE.CFG");

// A new group as Insert writes it: blanks but for its kind, letter,
// description and the two record numbers 1.
QByteArray newGroup(char kind, char letter) {
    // The record starts as 128 blanked bytes; then the kind goes to byte 0, the letter to byte 1,
    // the padded description to the 65 bytes from byte 2, and a 32-bit 1 to each of offsets 69 and
    // 73. Tests compare the file against this image, so any change to what Insert writes must show
    // up here.
    return ByteImage(128).text(0, 128, "").raw(0, QByteArray(1, kind)).raw(1, QByteArray(1, letter))
        .text(2, 65, "New Topic").i32(69, 1).i32(73, 1);
}

// A new database as Insert writes it.
QByteArray newDatabase(char letter, char kind) {
    // 131 bytes blanked, then NEWDB in the first 8, the description in the 32 from byte 40, the
    // group letter at 74 and the kind at 103. Every numeric member is zero and the 32 bytes from 8
    // stay blank.
    return ByteImage(131).text(0, 131, "").text(0, 8, "NEWDB").text(40, 32, "New Unconfigured Database")
        .i16(72, 0).raw(74, QByteArray(1, letter)).i16(75, 0).i16(77, 0).i16(79, 0).i16(81, 0).i32(83, 0)
        .i16(87, 0).i16(89, 0).i16(91, 0).i16(93, 0).i16(95, 0).i16(97, 0).i16(99, 0).i16(101, 0)
        .raw(103, QByteArray(1, kind));
}

// findChild yields nullptr when no button has that object name; GroupListShowsItsKind relies on
// that to show a form has no move buttons.
QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// The row texts in display order, with the "N: " prefix each row carries, so tests compare what
// the user sees.
QStringList rows(const forms::ListEditForm& f) {
    QStringList out;
    for (int i = 0; i < f.list()->count(); ++i) out << f.list()->item(i)->text();
    return out;
}

// Takes the first QGroupBox among the children; its title is where the forms show their caption
// and count.
QString frameTitle(QWidget* w) { return w->findChild<QGroupBox*>()->title(); }

// A database with every member set, the unnamed bytes a pattern.
QByteArray fullDatabase() {
    // The name and group letter are stored in lower case and the path ends in a backslash, so the
    // dialog's normalisations (upper case, trailing separator dropped) show in the bytes it writes
    // back. The flags at 83 have bits 1 and 3 set.
    return ByteImage(131, 5).text(0, 8, "mail").text(8, 32, "C:\\BBS\\").text(40, 32, "General Chat").i16(72, 2)
        .raw(74, "b").i16(75, 100).i16(77, 20).i16(79, 30).i16(81, 18).i32(83, (1 << 1) | (1 << 3)).i16(87, 1)
        .i16(89, 1).i16(91, 3).i16(93, 5).i16(95, 7).i16(97, 1).i16(99, 3).i16(101, 2).raw(103, "F");
}

// The same under another name and group letter.
QByteArray shown(const char* name, char letter) {
    // Copies the full record, then overwrites only the padded name and the letter at 74.
    return ByteImage(131).raw(0, fullDatabase()).text(0, 8, name).raw(74, QByteArray(1, letter));
}

// Builds editors on the fixture's temporary board; the tests read and write the server globals
// RecordNumber, DialogParameter and DialogOpen around the dialogs they open.
class DatabaseEditorsTest : public DatabaseFixture {
protected:
    // Pairs a 1-based file record number with the decoded group, the form in which the list,
    // dialog and global-edit editors are told which group they serve.
    GroupRef groupRef(int record, char kind, char letter, const char* desc) const {
        return {record, rec::decodeRecord<DbGroupCfg>(group(kind, letter, desc))};
    }

    // The main window with the database routines installed and its timers
    // stopped, and its menu entry of the message databases.
    struct MenuWindow {
        // Owns the window, so the menu entry stays valid for as long as the struct lives.
        std::unique_ptr<frmMain> window;
        // Stays null when no matching action is found; callers assert on it before triggering.
        QAction* entry = nullptr;
    };
    // The routines are installed before the window is built, so its menu is wired to the database
    // editors.
    static MenuWindow messageDatabasesEntry() {
        installDatabaseRoutines();
        MenuWindow m{makeServerWindow()};
        // Timers 1 to 5 are stopped so none of them fires while the nested modal dialogs spin
        // their event loops.
        for (int t = 1; t <= 5; ++t) m.window->timer(t).stop();
        // Several actions may carry this object name; only the one without a submenu is the entry
        // that opens the editor.
        for (QAction* a : m.window->menuBar()->findChildren<QAction*>(QStringLiteral("mnuSettingsZkconfigDbMessage")))
            if (!a->menu()) m.entry = a;
        return m;
    }

    // Held for the whole test, alongside the globals the tests change.
    ServerGlobalsGuard globals_;
};

// --- groups -------------------------------------------------------------------

// The letter after the highest in use, gaps not filled; past Z the lowest
// free one, never a second Z.
TEST(DatabaseGroupLetters, TheLetterAfterTheHighestAnyGroupUses) {
    // One case: the letters groups already use, and the letter expected next, where nullopt means
    // none is free.
    struct Case {
        QStringList used;
        std::optional<QChar> next;
    };
    // All 26 upper-case letters, the case in which no letter is left.
    QStringList all;
    for (char c = 'A'; c <= 'Z'; ++c) all << QString(QLatin1Char(c));
    // Worked cases: with A and C the highest is C, so D follows; with A, B and Z the highest is Z,
    // so the lowest free letter, C, is taken.
    const Case cases[] = {
        {{}, QChar('A')},
        {{"A", "C"}, QChar('D')},
        {{"A", "B", "D"}, QChar('E')},
        {{"C", "A"}, QChar('D')},  // in any order
        {{"Y"}, QChar('Z')},
        {{"Z"}, QChar('A')},
        {{"A", "B", "Z"}, QChar('C')},
        {{"a", "", "B"}, QChar('C')},  // stored lower case counts; a blank letter is no letter
        {all, std::nullopt},
    };
    // SCOPED_TRACE names a failing case by its letters, joined with commas.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(nextGroupLetter(c.used), c.next);
    }
}

// Four groups of two kinds; the message editor lists only the first and third.
TEST_F(DatabaseEditorsTest, GroupListShowsItsKindAndInsertsAfterEveryRecord) {
    // Groups of two kinds interleaved.
    const QByteArray mA = group('M', 'A', "Chat"), fB = group('F', 'B', "Files"), mC = group('M', 'c', "Code"),
                     fD = group('F', 'D', "More files");
    // Records 1 to 4 in file order: M A, F B, M c, F D.
    board_.write(kGroups, mA + fB + mC + fD);
    ui::Script script;
    // Collects RecordNumber at each call of openEditor; replacing that hook keeps the real group
    // dialog from opening.
    QList<int> handed;
    // The kind is written with blanks and in upper case, so kindOf must trim and fold it.
    forms::RecordEditor d = databaseGroupsEditor(kindOf(QStringLiteral(" MESSAGE ")));
    d.form.openEditor = [&](QWidget*) { handed << RecordNumber; };
    auto f = forms::makeListForm(d);
    // Rows are numbered by position among the message groups; the stored letter c is shown as C.
    EXPECT_EQ(rows(*f), (QStringList{"1: A - Chat", "2: C - Code"}));
    EXPECT_EQ(frameTitle(f.get()), "Message Database Groups (2)");
    // Groups have no move buttons, so findChild returns null.
    EXPECT_FALSE(button(f.get(), "cmdMoveUp"));

    // Entry 2 is the third record; Select hands the same over to the
    // database list.
    f->list()->setCurrentRow(1);
    // Row 1 is the second message group, which is file record 3; Edit hands that record number
    // over.
    button(f.get(), "cmdEdit")->click();
    EXPECT_EQ(handed, QList<int>{3});
    QString listTitle;
    int listRecord = 0;
    // Catches the database list by object name, notes the title and RecordNumber it opened with,
    // and rejects it so the click returns.
    ModalWait list("zelkdatabaselist", [&](QWidget* w) {
        listTitle = frameTitle(w);
        listRecord = RecordNumber;
        static_cast<QDialog*>(w)->reject();
    });
    // Set to 9 first, to show that Select sets RecordNumber only while the list is open and
    // restores it afterwards.
    RecordNumber = 9;
    button(f.get(), "cmdSelect")->click();
    EXPECT_EQ(listRecord, 3);
    // The count is 0 because no DATABASE.CFG has been written.
    EXPECT_EQ(listTitle, "Code [Topic: C] (0)");
    EXPECT_EQ(RecordNumber, 9);

    // Insert: the lowest letter no group of any kind uses, at the end.
    button(f.get(), "cmdInsert")->click();
    EXPECT_EQ(board_.read(kGroups), mA + fB + mC + fD + newGroup('M', 'E'));
    // The new group is the third message row, row 2.
    EXPECT_EQ(f->selectedRow(), 2);

    // Delete asks, then removes only the chosen group.
    script.answer(ui::Answer::Yes);
    f->list()->setCurrentRow(0);
    button(f.get(), "cmdDelete")->click();
    // Only record 1 goes; the rest keep their order.
    EXPECT_EQ(board_.read(kGroups), fB + mC + fD + newGroup('M', 'E'));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK - Delete Database Group");
    EXPECT_EQ(script.asked[0].text, "All databases contained in this group will be deleted as well!\r\n"
                                    "Are you sure you want to delete this group?");
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Question);
    // The selection stays on row 0, which now shows group C.
    EXPECT_EQ(f->selectedRow(), 0);
}

// On a fresh board the editor creates the file, and the first group gets letter A.
TEST_F(DatabaseEditorsTest, GroupInsertOnAFreshBoardAndWhenEveryLetterIsTaken) {
    ui::Script script;
    {
        // Opening the editor alone creates DBGROUP.CFG when it is missing.
        auto f = forms::makeListForm(databaseGroupsEditor(kindOf(QStringLiteral("file"))));
        EXPECT_TRUE(board_.exists(kGroups));
        EXPECT_EQ(frameTitle(f.get()), "File Database Groups (0)");
        // With no rows, Select, Edit and Delete are disabled.
        for (const char* b : {"cmdSelect", "cmdEdit", "cmdDelete"}) EXPECT_FALSE(button(f.get(), b)->isEnabled()) << b;
        button(f.get(), "cmdInsert")->click();
        // The kind byte comes from the editor's kind, F for "file".
        EXPECT_EQ(board_.read(kGroups), newGroup('F', 'A'));
        EXPECT_EQ(rows(*f), QStringList{"1: A - New Topic"});
        EXPECT_EQ(f->selectedRow(), 0);
    }
    // 26 groups A to Z, kind M or O by the parity of the letter's code; the custom editor lists
    // none of them, yet it still cannot insert, because letters are counted over every kind.
    QByteArray full;
    for (char c = 'A'; c <= 'Z'; ++c) full += group(c % 2 ? 'M' : 'O', c, "G");
    board_.write(kGroups, full);
    auto f = forms::makeListForm(databaseGroupsEditor(kindOf(QStringLiteral("custom"))));
    button(f.get(), "cmdInsert")->click();
    // The refused insert leaves the file as it was.
    EXPECT_EQ(board_.read(kGroups), full);
    EXPECT_EQ(script.messages(), QStringList{"Every group letter from A to Z is in use already.\r\n"
                                             "Delete a group, or give it another letter, before you insert a new one."});
}

// The stored letter of the third record is lower case.
TEST_F(DatabaseEditorsTest, GroupDialogRefusesALetterAnotherGroupCarries) {
    const QByteArray m1 = group('M', 'A', "One"), f2 = group('F', 'B', "Two"), m3 = group('M', 'c', "Three");
    board_.write(kGroups, m1 + f2 + m3);
    ui::Script script;
    // RecordNumber picks the file record the dialog loads.
    RecordNumber = 3;
    zelkdatabasegroupedit dlg(kindOf(QStringLiteral("message")));
    // "2 / 2" is its position among the message groups, not its file record number.
    EXPECT_EQ(frameTitle(&dlg), "Group 2 / 2");
    EXPECT_EQ(dlg.DbTopic->text(), "C");
    // Keys: letters only, upper-cased.
    dlg.DbTopic->clear();
    // The digit is dropped and b is upper-cased, so the box holds B.
    QTest::keyClicks(dlg.DbTopic, "1b");
    EXPECT_EQ(dlg.DbTopic->text(), "B");
    // B belongs to the file group f2: the check spans every kind, and the refused dialog stays
    // open and writes nothing.
    dlg.cmdOk()->click();
    EXPECT_EQ(script.messages(), QStringList{"Another group already uses the letter B.\r\nPlease choose another letter."});
    EXPECT_EQ(board_.read(kGroups), m1 + f2 + m3);
    // Rejected is the result a dialog reports before it has been closed.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);  // still open

    // setText passes by the key handling, yet only Z is stored: the first letter, upper-cased.
    dlg.DbTopic->setText("zq");
    // The description is trimmed before it is padded to 65 bytes.
    field(dlg, "DbDesc")->setText("  Third  ");
    dlg.cmdOk()->click();
    // Expected: m3 with letter Z and the trimmed description padded with spaces.
    QByteArray changed = m3;
    changed[1] = 'Z';
    changed.replace(2, 65, QByteArray("Third").leftJustified(65, ' '));
    EXPECT_EQ(board_.read(kGroups), m1 + f2 + changed);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Delete takes the group's databases out of DATABASE.CFG at once, unless
// another group still carries the letter; a DATABASE.CFG that is not a
// whole number of records is not rewritten, and then the group stays too.
TEST_F(DatabaseEditorsTest, GroupDeleteTakesItsDatabasesAlong) {
    // The file group fA and the database a2 use lower-case a, which counts as A.
    const QByteArray mA = group('M', 'A', "Chat"), mB = group('M', 'B', "Code"), fA = group('F', 'a', "Files");
    const QByteArray a1 = database("A1", 'A'), a2 = database("A2", 'a'), b1 = database("B1", 'B');
    // One delete scenario: the files before and after, the boxes shown after the question, and the
    // number of error-log lines.
    struct Case {
        const char* name;
        QByteArray groups, dbs;
        QByteArray wantGroups, wantDbs;
        QStringList boxes;  // after the question
        int logLines;
    };
    // Case 1: deleting mA removes a1 and a2 and leaves b1. Case 2: fA still carries A, so both
    // databases stay. Case 3: 2×131+60 = 322 bytes is not a whole number of records, so nothing is
    // written and one error box and one log line appear.
    const Case cases[] = {
        {"the databases of its letter go, in any case", mA + mB, a1 + b1 + a2, mB, b1, {}, 0},
        {"a file group of the same letter keeps them", mA + fA + mB, a1 + b1, fA + mB, a1 + b1, {}, 0},
        {"a damaged DATABASE.CFG: neither file changes", mA + mB, a1 + b1 + a2.left(60), mA + mB, a1 + b1 + a2.left(60),
         {"An error occurred; closing configuration."}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed each round, so the line count belongs to this case alone.
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        board_.write(kGroups, c.groups);
        board_.write(kDatabases, c.dbs);
        ui::Script script;
        script.answer(ui::Answer::Yes);
        // Row 0 is mA in every case.
        auto f = forms::makeListForm(databaseGroupsEditor(kindOf(QStringLiteral("message"))));
        f->list()->setCurrentRow(0);
        button(f.get(), "cmdDelete")->click();
        EXPECT_EQ(board_.read(kGroups), c.wantGroups);
        EXPECT_EQ(board_.read(kDatabases), c.wantDbs);
        // The box's first line; what was and was not done follows it.
        QStringList firstLines;
        // mid(1) skips the delete question; only the first line of each later box is compared.
        for (const QString& m : script.messages().mid(1)) firstLines << m.section(QLatin1Char('\n'), 0, 0).trimmed();
        EXPECT_EQ(firstLines, c.boxes) << firstLines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(board_.errorLogLines().size(), c.logLines);
    }
}

// Deleting group A and inserting in the same window: the new group may take
// A only once A's databases are gone, the next letter skips a letter that
// databases still carry, and the sort at close files nothing of the old
// group under a new one.
TEST_F(DatabaseEditorsTest, ADeletedGroupsDatabasesDoNotComeBackUnderANewGroup) {
    // Both this test and the Settings round go through the menu, and both set the idle server
    // globals before building the window.
    setIdleServerGlobals();
    // One network, so the link compilation after the sort has something to work on.
    board_.write(QStringLiteral("dat/NETWORKS.LST"), "1,1,Ravel,-\r\n");
    const QByteArray mA = group('M', 'A', "Chat"), mB = group('M', 'B', "Code");
    const QByteArray a1 = database("A1", 'A'), a2 = database("A2", 'a'), b1 = database("B1", 'B'),
                     c1 = database("C1", 'C');  // left behind by a group deleted earlier, never sorted
    board_.write(kGroups, mA + mB);
    board_.write(kDatabases, a1 + b1 + c1 + a2);
    // The MenuWindow is kept to the test's end, so the window and its entry stay alive.
    const MenuWindow menu = messageDatabasesEntry();
    QAction* entry = menu.entry;
    ASSERT_TRUE(entry && entry->isEnabled());

    QByteArray afterDelete;
    QStringList afterInserts;
    // Runs inside the modal loop that trigger starts: it deletes A, captures DATABASE.CFG at once,
    // inserts twice, then cancels.
    ModalWait groups("zelkdatabase", [&](QWidget* w) {
        auto* f = static_cast<forms::ListEditForm*>(w);
        f->list()->setCurrentRow(0);
        button(w, "cmdDelete")->click();
        afterDelete = board_.read(kDatabases);
        button(w, "cmdInsert")->click();
        button(w, "cmdInsert")->click();
        afterInserts = rows(*f);
        button(w, "cmdCancel")->click();
    }, 30000);
    ui::Script script;
    // The Yes for the group delete question.
    script.answer(ui::Answer::Yes);
    // Returns only once the forms are closed and the sort and compile that follow have run.
    entry->trigger();

    // A1 and A2 leave the moment the group is deleted; C1 is untouched until the sort.
    EXPECT_EQ(afterDelete, b1 + c1);
    // B is the only group left, but C is still carried by C1, so the inserts take D and E rather
    // than A or C.
    EXPECT_EQ(afterInserts, (QStringList{"1: B - Code", "2: D - New Topic", "3: E - New Topic"}));
    // The sort: the new groups hold nothing; A1, A2 went with their group,
    // and C1, whose letter no group carries, goes and is named.
    EXPECT_EQ(board_.read(kDatabases), b1);
    // The sort rewrites mB's two record numbers, as withRange builds them; the new groups keep the
    // values Insert gave them.
    EXPECT_EQ(board_.read(kGroups), withRange(mB, 1, 1) + newGroup('M', 'D') + newGroup('M', 'E'));
    // The sort adds no question of its own.
    EXPECT_EQ(script.asked.size(), 1u);  // the question alone
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    // The one log line names C1 and its letter.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("as no group carries their letter: C1 (letter C)"))) << str(log[0]);
}

// --- databases of one group ----------------------------------------------------

TEST(DatabaseListLine, PiecesInTheirColumns) {
    // LINKED.NET has one link and EMPTY.NET none; only a database with links gets the star.
    TempBoard board;
    board.write(QStringLiteral("db/LINKED.NET"), "1=12\r\n");
    board.write(QStringLiteral("db/EMPTY.NET"), "");
    // Levels 10 and 255 and an age limit of 1000; the expected lines show 100 in the third number
    // column.
    auto db = [](const char* name, const char* desc, int flags) {
        DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
        r.DbFilename = QLatin1String(name);
        r.DbDesc = QLatin1String(desc);
        r.DbMinreadsl = 10;
        r.DbMinwritesl = 255;
        r.DbAgelimit = 1000;
        r.dbAccFlags = flags;
        return r;
    };
    struct Case {
        DatabaseCfg r;
        QString line;
    };
    // A fresh record with the name and description Insert gives it; all its numbers show as 0.
    DatabaseCfg fresh = rec::freshRecord<DatabaseCfg>();
    fresh.DbFilename = QStringLiteral("NEWDB");
    fresh.DbDesc = QStringLiteral("New Unconfigured Database");
    // The third case cuts a long description to its column; the fourth cuts a name with a path to
    // 8 characters, and it gets no star even though LINKED.NET exists.
    const Case cases[] = {
        {fresh, "NEWDB    New Unconfigured Database          0   0   0   "},
        {db("linked", "Gated", (1 << 1) | (1 << 3)), "LINKED   Gated                             10 255 100 B *"},
        {db("EMPTY", "A description longer than thirty-two", 0),
         "EMPTY    A description longer than thirty  10 255 100   "},
        {db("..\\LINKED", "Not a name", 0), "..\\LINKE Not a name                        10 255 100   "},
    };
    for (const Case& c : cases) EXPECT_EQ(databaseLine(c.r), c.line);
    // With the 3-character row prefix a line is 59 characters, so databaseLine yields 56.
    EXPECT_EQ(QStringLiteral("1: ").size() + databaseLine(fresh).size(), 59);
}

// The list is as wide as its widest row: no horizontal scroll bar with
// nothing to scroll.
TEST_F(DatabaseEditorsTest, DatabaseListShowsWholeRowsWithoutAScrollBar) {
    // The widest row the record allows: 8 Ws in the name, 32 in the description, 255 in each
    // number column.
    const QByteArray wide = ByteImage(131).raw(0, shown("WWWWWWWW", 'B')).text(40, 32, QByteArray(32, 'W'))
                                .i16(77, 255).i16(79, 255).i16(81, 255);
    // Two records, both of group B through shown.
    board_.write(kDatabases, wide + wide);
    ui::Script script;
    auto f = forms::makeListForm(databaseListEditor(groupRef(4, 'F', 'B', "Bees")));
    // Called before the form is shown, so the form is sized to its rows.
    fitDatabaseRows(f->list());
    f->show();
    // Widths are only real once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    ASSERT_EQ(f->list()->count(), 2);
    EXPECT_GE(f->list()->viewport()->width(), f->list()->sizeHintForColumn(0));
    EXPECT_FALSE(f->list()->horizontalScrollBar()->isVisible());
    // The fitted form stays within 1024 pixels.
    EXPECT_LE(f->width(), 1024);
}

TEST_F(DatabaseEditorsTest, DatabaseListInsertsAtTheEndAndMovesOnlyItsOwn) {
    // b2 is stored with lower-case b and still belongs to B; the list shows BONE and BTWO.
    const QByteArray b1 = shown("BONE", 'B'), a1 = shown("AONE", 'A'), b2 = shown("BTWO", 'b'), a2 = shown("ATWO", 'A');
    board_.write(kDatabases, b1 + a1 + b2 + a2);
    ui::Script script;
    auto f = forms::makeListForm(databaseListEditor(groupRef(4, 'F', 'B', "Bees")));
    ASSERT_EQ(f->list()->count(), 2);
    // The title carries the group's description, its letter and the count of its databases.
    EXPECT_EQ(frameTitle(f.get()), "Bees [Topic: B] (2)");
    EXPECT_TRUE(button(f.get(), "cmdGlobalEdit")->isEnabled());

    // Moving BONE down swaps it with BTWO, the next record of group B; AONE between them stays in
    // place.
    f->list()->setCurrentRow(0);
    button(f.get(), "cmdMoveDown")->click();
    EXPECT_EQ(board_.read(kDatabases), b2 + a1 + b1 + a2);
    // The selection follows the moved row.
    EXPECT_EQ(f->selectedRow(), 1);

    // Appended at the end of the file, with the letter of the group and F from its kind, without
    // any question.
    button(f.get(), "cmdInsert")->click();
    EXPECT_EQ(board_.read(kDatabases), b2 + a1 + b1 + a2 + newDatabase('B', 'F'));
    EXPECT_EQ(f->selectedRow(), 2);
    EXPECT_TRUE(script.asked.empty());

    // Edit hands the dialog its place, the count and the group.
    QString parameter, caption;
    int record = 0;
    // Notes DialogParameter and RecordNumber as the dialog sees them, then rejects it.
    ModalWait edit("zelkdatabaseedit", [&](QWidget* w) {
        parameter = DialogParameter;
        record = RecordNumber;
        caption = frameTitle(w);
        static_cast<QDialog*>(w)->reject();
    });
    // Set beforehand, to check that Edit restores both after the dialog.
    RecordNumber = 4;
    DialogParameter = QStringLiteral("file");
    f->list()->setCurrentRow(1);
    button(f.get(), "cmdEdit")->click();
    // "2,3,4": row 2 of the 3 databases in the group, and group record 4.
    EXPECT_EQ(parameter, "2,3,4");
    // Row 1 is BONE, which is file record 3 after the move.
    EXPECT_EQ(record, 3);
    EXPECT_EQ(caption, "Bees 2 / 3");
    EXPECT_EQ(RecordNumber, 4);
    EXPECT_EQ(DialogParameter, "file");
}

TEST_F(DatabaseEditorsTest, DeleteWithFilesTakesOnlyTheBasesOwnFiles) {
    // A sysop's copies named further than the base's name and one extension
    // are no files of the base.
    const QStringList fixture{"NAME.DAT",     "name.bin",       "NAME.QSC",          "NAME.NET", "NAMEX.DAT", "NAME",
                              "NAME.~zk32~PKB", "NAME.DAT.bak", "NAME.DAT.261214", "name.bin.old"};
    // Only the name plus exactly one extension counts, with the case of the name ignored.
    const QStringList own{"NAME.DAT", "name.bin", "NAME.QSC", "NAME.NET", "NAME.~zk32~PKB"};
    struct Case {
        const char* name;
        // Lies in another group, so the list never shows it, but it can still share the file name.
        QByteArray other;  // the record after the deleted one, of another group
        std::vector<ui::Answer> answers;
        bool recordGoes;
        bool filesGo;
        QString told;  // the one message beside the questions, if any
    };
    // The last case: OTHER's record also names "name", so the record goes but the files stay, and
    // the user is told why.
    const Case cases[] = {
        {"yes to both", database("OTHER", 'A'), {ui::Answer::Yes, ui::Answer::Yes}, true, true, {}},
        {"files kept", database("OTHER", 'A'), {ui::Answer::Yes, ui::Answer::No}, true, false, {}},
        {"not deleted", database("OTHER", 'A'), {ui::Answer::No}, false, false, {}},
        {"name shared", database("name", 'A'), {ui::Answer::Yes, ui::Answer::Yes}, true, false,
         "Another database uses the file name NAME as well, so its files were not deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture files are recreated for every case.
        for (const QString& file : fixture) board_.write(QStringLiteral("db/") + file, "x");
        const QByteArray mine = database("name", 'B');
        board_.write(kDatabases, mine + c.other);
        ui::Script script;
        // Answers are consumed in order: first the delete question, then the files question.
        for (ui::Answer a : c.answers) script.answer(a);
        auto f = forms::makeListForm(databaseListEditor(groupRef(1, 'M', 'B', "Bees")));
        f->list()->setCurrentRow(0);
        button(f.get(), "cmdDelete")->click();
        EXPECT_EQ(board_.read(kDatabases), c.recordGoes ? c.other : mine + c.other);
        QStringList left;
        for (const QString& file : fixture)
            if (board_.exists(QStringLiteral("db/") + file)) left << file;
        QStringList expected = fixture;
        if (c.filesGo) {
            for (const QString& o : own) expected.removeAll(o);
        }
        EXPECT_EQ(left, expected);
        QStringList want{"Are you sure you want to delete this database?"};
        // The files question comes only after a Yes to the first.
        if (c.answers.size() > 1) want << "Do you want to delete the database files?";
        if (!c.told.isEmpty()) want << c.told;
        EXPECT_EQ(script.messages(), want);
        EXPECT_EQ(script.asked[0].title, "ZELK - Delete Database");
        // All fixture files are removed, so every case starts from the same set.
        for (const QString& file : fixture) QFile::remove(board_.path("db", file));
    }
}

TEST_F(DatabaseEditorsTest, DeleteWithFilesSkipsANameThatNamesNoFiles) {
    // A file with an empty stem and one matching the wildcard A*, which a name-based delete could
    // catch.
    board_.write(QStringLiteral("db/.DAT"), "x");
    board_.write(QStringLiteral("db/A.DAT"), "x");
    // An empty name and a wildcard name: each record goes, but no file is touched.
    for (const char* name : {"", "A*"}) {
        SCOPED_TRACE(name);
        board_.write(kDatabases, database(name, 'B'));
        ui::Script script;
        // Yes to both questions, so the file step is reached.
        script.answer(ui::Answer::Yes);
        script.answer(ui::Answer::Yes);
        auto f = forms::makeListForm(databaseListEditor(groupRef(1, 'M', 'B', "Bees")));
        f->list()->setCurrentRow(0);
        button(f.get(), "cmdDelete")->click();
        EXPECT_EQ(board_.read(kDatabases), QByteArray());
        EXPECT_TRUE(board_.exists("db/.DAT") && board_.exists("db/A.DAT"));
        // Two questions and one more box.
        ASSERT_EQ(script.messages().size(), 3);
    }
    // Only A* is logged, once; the empty name adds no log line.
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("zelkdatabaselist cmdDelete_Click - File name \"A*\" is not a plain file name"));
}

// --- the database dialog ----------------------------------------------------------

TEST_F(DatabaseEditorsTest, DatabaseDialogKeepsEveryByteButItsNormalisations) {
    // The full record is file record 2, after FIRST.
    board_.write(kDatabases, database("FIRST", 'A') + fullDatabase());
    ui::Script script;
    struct Case {
        char kind;
        qint16 freq, device;  // written back
        bool fileControls;
    };
    // A file group enables the request and device controls and writes back 1 for both; a message
    // group disables them and writes 0.
    for (const Case& c : {Case{'F', 1, 1, true}, Case{'M', 0, 0, false}}) {
        SCOPED_TRACE(c.kind);
        // Rewritten each round, since OK changes the file.
        board_.write(kDatabases, database("FIRST", 'A') + fullDatabase());
        RecordNumber = 2;
        // Position 2 of 7 within group record 3, which gives the caption.
        zelkdatabaseedit dlg({2, 7, groupRef(3, c.kind, 'B', "General")});
        EXPECT_EQ(frameTitle(&dlg), "General 2 / 7");
        // The stored lower-case mail is shown as MAIL.
        EXPECT_EQ(static_cast<QLineEdit*>(dlg.control("DbFilename"))->text(), "MAIL");
        EXPECT_EQ(static_cast<QComboBox*>(dlg.control("dbAccFlags"))->currentText(), "B");
        // The checkbox shows the value as partially checked.
        EXPECT_EQ(static_cast<QCheckBox*>(dlg.control("DbPrivate"))->checkState(), Qt::PartiallyChecked);
        EXPECT_EQ(dlg.control("DbFreqable")->isEnabled(), c.fileControls);
        EXPECT_EQ(dlg.control("DbDevicetype")->isEnabled(), c.fileControls);
        if (c.fileControls) {
            EXPECT_EQ(static_cast<QComboBox*>(dlg.control("DbDevicetype"))->currentText(), "CD-ROM");
        }
        dlg.cmdOk()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // Expected: upper-cased name, trailing backslash dropped from the path, letter
        // upper-cased, only bit 1 left in the flags, and the kind's request and device values at
        // 99 and 101.
        const QByteArray expected = ByteImage(131).raw(0, fullDatabase()).text(0, 8, "MAIL").text(8, 32, "C:\\BBS")
                                        .raw(74, "B").i32(83, 1 << 1).i16(99, c.freq).i16(101, c.device);
        EXPECT_EQ(board_.read(kDatabases), database("FIRST", 'A') + expected);
    }
    // The dialog saves without any question.
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(DatabaseEditorsTest, DatabaseDialogNumbersAndThePath) {
    ui::Script script;
    struct Case {
        const char* maxEntry;
        std::optional<qint16> stored;  // nullopt: refused
    };
    // Halves round to even: 2.5 gives 2 and 3.5 gives 4. An empty box stores 0, and 40000, above
    // 32767, is refused.
    const Case cases[] = {{"2.5", 2}, {"3.5", 4}, {"", 0}, {"40000", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxEntry);
        board_.write(kDatabases, fullDatabase());
        RecordNumber = 1;
        zelkdatabaseedit dlg({1, 1, groupRef(1, 'F', 'B', "General")});
        static_cast<QLineEdit*>(dlg.control("DbMaxmsg"))->setText(QLatin1String(c.maxEntry));
        // Lower case, a doubled trailing backslash and a blank: stored as C:\FILES.
        static_cast<QLineEdit*>(dlg.control("DbFilepath"))->setText("c:\\files\\\\ ");
        dlg.cmdOk()->click();
        const QByteArray stored = board_.read(kDatabases);
        // A refused number leaves the file as it was and the dialog open.
        if (!c.stored) {
            EXPECT_EQ(stored, fullDatabase());
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
            EXPECT_EQ(script.messages().last(), "The number in \"Max Entry\" is too large. "
                                                "Please enter a number from -32768 to 32767.");
            continue;
        }
        // Bytes 75 and 76 hold the stored number.
        EXPECT_EQ(stored.mid(75, 2), ByteImage(2).i16(0, *c.stored).bytes());
        EXPECT_EQ(stored.mid(8, 32), QByteArray("C:\\FILES").leftJustified(32, ' '));
    }
}

TEST_F(DatabaseEditorsTest, DatabaseDialogDoesNotOpenOnAValueItCannotShow) {
    // Value 3 at offset 89 is a DbDispname the dialog has no entry for.
    board_.write(kDatabases, ByteImage(131).raw(0, fullDatabase()).i16(89, 3));
    ui::Script script;
    RecordNumber = 1;
    zelkdatabaseedit dlg({1, 1, groupRef(1, 'M', 'B', "General")});
    EXPECT_EQ(script.messages(), QStringList{"Error reading database 1, closing configuration."});
    // The dialog stays up but cannot save.
    EXPECT_FALSE(dlg.cmdOk()->isEnabled());
    ASSERT_EQ(board_.errorLogLines().size(), 1);
    // The log names the routine, the member and the value.
    EXPECT_TRUE(board_.errorLogLines()[0].contains("zelkdatabaseedit LoadRecord - Invalid DbDispname 3"));
}

// --- global edit ----------------------------------------------------------------

TEST_F(DatabaseEditorsTest, GlobalEditChangesOnlyTheChosenMembersOfTheGroup) {
    // b1 belongs to group B through its lower-case b.
    const QByteArray b1 = fullDatabase(), a1 = database("AONE", 'A'), b2 = database("BTWO", 'B');
    board_.write(kDatabases, b1 + a1 + b2);
    ui::Script script;
    // A message group, so request controls are off.
    zelkdatabaseglobaledit dlg(groupRef(2, 'M', 'B', "Bees"));
    EXPECT_EQ(frameTitle(&dlg), "Bees [Topic: B]");
    EXPECT_FALSE(dlg.control("DbFreqable")->isEnabled());
    auto box = [&](const char* m) { return static_cast<QLineEdit*>(dlg.control(QLatin1String(m))); };
    auto list = [&](const char* m) { return static_cast<QComboBox*>(dlg.control(QLatin1String(m))); };

    // A number too large fails before anything is written.
    box("DbMaxmsg")->setText("12");
    box("DbModerator")->setText("1234567890");
    // Called directly rather than through a button.
    dlg.cmdOk_Click();
    EXPECT_EQ(board_.read(kDatabases), b1 + a1 + b2);
    EXPECT_EQ(script.messages(), QStringList{"The number in \"Moderator\" is too large. "
                                             "Please enter a number from -32768 to 32767."});
    EXPECT_EQ(dlg.result(), QDialog::Rejected);

    // An empty Moderator box leaves that member as it is in every record.
    box("DbModerator")->clear();
    // Qwkconfno is set to 0 at 93, while the blank Tagline changes nothing.
    box("DbQwkconfno")->setText("  ");  // blanks typed in count here: 0
    box("DbTagline")->setText("  ");    // ... but not in the other boxes
    list("dbAccFlags")->setCurrentText("C");
    list("DbDispname")->setCurrentText("Anonymous");
    dlg.cmdOk_Click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Only four members change: 12 at 75, the C flag bit 2 at 83, 2 for Anonymous at 89, and 0 at
    // 93.
    auto changed = [](const QByteArray& r) {
        return ByteImage(131).raw(0, r).i16(75, 12).i32(83, 1 << 2).i16(89, 2).i16(93, 0).bytes();
    };
    // The lower-case letter of the first database's group counts too.
    EXPECT_EQ(board_.read(kDatabases), changed(b1) + a1 + changed(b2));
}

// --- network links ---------------------------------------------------------------

TEST(DatabaseLinkRows, NumberInThreeColumnsThenTheIdentifier) {
    // The index is padded to the width of the count (1 of 10 gives " 1:"); the number before the
    // first '=' is trimmed and cut or padded to 3 columns; the rest is trimmed. A line without '='
    // gives its first 3 characters and no identifier.
    EXPECT_EQ(linkRow(3, 4, "3=alt.bbs.sysops"), "3: 3   alt.bbs.sysops");
    EXPECT_EQ(linkRow(1, 10, "  1234 = ECHO=X "), " 1: 123 ECHO=X");
    EXPECT_EQ(linkRow(2, 2, "no equals"), "2: no  ");
}

TEST_F(DatabaseEditorsTest, LinksKeepEveryLineAndTheLastDeleteRemovesTheFile) {
    QByteArray many;
    // 150 links, each with two leading blanks.
    for (int i = 1; i <= 150; ++i) many += "  " + QByteArray::number(i) + "=ECHO" + QByteArray::number(i) + "\r\n";
    // The leading empty line is not a row.
    board_.write(QStringLiteral("db/MAIL.NET"), "\r\n" + many);
    ui::Script script;
    {
        // The 5 comes back to the edit dialog as DialogParameter "5".
        auto f = forms::makeListForm(databaseLinksEditor(QStringLiteral("MAIL"), 5));
        EXPECT_EQ(f->list()->count(), 150);
        EXPECT_EQ(frameTitle(f.get()), "Configured Networks (150)");
        // With 150 links, Insert is disabled.
        EXPECT_FALSE(button(f.get(), "cmdInsert")->isEnabled());
        EXPECT_TRUE(button(f.get(), "cmdEdit")->isDefault());
        // The edit dialog of link 2.
        ModalWait edit("zelkdatabasenetedit", [&](QWidget* w) {
            auto* d = static_cast<zelkdatabasenetedit*>(w);
            EXPECT_EQ(DialogParameter, "5");
            EXPECT_EQ(frameTitle(d), "Network 2 / 150");
            EXPECT_EQ(field(*d, "NetNo")->text(), "2");
            EXPECT_EQ(field(*d, "NetId")->text(), "ECHO2");
            // Stored as 7 and X=Y: the number loses its zeros and the identifier is trimmed.
            field(*d, "NetNo")->setText("007");
            field(*d, "NetId")->setText(" X=Y ");
            d->cmdOk()->click();
        });
        f->list()->setCurrentRow(1);
        button(f.get(), "cmdEdit")->click();
    }
    // Only the edited line changes, and the empty first line is not written back.
    QByteArray expected = many;
    expected.replace("  2=ECHO2\r\n", "7=X=Y\r\n");
    EXPECT_EQ(board_.read(QStringLiteral("db/MAIL.NET")), expected);

    // One link and a trailing empty line.
    board_.write(QStringLiteral("db/MAIL.NET"), "1=12\r\n\r\n");
    auto f = forms::makeListForm(databaseLinksEditor(QStringLiteral("MAIL"), 5));
    f->list()->setCurrentRow(0);
    button(f.get(), "cmdDelete")->click();
    // Deleting the last link deletes the file.
    EXPECT_FALSE(board_.exists(QStringLiteral("db/MAIL.NET")));
    button(f.get(), "cmdInsert")->click();
    // Insert writes a new link with number 0 and an empty identifier.
    EXPECT_EQ(board_.read(QStringLiteral("db/MAIL.NET")), "0=\r\n");
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(DatabaseEditorsTest, LinksOfANameThatCannotNameAFileDoNotOpen) {
    // A name that cannot name a file.
    board_.write(kDatabases, database("..", 'B'));
    ui::Script script;
    // A nullptr parent: each call reports by box and log instead of opening a window.
    showDatabaseLinks(nullptr, 1);  // returns at once: no window to close
    showDatabaseLinks(nullptr, 2);  // no such record
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(script.messages()[0].startsWith("The database's file name \"..\" cannot name a file"));
    EXPECT_EQ(script.messages()[1], "Error reading database 2; its network links cannot be edited.");
    // Both failures are logged, one line each.
    EXPECT_EQ(board_.errorLogLines().size(), 2);
}

// --- from the Settings menu -------------------------------------------------------

TEST_F(DatabaseEditorsTest, SettingsMenuRoundThroughTheSortAndTheCompile) {
    // The whole chain runs from one trigger, each ModalWait acting inside the one before: groups
    // insert and select, the list inserts and edits, the dialog opens the links, and the links
    // insert and edit.
    setIdleServerGlobals();
    board_.write(QStringLiteral("dat/NETWORKS.LST"), "1,1,Ravel,-\r\n");
    const MenuWindow menu = messageDatabasesEntry();
    QAction* entry = menu.entry;
    ASSERT_TRUE(entry && entry->isEnabled());

    ModalWait linkEdit("zelkdatabasenetedit", [](QWidget* w) {
        auto* d = static_cast<zelkdatabasenetedit*>(w);
        field(*d, "NetNo")->setText("1");
        field(*d, "NetId")->setText("12");
        d->cmdOk()->click();
    }, 30000);
    ModalWait links("zelkdatabasenet", [](QWidget* w) {
        button(w, "cmdInsert")->click();
        button(w, "cmdEdit")->click();
        button(w, "cmdCancel")->click();
    }, 30000);
    ModalWait edit("zelkdatabaseedit", [](QWidget* w) {
        auto* d = static_cast<zelkdatabaseedit*>(w);
        static_cast<QLineEdit*>(d->control("DbDesc"))->setText("General Chat");
        static_cast<QLineEdit*>(d->control("DbMinreadsl"))->setText("10");
        d->cmdDbNetConfig->click();
        d->cmdOk()->click();
    }, 30000);
    ModalWait list("zelkdatabaselist", [](QWidget* w) {
        button(w, "cmdInsert")->click();
        button(w, "cmdEdit")->click();
        button(w, "cmdCancel")->click();
    }, 30000);
    bool dialogOpen = false;
    ModalWait groups("zelkdatabase", [&](QWidget* w) {
        // DialogOpen is true while the group form is up and false once the round ends.
        dialogOpen = DialogOpen;
        button(w, "cmdInsert")->click();
        button(w, "cmdSelect")->click();
        button(w, "cmdCancel")->click();
    }, 30000);
    ui::Script script;
    entry->trigger();
    EXPECT_TRUE(dialogOpen);
    EXPECT_FALSE(DialogOpen);
    // Nothing asks, and nothing is logged.
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(board_.errorLogLines().isEmpty());

    // The sort leaves the new group as Insert wrote it.
    EXPECT_EQ(board_.read(kGroups), newGroup('M', 'A'));
    EXPECT_EQ(board_.read(kDatabases),
              ByteImage(131).raw(0, newDatabase('A', 'M')).text(40, 32, "General Chat").i16(77, 10).bytes());
    EXPECT_EQ(board_.read(QStringLiteral("db/NEWDB.NET")), "1=12\r\n");
    // The compile writes, for network 1, a 16-byte entry with the database name in the first 8
    // bytes and 12 as a 32-bit value at 8.
    EXPECT_EQ(board_.read(QStringLiteral("dat/DBNETCFG.1")), ByteImage(16).text(0, 8, "NEWDB").i32(8, 12).bytes());
}

}  // namespace
