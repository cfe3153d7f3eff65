// The node list: its rows from CONTROL.DAT, the filling-up of a short
// CONTROL.DAT, the pop-up menu's entries for the nodes' states, the mouse
// handlers and "Hard Reset All Nodes".
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "server/core/DebugPane.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeList.h"
#include "server/core/NodePopup.h"
#include "server/core/ServerGlobals.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/PopupMenus.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"

namespace {

// The idle record as the layout gives it, byte by byte.
QByteArray idleImage(qint32 rate) {
    // Each record is 106 bytes. The rate is a 32-bit integer at offset 0, and text fields follow
    // at fixed offsets and widths. Tests compare whole CONTROL.DAT files against concatenations of
    // these images, so any change in layout shows up as a byte mismatch.
    return ByteImage(106)
        .i32(0, rate)
        .text(4, 24, "Waiting...")
        .text(32, 32, "")
        .text(74, 8, "START")
        .text(82, 6, "900101")
        .text(94, 8, "0")
        .text(102, 4, "");
}

// Starts from a fresh record so unset fields keep their defaults. Only user, handle, status and
// activity vary between cases, and none of the expected rows show the rate.
Node busyNode(qint32 user, const char* handle, const char* status, const char* activity) {
    Node r = rec::freshRecord<Node>();
    r.baudrate = 11520;
    r.usernumber = user;
    r.handle = QLatin1String(handle);
    r.status = QLatin1String(status);
    r.activity = QLatin1String(activity);
    return r;
}

class NodeListFixture : public ::testing::Test {
protected:
    // These globals are set for every test because the code under test reads them. StartupLockHeld
    // is not reset here, which is why the popup test clears it itself.
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ConnectingNode = 0;
        ServerConfig = ServerBoard::serverCfg();
        ServerConfig.startnode = 1;
        ServerConfig.maxconnections = 4;
        setNodes(4);
        DebugPane::instance().clear();
    }
    // Sets the global config and writes the same config to the board, so the node count in memory
    // and on disk agree.
    void setNodes(qint16 n) {
        MainConfig = board.mainCfg(n);
        board.writeMainCfg(MainConfig);
    }
    // CONTROL.DAT of `count` idle records.
    void idleControl(int count) const {
        // Every record gets rate 0, node 0 included.
        QByteArray all;
        for (int i = 0; i < count; ++i) all += idleImage(0);
        board.write(QStringLiteral("control/CONTROL.DAT"), all);
    }
    // Writes one record through PutControlDat and requires its flag to stay 0. An ASSERT failure
    // here returns only from this helper, not from the calling test.
    void put(qint16 node, const Node& r) const {
        qint16 flag = 0;
        PutControlDat(node, r, flag);
        ASSERT_EQ(flag, 0);
    }
    QByteArray control() const { return board.read(QStringLiteral("control/CONTROL.DAT")); }

    ServerBoard board;
    // Collects the messages the code under test shows and supplies queued answers to its
    // questions, as the tests below use it.
    ui::Script script;
};

