// The edit dialogs of the startup programs, file triggers and shortcuts:
// what they show, what they leave on disk, and how they refuse input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "server/settings/ShortcutsEditor.h"
#include "server/settings/StartupEventsEditor.h"
#include "server/settings/TriggersEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/DialogInput.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

// One 354-byte startup record: command 250 bytes at 0, parameters 80 at 250, run mode at 330,
// detect flag at 332, and the 20 bytes from 334 filled with reserved; saving writes that tail as
// zero bytes, so expected images pass '\0'.
QByteArray startup(const QByteArray& command, const QByteArray& params, qint16 run, qint16 detect,
                   char reserved = ' ') {
    QByteArray r(354, reserved);
    putText(r, 0, 250, command);
    putText(r, 250, 80, params);
    putI16(r, 330, run);
    putI16(r, 332, detect);
    return r;
}

// One 600-byte trigger record: trigger 250 bytes at 0, command 250 at 250, parameters 80 at 500,
// delete flag at 580, zero bytes after it.
QByteArray trigger(const QByteArray& trig, const QByteArray& command, const QByteArray& params, qint16 del) {
    QByteArray r(600, '\0');
    putText(r, 0, 250, trig);
    putText(r, 250, 250, command);
    putText(r, 500, 80, params);
    putI16(r, 580, del);
    return r;
}

// One 392-byte shortcut record: description 40 bytes at 0, command 250 at 40, parameters 80 at
// 290, run mode at 370, reserved tail from 372.
QByteArray shortcut(const QByteArray& desc, const QByteArray& command, const QByteArray& params, qint16 run,
                    char reserved = ' ') {
    QByteArray r(392, reserved);
    putText(r, 0, 40, desc);
    putText(r, 40, 250, command);
    putText(r, 290, 80, params);
    putI16(r, 370, run);
    return r;
}

// Each test gets a fresh temporary board, and script lives as long as the test, so every box a
// dialog shows is recorded in asked.
class EditDialogs : public ::testing::Test {
protected:
    QByteArray file(const char* name) const { return board.read(QStringLiteral("main/") + QLatin1String(name)); }
    TempBoard board;
    ui::Script script;
};

