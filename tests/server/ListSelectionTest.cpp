// The lists act on the row the sysop selected, whichever way it was
// selected: the mouse, the keyboard, or a screen reader through the
// accessibility interface (the item's select action, the list's table
// selection), which selects a row without making it current.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "server/board/ScriptFileList.h"
#include "server/board/Scripts.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodePopup.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/EditorDescription.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/NetworkWindows.h"
#include "server/settings/IpListEditor.h"
#include "server/users/UserListEditor.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// Returns the accessible child for a row of the view, or null when the view has no accessible
// interface or the row is past its child count; with the two-entry twit list, row 1 gives the
// second entry and row 2 gives null.
QAccessibleInterface* accessibleItem(QAbstractItemView* view, int row) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (!list || row >= list->childCount()) return nullptr;
    return list->child(row);
}

// The ways a row is selected.
struct Way {
    // Used in SCOPED_TRACE, so a failure names the way that selected the row.
    const char* name;
    // Selects the given row on the view; the ASSERTs inside end only this lambda, and the caller's
    // own checks then fail.
    std::function<void(QAbstractItemView*, int row)> select;
};

// The order matters: kWays[0], the accessible select action, serves as the screen reader in the
// later tests.
const Way kWays[] = {
    {"accessible select action",
     [](QAbstractItemView* view, int row) {
         QAccessibleInterface* item = accessibleItem(view, row);
         ASSERT_NE(item, nullptr);
         ASSERT_NE(item->actionInterface(), nullptr);
         // The item must offer the toggle action, so a list without it fails here instead of
         // silently doing nothing.
         ASSERT_TRUE(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
         item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
     }},
    {"accessible table selection",
     [](QAbstractItemView* view, int row) {
         QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
         ASSERT_NE(list, nullptr);
         ASSERT_NE(list->tableInterface(), nullptr);
         // The list's table interface, not the item, selects the row; the caller then checks that
         // the current row followed.
         list->tableInterface()->selectRow(row);
     }},
    {"keyboard",
     [](QAbstractItemView* view, int row) {
         view->setFocus();
         // One Down press per row between the current row and the target: from row 0 to row 1 that
         // is one press, and none when the current row is already at or past the target.
         for (int k = view->currentIndex().row(); k < row; ++k) QTest::keyClick(view, Qt::Key_Down);
     }},
    {"mouse",
     [](QAbstractItemView* view, int row) {
         // Item views take mouse events on their viewport, so the click goes there, at the centre
         // of the row's rectangle.
         const QRect r = view->visualRect(view->model()->index(row, 0));
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
     }},
};

// The selection as the sysop and a screen reader see it.
bool selectedAsSeen(QAbstractItemView* view, int row) {
    QAccessibleInterface* item = accessibleItem(view, row);
    // Both views must agree, the accessible state and the selection model; either one alone
    // passing is not enough.
    return item && item->state().selected && view->selectionModel()->isSelected(view->model()->index(row, 0));
}

// Two CRLF-ended entries; after each command the file is compared byte for byte with this.
const QByteArray kTwoTwits = "one@example.com\r\ntwo@example.com\r\n";

TEST(ListSelection, TwitEditAndDeleteTakeTheSelectedEntry) {
    for (const Way& way : kWays) {
        // Each way runs once with Edit and once with Delete, eight runs in all, each on a fresh
        // board so a Delete cannot affect the next run.
        for (const bool edit : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (edit ? ", Edit" : ", Delete"));
            TempBoard board;
            ui::Script script;
            board.write("dat/TWIT.LST", kTwoTwits);
            auto form = forms::makeListForm(net::twitEditor());
            form->show();
            QListWidget* list = form->list();
            // The form opens with row 0 selected, so selecting row 1 is a real change.
            ASSERT_EQ(form->selectedRow(), 0);
            way.select(list, 1);
            ASSERT_TRUE(selectedAsSeen(list, 1));
            EXPECT_FALSE(selectedAsSeen(list, 0));
            // Current row and selection go together.
            EXPECT_EQ(list->currentRow(), 1);
            EXPECT_EQ(form->selectedRow(), 1);
            if (edit) {
                QString frame, entry;
                // The callback reads the dialog's frame title and entry text, then presses Cancel,
                // so nothing is written and the file stays unchanged.
                ModalWait dialog(QStringLiteral("zelkinettwitedit"), [&](QWidget* d) {
                    frame = d->findChild<QGroupBox*>(QStringLiteral("fraTwit"))->title();
                    entry = d->findChild<QLineEdit*>(QStringLiteral("twitentry"))->text();
                    d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                });
                form->press(QStringLiteral("cmdEdit"));
                EXPECT_TRUE(dialog.seen());
                // Entry numbers count from 1, so row 1 of two entries shows as entry 2 of 2.
                EXPECT_EQ(frame, QStringLiteral("Entry 2 / 2"));
                EXPECT_EQ(entry, QStringLiteral("two@example.com"));
                EXPECT_EQ(board.read("dat/TWIT.LST"), kTwoTwits);
            } else {
                form->press(QStringLiteral("cmdDelete"));
                // Deleting row 1 leaves only the first line, still CRLF-ended.
                EXPECT_EQ(board.read("dat/TWIT.LST"), "one@example.com\r\n");
            }
            // Nothing was recorded in script.asked by either command.
            EXPECT_TRUE(script.asked.empty());
            form->reject();
        }
    }
}