// Every row starts with "Local" for node 0 and "Node" for the others. The number is padded to the
// width of the largest node number. With 20 nodes, node 7 reads "Node  7"; with 100 nodes it reads
// "Node   7" and node 0 reads "Local  0". Idle rows show only "Waiting...", and busy rows add
// user, handle, status and activity.
TEST_F(NodeListFixture, RowsFor20And100Nodes) {
    struct Case {
        qint16 nodes;
        int node;
        Node record;
        const char* row;
    };
    // An upper-case "WAITING...", a longer status containing "waiting..." and an empty status all
    // render as the plain idle row. The empty status does so even though its record names user 9.
    Node upper = idleNode(0);
    upper.status = QStringLiteral("WAITING...");
    Node wordy = idleNode(0);
    wordy.status = QStringLiteral("Still waiting...");
    Node blank = busyNode(9, "Zed", "", "MAIN");
    // The node-20 case checks that padding around the handle and status is trimmed away, so "  Al
    // " and " On Line " come out as "Al" and "On Line".
    const Case cases[] = {
        {20, 0, idleNode(0), "Local 0 - Waiting..."},
        {20, 7, idleNode(0), "Node  7 - Waiting..."},
        {20, 3, busyNode(17, "Kim", "Reading Mail", "ABC"), "Node  3 - 17 - Kim - Reading Mail - ABC"},
        {20, 12, upper, "Node 12 - Waiting..."},
        {20, 5, wordy, "Node  5 - Waiting..."},
        {20, 6, blank, "Node  6 - Waiting..."},
        {20, 20, busyNode(5, "  Al  ", " On Line ", "MAIN"), "Node 20 - 5 - Al - On Line - MAIN"},
        {100, 0, idleNode(0), "Local  0 - Waiting..."},
        {100, 7, idleNode(0), "Node   7 - Waiting..."},
        {100, 3, busyNode(17, "Kim", "Reading Mail", "ABC"), "Node   3 - 17 - Kim - Reading Mail - ABC"},
        {100, 100, idleNode(0), "Node 100 - Waiting..."},
    };
    // Each pass writes nodes + 1 records because node 0 has a record too. That is also why the
    // list must hold nodes + 1 rows.
    for (const qint16 nodes : {qint16(20), qint16(100)}) {
        setNodes(nodes);
        idleControl(nodes + 1);
        for (const Case& c : cases) {
            // Only the cases for the current node count are written, so a 20-node record never
            // lands in the 100-node file.
            if (c.nodes == nodes) put(qint16(c.node), c.record);
        }
        // A fresh list each pass keeps rows from the 20-node pass out of the 100-node check.
        QListWidget list;
        PutNodesInList(&list);
        ASSERT_EQ(list.count(), nodes + 1);
        for (const Case& c : cases) {
            if (c.nodes != nodes) continue;
            EXPECT_EQ(list.item(c.node)->text(), QLatin1String(c.row)) << nodes << " nodes, node " << c.node;
        }
    }
}

TEST_F(NodeListFixture, ShortControlDatIsFilledUpWithIdleRecords) {
    // Three records, each with bytes the codec does not name.
    QByteArray old;
    // Record 1 says "On Line". It must still be kept byte for byte, like the idle ones.
    for (int i = 0; i < 3; ++i) old += ByteImage(106, i + 1).text(4, 24, i == 1 ? "On Line" : "Waiting...");
    board.write(QStringLiteral("control/CONTROL.DAT"), old);
    // Channel configs exist only for nodes 3 and 4. Records appended for those nodes take their
    // rate from these configs.
    ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
    qint16 flag = 0;
    x.baudrate = 38400;
    PutChannelXCfg(3, x, flag);
    x.baudrate = 57600;
    PutChannelXCfg(4, x, flag);

    QListWidget list;
    PutNodesInList(&list);
    // Four nodes need five records. Only the two missing ones are appended, at 38400 and 57600.
    EXPECT_EQ(control(), old + idleImage(38400) + idleImage(57600)) << "existing records are never rewritten";
    ASSERT_EQ(list.count(), 5);
    EXPECT_EQ(list.item(3)->text(), QStringLiteral("Node  3 - Waiting..."));
    EXPECT_EQ(list.item(4)->text(), QStringLiteral("Node  4 - Waiting..."));

    // A missing file is written anew: node 0 always at rate 0.
    ASSERT_TRUE(QFile::remove(board.path(QStringLiteral("control"), QStringLiteral("CONTROL.DAT"))));
    // With three nodes and no file, four records are written. Node 0 is at rate 0, nodes 1 and 2
    // have no channel config here and come out at 0, and node 3 keeps 38400.
    setNodes(3);
    PutNodesInList(&list);
    EXPECT_EQ(control(), idleImage(0) + idleImage(0) + idleImage(0) + idleImage(38400));
    // Refilling from three nodes leaves the two rows from the earlier four-node fill in place.
    EXPECT_EQ(list.count(), 5) << "rows beyond the node count stay until the list is emptied";
}

