// The file list of the script directory, as the function blocks (*.FB) and
// the scripts (*.V) use it: New, Delete with its question, the names matched
// in any letter case, and Open of a script in the sysop's editor.
#include <gtest/gtest.h>

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/board/FunctionBlocks.h"
#include "server/board/Scripts.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/StandInEditor.h"
#include "tests/common/TempBoard.h"

namespace {

// One parameter set of the fixture: the list's setup function, the file extension, the frame
// title, the noun used in the delete question, the New box's title and already-exists text, and
// whether a new file's first line is its name in capitals (" menu1 " gives "MENU1" for a function
// block but "menu1" for a script).
struct Kind {
    const char* what;
    board::ScriptFileSetup (*setup)();
    const char* ext;
    const char* frame;
    const char* kind;
    const char* createTitle;
    const char* exists;
    bool upperFirstLine;
};

// Both kinds run every TEST_P below; the instantiation names each case from ext[1], so ".FB"
// becomes FunctionBlocks and ".V" becomes Scripts.
const Kind kKinds[] = {
    {"function blocks", board::fb::blockFiles, ".FB", "Function Block Files", "function block",
     "ZELK - Create New Function Block", "The function block already exists!", true},
    {"scripts", board::scripts::scriptFiles, ".V", "Script Files", "script", "ZELK - Create New Script",
     "The script already exists!", false},
};

// Tests write their files first and then call open(), which builds the list from the script
// directory as it stands at that moment. Members are destroyed in reverse order: the list goes
// first, then the script of answers, then the board, and last the saved globals are restored.
class ScriptFiles : public ::testing::TestWithParam<Kind> {
protected:
    const Kind& k() const { return GetParam(); }
    QString ext() const { return QLatin1String(k().ext); }
    void open() { list = std::make_unique<board::ScriptFileList>(k().setup()); }
    QPushButton* button(const char* name) const { return list->findChild<QPushButton*>(QLatin1String(name)); }
    // The frame is the first group box; its title carries the file count in parentheses, as in
    // "Script Files (2)".
    QString frame() const { return list->findChild<QGroupBox*>()->title(); }
    QStringList shown() const {
        QStringList out;
        for (int i = 0; i < list->list()->count(); ++i) out << list->list()->item(i)->text();
        return out;
    }
    // Files only, sorted by name with case counted, so capitals come before lower case:
    // "MENU1.FB", "OTHER.TXT", "old.fb".
    QStringList onDisk() const { return QDir(board.path("script")).entryList(QDir::Files, QDir::Name); }
    // New takes the box as typed; the tests rely on it trimming blanks, capitalising the name and
    // clearing the box.
    void newName(const QString& typed) {
        list->nameBox()->setText(typed);
        button("cmdNew")->click();
    }

    ServerGlobalsGuard globals;
    TempBoard board;
    ui::Script script;
    std::unique_ptr<board::ScriptFileList> list;
};

TEST_P(ScriptFiles, NewMakesTheNameInCapitalsOnceWhateverTheCaseOnDisk) {
    board.write(QStringLiteral("script/old") + ext().toLower(), "OLD\r\n\r\n");
    board.write("script/OTHER.TXT", "x");
    open();
    EXPECT_EQ(shown(), QStringList{"old" + ext().toLower()});
    EXPECT_EQ(frame(), QLatin1String(k().frame) + " (1)");

    // " menu1 " becomes MENU1 plus the extension, holding the first line and an empty line in
    // CRLF. The count goes from 1 to 2 and no message is shown.
    newName(QStringLiteral(" menu1 "));
    const QByteArray firstLine = k().upperFirstLine ? "MENU1" : "menu1";
    EXPECT_EQ(board.read(QStringLiteral("script/MENU1") + ext()), firstLine + "\r\n\r\n");
    EXPECT_EQ(frame(), QLatin1String(k().frame) + " (2)");
    EXPECT_TRUE(list->nameBox()->text().isEmpty());
    EXPECT_TRUE(script.asked.empty());

    // An existing name, in another case than on disk: told, nothing made.
    for (const char* again : {"Menu1", "OLD"}) {
        SCOPED_TRACE(again);
        script.asked.clear();
        newName(QLatin1String(again));
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QLatin1String(k().createTitle));
        EXPECT_EQ(script.asked[0].text, QLatin1String(k().exists));
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        EXPECT_TRUE(list->nameBox()->text().isEmpty());
    }
    // OTHER.TXT is on disk but not in the list: only the kind's extension is listed.
    EXPECT_EQ(onDisk(), QStringList({"MENU1" + ext(), "OTHER.TXT", "old" + ext().toLower()}));
    EXPECT_EQ(board.read(QStringLiteral("script/MENU1") + ext()), firstLine + "\r\n\r\n");
}

