// The lists act on the row the sysop selected, whichever way it was
// selected: the mouse, the keyboard, or a screen reader through the
// accessibility interface (the item's select action, the list's table
// selection), which selects a row without making it current.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/EditorDescription.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/NetworkWindows.h"
#include "server/settings/IpListEditor.h"
#include "server/users/UserListEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

QAccessibleInterface* accessibleItem(QAbstractItemView* view, int row) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    if (!list || row >= list->childCount()) return nullptr;
    return list->child(row);
}

// The ways a row is selected.
struct Way {
    const char* name;
    std::function<void(QAbstractItemView*, int row)> select;
};

const Way kWays[] = {
    {"accessible select action",
     [](QAbstractItemView* view, int row) {
         QAccessibleInterface* item = accessibleItem(view, row);
         ASSERT_NE(item, nullptr);
         ASSERT_NE(item->actionInterface(), nullptr);
         ASSERT_TRUE(item->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
         item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
     }},
    {"accessible table selection",
     [](QAbstractItemView* view, int row) {
         QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
         ASSERT_NE(list, nullptr);
         ASSERT_NE(list->tableInterface(), nullptr);
         list->tableInterface()->selectRow(row);
     }},
    {"keyboard",
     [](QAbstractItemView* view, int row) {
         view->setFocus();
         for (int k = view->currentIndex().row(); k < row; ++k) QTest::keyClick(view, Qt::Key_Down);
     }},
    {"mouse",
     [](QAbstractItemView* view, int row) {
         const QRect r = view->visualRect(view->model()->index(row, 0));
         QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
     }},
};

// The selection as the sysop and a screen reader see it.
bool selectedAsSeen(QAbstractItemView* view, int row) {
    QAccessibleInterface* item = accessibleItem(view, row);
    return item && item->state().selected && view->selectionModel()->isSelected(view->model()->index(row, 0));
}

const QByteArray kTwoTwits = "one@example.com\r\ntwo@example.com\r\n";

TEST(ListSelection, TwitEditAndDeleteTakeTheSelectedEntry) {
    for (const Way& way : kWays) {
        for (const bool edit : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (edit ? ", Edit" : ", Delete"));
            TempBoard board;
            ui::Script script;
            board.write("dat/TWIT.LST", kTwoTwits);
            auto form = forms::makeListForm(net::twitEditor());
            form->show();
            QListWidget* list = form->list();
            ASSERT_EQ(form->selectedRow(), 0);
            way.select(list, 1);
            ASSERT_TRUE(selectedAsSeen(list, 1));
            EXPECT_FALSE(selectedAsSeen(list, 0));
            // Current row and selection go together.
            EXPECT_EQ(list->currentRow(), 1);
            EXPECT_EQ(form->selectedRow(), 1);
            if (edit) {
                QString frame, entry;
                ModalWait dialog(QStringLiteral("zelkinettwitedit"), [&](QWidget* d) {
                    frame = d->findChild<QGroupBox*>(QStringLiteral("fraTwit"))->title();
                    entry = d->findChild<QLineEdit*>(QStringLiteral("twitentry"))->text();
                    d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
                });
                form->press(QStringLiteral("cmdEdit"));
                EXPECT_TRUE(dialog.seen());
                EXPECT_EQ(frame, QStringLiteral("Entry 2 / 2"));
                EXPECT_EQ(entry, QStringLiteral("two@example.com"));
                EXPECT_EQ(board.read("dat/TWIT.LST"), kTwoTwits);
            } else {
                form->press(QStringLiteral("cmdDelete"));
                EXPECT_EQ(board.read("dat/TWIT.LST"), "one@example.com\r\n");
            }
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
    twits.form.openEditor = [&opened](QWidget*, int entry) { opened = entry; };
    auto form = forms::makeListForm(twits);
    form->show();
    QListWidget* list = form->list();
    ASSERT_TRUE(selectedAsSeen(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(selectedAsSeen(list, 0));
    EXPECT_EQ(list->currentRow(), 0);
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

QByteArray userSlot(const QByteArray& handle) {
    QByteArray r(1048, '\0');
    r.replace(0, 40, handle.leftJustified(40, ' '));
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
        ServerConfig = defaultZelk32Cfg();
        board.write("main/ZELK32IP.DAT", ipRecords({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        frmIpConfig f;
        f.show();
        f.lstIp->setCurrentRow(0);
        screenReader.select(f.lstIp, 1);
        f.cmdDelete->click();
        EXPECT_EQ(board.read("main/ZELK32IP.DAT"), ipRecords({"10.0.0.1", "10.0.0.3"}));
    }
    {
        SCOPED_TRACE("user list, Edit");
        TempBoard board;
        ui::Script script;
        board.write("dat/USERFILE.DAT", userSlot("ONE") + userSlot("TWO") + userSlot("THREE"));
        qint32 opened = 0;
        users::setUserEditorOpener([&](QWidget*, qint32 user) { opened = user; });
        zelkusereditor w;
        w.show();
        auto* view = w.findChild<QListView*>(QStringLiteral("lstUsers"));
        ASSERT_NE(view, nullptr);
        w.select(0);
        screenReader.select(view, 1);
        EXPECT_EQ(w.currentRow(), 1);
        w.findChild<QPushButton*>(QStringLiteral("cmdEdit"))->click();
        users::setUserEditorOpener({});
        EXPECT_EQ(opened, 2);
    }
}

}  // namespace
