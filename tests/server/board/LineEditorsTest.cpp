// The editors of the board's line files - teleconference actions, chat
// servers and e-mail auto-responders - driven through their list windows
// and edit dialogs, checked byte for byte against the file.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "server/board/AutoResponders.h"
#include "server/board/ChatServers.h"
#include "server/board/TeleconActions.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// --- one row per editor --------------------------------------------------------

struct Editor {
    const char* name;
    std::function<forms::TextLineEditor()> make;
    const char* file;
    const char* dialog;
    QByteArray l1, l2, l3;  // three lines as the file holds them
    QByteArray inserted;    // the line Insert appends
    QByteArray emptied;     // l2 after OK with every box emptied ("" : the line goes)
    const char* shown1;     // list line of l1 when three lines are held
};

const Editor kEditors[] = {
    {"Actions", board::teleconActionsEditor, "ACTION.CFG", "zelkactionsedit", "WAVE waves at %s", "  hug hugs %s",
     "LONGCOMMANDWORD14 x", "NEWACTION Unconfigured Action", "", "1: WAVE         - waves at %s"},
    {"ChatServers", board::chatServersEditor, "IRC-S.CFG", "zelkircedit", "irc.one.net 6667 0",
     "Irc.Two.Net   7000  13", "three 6697 2", "newserver 6667 0", "unknown 0 13",
     "1: irc.one.net               - 6667  0"},
    {"AutoResponders", board::autoRespondersEditor, "AUTORESP.CFG", "zelkautorespedit", "info,C:\\INFO.TXT",
     "Help , C:\\HELP.TXT , C:\\ATT.ZIP", "sales,C:\\SALES.TXT", ",,", ",", "1: info                   "},
};

void PrintTo(const Editor& e, std::ostream* os) { *os << e.name; }

enum class Op { Insert, Delete, MoveUp, MoveDown, EditEmptied };

struct OpCase {
    const char* name;
    int held;  // lines in the file before: 0, 1 (l1) or 3 (l1 l2 l3)
    Op op;
    int row;
    std::function<QByteArray(const Editor&)> after;
    int selected;
};

QByteArray join(std::initializer_list<QByteArray> lines) {
    QByteArray b;
    for (const QByteArray& l : lines) b += l + "\r\n";
    return b;
}

const OpCase kOps[] = {
    {"insert into empty", 0, Op::Insert, -1, [](const Editor& e) { return join({e.inserted}); }, 0},
    {"delete last", 3, Op::Delete, 2, [](const Editor& e) { return join({e.l1, e.l2}); }, 1},
    {"delete only", 1, Op::Delete, 0, [](const Editor&) { return QByteArray(); }, -1},
    {"delete middle", 3, Op::Delete, 1, [](const Editor& e) { return join({e.l1, e.l3}); }, 1},
    {"move first down", 3, Op::MoveDown, 0, [](const Editor& e) { return join({e.l2, e.l1, e.l3}); }, 1},
    {"move last up", 3, Op::MoveUp, 2, [](const Editor& e) { return join({e.l1, e.l3, e.l2}); }, 1},
    {"move first up does nothing", 3, Op::MoveUp, 0, [](const Editor& e) { return join({e.l1, e.l2, e.l3}); }, 0},
    {"edit with every box empty", 3, Op::EditEmptied, 1,
     [](const Editor& e) { return e.emptied.isEmpty() ? join({e.l1, e.l3}) : join({e.l1, e.emptied, e.l3}); }, 1},
};

class LineEditor : public ::testing::TestWithParam<Editor> {
protected:
    const Editor& e() const { return GetParam(); }
    QString rel() const { return QStringLiteral("main/") + QLatin1String(e().file); }
    std::unique_ptr<forms::ListEditForm> open() {
        auto f = forms::makeListForm(e().make());
        form = f.get();
        return f;
    }
    QPushButton* button(const char* n) const { return form->findChild<QPushButton*>(QLatin1String(n)); }
    QString caption() const { return form->findChild<QGroupBox*>()->title(); }

    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    forms::ListEditForm* form = nullptr;
};

