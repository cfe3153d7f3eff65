// The server's success boxes and lines follow only a write that was
// checked: each with a stranger at the name it writes (the table of
// tests/common/SuccessTable.h).
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QtEndian>

#include "server/console/SettingsMenu.h"
#include "server/console/ToolsMenu.h"
#include "server/core/DebugPane.h"
#include "server/core/NodeCommands.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"
#include "tests/common/SuccessTable.h"
#include "tests/common/TempBoard.h"

namespace {

// Two users, network 1 with its system id, the FidoNet network's folder and
// the Internet network: what the address lists are made of.
void networkBoard(TempBoard& b) {
    b.write(QStringLiteral("dat/USERFILE.DAT"), userImage("Sysop", 255) + userImage("Big Dog", 10));
    // Each NET.n file holds the settings of network n as DOS lines: network 1 has a name and a
    // system id, network 4 only a folder, network 9 only a name.
    b.write(QStringLiteral("dat/NET.1"), dosLines({QStringLiteral("NAME=Home"), QStringLiteral("SYSTEMID=42")}));
    b.write(QStringLiteral("dat/NET.4"), dosLines({QStringLiteral("NETDIR=") + b.path(QStringLiteral("fido"))}));
    b.write(QStringLiteral("dat/NET.9"), dosLines({QStringLiteral("NAME=Internet")}));
    // The fido folder is created because the HANDLES.FID row expects its file there.
    QDir(b.root()).mkpath(QStringLiteral("fido"));
}

// Queues Yes for the question createHandles asks, then runs it. Judging by the rows that call
// this, fid true writes HANDLES.FID and false writes HANDLES.UIP. The empty list means the action
// adds no text of its own.
QStringList handles(ui::Script& script, bool fid) {
    script.answer(ui::Answer::Yes);
    tools::createHandles(nullptr, fid);
    return {};
}

class ServerSuccessBoxes : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        // The debug pane is one shared instance. It is cleared at the start and at the end so that
        // one row's lines never reach another.
        DebugPane::instance().clear();
    }
    void TearDown() override {
        // The database tasks set by the NEWS.LST row are removed, so they do not remain for later
        // tests.
        settings::setDatabaseTasks({});
        DebugPane::instance().clear();
    }
};

TEST_F(ServerSuccessBoxes, NoSuccessMessageAfterAWriteThatFailed) {
    // Each row gives a title, the success text, the path that is written, an optional setup and
    // the action. Only the pager row's action returns text of its own, taken from the debug pane.
    const std::vector<successes::Row> rows = {
        {"Create HANDLES.UIP", QStringLiteral("HANDLES.UIP has been created."), QStringLiteral("main/HANDLES.UIP"),
         networkBoard, [](TempBoard&, ui::Script& s) { return handles(s, false); }},
        {"Create HANDLES.FID", QStringLiteral("HANDLES.FID has been created."), QStringLiteral("fido/HANDLES.FID"),
         networkBoard, [](TempBoard&, ui::Script& s) { return handles(s, true); }},
        {"Make NEWS.LST", QStringLiteral("NEWS.LST has been created in the ZELK directory."),
         QStringLiteral("main/NEWS.LST"),
         [](TempBoard& b) {
             b.write(QStringLiteral("main/NEWS.LST"), "old list\r\n");
             // Only the third task is given, and it reports a successful write.
             settings::setDatabaseTasks({{}, {}, [] { return Written::from(true); }});
         },
         [](TempBoard&, ui::Script&) {
             settings::makeNewsLst(nullptr);
             return QStringList();
         }},
        {"Create File Area List", QStringLiteral("BBSFILES.TXT has been created."), QStringLiteral("main/BBSFILES.TXT"),
         {},
         [](TempBoard&, ui::Script& s) {
             s.answer(ui::Answer::No);  // every file
             s.answer(ui::Answer::No);  // not shown
             tools::createFileList(nullptr);
             return QStringList();
         }},
        {"Turn Pager On", QStringLiteral("SysOp is Available"), QStringLiteral("main/PAGER.FLG"), {},
         [](TempBoard&, ui::Script&) {
             // The pane is cleared just before the toggle, so the returned text holds only the
             // pager's own line.
             DebugPane::instance().clear();
             tools::togglePager(QStringLiteral("Turn &Pager On"));
             return QStringList{DebugPane::instance().text()};
         }},
        {"Automatic Node Setup", QStringLiteral("Automatic Node Setup Has Finished."), QStringLiteral("main/CHANNELX.CFG"),
         [](TempBoard& b) {
             // Both channel files are sized as two records, of 204 and 64 bytes, to match two
             // connections starting at node 1.
             b.write(QStringLiteral("main/CHANNELX.CFG"), QByteArray(2 * 204, 'x'));
             b.write(QStringLiteral("main/CHANNELS.CFG"), QByteArray(2 * 64, 'x'));
             ServerConfig.autoconfig = 0;
             ServerConfig.startnode = 1;
             ServerConfig.maxconnections = 2;
         },
         [](TempBoard&, ui::Script& s) {
             // NodeCommands works on a list widget owned by a local parent; all three objects are
             // destroyed when the lambda ends.
             QWidget owner;
             QListWidget list(&owner);
             NodeCommands commands(&owner, &list);
             // Yes is queued for the question the click asks.
             s.answer(ui::Answer::Yes);
             commands.mnuSettingsAutoNodeSetup_Click();
             return QStringList();
         }},
    };
    int cases = 0;
    successes::runTable(rows, &cases);
    // Prints the number of cases runTable counted next to the number of rows.
    std::cout << cases << " cases of " << rows.size() << " success messages\n";
}

}  // namespace