TEST_F(EditDialogs, StartupEventShownAndSavedExactly) {
    const QByteArray one = startup("C:\\BBS\\A.EXE", "", 0, 1);
    const QByteArray three = startup("C:\\BBS\\C.EXE", "x", 0, 0);
    // Three records, so the title counts 3 entries from the file's 3 × 354 bytes.
    board.write("main/ZELK32ST.DAT", one + startup("C:\\BBS\\B.EXE", "-a", 1, 5) + three);
    // RecordNumber is the 1-based record the dialog opens on.
    RecordNumber = 2;
    frmStartupEventsEdit d;
    EXPECT_EQ(d.frame()->title(), "Events 2 / 3");
    EXPECT_EQ(d.frame()->objectName(), "fraEvents");
    EXPECT_EQ(d.windowTitle(), "ZELK32 - Startup Events");
    EXPECT_EQ(field(d, "command")->text(), "C:\\BBS\\B.EXE");
    EXPECT_EQ(field(d, "parameters")->text(), "-a");
    EXPECT_EQ(field<QComboBox>(d, "runminimized")->currentText(), "Minimized");
    EXPECT_TRUE(field<QCheckBox>(d, "detectinstance")->isChecked());  // 5 counts as set

    // Blanks typed around the path are trimmed when saved.
    field(d, "command")->setText("  C:\\BBS\\NEW.EXE  ");
    d.cmdOk()->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Texts trimmed and blank-padded, the flag saved as 1, the reserved
    // tail as zero bytes; the neighbours untouched.
    EXPECT_EQ(file("ZELK32ST.DAT"), one + startup("C:\\BBS\\NEW.EXE", "-a", 1, 1, '\0') + three);
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(EditDialogs, TriggerShownAndSavedInLowerCase) {
    board.write("main/ZELK32TR.DAT", trigger("C:\\BBS\\GO.SEM", "C:\\BBS\\RUN.BAT", "Keep Case", 1));
    RecordNumber = 1;
    frmTriggersEdit d;
    EXPECT_EQ(d.frame()->title(), "Entry 1 / 1");
    // Trigger and command paths show in lower case while parameters keep their case; saving writes
    // the paths lower-cased too.
    EXPECT_EQ(field(d, "trigger")->text(), "c:\\bbs\\go.sem");
    EXPECT_EQ(field(d, "command")->text(), "c:\\bbs\\run.bat");
    EXPECT_EQ(field(d, "parameters")->text(), "Keep Case");
    EXPECT_TRUE(field<QCheckBox>(d, "deletetrigger")->isChecked());
    field(d, "trigger")->setText("C:\\BBS\\STOP.SEM");
    field(d, "parameters")->setText("Still Kept");
    field<QCheckBox>(d, "deletetrigger")->setChecked(false);
    d.cmdOk()->click();
    EXPECT_EQ(file("ZELK32TR.DAT"), trigger("c:\\bbs\\stop.sem", "c:\\bbs\\run.bat", "Still Kept", 0));
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(EditDialogs, ShortcutShownAndSavedExactly) {
    QByteArray nine;
    // Nine records, each with its own number in the description.
    for (int i = 1; i <= 9; ++i) nine += shortcut("Tool " + QByteArray::number(i), "C:\\T.EXE", "", 0);
    board.write("main/ZELK32SH.DAT", nine);
    RecordNumber = 3;
    frmShortcutsEdit d;
    EXPECT_EQ(d.frame()->title(), "Shortcuts 3 / 9");
    EXPECT_EQ(field(d, "description")->text(), "Tool 3");
    EXPECT_EQ(field<QComboBox>(d, "runminimized")->currentText(), "Normal");
    field(d, "description")->setText("Editor");
    field(d, "parameters")->setText("-n");
    field<QComboBox>(d, "runminimized")->setCurrentIndex(1);
    d.cmdOk()->click();
    QByteArray expected = nine;
    // Record 3 starts at 2 × 392 = 784 bytes; only that slice changes, with combo index 1 saved as
    // run mode 1 and the tail zeroed.
    expected.replace(2 * 392, 392, shortcut("Editor", "C:\\T.EXE", "-n", 1, '\0'));
    EXPECT_EQ(file("ZELK32SH.DAT"), expected);
}

// Run mode -1 selects no combo entry, shows as index -1 and is written back as -1.
TEST_F(EditDialogs, ShortcutWithNoRunModeKeepsIt) {
    board.write("main/ZELK32SH.DAT", shortcut("Menu", "C:\\M.EXE", "", -1));
    RecordNumber = 1;
    frmShortcutsEdit d;
    EXPECT_EQ(field<QComboBox>(d, "runminimized")->currentIndex(), -1);
    d.cmdOk()->click();
    EXPECT_EQ(file("ZELK32SH.DAT"), shortcut("Menu", "C:\\M.EXE", "", -1, '\0'));
}

TEST_F(EditDialogs, RecordThatCannotBeShownClosesTheDialog) {
    struct Case {
        const char* name;
        const char* file;
        QByteArray content;
        int record;
        std::function<std::unique_ptr<QDialog>()> open;
        QString message, log;
    };
    // Run modes 2 and 7 lie outside the values the combo shows, so these records cannot be shown.
    const Case cases[] = {
        {"startup run mode 2", "ZELK32ST.DAT", startup("C:\\A.EXE", "", 2, 0), 1,
         [] { return std::make_unique<frmStartupEventsEdit>(); }, "Error reading event 1, closing configuration.",
         "frmStartupEventsEdit LoadRecord - "},
        {"shortcut run mode 7", "ZELK32SH.DAT",
         shortcut("", "", "", 0).repeated(2) + shortcut("Bad", "C:\\B.EXE", "", 7), 3,
         [] { return std::make_unique<frmShortcutsEdit>(); }, "Error reading shortcut 3, closing configuration.",
         "frmShortcutsEdit LoadRecord - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Script s;
        board.write(QStringLiteral("main/") + QLatin1String(c.file), c.content);
        // Removed so exactly one error line can be expected per row.
        QFile::remove(board.path("main", "Z32ERROR.LOG"));
        RecordNumber = qint16(c.record);
        // Constructing the dialog alone reports the error, before it is shown.
        auto d = c.open();
        EXPECT_EQ(s.messages(), QStringList{c.message});
        ASSERT_EQ(s.asked.size(), 1u);
        EXPECT_EQ(s.asked[0].title, "ZELK32 - Error");
        EXPECT_EQ(s.asked[0].icon, ui::Icon::Critical);
        ASSERT_EQ(board.errorLogLines().size(), 1);
        EXPECT_TRUE(board.errorLogLines()[0].contains(c.log));
        // It closes as soon as it is shown, writing nothing.
        d->show();
        // Spins the event loop for up to 2000 ms, waiting for the close that follows the show.
        QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 2000);
        EXPECT_EQ(d->result(), QDialog::Rejected);
        EXPECT_EQ(board.read(QStringLiteral("main/") + QLatin1String(c.file)), c.content);
    }
}

TEST_F(EditDialogs, WildcardTriggerToBeDeletedAsksFirst) {
    struct Case {
        const char* name;
        const char* typed;
        bool deleteIt;
        std::optional<ui::Answer> answer;  // nullopt: no question expected
        bool written;
    };
    const Case cases[] = {
        {"wildcards, delete, No", "C:\\BBS\\*.SEM", true, ui::Answer::No, false},
        {"wildcards, delete, Yes", "C:\\BBS\\FLAG?.SEM", true, ui::Answer::Yes, true},
        {"wildcards, keep", "C:\\BBS\\*.SEM", false, std::nullopt, true},
        {"no wildcards, delete", "C:\\BBS\\ONE.SEM", true, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Script s;
        // A plain-name record with delete set, rewritten before each row.
        const QByteArray before = trigger("trigger", "", "", 1);
        board.write("main/ZELK32TR.DAT", before);
        RecordNumber = 1;
        frmTriggersEdit d;
        d.show();
        field(d, "trigger")->setText(QString::fromLatin1(c.typed));
        field<QCheckBox>(d, "deletetrigger")->setChecked(c.deleteIt);
        // The answer is queued before OK so the Yes/No question receives it.
        if (c.answer) s.answer(*c.answer);
        d.cmdOk()->click();
        if (c.answer) {
            ASSERT_EQ(s.asked.size(), 1u);
            EXPECT_EQ(s.asked[0].title, "ZELK32 - File Triggering");
            EXPECT_EQ(s.asked[0].text,
                      "You are using wildcards and have enabled the option to delete the trigger.\n"
                      "This will delete any file that meets the wildcard and could be dangerous.\n"
                      "Do you want to proceed?");
            EXPECT_EQ(s.asked[0].buttons, ui::Buttons::YesNo);
            EXPECT_EQ(s.asked[0].defaultAnswer, ui::Answer::Yes);
        } else {
            EXPECT_TRUE(s.asked.empty());
        }
        if (c.written) {
            // The saved trigger is the typed text in lower case, with the delete flag as 1 or 0.
            EXPECT_EQ(file("ZELK32TR.DAT"), trigger(QByteArray(c.typed).toLower(), "", "", c.deleteIt ? 1 : 0));
            EXPECT_FALSE(d.isVisible());
        } else {
            // Still open with what was typed, for correction; nothing written.
            EXPECT_EQ(file("ZELK32TR.DAT"), before);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(field(d, "trigger")->text(), QString::fromLatin1(c.typed));
            // Cancelling after the refusal still writes nothing.
            d.cmdCancel()->click();
            EXPECT_EQ(file("ZELK32TR.DAT"), before);
        }
    }
}

TEST_F(EditDialogs, PathBoxesRefuseKeysThatNoFileNameHolds) {
    RecordNumber = 1;
    frmTriggersEdit d;  // on a missing file: created empty, blank boxes
    EXPECT_TRUE(board.exists("main/ZELK32TR.DAT"));
    EXPECT_EQ(field(d, "trigger")->text(), "");
    // Space and '/' are dropped as typed in path boxes, so "c:\a b/c.exe" becomes "c:\abc.exe";
    // Backspace still edits.
    QTest::keyClicks(field(d, "command"), "c:\\a b/c.exe");
    EXPECT_EQ(field(d, "command")->text(), "c:\\abc.exe");
    QTest::keyClick(field(d, "command"), Qt::Key_Backspace);
    EXPECT_EQ(field(d, "command")->text(), "c:\\abc.ex");
    // The wildcards * and ? are kept in the trigger box.
    QTest::keyClicks(field(d, "trigger"), "*.s?m x");
    EXPECT_EQ(field(d, "trigger")->text(), "*.s?mx");
    // The parameters box accepts blanks and '/'.
    QTest::keyClicks(field(d, "parameters"), "a b/c");
    EXPECT_EQ(field(d, "parameters")->text(), "a b/c");
}

// The command box takes kNoFileColour while its text names no existing file: empty text, a missing
// name and a folder all count, and a file matches in either letter case.
TEST_F(EditDialogs, CommandBoxIsLightBlueWhileItNamesNoFile) {
    board.write("main/TOOL.EXE", "x");
    QDir(board.path("main")).mkdir("FOLDER");
    RecordNumber = 1;
    frmStartupEventsEdit d;
    struct Case {
        const char* typed;
        bool blue;
    } cases[] = {{"", true}, {"NOPE.EXE", true}, {"FOLDER", true}, {"tool.exe", false}, {"TOOL.EXE", false}};
    for (const Case& c : cases) {
        field(d, "command")->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(field(d, "command")->palette().color(QPalette::Base) == forms::kNoFileColour, c.blue) << c.typed;
    }
    // The trigger box resolves wildcards.
    frmTriggersEdit t;
    // TOOL.EXE matches *.EXE, so the box is not coloured; no file matches *.SEM.
    field(t, "trigger")->setText("*.EXE");
    EXPECT_NE(field(t, "trigger")->palette().color(QPalette::Base), forms::kNoFileColour);
    field(t, "trigger")->setText("*.SEM");
    EXPECT_EQ(field(t, "trigger")->palette().color(QPalette::Base), forms::kNoFileColour);
}

TEST_F(EditDialogs, BrowsePutsTheChosenPathInTheBox) {
    board.write("main/TOOL.EXE", "x");
    RecordNumber = 1;
    frmShortcutsEdit d;
    // The picked path comes back with blanks around it, which the box drops.
    script.answerText("  /opt/some tools/run me.exe  ");
    dlginput::click(&d, "cmdBrowse");
    EXPECT_EQ(field(d, "command")->text(), "/opt/some tools/run me.exe");
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, ui::Asked::Folder);
    EXPECT_EQ(script.asked[0].title, "Please select a file.");
    // With no file named, the picker starts in the current directory.
    EXPECT_EQ(script.asked[0].text, QDir::currentPath());
    // From an existing file the picker starts there; cancel keeps the box.
    field(d, "command")->setText("TOOL.EXE");
    script.cancel();
    dlginput::click(&d, "cmdBrowse");
    EXPECT_EQ(script.asked[1].text, board.path("main", "TOOL.EXE"));
    EXPECT_EQ(field(d, "command")->text(), "TOOL.EXE");
}

TEST_F(EditDialogs, FailedSaveIsReportedWithItsFileAndTheDialogStaysOpen) {
    board.write("main/ZELK32TR.DAT", trigger("trigger", "", "", 1));
    RecordNumber = 1;
    frmTriggersEdit d;
    d.show();
    QFile::remove(board.path("main", "ZELK32TR.DAT"));
    // A folder under the file's name makes the save fail.
    QDir(board.path("main")).mkdir("ZELK32TR.DAT");
    d.cmdOk()->click();
    ASSERT_EQ(script.messages().size(), 1);
    // The message starts with the record number and names the file it could not write.
    EXPECT_TRUE(script.messages()[0].startsWith("Error saving trigger 1; it was not saved.\r\n")) << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("ZELK32TR.DAT")) << script.messages()[0].toStdString();
    ASSERT_EQ(board.errorLogLines().size(), 1);
    EXPECT_TRUE(board.errorLogLines()[0].contains("frmTriggersEdit cmdOk_Click - "));
    // The dialog stays open so the entry is not lost.
    EXPECT_TRUE(d.isVisible());
}

}  // namespace

