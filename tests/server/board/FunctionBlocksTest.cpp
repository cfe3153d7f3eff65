// The function block editor: the two header lines and their Save, the
// command lines on the text-line list (42 listed, the rest carried), and the
// command-line dialog's fields and hot-key rules. Files are checked byte for
// byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/board/FunctionBlocks.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

QByteArray crlf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out;
}

QList<QByteArray> commandLines(int from, int to) {
    QList<QByteArray> out;
    for (int i = from; i <= to; ++i) out << "K" + QByteArray::number(i) + " 010 1 CMD" + QByteArray::number(i);
    return out;
}

class FunctionBlock : public ::testing::Test {
protected:
    void write(const QByteArray& bytes) const { board.write("script/MENU1.FB", bytes); }
    QByteArray file() const { return board.read("script/MENU1.FB"); }
    void open() {
        DialogParameter = QStringLiteral("menu1.fb");
        form = board::makeBlockEditor(DialogParameter);
    }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    QLineEdit* box(const char* name) const { return form->findChild<QLineEdit*>(QLatin1String(name)); }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < form->list()->count(); ++i) out << form->list()->item(i)->text();
        return out;
    }
    // The command-line dialog on list line `row`, as Edit opens it.
    std::unique_ptr<board::zelkfbeditoredit> dialog(int row) const {
        RecordNumber = qint16(form->entryNumber(row));
        return std::make_unique<board::zelkfbeditoredit>();
    }

    ServerGlobalsGuard globals;
    TempBoard board;
    ui::Script script;
    std::unique_ptr<forms::ListEditForm> form;
};

TEST_F(FunctionBlock, FortyTwoLinesListedAndTheRestCarriedThroughTheFirstChange) {
    QList<QByteArray> all = {"MAIN", "AB"};
    all << commandLines(1, 50);
    write(crlf(all));
    open();
    ASSERT_EQ(form->list()->count(), 42);
    EXPECT_EQ(lines()[0], QStringLiteral(" 1: K1       10  1 - CMD1"));
    EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("fraFb"))->title(),
              QStringLiteral("Function Block (42) [MENU1.FB]"));
    EXPECT_FALSE(button("cmdInsert")->isEnabled());
    EXPECT_EQ(box("fbMenu")->text(), QStringLiteral("MAIN"));
    EXPECT_EQ(box("fbDb")->text(), QStringLiteral("AB"));

    form->list()->setCurrentRow(0);
    button("cmdMoveDown")->click();
    QList<QByteArray> expected = {"MAIN", "AB"};
    expected << commandLines(1, 42);
    expected.swapItemsAt(2, 3);
    expected << commandLines(43, 50);
    EXPECT_EQ(file(), crlf(expected));
    EXPECT_EQ(form->list()->currentRow(), 1);
    EXPECT_TRUE(script.asked.empty());
}

