// LISTSERV.LST and its three windows: the line rebuilds, the rows, the
// missing spool directory, the limit with the lines past it carried
// through, and the windows one inside the other.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/core/ServerGlobals.h"
#include "server/networks/MailingLists.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

const QString kNew = net::kNewSubscriber;

TEST(MailingListLine, RebuildsTheseLines) {
    const struct {
        const char* name;
        std::function<QString()> rebuild;
        QString line;
    } cases[] = {
        {"save: name with a blank, owner lower, subscribers kept",
         [] { return net::savedMailList(" LIST a@x  b@y ", " my list ", " Owner@Example.ORG "); },
         "MY_LIST owner@example.org b@y"},
        {"save: empty name and owner are -", [] { return net::savedMailList("LIST", "", ""); }, "- -"},
        {"insert after a name alone: owner - first",
         [] { return net::withNewSubscriber("newlist"); }, "NEWLIST - " + kNew},
        {"insert after an owner", [] { return net::withNewSubscriber("L o@x a@x"); }, "L o@x a@x " + kNew},
        {"delete the second subscriber", [] { return net::withoutSubscriber("L o a  b c", 2); }, "L o a c"},
        {"delete past the end changes nothing", [] { return net::withoutSubscriber("L o a", 2); }, "L o a"},
        {"edit: lower case, name upper, owner lower",
         [] { return net::withSubscriber("list OWNER A B", 2, " New@X "); }, "LIST owner A new@x"},
        {"edit: an emptied address goes", [] { return net::withSubscriber("L - a b c", 1, " "); }, "L - b c"},
        {"edit: empty name and owner become -", [] { return net::withSubscriber("- - a", 1, "b"); }, "- - b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rebuild(), c.line) << c.name;
}

TEST(MailingListLine, RowsOfTheFirstWindow) {
    EXPECT_EQ(net::mailListRows({"NEWLIST"}), QStringList{"1: NEWLIST         - "});
    QStringList lines{"abcdefghijklmnopqrst owner@x s1 s2"};
    for (int i = 0; i < 9; ++i) lines << "- -";
    const QStringList rows = net::mailListRows(lines);
    EXPECT_EQ(rows[0], " 1: ABCDEFGHIJKLMNO - owner@x");
    EXPECT_EQ(rows[9], "10:                 - ");
    const net::MailingList m = net::parseMailingList(lines[0]);
    EXPECT_EQ(m.subscribers, (QStringList{"s1", "s2"}));
}

class MailingLists : public ::testing::Test {
protected:
    void SetUp() override {
        board.write("spool/.keep", "");
        spool = board.path("spool");
        board.write("dat/NET.9", crlf({"systemid=me", "netdir=" + spool}));
    }
    std::unique_ptr<forms::ListEditForm> openLists() {
        auto form = forms::makeListForm(net::mailListEditor(spool));
        form->show();
        return form;
    }

    ServerGlobalsGuard globals;
    TempBoard board;
    QString spool;
};

// Without a configured, existing spool directory: one message, one log
// line that says why, no window and no file.
TEST_F(MailingLists, AMissingSpoolDirectoryOpensNothing) {
    const struct {
        QByteArray net9;
        const char* reason;
    } cases[] = {
        {QByteArray(), "The spool directory is not set"},
        {QByteArray("systemid=me\r\n"), "The spool directory is not set"},
        {QByteArray("netdir=C:\\NOWHERE\r\n"), "Cannot find the spool directory C:\\NOWHERE: drive C: is not mapped"},
        {QByteArray("netdir=/nonexistent-zelk-spool\r\n"), "The spool directory /nonexistent-zelk-spool does not exist"},
    };
    for (const auto& [net9, reason] : cases) {
        SCOPED_TRACE(net9.toStdString());
        QFile::remove(board.path("dat", "NET.9"));
        QFile::remove(board.path("main", "Z32ERROR.LOG"));
        if (!net9.isEmpty()) board.write("dat/NET.9", net9);
        ui::Script script;
        net::ShowMailingLists(nullptr);  // returns at once: no window was shown
        EXPECT_EQ(script.messages(), QStringList{"The spool directory has not been configured or does not exist."});
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        ASSERT_EQ(board.errorLogLines().size(), 1);
        EXPECT_TRUE(board.errorLogLines()[0].contains("zelkinetmaillist"));
        EXPECT_TRUE(board.errorLogLines()[0].contains(QLatin1String(reason))) << board.errorLogLines()[0].toStdString();
        EXPECT_FALSE(board.exists("spool/LISTSERV.LST"));
        EXPECT_FALSE(DialogOpen);
    }
}

// 105 non-blank lines: 101 are listed, Insert is off, and the lines past
// them survive a Delete.
TEST_F(MailingLists, LinesPastTheLimitAreCarriedThrough) {
    QStringList lines;
    for (int i = 1; i <= 105; ++i) lines << QString("L%1 o@x").arg(i);
    board.write("spool/LISTSERV.LST", crlf(lines));
    auto form = openLists();
    EXPECT_EQ(form->list()->count(), 101);
    EXPECT_FALSE(form->findChild<QPushButton*>("cmdInsert")->isEnabled());
    form->list()->setCurrentRow(1);
    ui::Script script;
    form->findChild<QPushButton*>("cmdDelete")->click();
    EXPECT_TRUE(script.asked.empty()) << "Delete asks nothing";
    lines.removeAt(1);
    EXPECT_EQ(board.read("spool/LISTSERV.LST"), crlf(lines));
}

// A list of 120 subscribers is shown whole; Insert is off there.
TEST_F(MailingLists, ALongListIsShownWhole) {
    QStringList words{"BIG", "o@x"};
    for (int i = 1; i <= 120; ++i) words << QString("s%1@x").arg(i);
    board.write("spool/LISTSERV.LST", crlf({words.join(' ')}));
    auto form = net::makeMailListForm(spool, 1);
    EXPECT_EQ(form->list()->count(), 120);
    EXPECT_EQ(form->list()->item(0)->text(), "  1: s1@x");
    EXPECT_FALSE(form->findChild<QPushButton*>("cmdInsert")->isEnabled());
}

// A Save that cannot be written (LISTSERV.LST is a link to a file whose
// name leaves no room for the temporary file beside it) is reported and
// logged; the file stays whole and the window open.
TEST_F(MailingLists, AFailedSaveIsReportedAndLeavesTheFileWhole) {
    const QString longName = QString(250, 'n');
    board.write("long/" + longName, "OLD o@x a@x\r\n");
    ASSERT_TRUE(QFile::link(board.path("long", longName), board.path("spool", "LISTSERV.LST")));
    auto form = net::makeMailListForm(spool, 1);
    form->show();
    form->findChild<QLineEdit*>("ListName")->setText("NEW");
    ui::Script script;
    form->findChild<QPushButton*>("cmdSave")->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->findChild<QLineEdit*>("ListName")->text(), "OLD");
    EXPECT_EQ(board.read("spool/LISTSERV.LST"), "OLD o@x a@x\r\n");
    ASSERT_EQ(board.errorLogLines().size(), 1);
    EXPECT_TRUE(board.errorLogLines()[0].contains("zelkinetmaillistlist"));
}

// The three windows one inside the other: a new list, its first
// subscriber, name and owner saved; the hand-over values come back.
// Edit that empties a subscriber's address removes it; the same row is
// selected again, or the new last row when the removed one was the last.
TEST_F(MailingLists, AfterEditRemovedASubscriberTheRowOrTheLastIsSelected) {
    const struct {
        const char* line;
        int edited;
        int selected;
    } cases[] = {
        {"L owner@x a@x b@x c@x", 2, 1},
        {"L owner@x a@x b@x c@x", 1, 1},
        {"L owner@x a@x", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        board.write("spool/LISTSERV.LST", QByteArray(c.line) + "\r\n");
        auto form = net::makeMailListForm(spool, 1);
        form->show();
        ModalWait edit("zelkinetmaillistedit", [](QWidget* d) {
            d->findChild<QLineEdit*>("SubEmail")->clear();
            d->findChild<QPushButton*>("cmdOk")->click();
        });
        form->list()->setCurrentRow(c.edited);
        form->findChild<QPushButton*>("cmdEdit")->click();
        EXPECT_TRUE(edit.seen());
        EXPECT_EQ(form->list()->count(), QString(c.line).count(' ') - 2);
        EXPECT_EQ(form->selectedRow(), c.selected);
    }
}

TEST_F(MailingLists, TheThreeWindowsEditOneList) {
    RecordNumber = 9;
    DialogParameter = "caller";
    auto lists = openLists();
    EXPECT_TRUE(board.exists("spool/LISTSERV.LST")) << "created empty";
    lists->findChild<QPushButton*>("cmdInsert")->click();
    EXPECT_EQ(lists->list()->item(0)->text(), "1: NEWLIST         - ");
    EXPECT_EQ(board.read("spool/LISTSERV.LST"), "NEWLIST\r\n");

    ModalWait second("zelkinetmaillistlist", [&](QWidget* w) {
        EXPECT_EQ(RecordNumber, 1);
        auto* name = w->findChild<QLineEdit*>("ListName");
        auto* owner = w->findChild<QLineEdit*>("ListOwner");
        auto* list = w->findChild<QListWidget*>("lstMailList");
        EXPECT_EQ(name->text(), "NEWLIST");
        EXPECT_EQ(owner->text(), "");
        EXPECT_EQ(list->count(), 0);
        // A name typed and not saved is lost by Insert.
        name->setText("LOST");
        w->findChild<QPushButton*>("cmdInsert")->click();
        EXPECT_EQ(name->text(), "NEWLIST");
        EXPECT_EQ(list->item(0)->text(), "1: " + kNew);
        ModalWait third("zelkinetmaillistedit", [](QWidget* d) {
            EXPECT_EQ(RecordNumber, 1);
            EXPECT_EQ(DialogParameter, "1");
            EXPECT_EQ(d->windowTitle(), "ZELK - Mailling List Editor");
            EXPECT_EQ(d->findChild<QWidget*>("fraMailList")->property("title").toString(), "Subscriber 1 / 1");
            auto* box = d->findChild<QLineEdit*>("SubEmail");
            box->clear();
            QTest::keyClicks(box, "Real User@Example.COM");
            box->insert(" x");
            EXPECT_EQ(box->text(), "RealUser@Example.COM") << "blanks typed or pasted are refused";
            d->findChild<QPushButton*>("cmdOk")->click();
        });
        list->setCurrentRow(0);
        w->findChild<QPushButton*>("cmdEdit")->click();
        EXPECT_TRUE(third.seen());
        EXPECT_EQ(RecordNumber, 1);
        EXPECT_EQ(list->item(0)->text(), "1: realuser@example.com");
        name->setText("my list");
        QTest::keyClicks(owner, "Sys Op@X");
        EXPECT_EQ(owner->text(), "SysOp@X");
        w->findChild<QPushButton*>("cmdSave")->click();
        EXPECT_EQ(name->text(), "MY_LIST");
        w->findChild<QPushButton*>("cmdCancel")->click();
    });
    lists->list()->setCurrentRow(0);
    lists->findChild<QPushButton*>("cmdEdit")->click();
    EXPECT_TRUE(second.seen());
    EXPECT_EQ(RecordNumber, 9);
    EXPECT_EQ(DialogParameter, "caller");
    EXPECT_EQ(lists->list()->item(0)->text(), "1: MY_LIST         - sysop@x");
    EXPECT_EQ(board.read("spool/LISTSERV.LST"), "MY_LIST sysop@x realuser@example.com\r\n");
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

}  // namespace
