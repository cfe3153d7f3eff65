// The Internet windows headless from their menu entries on a board: one
// edit each, the exact file after it, DialogOpen while open, and the link
// compile after the settings form only.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <functional>

#include "server/console/SettingsMenu.h"
#include "server/console/ToolsMenu.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/common/ToolsSupport.h"
#include "tests/server/networks/NetFixture.h"

namespace {

class InternetMenus : public nettest::NetBoard {
protected:

};

TEST_F(InternetMenus, EachOpensFromItsMenuEntryAndLeavesTheseFiles) {
    struct Case {
        const char* entry;
        bool settingsMenu;
        const char* window;
        std::function<void(QWidget*)> act;
        const char* file;
        QByteArray bytes;
        bool compiled;
    };
    const Case cases[] = {
        {"mnuSettingsZkconfigNetworkInet", true, "zelknetinet",
         [](QWidget* d) {
             d->findChild<QLineEdit*>("SystemId")->setText("bbs.example.org");
             d->findChild<QPushButton*>("cmdOk")->click();
         },
         "dat/NET.9",
         "systemid=bbs.example.org\r\nnetdir=SPOOLDIR\r\npss=7\r\nallowrefeed=N\r\nstriphdrs=N\r\nsuffix=\r\n"
         "remote=a a - - - - - - NN\r\n",
         true},
        {"mnuToolsNetworkMailingLists", false, "zelkinetmaillist",
         [](QWidget* w) {
             w->findChild<QPushButton*>("cmdInsert")->click();
             w->findChild<QPushButton*>("cmdCancel")->click();
         },
         "spool/LISTSERV.LST", "NEWLIST\r\n", false},
    };
    board.write("spool/.keep", "");
    const QByteArray spool = board.path("spool").toUpper().toLatin1();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        board.write("dat/NET.9", "netdir=" + spool + "\r\nremote=a a - - - - - - NN\r\n");
        compiles.clear();
        nettest::MenuWindow w(c.settingsMenu);
        QAction* a = w.entry(c.entry);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        nettest::openFromEntry(a, c.window, c.act);
        EXPECT_EQ(board.read(c.file), QByteArray(c.bytes).replace("SPOOLDIR", spool));
        EXPECT_EQ(compiles, c.compiled ? QStringList{"compile"} : QStringList{});
        EXPECT_TRUE(board.errorLogLines().isEmpty());
    }
}

}  // namespace