// The line numbers are padded to the digits of every entry held, the two
// header lines counted: eight command lines need one digit, nine need two.
TEST_F(FunctionBlock, LineNumbersArePaddedToTheEntriesHeld) {
    const struct {
        int commands;
        const char* first;
        const char* last;
    } cases[] = {
        {7, "1: K1       10  1 - CMD1", "7: K7       10  1 - CMD7"},
        {8, " 1: K1       10  1 - CMD1", " 8: K8       10  1 - CMD8"},
        {9, " 1: K1       10  1 - CMD1", " 9: K9       10  1 - CMD9"},
        {42, " 1: K1       10  1 - CMD1", "42: K42      10  1 - CMD42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        QList<QByteArray> all = {"MAIN", "AB"};
        all << commandLines(1, c.commands);
        write(crlf(all));
        open();
        ASSERT_EQ(form->list()->count(), c.commands);
        EXPECT_EQ(lines().first(), QString::fromLatin1(c.first));
        EXPECT_EQ(lines().last(), QString::fromLatin1(c.last));
    }
}

TEST_F(FunctionBlock, HeaderLinesAreKeptBlankOrShortAndSaveCleansTheTopics) {
    // Only a menu line, then a blank line where a command line would be.
    write("main\r\n");
    open();
    EXPECT_EQ(box("fbMenu")->text(), QStringLiteral("MAIN"));
    EXPECT_TRUE(box("fbDb")->text().isEmpty());
    EXPECT_EQ(form->list()->count(), 0);

    button("cmdInsert")->click();
    EXPECT_EQ(file(), crlf({"main", "", "/NEW 001 1 command"}));

    QTest::keyClicks(box("fbMenu"), QStringLiteral(".x"));
    EXPECT_EQ(box("fbMenu")->text(), QStringLiteral("MAINX"));
    box("fbDb")->setText(QStringLiteral("c a b c"));
    button("cmdSave")->click();
    EXPECT_EQ(file(), crlf({"MAINX", "CAB", "/NEW 001 1 command"}));
    EXPECT_EQ(box("fbDb")->text(), QStringLiteral("CAB"));

    // Typing not saved is replaced by the file's lines at the next change.
    box("fbMenu")->setText(QStringLiteral("OTHER"));
    button("cmdInsert")->click();
    EXPECT_EQ(box("fbMenu")->text(), QStringLiteral("MAINX"));
    EXPECT_EQ(file(), crlf({"MAINX", "CAB", "/NEW 001 1 command", "/NEW 001 1 command"}));
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(FunctionBlock, TheDialogWritesHotKeyLevelTypeAndCommand) {
    struct Case {
        const char* what;
        QByteArray line;        // in the file
        const char* level;      // shown
        int typeShown;          // combo index
        const char* hotKey;     // set before OK (nullptr: as shown)
        const char* levelSet;
        int typeSet;            // -2: as shown
        const char* command;
        QByteArray written;
    };
    const Case cases[] = {
        {"level 5 padded", "A 1 2 go", "1", 1, "q", "5", 0, "run  me", "Q 005 1 run  me"},
        {"empty level", "A 001 2 go", "1", 1, nullptr, "", -2, nullptr, "A 000 2 go"},
        {"unknown type none", "X   007   7   two  words  ", "7", -1, nullptr, nullptr, -2, nullptr, "X 007 0 two words"},
        {"slash command", "/GO 020 5 NEXT", "20", 4, "/back", "255", 2, "MAIN", "/BACK 255 3 MAIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(crlf({"MAIN", "", c.line, "Z 001 1 last"}));
        open();
        auto d = dialog(0);
        EXPECT_EQ(d->frame()->title(), QStringLiteral("Line 1 / 2 [MENU1.FB]"));
        EXPECT_EQ(d->fbsecuritylevel->text(), QLatin1String(c.level));
        EXPECT_EQ(field<QComboBox>(*d, "fbtype")->currentIndex(), c.typeShown);
        ASSERT_EQ(field<QComboBox>(*d, "fbtype")->count(), 5);
        EXPECT_EQ(field<QComboBox>(*d, "fbtype")->itemText(4), QStringLiteral("5: Function Block Transfer"));
        if (c.hotKey) d->fbhotkey->setText(QLatin1String(c.hotKey));
        if (c.levelSet) d->fbsecuritylevel->setText(QLatin1String(c.levelSet));
        if (c.typeSet != -2) field<QComboBox>(*d, "fbtype")->setCurrentIndex(c.typeSet);
        if (c.command) field(*d, "fbcommand")->setText(QLatin1String(c.command));
        d->cmdOk_Click();
        EXPECT_EQ(file(), crlf({"MAIN", "", c.written, "Z 001 1 last"}));
    }
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(FunctionBlock, HotKeyRules) {
    write(crlf({"MAIN", "", "A 001 1 x"}));
    open();
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"ab", "A"},       // one key: only the first letter stays
        {"/ab", "/AB"},    // a slash command stays whole
        {"/a/b", "/AB"},   // a second "/" is refused
        {"/a b", "/AB"},   // so is a blank
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto d = dialog(0);
        d->fbhotkey->clear();
        QTest::keyClicks(d->fbhotkey, QLatin1String(c.typed));
        EXPECT_EQ(d->fbhotkey->text(), QLatin1String(c.kept));
    }
    // The level takes digits only.
    auto d = dialog(0);
    d->fbsecuritylevel->clear();
    QTest::keyClicks(d->fbsecuritylevel, QStringLiteral("1.2a34"));
    EXPECT_EQ(d->fbsecuritylevel->text(), QStringLiteral("123"));

    // An empty hot key, or a level that is no number, is refused: the dialog
    // says so, stays open and writes nothing.
    const QByteArray before = file();
    for (auto [hot, level] : {std::pair{"", "5"}, std::pair{"B", "1.5"}}) {
        SCOPED_TRACE(hot);
        script.asked.clear();
        auto e = dialog(0);
        e->fbhotkey->setText(QLatin1String(hot));
        e->fbsecuritylevel->setText(QLatin1String(level));
        e->show();
        e->cmdOk_Click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Function Block Editor"));
        EXPECT_TRUE(e->isVisible());
        EXPECT_EQ(file(), before);
        e->reject();
    }
}

TEST_F(FunctionBlock, EditFromTheListOpensTheDialogOnThatLine) {
    write(crlf({"MAIN", "", "A 001 1 x", "B 002 2 y"}));
    open();
    form->list()->setCurrentRow(1);
    ModalWait edit("zelkfbeditoredit", [](QWidget* w) {
        auto* d = static_cast<board::zelkfbeditoredit*>(w);
        field(*d, "fbcommand")->setText(QStringLiteral("changed"));
        d->cmdOk_Click();
    });
    button("cmdEdit")->click();
    EXPECT_TRUE(edit.seen());
    EXPECT_EQ(file(), crlf({"MAIN", "", "A 001 1 x", "B 002 2 changed"}));
    EXPECT_EQ(lines()[1], QStringLiteral("2: B        2   2 - changed"));
    EXPECT_EQ(form->list()->currentRow(), 1);
}

}  // namespace