// A row taken out of the selection (a click on it with Ctrl held) is no
// longer acted on, though it is still the current row: with nothing
// selected, Edit and Delete do nothing.
TEST(ListSelection, NothingSelectedNothingDone) {
    TempBoard board;
    ui::Script script;
    board.write("dat/TWIT.LST", kTwoTwits);
    int opened = 0;
    forms::TextLineEditor twits = net::twitEditor();
    // The editor opener is replaced to record the entry it is given; opened stays 0 when Edit
    // opens nothing.
    twits.form.openEditor = [&opened](QWidget*, int entry) { opened = entry; };
    auto form = forms::makeListForm(twits);
    form->show();
    QListWidget* list = form->list();
    ASSERT_TRUE(selectedAsSeen(list, 0));
    // A Ctrl-click on the selected row 0 toggles it out of the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(selectedAsSeen(list, 0));
    EXPECT_EQ(list->currentRow(), 0);
    // -1 is the form's answer for no selected row, and both commands check it.
    EXPECT_EQ(form->selectedRow(), -1);
    form->press(QStringLiteral("cmdEdit"));
    form->press(QStringLiteral("cmdDelete"));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(board.read("dat/TWIT.LST"), kTwoTwits);
    form->reject();
}

// The other lists of the server that act on a selected row, each after a
// screen reader's selection of row 2.
QByteArray ipRecords(const QStringList& entries) {
    QByteArray out;
    for (const QString& e : entries) out += e.toLatin1().leftJustified(15, ' ', true);
    return out;
}

// A 1048-byte zero-filled user record whose first 40 bytes hold the handle padded with spaces.
QByteArray userSlot(const QByteArray& handle) {
    QByteArray r(1048, '\0');
    r.replace(0, 40, handle.leftJustified(40, ' '));
    // The two bytes are a 16-bit value in little-endian order, low byte first.
    r.replace(373, 2, QByteArray("\x0a\x00", 2));  // security level 10
    return r;
}