TEST_F(NodeListFixture, RefreshRewritesOnlyChangedRowsAndKeepsSelection) {
    setNodes(8);
    idleControl(9);
    QListWidget list;
    PutNodesInList(&list);
    list.setCurrentRow(2);
    QList<int> changed;
    // Records each row the model reports as changed, so the test can tell an in-place update from
    // a rebuilt list.
    QObject::connect(list.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r) changed << r;
                     });
    put(5, busyNode(3, "Kim", "Chatting", "CHAT"));
    PutNodesInList(&list);
    // Only node 5's record changed, so only row 5 may be reported.
    EXPECT_EQ(changed, QList<int>{5});
    EXPECT_EQ(list.item(5)->text(), QStringLiteral("Node  5 - 3 - Kim - Chatting - CHAT"));
    // The current row is still 2, so the refresh does not clear and refill the list.
    EXPECT_EQ(list.currentRow(), 2);
}

TEST_F(NodeListFixture, PopupEntriesFollowTheNodesState) {
    // Entries are compared as an ordered list, separators included, so this fixes the menu's order
    // as well as its contents.
    const QStringList every = {"mnuNodeShow",     "mnuNodeHide",       "mnuNodeSeperator0", "mnuNodeShowAll",
                               "mnuNodeHideAll",  "mnuNodeSeperator1", "mnuNodeClose",      "mnuNodeReset",
                               "mnuNodeResetAll", "mnuNodeSeperator2", "mnuNodeEdit",       "mnuNodeChat",
                               "mnuNodeBoot",     "mnuNodeLineNoise",  "mnuNodeBootAll",    "mnuNodeSeperator3",
                               "mnuNodeBlockIp"};
    // Offered when no node other than the local one shows a caller.
    const QStringList resetOnly = {"mnuNodeReset", "mnuNodeResetAll"};
    // Offered when some node shows a caller but the selected row does not, or when sysop keys are
    // locked out.
    const QStringList anyBusy = {"mnuNodeShowAll",  "mnuNodeHideAll",    "mnuNodeSeperator1", "mnuNodeReset",
                                 "mnuNodeResetAll", "mnuNodeSeperator2", "mnuNodeBootAll"};
    // With ipmode 1 the block entry and the separator before it are dropped.
    QStringList allowList = every;
    allowList.removeAll(QStringLiteral("mnuNodeSeperator3"));
    allowList.removeAll(QStringLiteral("mnuNodeBlockIp"));
    // Defaults let most cases give only the first six fields.
    struct Case {
        const char* what;
        int row;
        QList<int> busy;  // nodes whose record shows a caller
        qint16 sysfkey;
        qint16 ipmode;
        QStringList shown;
        const char* status = "On Line";
        int lock = 0;          // the accept lock
        bool startup = false;  // held by the start-up
    };
    // A busy local node alone leaves just the reset entries. Lower-case "waiting..." makes a node
    // busy here, whereas the row test shows "WAITING..." as idle. Lock value 1 counts as busy only
    // when the start-up does not hold it, and 101 counts as busy too.
    const Case cases[] = {
        {"local row, nothing busy", 0, {}, 0, 0, resetOnly},
        {"local row, a node busy", 0, {2}, 0, 0, anyBusy},
        {"only the local node busy", 0, {0}, 0, 0, resetOnly},
        {"idle node, nothing busy", 3, {}, 0, 0, resetOnly},
        {"idle node, another busy", 3, {2}, 0, 0, anyBusy},
        {"busy node, block list", 3, {3}, 0, 0, every},
        {"busy node, allow list", 3, {3}, 0, 1, allowList},
        {"busy node, sysop keys locked out", 3, {3}, 1, 0, anyBusy},
        {"lower-case waiting... counts as busy", 3, {3}, 0, 0, every, "waiting..."},
        // The start-up's lock takes in no caller; a node being taken in is one.
        {"the start-up's lock", 0, {}, 0, 0, resetOnly, "On Line", 1, true},
        {"node 1 taken in", 0, {}, 0, 0, anyBusy, "On Line", 1, false},
        {"a node sought", 0, {}, 0, 0, anyBusy, "On Line", 101, false},
    };
    // One popup serves every case. Each case rewrites all five records first, so busy nodes from
    // an earlier case do not carry over.
    QWidget owner;
    QListWidget list(&owner);
    NodeCommands commands(&owner, &list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        idleControl(5);
        for (int n : c.busy) put(qint16(n), busyNode(4, "Kim", c.status, "MAIN"));
        MainConfig.sysfkey = c.sysfkey;
        ServerConfig.ipmode = c.ipmode;
        ConnectingNode = c.lock;
        StartupLockHeld = c.startup;
        // The popup is arranged for the case's row, reading the records and the globals set just
        // above.
        commands.popup().arrange(c.row);
        EXPECT_EQ(commands.popup().shownEntries(), c.shown);
    }
    // SetUp resets ConnectingNode but not StartupLockHeld, so both are cleared here for the tests
    // that follow.
    ConnectingNode = 0;
    StartupLockHeld = false;
    // Captions and the menu's title.
    EXPECT_EQ(commands.popup().menu()->title(), QStringLiteral("Node Information"));
    EXPECT_EQ(commands.popup().entry(QStringLiteral("mnuNodeLineNoise"))->text(), QStringLiteral("Boot User With Line Noise"));
    EXPECT_EQ(commands.popup().entry(QStringLiteral("mnuNodeBlockIp"))->text(), QStringLiteral("Block User's IP"));
}

