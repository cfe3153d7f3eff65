// The text sections' own rules (Select and the default button, the double
// click, the folder box) and the bulletins of one section: TEXT<s>.DAT named
// by the section, the file list of the section's folder, and file names that
// stay inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/board/Bulletins.h"
#include "server/board/TextSections.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ModalWait.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

QByteArray section(const QByteArray& name, const QByteArray& folder, qint16 level = 10, char flag = ' ') {
    QByteArray r(67, ' ');
    putText(r, 0, 32, name);
    putText(r, 32, 32, folder);
    putI16(r, 64, level);
    r[66] = flag;
    return r;
}

QByteArray bulletin(const QByteArray& description, const QByteArray& file) {
    QByteArray r(44, ' ');
    putText(r, 0, 32, description);
    putText(r, 32, 12, file);
    return r;
}

class TextSections : public ::testing::Test {
protected:
    TextSections() : drive("ZELK_DRIVE_T", QFile::encodeName(board.root())) {
        QDir(board.root()).mkpath(QStringLiteral("txt/news"));
        board.write(QStringLiteral("txt/news/welcome.txt"), "hello");
        board.write(QStringLiteral("txt/news/RULES.TXT"), "rules");
        board.write(QStringLiteral("txt/news/.hidden"), "x");
        // 1: no folder; 2: a folder that is gone; 3: the news folder.
        board.write(QStringLiteral("main/TEXTSECT.CFG"), section("Empty", "") + section("Gone", "T:\\TXT\\OLD") +
                                                             section("News", "T:\\TXT\\NEWS", 20, 'B'));
    }
    QByteArray bulletins(int n) const {
        QByteArray all;
        for (int i = 1; i <= n; ++i)
            all += bulletin("Bulletin " + QByteArray::number(i), "B" + QByteArray::number(i) + ".TXT");
        return all;
    }
    QPushButton* button(QWidget* w, const char* name) const { return w->findChild<QPushButton*>(QLatin1String(name)); }

    TempBoard board;
    EnvScope drive;
    ui::Script script;
};