TEST_P(LineEditor, OperationsGiveTheExactFileAndSelection) {
    for (const OpCase& c : kOps) {
        SCOPED_TRACE(c.name);
        const QByteArray before = c.held == 0 ? QByteArray() : c.held == 1 ? join({e().l1}) : join({e().l1, e().l2, e().l3});
        board.write(rel(), before);
        auto f = open();
        f->show();
        ASSERT_EQ(form->list()->count(), c.held);
        if (c.held == 3) {
            EXPECT_EQ(form->list()->item(0)->text(), QLatin1String(e().shown1));
        }
        form->list()->setCurrentRow(c.row);
        switch (c.op) {
        case Op::Insert: button("cmdInsert")->click(); break;
        case Op::Delete: button("cmdDelete")->click(); break;
        case Op::MoveUp: button("cmdMoveUp")->click(); break;
        case Op::MoveDown: button("cmdMoveDown")->click(); break;
        case Op::EditEmptied: {
            ModalWait wait(QLatin1String(e().dialog), [](QWidget* d) {
                for (QLineEdit* b : d->findChildren<QLineEdit*>()) b->clear();
                d->findChild<QPushButton*>("cmdOk")->click();
            });
            button("cmdEdit")->click();
            EXPECT_TRUE(wait.seen());
            break;
        }
        }
        EXPECT_EQ(board.read(rel()), c.after(e()));
        EXPECT_EQ(form->list()->currentRow(), c.selected);
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(script.asked.empty());
        form->reject();
    }
}

TEST_P(LineEditor, MissingFileIsCreatedEmptyAndOnlyInsertAndCloseWork) {
    auto f = open();
    EXPECT_TRUE(board.exists(rel()));
    EXPECT_EQ(board.read(rel()), QByteArray());
    EXPECT_TRUE(caption().endsWith(QLatin1String(" (0)")));
    for (const char* b : {"cmdEdit", "cmdDelete", "cmdMoveUp", "cmdMoveDown"}) EXPECT_FALSE(button(b)->isEnabled()) << b;
    EXPECT_TRUE(button("cmdInsert")->isEnabled());
}

// The file cannot be replaced: it is a link to a name so long that no
// temporary name fits beside it, so reading works and every rewrite fails,
// whoever runs the test.
TEST_P(LineEditor, FailedWriteIsReportedAndTheListShowsTheDisk) {
    const QString longName = QString(250, QLatin1Char('L'));
    board.write(QStringLiteral("main/") + longName, join({e().l1, e().l2}));
    ASSERT_TRUE(QFile::link(board.path("main", longName), board.path("main", QLatin1String(e().file))));
    auto f = open();
    f->show();
    ASSERT_EQ(form->list()->count(), 2);
    form->list()->setCurrentRow(1);
    button("cmdMoveUp")->click();
    EXPECT_EQ(board.read(QStringLiteral("main/") + longName), join({e().l1, e().l2}));
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->closeRequested());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(form->list()->count(), 2);
    EXPECT_EQ(form->list()->currentRow(), 1);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, form->windowTitle());
    // The editor's text, then the file and the system's reason.
    EXPECT_TRUE(script.asked[0].text.startsWith(
        QStringLiteral("Error accessing %1. The list shows the file as it now stands.\r\n").arg(e().file)))
        << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[0].text.contains(QStringLiteral(": File name too long"))) << script.asked[0].text.toStdString();
    EXPECT_EQ(board.errorLogLines().size(), 1);
    // The form still works and closes.
    button("cmdCancel")->click();
    EXPECT_FALSE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Board, LineEditor, ::testing::ValuesIn(kEditors),
                         [](const auto& i) { return std::string(i.param.name); });

// --- actions: the load limit and the lines past it -------------------------------

TEST(TeleconActions, ThreeHundredLinesShow256AndTheRestIsCarried) {
    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    QByteArray held, rest;
    for (int i = 1; i <= 256; ++i) {
        held += (i % 50 == 0 ? "   " : "") + QByteArray("CMD") + QByteArray::number(i) + " does " +
                QByteArray::number(i) + "\r\n";
        if (i % 40 == 0) held += "\r\n   \r\n";  // blank lines: not entries, gone at the first change
    }
    // 268 lines held (12 of them blank) and 32 more: 300 lines.
    for (int i = 257; i <= 288; ++i) rest += (i == 260 ? QByteArray() : "CMD" + QByteArray::number(i) + " more") + "\r\n";
    board.write("main/ACTION.CFG", held + rest);

    auto f = forms::makeListForm(board::teleconActionsEditor());
    ASSERT_EQ(f->list()->count(), 256);
    EXPECT_EQ(f->list()->item(49)->text(), QStringLiteral(" 50: CMD50        - does 50"));
    EXPECT_FALSE(f->findChild<QPushButton*>("cmdInsert")->isEnabled());
    EXPECT_EQ(f->findChild<QGroupBox*>()->title(), "Action Commands (256)");

    f->list()->setCurrentRow(0);
    f->findChild<QPushButton*>("cmdMoveDown")->click();
    QByteArray expected = "CMD2 does 2\r\nCMD1 does 1\r\n";
    for (int i = 3; i <= 256; ++i)
        expected += (i % 50 == 0 ? "   " : "") + QByteArray("CMD") + QByteArray::number(i) + " does " +
                    QByteArray::number(i) + "\r\n";
    EXPECT_EQ(board.read("main/ACTION.CFG"), expected + rest);
}