TEST_F(NodeListFixture, RightClickSelectsTheRowAndPopsTheMenuUp) {
    idleControl(5);
    put(2, busyNode(4, "Kim", "On Line", "MAIN"));
    QWidget owner;
    QListWidget list(&owner);
    NodeCommands commands(&owner, &list);
    PutNodesInList(&list);
    list.setCurrentRow(0);
    // The window is sized and shown so visualItemRect gives real geometry and the menu can become
    // visible.
    owner.resize(400, 300);
    list.resize(400, 300);
    owner.show();
    const QPoint at = list.visualItemRect(list.item(2)).center();
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_TRUE(commands.popup().menu()->isVisible());
    // Row 2 holds a caller, so the per-node Boot entry is offered.
    EXPECT_TRUE(commands.popup().shownEntries().contains(QStringLiteral("mnuNodeBoot")));
    commands.popup().menu()->close();

    // Below the last row the selection stays.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(5, 295));
    QTest::mouseRelease(list.viewport(), Qt::RightButton, {}, QPoint(5, 295));
    EXPECT_EQ(list.currentRow(), 2);
    commands.popup().menu()->close();

    // A double-click on the Local row is the local login: here node 0 is in use.
    put(0, busyNode(1, "Sysop", "On Line", "MAIN"));
    list.setCurrentRow(0);
    const QPoint local = list.visualItemRect(list.item(0)).center();
    // The press and release come before the double-click, as a real double-click would send them.
    QTest::mousePress(list.viewport(), Qt::LeftButton, {}, local);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, local);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, local);
    EXPECT_EQ(script.messages(), QStringList{"The local node is already being used!"});
}

