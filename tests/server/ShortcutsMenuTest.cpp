// The Shortcuts menu: which entries the file puts on view, the keys
// Shift+F1 to Shift+F9, and the start of a shortcut with its parameters and
// run mode as the file holds them at the moment of the click.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "server/console/ShortcutsMenu.h"
#include "tests/common/ToolsSupport.h"

namespace {

// Lays out one record of 392 bytes: the description in 40 bytes from offset 0, the command in 250
// bytes from offset 40, the parameters in 80 bytes from offset 290 and the run mode as a 16-bit
// value at offset 370. Called with only two arguments, the record has no parameters and run mode
// 0.
QByteArray shortcut(const QByteArray& description, const QByteArray& command, const QByteArray& parameters = {},
                    qint16 runminimized = 0) {
    return ByteImage(392).text(0, 40, description).text(40, 250, command).text(290, 80, parameters).i16(370, runminimized);
}
// A record whose text fields are all empty; the cases put it in every slot they are not testing.
QByteArray blank() { return shortcut({}, {}); }

class ShortcutsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The menu hangs on the window's own menu bar, so the Shift+F keys clicked on the window
        // later reach its entries.
        menu_ = new ShortcutsMenu(window_.menuBar(), nullptr, &window_);
    }

    // Joins the records in order, so record i starts at byte i × 392. A list shorter than nine
    // records gives a shorter file, as in the four-record case.
    void writeFile(const QList<QByteArray>& records) {
        QByteArray all;
        for (const QByteArray& r : records) all += r;
        board_.write(QStringLiteral("main/ZELK32SH.DAT"), all);
    }
    // The visible entries as "index:caption".
    QStringList visibleEntries() const {
        // Only the nine entry slots are read, and hidden entries are skipped. The result therefore
        // shows both which positions are visible and their captions, e.g. "2:Third" for the third
        // record.
        QStringList out;
        for (int i = 0; i < 9; ++i)
            if (menu_->entry(i)->isVisible()) out << QStringLiteral("%1:%2").arg(i).arg(menu_->entry(i)->text());
        return out;
    }

    toolstest::ToolBoard board_;
    QMainWindow window_;
    ShortcutsMenu* menu_ = nullptr;
    toolstest::DocumentWatch watch_;
};

TEST_F(ShortcutsMenuTest, TheFileDecidesWhatIsShown) {
    QList<QByteArray> nine(9, blank());
    QList<QByteArray> third = nine;
    third[2] = shortcut("Third", "C:\\TOOLS\\T3.EXE");
    QList<QByteArray> firstAndLast = nine;
    firstAndLast[0] = shortcut("First", "T1.EXE");
    firstAndLast[8] = shortcut("Last", "T9.EXE");
    QList<QByteArray> halfFilled = nine;
    // A record is shown only with both a description and a command: records 2 and 5 of this list
    // each lack one of them and stay hidden.
    halfFilled[1] = shortcut("", "T2.EXE");   // no description
    halfFilled[4] = shortcut("Only text", "");  // no command
    // The blanks around the description are expected to be trimmed from the caption, so this
    // record shows as "5:Sixth".
    halfFilled[5] = shortcut("  Sixth  ", "T6.EXE");
    const QList<QByteArray> four = {shortcut("One", "T1.EXE"), blank(), blank(), shortcut("Four", "T4.EXE")};
    struct Case {
        const char* name;
        bool file;
        QList<QByteArray> records;
        bool menuVisible;
        QStringList entries;
    };
    // The two cases with nothing to show, nine blank records and an empty file, keep the menu
    // hidden but still expect entry 0 to be visible with the caption "Shortcut 0". The no-file
    // case checks only the menu's visibility.
    const Case cases[] = {
        {"no file", false, {}, false, {}},
        {"nine blank records", true, nine, false, {QStringLiteral("0:Shortcut 0")}},
        {"only record 3", true, third, true, {QStringLiteral("2:Third")}},
        {"records 1 and 9", true, firstAndLast, true, {QStringLiteral("0:First"), QStringLiteral("8:Last")}},
        {"half-filled records", true, halfFilled, true, {QStringLiteral("5:Sixth")}},
        {"four records", true, four, true, {QStringLiteral("0:One"), QStringLiteral("3:Four")}},
        {"empty file", true, {}, false, {QStringLiteral("0:Shortcut 0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a full menu each time, so that nothing stays from before.
        QList<QByteArray> full;
        for (int i = 1; i <= 9; ++i) full << shortcut("Full " + QByteArray::number(i), "F.EXE");
        writeFile(full);
        menu_->LoadShortcuts();
        // Requiring all nine entries to be visible proves the reset took hold before the case's
        // own file is loaded, so a stale entry from an earlier case would fail the check below.
        ASSERT_EQ(visibleEntries().size(), 9);

        // The file is removed before each case, so the no-file case loads with no ZELK32SH.DAT at
        // all rather than with the full one.
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("ZELK32SH.DAT")));
        if (c.file) writeFile(c.records);
        menu_->LoadShortcuts();
        EXPECT_EQ(menu_->menuVisible(), c.menuVisible);
        if (c.file) {
            EXPECT_EQ(visibleEntries(), c.entries);
        }
    }
    // The keys stay with the entries: entry i is Shift+F(i+1).
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(menu_->entry(i)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key(Qt::Key_F1 + i))) << i;
}