// --- the edit dialogs' fields ----------------------------------------------------

struct FieldCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> dialog;
    const char* file;
    const char* box;
    QString typed;
    QString shown;
};

template <class D>
std::function<std::unique_ptr<QDialog>()> dialogOf() {
    return [] { return std::make_unique<D>(); };
}

const FieldCase kFields[] = {
    {"a command word takes no blank and is upper case", dialogOf<board::zelkactionsedit>(), "ACTION.CFG",
     "actioncommand", "my cmd", "MYCMD"},
    {"a command word stops at 20", dialogOf<board::zelkactionsedit>(), "ACTION.CFG", "actioncommand",
     "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRST"},
    {"a host takes no blank", dialogOf<board::zelkircedit>(), "IRC-S.CFG", "serverhostname", "irc. example.net",
     "irc.example.net"},
    {"a port takes digits only", dialogOf<board::zelkircedit>(), "IRC-S.CFG", "serverport", "66.6a7", "6667"},
    {"a keyword takes no comma", dialogOf<board::zelkautorespedit>(), "AUTORESP.CFG", "autokeyword", "a,b", "ab"},
    {"a reply path is a file name in capitals", dialogOf<board::zelkautorespedit>(), "AUTORESP.CFG", "autoreplypath",
     "c:\\my file.txt", "C:\\MYFILE.TXT"},
};

TEST(LineEditDialogs, SeparatorsAreRefusedAsTheyAreTyped) {
    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    for (const FieldCase& c : kFields) {
        SCOPED_TRACE(c.name);
        board.write(QStringLiteral("main/") + QLatin1String(c.file), "x\r\n");
        RecordNumber = 1;
        auto d = c.dialog();
        EXPECT_EQ(dlgcheck::unnamedOrShared(d.get()), QStringList());
        auto* box = d->findChild<QLineEdit*>(QLatin1String(c.box));
        ASSERT_NE(box, nullptr);
        box->clear();
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(box->text(), c.shown);
    }
    EXPECT_TRUE(script.asked.empty());
}

TEST(LineEditDialogs, AnActionWithoutItsCommandWordIsRefused) {
    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    board.write("main/ACTION.CFG", "WAVE waves\r\n");
    RecordNumber = 1;
    board::zelkactionsedit d;
    EXPECT_EQ(d.frame()->title(), "Action Command 1 / 1");
    d.show();
    d.actioncommand->clear();
    d.cmdOk()->click();
    EXPECT_TRUE(d.isVisible());  // open for the correction
    EXPECT_EQ(board.read("main/ACTION.CFG"), "WAVE waves\r\n");
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK - Teleconference Actions");
    QTest::keyClicks(d.actioncommand, "wave2");
    d.cmdOk()->click();
    EXPECT_EQ(board.read("main/ACTION.CFG"), "WAVE2 waves\r\n");
}

// --- chat servers: the line codec -------------------------------------------------

struct ChatCase {
    QString line;
    QString host, port;
    std::array<bool, 4> boxes;  // profanity, Busy-Bot, Welcome-Bot, AutoOp-Bot
    QString listed;
};

TEST(ChatServers, LinesReadAsTheDialogAndListShowThem) {
    const ChatCase cases[] = {
        {"Irc.Example.Net   6667  13", "Irc.Example.Net", "6667", {true, false, true, true},
         QStringLiteral("irc.example.net") + QString(10, ' ') + " - 6667  13"},
        {"host 6667 16", "host", "6667", {true, true, true, true}, "host" + QString(21, ' ') + " - 6667  16"},
        {"host 6667 x", "host", "6667", {false, false, false, false}, "host" + QString(21, ' ') + " - 6667  0"},
        {"host", "host", "0", {false, false, false, false}, "host" + QString(21, ' ') + " - 0     0"},
        {"a.very.long.host.name.example.net 123456 2", "a.very.long.host.name.example.net", "123456",
         {false, true, false, false}, "a.very.long.host.name.exa - 12345 2"},
    };
    for (const ChatCase& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const board::ChatServer s = board::parseChatServer(c.line);
        EXPECT_EQ(s.host, c.host);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(board::chatServerFlags(s.flags), c.boxes);
        EXPECT_EQ(board::chatServerListLine(c.line), c.listed);
    }
    EXPECT_EQ(board::chatServerLine("", "", 0), "unknown 0 0");
    EXPECT_EQ(board::chatServerLine(" Irc.Example.NET ", " 6667 ", 15), "irc.example.net 6667 15");
}

}  // namespace