// The pop-up as a screen reader finds it, in the menu bar, pressed through
// the accessibility tree: its entries fit the row selected now, however it
// was selected and whatever the last right-click arranged, and act on that
// row; a pop-up a right-click left open goes at such a press, so the next
// right-click opens it afresh.
TEST_F(NodeListFixture, TheMenuBarCopyActsOnTheRowSelectedWhenPressed) {
    // The copy follows the nodes once the server is on line.
    const ServerGlobalsGuard globals;
    // The reader menu follows the nodes only while ServerState is StateOnline.
    ServerState = StateOnline;
    idleControl(5);
    put(2, busyNode(4, "Kim", "On Line", "MAIN"));
    QMainWindow main;
    // The list is owned by the main window once it becomes the central widget.
    auto* list = new QListWidget(&main);
    main.setCentralWidget(list);
    NodeCommands commands(&main, list);
    // The reader copy of the popup is placed in the menu bar, where the accessibility tree can
    // reach it.
    ui::listPopupMenu(&main, commands.popup().readerMenu());
    PutNodesInList(list);
    main.resize(400, 300);
    main.show();
    NodePopup& popup = commands.popup();

    const auto rightClick = [&](int row) {
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
    };
    // Selects a row through its accessible toggle action rather than the mouse, so no right-click
    // rearranges the popup. The row must then really be selected.
    const auto selectInTree = [&](int row) {
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
        ASSERT_NE(item, nullptr);
        item->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        ASSERT_EQ(ui::selectedRow(list), row);
    };
    // The entry of that caption in the menu bar's "Node Information".
    const auto inTree = [&](const QString& caption) -> QAccessibleInterface* {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(main.menuBar());
        for (int i = 0; bar && i < bar->childCount(); ++i) {
            QAccessibleInterface* item = bar->child(i);
            if (item->text(QAccessible::Name) != QLatin1String("Node Information") || item->childCount() != 1) continue;
            QAccessibleInterface* menu = item->child(0);
            for (int k = 0; k < menu->childCount(); ++k)
                if (menu->child(k)->text(QAccessible::Name) == caption) return menu->child(k);
        }
        return nullptr;
    };
    // The entry must exist and offer a press action before it is pressed.
    const auto pressInTree = [&](const char* caption) {
        QAccessibleInterface* entry = inTree(QString::fromLatin1(caption));
        ASSERT_NE(entry, nullptr) << caption;
        ASSERT_TRUE(entry->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };
    // The confirmation title names node 2. It tells whether Close Node acted on the busy row or on
    // the row last right-clicked.
    const QString closeBusy = QStringLiteral("ZELK32 - Close Node 2");

    // A right-click on an idle row, then the busy row selected through the
    // tree: its entries are there, and Close Node acts on it (asks first).
    rightClick(3);
    popup.menu()->close();
    EXPECT_FALSE(popup.shownEntries().contains(QStringLiteral("mnuNodeClose")));
    selectInTree(2);
    EXPECT_FALSE(inTree(QStringLiteral("Close Node"))->state().disabled);
    // Answering No means nothing is actually closed. Only the question's title is checked.
    script.answer(ui::Answer::No);
    pressInTree("Close Node");
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, closeBusy);

    // A right-click on the busy row, then an idle row selected: the tree
    // offers no entry of a busy node, and one pressed does nothing.
    rightClick(2);
    popup.menu()->close();
    selectInTree(3);
    // Idle row 3 while row 2 is busy gives the same entries as the anyBusy case of the popup test.
    EXPECT_EQ(popup.readerEntries(), (QStringList{"mnuNodeShowAll", "mnuNodeHideAll", "mnuNodeSeperator1", "mnuNodeReset",
                                                  "mnuNodeResetAll", "mnuNodeSeperator2", "mnuNodeBootAll"}));
    EXPECT_TRUE(popup.shownEntries().contains(QStringLiteral("mnuNodeClose"))) << "the pop-up keeps the right-click's";
    EXPECT_TRUE(inTree(QStringLiteral("Close Node"))->state().disabled);
    // The disabled entry asks nothing, so the count of questions stays at one.
    pressInTree("Close Node");
    EXPECT_EQ(script.asked.size(), 1u);

    // The selected node's caller comes: the tree's entries follow its row.
    put(3, busyNode(5, "Lee", "On Line", "MAIN"));
    PutNodesInList(list);
    // Polled with event processing for up to 5000 ms, since the reader menu may only pick up the
    // new caller after queued events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.readerEntries().contains(QStringLiteral("mnuNodeClose")); }, 5000));

    // A pop-up left open by a right-click goes when an entry is pressed
    // through the tree; the next right-click opens it.
    rightClick(1);
    ASSERT_TRUE(popup.menu()->isVisible());
    pressInTree("Reset Node");
    EXPECT_FALSE(popup.menu()->isVisible());
    rightClick(2);
    EXPECT_TRUE(popup.menu()->isVisible());
    popup.menu()->close();
}