TEST_F(TextSections, SelectAndTheDefaultButtonFollowTheFolder) {
    auto form = forms::makeListForm(board::textSectionsEditor());
    form->show();
    struct Row {
        int row;
        bool select;  // Select enabled and the default
    };
    for (const Row r : {Row{0, false}, Row{1, true}, Row{2, true}, Row{0, false}}) {
        SCOPED_TRACE(r.row);
        form->list()->setCurrentRow(r.row);
        EXPECT_EQ(button(form.get(), "cmdSelect")->isEnabled(), r.select);
        EXPECT_EQ(button(form.get(), "cmdSelect")->isDefault(), r.select);
        EXPECT_EQ(button(form.get(), "cmdEdit")->isDefault(), !r.select);
    }
    EXPECT_EQ(form->list()->item(2)->text(),
              QStringLiteral("3: ") + QStringLiteral("News").leftJustified(20) + QStringLiteral(" - ") +
                  QStringLiteral("T:\\TXT\\NEWS").leftJustified(20) + QStringLiteral(" -  20 B"));

    // A folder that is gone: Select says so and opens nothing.
    form->list()->setCurrentRow(1);
    button(form.get(), "cmdSelect")->click();
    EXPECT_EQ(script.messages(), QStringList{"You must edit this section first and select a valid file path."});
    EXPECT_EQ(script.asked[0].title, "ZELK - Text Sections");
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(board.exists(QStringLiteral("dat/TEXT2.DAT")));

    // Double click: the edit form for it, the bulletins for an existing folder.
    {
        ModalWait edit(QStringLiteral("zelktextsectedit"), [](QWidget* d) {
            EXPECT_EQ(d->findChild<QGroupBox*>(QStringLiteral("fraTextSect"))->title(), "Text Section 2 / 3");
            d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        emit form->list()->itemDoubleClicked(form->list()->item(1));
    }
    form->list()->setCurrentRow(2);
    {
        ModalWait list(QStringLiteral("zelktextsectbulletins"), [](QWidget* l) {
            EXPECT_EQ(RecordNumber, 3);
            EXPECT_EQ(l->findChild<QGroupBox*>(QStringLiteral("fraBulletins"))->title(), "Bulletins (0)");
            l->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
        });
        emit form->list()->itemDoubleClicked(form->list()->item(2));
    }
    // Opening the bulletins of a section without any leaves an empty file.
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT3.DAT")), QByteArray());
    EXPECT_EQ(form->selectedRow(), 2);
    EXPECT_EQ(script.asked.size(), 1u);
}

TEST_F(TextSections, EditFormStoresTheFolderWithoutItsBackslash) {
    RecordNumber = 2;
    board::zelktextsectedit d;
    auto* path = field(d, "textsectpath");
    // Gone: light blue; typed in lower case it turns upper case, and a dot or
    // a blank cannot be typed.
    EXPECT_EQ(path->palette().color(QPalette::Base), forms::kNoFileColour);
    path->clear();
    QTest::keyClicks(path, "t:\\txt\\ne.ws \\");
    EXPECT_EQ(path->text(), "T:\\TXT\\NEWS\\");
    EXPECT_NE(path->palette().color(QPalette::Base), forms::kNoFileColour);
    field<QComboBox>(d, "textsectaccflag")->setCurrentIndex(0);
    d.cmdOk()->click();
    EXPECT_EQ(board.read(QStringLiteral("main/TEXTSECT.CFG")).mid(67, 67), section("Gone", "T:\\TXT\\NEWS", 10, ' '));
}

TEST_F(TextSections, BulletinsOfSectionThreeLiveInText3) {
    board.write(QStringLiteral("dat/TEXT3.DAT"), bulletins(12));
    const QByteArray before = board.read(QStringLiteral("dat/TEXT3.DAT"));
    RecordNumber = 3;
    auto form = forms::makeListForm(board::bulletinsEditor(3));
    form->show();
    ASSERT_EQ(form->list()->count(), 12);
    EXPECT_EQ(form->list()->item(2)->text(), QStringLiteral(" 3: B3.TXT       - Bulletin 3"));
    form->list()->setCurrentRow(2);
    bool seen = false;
    ModalWait edit(QStringLiteral("zelktextsectbulletinsedit"), [&](QWidget* w) {
        seen = true;
        auto* d = static_cast<board::zelktextsectbulletinsedit*>(w);
        EXPECT_EQ(RecordNumber, 3);  // still the section
        EXPECT_EQ(DialogParameter, "3");
        EXPECT_EQ(d->frame()->title(), "Bulletin 3 / 12");
        EXPECT_EQ(d->lblPathValue->text(), "T:\\TXT\\NEWS");
        // The folder's files, hidden ones left out.
        ASSERT_EQ(d->flbFiles->count(), 2);
        EXPECT_EQ(d->flbFiles->item(1)->text(), "welcome.txt");
        d->flbFiles->setCurrentRow(1);
        EXPECT_EQ(d->filename->text(), "WELCOME.TXT");
        field(*d, "description")->setText("Welcome");
        d->cmdOk()->click();
    });
    button(form.get(), "cmdEdit")->click();
    EXPECT_TRUE(seen);
    QByteArray expected = before;
    expected.replace(88, 44, bulletin("Welcome", "WELCOME.TXT"));
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT3.DAT")), expected);
    EXPECT_EQ(RecordNumber, 3);
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(TextSections, StoredNamesAreFoundWhateverTheirCase) {
    board.write(QStringLiteral("dat/TEXT3.DAT"), bulletin("Hi", "WELCOME.TXT") + bulletin("Missing", "NONE.TXT"));
    RecordNumber = 3;
    DialogParameter = QStringLiteral("1");
    {
        board::zelktextsectbulletinsedit d;
        ASSERT_NE(d.flbFiles->currentItem(), nullptr);
        EXPECT_EQ(d.flbFiles->currentItem()->text(), "welcome.txt");
        EXPECT_EQ(d.filename->text(), "WELCOME.TXT");
    }
    DialogParameter = QStringLiteral("2");
    board::zelktextsectbulletinsedit d;
    EXPECT_EQ(d.flbFiles->currentItem(), nullptr);
    EXPECT_EQ(d.filename->text(), "NONE.TXT");
    EXPECT_FALSE(d.closeRequested());
}

// A bulletin names a file of its section's folder and nothing else.
TEST_F(TextSections, NamesOutsideTheFolderAreRefused) {
    const QByteArray stored = bulletin("A description of 25 chars", "..\\MAIN.CFG");
    board.write(QStringLiteral("dat/TEXT3.DAT"), stored);
    RecordNumber = 3;
    DialogParameter = QStringLiteral("1");
    board::zelktextsectbulletinsedit d;
    d.show();
    EXPECT_EQ(field(d, "description")->text(), "A description of 25 chars");  // shown whole
    d.cmdOk()->click();
    EXPECT_TRUE(d.isVisible());
    // Typing cannot put a folder in, nor more than the name holds.
    for (const char* typed : {"..\\MAIN.CFG", "..", ".PROFILE", "A_VERY_LONG_NAME.TXT"}) {
        SCOPED_TRACE(typed);
        d.filename->clear();
        QTest::keyClicks(d.filename, typed);
        d.cmdOk()->click();
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT3.DAT")), stored);
    ASSERT_EQ(script.asked.size(), 5u);
    for (const auto& a : script.asked) EXPECT_EQ(a.icon, ui::Icon::Warning);
    EXPECT_TRUE(script.asked[0].text.contains("within the section path")) << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[4].text.contains("12 characters")) << script.asked[4].text.toStdString();
    // A plain name is stored in upper case; the description as it stood.
    d.filename->clear();
    QTest::keyClicks(d.filename, "rules.txt");
    d.cmdOk()->click();
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT3.DAT")), bulletin("A description of 25 chars", "RULES.TXT"));
}

// Tab from a typed name into the file list makes an entry current without
// choosing it: the typed name stays, and OK stores it.
TEST_F(TextSections, TabIntoTheFileListKeepsTheTypedName) {
    board.write(QStringLiteral("dat/TEXT3.DAT"), bulletin("Old", "RULES.TXT"));
    board::zelktextsectbulletinsedit d(nullptr, 1, 3);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.filename->text(), "RULES.TXT");
    d.filename->setFocus();
    d.filename->clear();
    QTest::keyClicks(d.filename, "news.txt");
    QTest::keyClick(d.filename, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), d.flbFiles);
    EXPECT_EQ(d.filename->text(), "news.txt");
    // A click chooses.
    d.flbFiles->setCurrentRow(1);
    EXPECT_EQ(d.filename->text(), "WELCOME.TXT");
    d.filename->setText("news.txt");
    d.cmdOk()->click();
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT3.DAT")), bulletin("Old", "NEWS.TXT"));
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(TextSections, AFolderThatIsGoneFailsTheRead) {
    board.write(QStringLiteral("dat/TEXT2.DAT"), bulletin("Old", "OLD.TXT"));
    RecordNumber = 2;
    DialogParameter = QStringLiteral("1");
    board::zelktextsectbulletinsedit d;
    EXPECT_TRUE(d.closeRequested());
    EXPECT_EQ(script.messages(), QStringList{"Error reading bulletin 1, closing configuration."});
    EXPECT_EQ(board.read(QStringLiteral("dat/TEXT2.DAT")), bulletin("Old", "OLD.TXT"));
}

}  // namespace
