// Text files open in the sysop's editor: the file as one argument, a
// missing file created when the sysop agrees, an editor that cannot start
// shown to him.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "server/forms/TextEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/TempBoard.h"
#include "tests/common/StandInEditor.h"
#include "tests/common/ToolsSupport.h"

namespace {

TEST(TextEditorTest, OpensTheFileAsOneArgumentCreatingAMissingOneOnlyWhenAsked) {
    TempBoard board;
    StandInEditor editor(board);
    // The setting holds the editor's command followed by a fixed argument, which must reach the
    // editor before the file's path.
    EnvScope env("ZELK_EDITOR", QFile::encodeName(editor.script) + " --new-window");
    // The name contains a blank, so the path has to arrive as one argument and not be split at the
    // blank.
    const QString notes = board.path("txt", "MY NOTES.TXT");
    struct Case {
        const char* what;
        bool exists;
        ui::Answer answer;  // to the question about a missing file
        bool opened;
    };
    for (const Case& c : {Case{"existing file with a blank", true, ui::Answer::Ok, true},
                          Case{"missing file, sysop says No", false, ui::Answer::No, false},
                          Case{"missing file, sysop says Yes", false, ui::Answer::Yes, true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(notes);
        // The previous case's recorded arguments are removed, so a case that opens nothing cannot
        // pass with stale ones.
        QFile::remove(editor.script + QStringLiteral(".args"));
        if (c.exists) board.write("txt/MY NOTES.TXT", "Hello\r\n");
        ui::Script script;
        if (!c.exists) script.answer(c.answer);  // only a missing file is asked about
        // The third argument names the caller; the second test finds this name in the error-log
        // line.
        EXPECT_EQ(forms::openInTextEditor(nullptr, notes, QStringLiteral("mnuTest_Click")), c.opened);
        // An existing file is opened without a question; a file that does not exist gets exactly
        // one Yes/No question.
        ASSERT_EQ(script.asked.size(), c.exists ? 0u : 1u);
        if (!c.exists) {
            EXPECT_EQ(script.asked[0].icon, ui::Icon::Question);
            EXPECT_EQ(script.asked[0].buttons, ui::Buttons::YesNo);
            EXPECT_TRUE(script.asked[0].text.contains(QStringLiteral("Do you want to create a new file?")));
        }
        // No leaves the file absent and makes the call return false; Yes creates the file before
        // the editor receives it.
        EXPECT_EQ(QFileInfo::exists(notes), c.opened);
        if (c.opened) {
            EXPECT_EQ(editor.arguments(), QStringList({"--new-window", QFileInfo(notes).absoluteFilePath()}));
        }
    }
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

TEST(TextEditorTest, WithoutASettingTheDesktopOpensItAndAnEditorThatCannotStartIsShown) {
    TempBoard board;
    board.write("txt/BUSY.TXT", "Busy\r\n");
    const QString busy = board.path("txt", "BUSY.TXT");
    {
        EnvScope env("ZELK_EDITOR");
        // The variable is unset inside this scope, so the desktop's handler receives the absolute
        // path and nothing is asked.
        qunsetenv("ZELK_EDITOR");
        toolstest::DocumentWatch watch;
        ui::Script script;
        EXPECT_TRUE(forms::openInTextEditor(nullptr, busy, QStringLiteral("mnuTest_Click")));
        EXPECT_EQ(watch.targets(), QStringList{QFileInfo(busy).absoluteFilePath()});
        EXPECT_TRUE(script.asked.empty());
    }
    EnvScope env("ZELK_EDITOR", "/no/such/editor");
    ui::Script script;
    // A path that leads to no program makes the start fail. The call returns false, shows one
    // critical box naming the command, and writes one error-log line carrying the caller's name.
    EXPECT_FALSE(forms::openInTextEditor(nullptr, busy, QStringLiteral("mnuTest_Click")));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(script.asked[0].text.contains(QStringLiteral("/no/such/editor")));
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("mnuTest_Click"))) << log[0].toStdString();
}

}  // namespace