TEST_F(NodeListFixture, HardResetAsksEveryQuestionBeforeChangingAnything) {
    const QString first = QStringLiteral("This will delete the CONTROL.DAT file and reset all nodes.\r\nDo you want to proceed?");
    const QString busyQuestion = QStringLiteral(
        "ZELK32 detects that users might currently be using the BBS.\r\n"
        "If you reset a node while a user is using it, the user will have to login again to continue using the BBS.\r\n"
        "Please be sure that no users are currently online before continuing!\r\nDo you want to proceed?");
    struct Case {
        const char* what;
        bool busy;
        QList<ui::Answer> answers;
        QStringList asked;
        bool rebuilt;
    };
    const Case cases[] = {
        {"No to the first question", false, {ui::Answer::No}, {first}, false},
        {"No to the busy question", true, {ui::Answer::Yes, ui::Answer::No}, {first, busyQuestion}, false},
        {"Yes to both", true, {ui::Answer::Yes, ui::Answer::Yes}, {first, busyQuestion}, true},
        {"Yes, nobody busy", false, {ui::Answer::Yes}, {first}, true},
    };
    // Nodes 1 to 4 get rate 115200, so the rebuilt file can be checked byte for byte.
    ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
    x.baudrate = 115200;
    for (qint16 n = 1; n <= 4; ++n) {
        qint16 flag = 0;
        PutChannelXCfg(n, x, flag);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Eight records from a larger board, node 2 possibly on line.
        QByteArray old;
        // Eight records, more than the four nodes. In busy cases the fourth record (i == 3) shows
        // "On Line".
        for (int i = 0; i < 8; ++i)
            old += ByteImage(106, i + 1).text(4, 24, c.busy && i == 3 ? "On Line" : "Waiting...");
        board.write(QStringLiteral("control/CONTROL.DAT"), old);
        // The rebuild deletes this file, and a refusal must leave it in place.
        board.write(QStringLiteral("temp/ZELK32.3"), "0\r\n0\r\n0\r\n0\r\n");
        // Each case has its own answers, queued in the order the questions come.
        ui::Script s;
        for (ui::Answer a : c.answers) s.answer(a);
        QWidget owner;
        QListWidget list(&owner);
        NodeCommands commands(&owner, &list);
        commands.mnuToolsResetControl_Click();
        EXPECT_EQ(s.messages(), c.asked);
        // Every question defaults to Yes.
        for (const ui::Asked& a : s.asked) EXPECT_EQ(a.defaultAnswer, ui::Answer::Yes);
        // On any No, CONTROL.DAT is byte-identical and the temp file remains, so nothing is
        // changed before the last answer.
        if (!c.rebuilt) {
            EXPECT_EQ(control(), old);
            EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.3")));
            continue;
        }
        // The rebuilt file shrinks to five records: node 0 at rate 0 and nodes 1 to 4 at 115200.
        EXPECT_EQ(control(), idleImage(0) + idleImage(115200) + idleImage(115200) + idleImage(115200) + idleImage(115200));
        EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.3")));
        EXPECT_EQ(list.count(), 5);
        // The reset is logged as the last line of the debug pane, which SetUp cleared.
        EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : ALL Nodes Reset\r\n")));
    }
}

}  // namespace