TEST(ListSelection, OtherListsTakeTheAccessibleSelection) {
    const Way& screenReader = kWays[0];
    {
        SCOPED_TRACE("IP list, Remove");
        ServerGlobalsGuard globals;
        TempBoard board;
        ui::Script script;
        // The IP form reads ServerConfig; the guard puts the globals back when this scope ends.
        ServerConfig = defaultZelk32Cfg();
        board.write("main/ZELK32IP.DAT", ipRecords({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        frmIpConfig f;
        f.show();
        f.lstIp->setCurrentRow(0);
        screenReader.select(f.lstIp, 1);
        f.cmdDelete->click();
        // Only the middle record is gone; the first and third keep their order.
        EXPECT_EQ(board.read("main/ZELK32IP.DAT"), ipRecords({"10.0.0.1", "10.0.0.3"}));
    }
    {
        SCOPED_TRACE("user list, Edit");
        TempBoard board;
        ui::Script script;
        board.write("dat/USERFILE.DAT", userSlot("ONE") + userSlot("TWO") + userSlot("THREE"));
        qint32 opened = 0;
        // The opener is replaced to record the user number that Edit passes.
        users::setUserEditorOpener([&](QWidget*, qint32 user) { opened = user; });
        zelkusereditor w;
        w.show();
        auto* view = w.findChild<QListView*>(QStringLiteral("lstUsers"));
        ASSERT_NE(view, nullptr);
        w.select(0);
        screenReader.select(view, 1);
        EXPECT_EQ(w.currentRow(), 1);
        w.findChild<QPushButton*>(QStringLiteral("cmdEdit"))->click();
        // The opener is cleared before the check, so nothing later calls the lambda that holds a
        // reference to the local `opened`.
        users::setUserEditorOpener({});
        // User numbers count from 1, so row 1 is user 2.
        EXPECT_EQ(opened, 2);
    }
}

// The commands that act on a row of each list, and what they need.
struct Subject {
    // A type-erased owner of the case's Held state; window and view point into it and are valid
    // only while it lives.
    std::shared_ptr<void> keep;  // the board and the window
    QWidget* window = nullptr;
    QAbstractItemView* view = nullptr;
    // Each command's name with a check of whether it is enabled now, run after every selection
    // change.
    std::vector<std::pair<QString, std::function<bool()>>> commands;  // name, enabled
};

// The button is looked up once; a name not found always reads as disabled.
std::function<bool()> enabledOf(QWidget* window, const char* name) {
    QPushButton* b = window->findChild<QPushButton*>(QString::fromLatin1(name));
    return [b] { return b && b->isEnabled(); };
}

struct ListCase {
    const char* name;
    std::function<Subject()> make;
};

// Each make builds a fresh board and window, so one case's changes never reach the next.
const ListCase kRowLists[] = {
    {"list-and-edit, TWIT.LST",
     [] {
         struct Held {
             TempBoard board;
             ui::Script script;
             std::unique_ptr<forms::ListEditForm> form;
         };
         auto h = std::make_shared<Held>();
         h->board.write("dat/TWIT.LST", "one@example.com\r\ntwo@example.com\r\nthree@example.com\r\n");
         forms::TextLineEditor twits = net::twitEditor();
         // The enabling test only selects rows, so an opened entry fails it.
         twits.form.openEditor = [](QWidget*, int) { ADD_FAILURE() << "an entry was opened"; };
         h->form = forms::makeListForm(twits);
         Subject s{h, h->form.get(), h->form->list(), {}};
         // Only the buttons this form really has are checked.
         for (const char* b : {"cmdEdit", "cmdDelete", "cmdMoveUp", "cmdMoveDown"})
             if (h->form->findChild<QPushButton*>(QString::fromLatin1(b)))
                 s.commands.emplace_back(QString::fromLatin1(b), enabledOf(h->form.get(), b));
         return s;
     }},
    {"node list",
     [] {
         struct Held {
             // The menu-bar copy of the pop-up asks the board's nodes.
             TempBoard board;
             QWidget owner;
             // Members are built in declaration order, so owner exists before the list and the
             // commands are given it as parent; both are deleted with it.
             QListWidget* list = new QListWidget(&owner);
             NodeCommands* commands = new NodeCommands(&owner, list);
         };
         auto h = std::make_shared<Held>();
         h->list->addItems({QStringLiteral("Local 0 - Waiting..."), QStringLiteral("Node 1 - Waiting..."),
                            QStringLiteral("Node 2 - Waiting...")});
         // A size large enough for the three rows, so clicks at their centres land on them.
         h->list->resize(400, 300);
         Subject s{h, &h->owner, h->list, {}};
         for (const char* a : {"mnuNodeShow", "mnuNodeHide", "mnuNodeClose", "mnuNodeReset", "mnuNodeEdit",
                               "mnuNodeChat", "mnuNodeBoot", "mnuNodeLineNoise", "mnuNodeBlockIp"}) {
             // Each command is a named entry of the node pop-up; a name with no entry reads as
             // disabled.
             QAction* action = h->commands->popup().entry(QString::fromLatin1(a));
             s.commands.emplace_back(QString::fromLatin1(a), [action] { return action && action->isEnabled(); });
         }
         return s;
     }},
    {"IP list",
     [] {
         struct Held {
             ServerGlobalsGuard globals;
             TempBoard board;
             ui::Script script;
             std::unique_ptr<frmIpConfig> form;
         };
         auto h = std::make_shared<Held>();
         // Set after Held is built, so its globals guard restores ServerConfig when Held is
         // destroyed.
         ServerConfig = defaultZelk32Cfg();
         h->board.write("main/ZELK32IP.DAT", ipRecords({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
         h->form = std::make_unique<frmIpConfig>();
         return Subject{h, h->form.get(), h->form->lstIp, {{QStringLiteral("cmdDelete"), enabledOf(h->form.get(), "cmdDelete")}}};
     }},
    {"user list",
     [] {
         struct Held {
             TempBoard board;
             ui::Script script;
             std::unique_ptr<zelkusereditor> form;
         };
         auto h = std::make_shared<Held>();
         h->board.write("dat/USERFILE.DAT", userSlot("ONE") + userSlot("TWO") + userSlot("THREE"));
         h->form = std::make_unique<zelkusereditor>();
         Subject s{h, h->form.get(), h->form->findChild<QListView*>(QStringLiteral("lstUsers")), {}};
         for (const char* b : {"cmdEdit", "cmdDelete"}) s.commands.emplace_back(QString::fromLatin1(b), enabledOf(h->form.get(), b));
         return s;
     }},
    {"script files",
     [] {
         struct Held {
             ServerGlobalsGuard globals;
             TempBoard board;
             ui::Script script;
             std::unique_ptr<board::ScriptFileList> form;
         };
         auto h = std::make_shared<Held>();
         for (const char* f : {"script/A.V", "script/B.V", "script/C.V"}) h->board.write(f, "X\r\n");
         // The file list is read after the three scripts are written, so it has three rows.
         h->form = std::make_unique<board::ScriptFileList>(board::scripts::scriptFiles());
         Subject s{h, h->form.get(), h->form->list(), {}};
         for (const char* b : {"cmdOpen", "cmdDelete"}) s.commands.emplace_back(QString::fromLatin1(b), enabledOf(h->form.get(), b));
         return s;
     }},
};

// The commands on a row are enabled exactly while a row is selected,
// following each change: a click, a Ctrl-click on the same row that takes
// it out of the selection (it keeps the focus frame, and nothing acts on it),
// the keyboard, a screen reader.
TEST(ListSelection, RowCommandsAreEnabledOnlyWhileARowIsSelected) {
    for (const ListCase& c : kRowLists) {
        SCOPED_TRACE(c.name);
        Subject s = c.make();
        ASSERT_NE(s.view, nullptr);
        ASSERT_FALSE(s.commands.empty());
        // The window must be shown before rows have visual rectangles to click.
        s.window->show();
        const auto expectEnabled = [&s](bool on, const char* after) {
            for (const auto& [name, enabled] : s.commands)
                EXPECT_EQ(enabled(), on) << name.toStdString() << " after " << after;
        };
        const QRect second = s.view->visualRect(s.view->model()->index(1, 0));
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, second.center());
        // Without a selection of row 1 the later steps would mean nothing, so this stops the case.
        ASSERT_EQ(ui::selectedRow(s.view), 1);
        expectEnabled(true, "a click on row 2");

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
        EXPECT_EQ(ui::selectedRow(s.view), -1);
        // The Ctrl-click removes the selection but the current row stays at index 1.
        EXPECT_EQ(s.view->currentIndex().row(), 1);
        expectEnabled(false, "a Ctrl-click on row 2");

        s.view->setFocus();
        // Down moves from current row 1 to row 2, the third row, and selects it.
        QTest::keyClick(s.view, Qt::Key_Down);
        EXPECT_EQ(ui::selectedRow(s.view), 2);
        expectEnabled(true, "the Down key");

        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          s.view->visualRect(s.view->model()->index(2, 0)).center());
        expectEnabled(false, "a Ctrl-click on row 3");
        // Row 0 was neither current nor selected, so only the accessible select action can turn
        // the commands back on here.
        kWays[0].select(s.view, 0);
        EXPECT_EQ(ui::selectedRow(s.view), 0);
        expectEnabled(true, "a screen reader's selection");
    }
}

}  // namespace