TEST_P(ScriptFiles, NamesThatAreNoPlainFileNameAreRefused) {
    open();
    // Typed keys: the dot, the separators and the blank never reach the box.
    QTest::keyClicks(list->nameBox(), QStringLiteral("a.\\:/ b"));
    // Letters are capitalised on typing; the dot, backslash, colon, slash and blank are dropped,
    // so "a.\:/ b" becomes "AB".
    EXPECT_EQ(list->nameBox()->text(), QStringLiteral("AB"));
    // Pasted or set text is checked again by New.
    for (const char* bad : {"..\\X", "C:X", "../X", "a/b", "NINECHARS", "a.b"}) {
        SCOPED_TRACE(bad);
        script.asked.clear();
        newName(QLatin1String(bad));
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QLatin1String(k().createTitle));
    }
    EXPECT_TRUE(onDisk().isEmpty());
    // Nothing appears in the board root either, so "../X" and "..\X" did not escape the script
    // directory.
    EXPECT_EQ(QDir(board.root()).entryList(QDir::Files), QStringList());
}

// A hidden file - a name beginning with a dot - is no file of the board's.
TEST_P(ScriptFiles, HiddenDotFilesAreNotListed) {
    board.write(QStringLiteral("script/MENU") + ext(), "MENU\r\n\r\n");
    board.write(QStringLiteral("script/.MENU") + ext(), "x");
    // ext().mid(1) drops the dot, so this writes ".FB" or ".V", a name that is only a dot and the
    // extension letters.
    board.write(QStringLiteral("script/.") + ext().mid(1), "x");
    open();
    EXPECT_EQ(shown(), QStringList{"MENU" + ext()});
    EXPECT_EQ(frame(), QLatin1String(k().frame) + " (1)");
}

TEST_P(ScriptFiles, DeleteAsksAndOnlyYesDeletes) {
    board.write(QStringLiteral("script/A") + ext(), "A\r\n");
    board.write(QStringLiteral("script/B") + ext(), "B\r\n");
    open();
    // Row 1 is B, because the list is in name order.
    list->list()->setCurrentRow(1);
    // No keeps both the file and the selection; the question's default button is Yes.
    script.answer(ui::Answer::No);
    button("cmdDelete")->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Delete Confirmation"));
    EXPECT_EQ(script.asked[0].text,
              QStringLiteral("Are you sure you want to delete this %1 (B%2)?").arg(QLatin1String(k().kind), ext()));
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Question);
    EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::Yes);
    EXPECT_TRUE(board.exists(QStringLiteral("script/B") + ext()));
    EXPECT_EQ(list->list()->currentRow(), 1);

    script.answer(ui::Answer::Yes);
    button("cmdDelete")->click();
    EXPECT_FALSE(board.exists(QStringLiteral("script/B") + ext()));
    EXPECT_EQ(shown(), QStringList{"A" + ext()});
    // After the last row is deleted, the selection moves to the row before it.
    EXPECT_EQ(list->list()->currentRow(), 0);  // the one before it
    EXPECT_EQ(frame(), QLatin1String(k().frame) + " (1)");
}

TEST_P(ScriptFiles, AMissingScriptDirectoryListsNothingAndNewIsReported) {
    // The script directory is pointed at a path that does not exist. The count shows (0), Open and
    // Delete are disabled, and New gives a Critical box, one error-log line, and no directory
    // made.
    SysPaths.script = board.root() + QStringLiteral("/gone");
    open();
    EXPECT_EQ(frame(), QLatin1String(k().frame) + " (0)");
    EXPECT_FALSE(button("cmdOpen")->isEnabled());
    EXPECT_FALSE(button("cmdDelete")->isEnabled());
    newName(QStringLiteral("X"));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_EQ(board.errorLogLines().size(), 1);
    EXPECT_FALSE(QDir(board.root() + QStringLiteral("/gone")).exists());
}

INSTANTIATE_TEST_SUITE_P(Both, ScriptFiles, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return info.param.ext[1] == 'F' ? "FunctionBlocks" : "Scripts"; });

TEST(ScriptListOpen, TheEditorGetsThePathAsOneArgumentAndAMissingOneIsReported) {
    ServerGlobalsGuard globals;
    TempBoard board;
    // The blank in "my scripts" checks that the editor gets the full path as a single argument,
    // not split at the space.
    const QString dir = board.root() + QStringLiteral("/my scripts");
    ASSERT_TRUE(QDir().mkpath(dir));
    SysPaths.script = dir;
    board.write("my scripts/HELLO.V", "HELLO\r\n\r\n");
    StandInEditor editor(board);
    board::ScriptFileList list(board::scripts::scriptFiles());
    auto* open = list.findChild<QPushButton*>(QStringLiteral("cmdOpen"));
    {
        EnvScope env("ZELK_EDITOR", QFile::encodeName(editor.script));
        ui::Script script;
        open->click();
        EXPECT_EQ(editor.arguments(), QStringList{dir + QStringLiteral("/HELLO.V")});
        EXPECT_TRUE(script.asked.empty());
    }
    EnvScope env("ZELK_EDITOR", "/no/such/editor");
    ui::Script script;
    // A missing editor gives a Critical box and leaves both the list and the file as they were.
    open->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_EQ(list.list()->count(), 1);
    EXPECT_EQ(board.read("my scripts/HELLO.V"), QByteArray("HELLO\r\n\r\n"));
}

}  // namespace