// Each edit dialog opens on its first box (a Space typed at once goes into
// the box, not onto OK) and Tab runs in the dialog's own order; every box
// is named by its label.
TEST_F(EditDialogs, OpenOnTheFirstBoxAndTabInTheirOrder) {
    // Records for all three dialogs, so each opens record 1 with data.
    board.write("main/ZELK32ST.DAT", startup("C:\\A.EXE", "", 0, 0));
    board.write("main/ZELK32TR.DAT", trigger("c:\\go.sem", "c:\\run.bat", "", 0));
    QByteArray nine;
    for (int i = 1; i <= 9; ++i) nine += shortcut("Tool", "C:\\T.EXE", "", 0);
    board.write("main/ZELK32SH.DAT", nine);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        QStringList order;
    } cases[] = {
        {"startup", [] { return std::make_unique<frmStartupEventsEdit>(); },
         {"command", "cmdBrowse", "parameters", "runminimized", "detectinstance", "cmdOk", "cmdCancel", "command"}},
        {"triggers", [] { return std::make_unique<frmTriggersEdit>(); },
         {"trigger", "cmdTriggerBrowse", "command", "cmdCommandBrowse", "parameters", "deletetrigger", "cmdOk",
          "cmdCancel", "trigger"}},
        {"shortcuts", [] { return std::make_unique<frmShortcutsEdit>(); },
         {"description", "command", "cmdBrowse", "parameters", "runminimized", "cmdOk", "cmdCancel",
          "description"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordNumber = 1;
        std::unique_ptr<QDialog> d = c.make();
        d->show();
        // Waits for the window to become active so focus and Tab presses reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        EXPECT_EQ(dlgcheck::tabWalk(int(c.order.size())), c.order);
        EXPECT_EQ(dlgcheck::unnamedOrShared(d.get()), QStringList());
        // Space on the first box must not press OK, so the dialog stays open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(d->isVisible());
        // Rejected so the next row starts with no dialog open.
        d->reject();
    }
}