TEST_F(ShortcutsMenuTest, ShiftF3StartsShortcutThreeAsTheFileHoldsItNow) {
    // Both programs are installed from the same source. TOOL3 lies in a folder whose name has a
    // blank, so it can only be reached if the command field carries the path whole.
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/My Tools/TOOL3.EXE")).isEmpty());
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/TOOL1.EXE")).isEmpty());
    // The absolute path is turned into bytes with the file-name encoding, because the record's
    // command field is a byte field.
    const QByteArray tool3 = QFile::encodeName(board_.path(QStringLiteral("main"), QStringLiteral("My Tools/TOOL3.EXE")));
    writeFile({shortcut("One", "TOOL1.EXE"), blank(), shortcut("Three", "c:\\nowhere\\OLD.EXE")});
    // The menu is built from the old third record, captioned "Three", whose command names a
    // program that does not exist.
    menu_->LoadShortcuts();
    // Changed on disk after the build: the new command, parameters and mode count.
    writeFile({shortcut("One", "TOOL1.EXE"), blank(), shortcut("Renamed", tool3, "\"a b\" c", 1)});

    window_.show();
    window_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    // Shift+F3 goes to entry 2, the third record. The expectations below come from the record
    // written after the build, so the record is read again at the moment of the click.
    QTest::keyClick(&window_, Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(board_.waitForCalls(1));
    toolstest::Call c = board_.calls()[0];
    EXPECT_EQ(c.program, QStringLiteral("TOOL3.EXE"));
    // The parameters "a b" c are split at blanks outside the quotes: the quoted pair stays one
    // argument without its quotes, giving two arguments. Run mode 1 gives a minimized window.
    EXPECT_EQ(c.args, (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));
    EXPECT_EQ(c.window, QStringLiteral("minimized"));
    EXPECT_EQ(c.cwd, board_.path(QStringLiteral("main")));
    // The caption is not read again at the click; only a reload would show "Renamed".
    EXPECT_EQ(menu_->entry(2)->text(), QStringLiteral("Three"));

    // Run mode 0: a normal window; a relative command is taken from the main directory.
    QTest::keyClick(&window_, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(board_.waitForCalls(2));
    c = board_.calls()[1];
    // Record 0 names TOOL1.EXE without a folder. It is found because it was installed directly in
    // the main directory.
    EXPECT_EQ(c.program, QStringLiteral("TOOL1.EXE"));
    EXPECT_EQ(c.window, QStringLiteral("normal"));
    EXPECT_TRUE(c.args.isEmpty());
}

TEST_F(ShortcutsMenuTest, ShortcutsThatNameNoFileDoNothing) {
    writeFile({shortcut("Gone", "C:\\TOOLS\\GONE.EXE"), shortcut("Folder", QFile::encodeName(board_.path(QStringLiteral("dat")))),
               shortcut("Blank command", "")});
    menu_->LoadShortcuts();
    // RunShortcut counts from 1, so number 1 is record 0. Numbers 1 to 3 name a file that does not
    // exist, a folder and an empty command; 4 and 5 lie past the end of the three-record file.
    // Each call returns false, opens nothing and writes no error line.
    for (int k = 1; k <= 5; ++k) EXPECT_FALSE(menu_->RunShortcut(k)) << k;
    EXPECT_TRUE(watch_.opened.isEmpty());
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
}

TEST_F(ShortcutsMenuTest, ADocumentOpensWithItsParameters) {
    board_.write(QStringLiteral("main/README.TXT"), "hello\r\n");
    writeFile({shortcut("Read me", "README.TXT", "/P")});
    // No LoadShortcuts call comes before this run, so RunShortcut reads the file by itself. A
    // target that is not a program opens through the desktop, which the watch records as the path
    // and the parameters joined by a bar.
    EXPECT_TRUE(menu_->RunShortcut(1));
    EXPECT_EQ(watch_.opened, QStringList{board_.path(QStringLiteral("main"), QStringLiteral("README.TXT")) + QStringLiteral("|/P")});
}

}  // namespace
