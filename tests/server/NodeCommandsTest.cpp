// The node commands on a board without live nodes: what each does to the
// files, which questions it asks, and the roads where a command must not act
// (a process that is not the server's node, a node without a window).
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <csignal>

#include "platform/Process.h"
#include "server/console/ConsoleInstall.h"
#include "server/core/DebugPane.h"
#include "server/core/NodeCommands.h"
#include "server/core/ProgressWindow.h"
#include "server/core/ServerGlobals.h"
#include "server/users/UserEditDialog.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"

namespace {

// A busy record: status On Line for the given user number, with a handle set.
Node onLine(qint32 user) {
    Node r = idleNode(0);
    r.status = QStringLiteral("On Line");
    r.usernumber = user;
    r.handle = QStringLiteral("Kim");
    return r;
}

// Notes the progress window while a command lets events run.
class ProgressWatch {
public:
    ProgressWatch() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<frmStatusBar*>(w); b && b->isVisible()) {
                    title = b->windowTitle();
                    total = b->Total;
                }
        });
        timer_.start();
    }
    // Used after a command returns, to check that its progress window has closed.
    static bool anyVisible() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmStatusBar*>(w) && w->isVisible()) return true;
        return false;
    }
    QString title;
    int total = -1;

private:
    // The timer stops with the watch, so each case's watch samples only during that case.
    QTimer timer_;
};

class NodeCommandsFixture : public ::testing::Test {
protected:
    // Every test starts with four telnet nodes from node 1, all records idle, and list rows 0 to 4
    // so that row number equals node number.
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ConnectingNode = 0;
        ServerConfig = ServerBoard::serverCfg();
        ServerConfig.startnode = 1;
        ServerConfig.maxconnections = 4;
        MainConfig = board.mainCfg(4);
        for (qint16 n = 0; n <= 4; ++n) put(n, idleNode(0));
        DebugPane::instance().clear();
        list.addItems({"0", "1", "2", "3", "4"});
        // The console hooks are installed after the globals and records are set.
        console::installNodeHooks(commands);
    }
    void put(qint16 node, const Node& r) const {
        qint16 flag = 0;
        PutControlDat(node, r, flag);
        // A nonzero flag from PutControlDat fails the test inside this helper.
        ASSERT_EQ(flag, 0);
    }
    Node node(qint16 n) const {
        qint16 flag = 0;
        return GetNode(n, flag);
    }
    // Keeps only event lines longer than 25 characters that do not start with '*' and have a space
    // at index 3, and returns each from index 25, which leaves text such as "(2) Node Closing
    // Failure".
    QStringList log() const {
        QStringList out;
        for (const QString& l : QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))).split(QStringLiteral("\r\n")))
            if (l.size() > 25 && !l.startsWith(QLatin1Char('*')) && l.at(3) == QLatin1Char(' ')) out << l.mid(25);
        return out;
    }
    QString debug() const { return DebugPane::instance().text(); }

    ServerBoard board;
    ui::Script script;
    QWidget owner;
    QListWidget list{&owner};
    // Declared after owner and list, whose pointers it takes; members are destroyed in reverse
    // order, so commands goes first.
    NodeCommands commands{&owner, &list};
};

TEST_F(NodeCommandsFixture, ResetNodeAsksOnlyForABusyNode) {
    ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
    // Nodes 1 and 2 get a rate of 57600, which a reset writes back into their idle record.
    x.baudrate = 57600;
    for (qint16 n = 1; n <= 2; ++n) {
        qint16 flag = 0;
        PutChannelXCfg(n, x, flag);
    }
    const QString question = QStringLiteral(
        "ZELK32 detects that a user might currently be using this node.\r\n"
        "If you reset a node while a user is using it, the user will have to login again to continue using the BBS.\r\n"
        "Please be sure no user is using this node before continuing!\r\nDo you want to proceed?");
    struct Case {
        const char* what;
        qint16 node;
        bool busy;
        std::optional<ui::Answer> answer;
        bool reset;
    };
    // The idle local node is reset without a question and gets rate 0; busy node 2 is asked about
    // and reset only on Yes.
    const Case cases[] = {
        {"idle local node: no question, rate 0", 0, false, std::nullopt, true},
        {"busy node, Yes", 2, true, ui::Answer::Yes, true},
        {"busy node, No", 2, true, ui::Answer::No, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node before = onLine(9);
        before.status = c.busy ? QStringLiteral("On Line") : QStringLiteral("Waiting...");
        before.activity = QStringLiteral("MAIN");
        put(c.node, before);
        // A file in the node's temp directory, removed by a reset and kept when the reset is
        // refused.
        board.write(QStringLiteral("temp/N%1/DOOR.SYS").arg(c.node), "x");
        // A fresh script per case, so each case sees only its own questions.
        ui::Script s;
        if (c.answer) s.answer(*c.answer);
        list.setCurrentRow(c.node);
        commands.mnuNodeReset_Click();
        if (c.busy) {
            ASSERT_EQ(s.asked.size(), 1u);
            EXPECT_EQ(s.asked[0].title, QStringLiteral("ZELK32 - Reset Node %1").arg(c.node));
            EXPECT_EQ(s.asked[0].text, question);
        } else {
            EXPECT_TRUE(s.asked.empty());
        }
        if (!c.reset) {
            // No leaves the record byte for byte as it was and keeps the temp file.
            EXPECT_EQ(rec::encodeRecord(node(c.node)), rec::encodeRecord(before));
            EXPECT_TRUE(board.exists(QStringLiteral("temp/N%1/DOOR.SYS").arg(c.node)));
            continue;
        }
        // A reset node gets the idle record with the node's own rate: 0 for node 0, 57600 for node
        // 2.
        EXPECT_EQ(rec::encodeRecord(node(c.node)), rec::encodeRecord(idleNode(c.node == 0 ? 0 : 57600)));
        EXPECT_FALSE(board.exists(QStringLiteral("temp/N%1/DOOR.SYS").arg(c.node)));
        EXPECT_TRUE(debug().endsWith(QStringLiteral("05:48:06 : Node %1 Reset\r\n").arg(c.node)));
        EXPECT_EQ(log().last(), QStringLiteral("(%1) Node Reset").arg(c.node));
        // The list item is rewritten too: "Local 0 - Waiting..." for row 0, "Node  2 - Waiting..."
        // for row 2.
        EXPECT_EQ(list.item(c.node)->text(), QStringLiteral("%1 - Waiting...").arg(c.node == 0 ? "Local 0" : "Node  2"));
    }
}

TEST_F(NodeCommandsFixture, ResetAllShowsProgressAboveFiveNodes) {
    // The same reset is run with 4 nodes and with 6, on either side of the progress threshold.
    for (const qint16 nodes : {qint16(4), qint16(6)}) {
        SCOPED_TRACE(nodes);
        MainConfig = board.mainCfg(nodes);
        for (qint16 n = 1; n <= nodes; ++n) put(n, onLine(n));
        // Node 0 is busy too, yet Reset All leaves it untouched.
        put(0, onLine(1));
        ui::Script s;
        s.answer(ui::Answer::Yes);
        ProgressWatch watch;
        commands.mnuNodeResetAll_Click();
        // Busy nodes bring exactly one question.
        EXPECT_EQ(s.messages().size(), 1u);
        EXPECT_EQ(s.asked.at(0).title, QStringLiteral("ZELK32 - Reset All Nodes"));
        for (qint16 n = 1; n <= nodes; ++n) EXPECT_EQ(node(n).status, QStringLiteral("Waiting...")) << n;
        EXPECT_EQ(node(0).status, QStringLiteral("On Line")) << "the local node is not reset";
        // Only above five nodes does the progress window appear, with the node count as its Total;
        // with 4 it is never seen.
        if (nodes > 5) {
            EXPECT_EQ(watch.title, QStringLiteral("ZELK32 - Reset All Nodes"));
            EXPECT_EQ(watch.total, nodes);
        } else {
            EXPECT_EQ(watch.total, -1);
        }
        EXPECT_FALSE(ProgressWatch::anyVisible());
        EXPECT_EQ(log().last(), QStringLiteral("(*) ALL Nodes Reset"));
        EXPECT_TRUE(debug().endsWith(QStringLiteral("05:48:06 : ALL Nodes Reset\r\n")));
    }
}

// A process started by a shell that has already ended: not a descendant of
// this program, and in no window of ours.
qint64 startOrphan() {
    // The shell puts sleep in the background, prints its id and exits, so the sleep outlives its
    // parent and is no child of this test.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30 >/dev/null 2>&1 & echo $!")});
    sh.waitForFinished(5000);
    // An output that is not a number gives 0, which the ASSERT_GT in the test catches.
    return sh.readAllStandardOutput().trimmed().toLongLong();
}

TEST_F(NodeCommandsFixture, CloseNodeEndsOnlyTheServersOwnNode) {
    const qint64 orphan = startOrphan();
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(plat::isProcessAlive(orphan));
    struct Case {
        const char* what;
        // Without a file the node's process id reads as 0; the second case names the orphan, a
        // live process that is not the node's.
        QByteArray tracking;  // empty: no tracking file
    };
    const Case cases[] = {
        {"no tracking file: process id 0", {}},
        {"a process id of something else", QByteArray::number(orphan) + "\r\n0\r\n0\r\n0\r\n"},
    };
    int kills = 0;
    // The kill is replaced by a counter, so any attempt to end a process is seen without ending
    // it.
    commands.killProcessTree = [&](qint32, bool) {
        ++kills;
        return 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Node 2 is made busy afresh each case, so the question is asked both times.
        put(2, onLine(5));
        if (!c.tracking.isEmpty()) board.write(QStringLiteral("temp/ZELK32.2"), c.tracking);
        board.write(QStringLiteral("main/ZK32N2.BAT"), "@ECHO OFF\r\n");
        // The CONTROL.DAT bytes from before the close, to show the failed close writes nothing.
        const QByteArray control = board.read(QStringLiteral("control/CONTROL.DAT"));
        ui::Script s;
        s.answer(ui::Answer::Yes);
        list.setCurrentRow(2);
        commands.mnuNodeClose_Click();
        ASSERT_EQ(s.asked.size(), 1u);
        EXPECT_EQ(s.asked[0].title, QStringLiteral("ZELK32 - Close Node 2"));
        EXPECT_EQ(s.asked[0].text, QStringLiteral("ZELK32 detects that a user might currently be using this node.\r\n"
                                                  "This action will close the node window and disconnect the user.\r\n"
                                                  "Please be sure no user is using this node before continuing!\r\n"
                                                  "Do you want to proceed?"));
        // In both cases the close fails before any kill: the refusal comes from the process check,
        // not from the kill.
        EXPECT_EQ(kills, 0) << "nothing is ended";
        EXPECT_TRUE(debug().endsWith(QStringLiteral("05:48:06 : Node 2 Closing Failed\r\n")));
        EXPECT_EQ(log().last(), QStringLiteral("(2) Node Closing Failure"));
        EXPECT_EQ(board.read(QStringLiteral("control/CONTROL.DAT")), control);
        // A tracking file that was written survives the failed close.
        EXPECT_EQ(board.exists(QStringLiteral("temp/ZELK32.2")), !c.tracking.isEmpty());
        EXPECT_TRUE(board.exists(QStringLiteral("main/ZK32N2.BAT")));
    }
    // The orphan is still alive, then is killed here since nothing else would end it.
    EXPECT_TRUE(plat::isProcessAlive(orphan));
    ::kill(pid_t(orphan), SIGKILL);
}

TEST_F(NodeCommandsFixture, KeysForANodeWithoutWindowSendAndLogNothing) {
    // The tracking file still names a window that no longer exists.
    board.write(QStringLiteral("temp/ZELK32.1"), "4242\r\n4242\r\n987654\r\n7\r\n");
    put(1, onLine(5));
    list.setCurrentRow(1);
    // Only error lines added after this point are checked.
    const QStringList errorsBefore = board.errorLogLines();
    commands.mnuNodeBoot_Click();
    commands.mnuNodeChat_Click();
    commands.mnuNodeLineNoise_Click();
    commands.mnuNodeBootAll_Click();
    // None of the four commands writes to the board log or the event log.
    EXPECT_FALSE(board.exists(QStringLiteral("dat/BBS.LOG")));
    EXPECT_TRUE(log().isEmpty());
    QStringList procedures;
    // Each new error line is matched against the three procedure names; the equality below
    // requires each once and in this order, and Boot All's own lines are not checked.
    for (const QString& l : board.errorLogLines().mid(errorsBefore.size()))
        for (const char* p : {"mnuNodeBoot_Click", "mnuNodeChat_Click", "mnuNodeLineNoise_Click"})
            if (l.contains(QLatin1String(p))) procedures << QLatin1String(p);
    EXPECT_EQ(procedures, QStringList({"mnuNodeBoot_Click", "mnuNodeChat_Click", "mnuNodeLineNoise_Click"}));
}

TEST_F(NodeCommandsFixture, LocalLoginRefusedWhileTheLocalNodeIsInUse) {
    // The local node's record says On Line, so login is refused before any batch file is written
    // or process started.
    put(0, onLine(1));
    commands.mnuToolsLogin_Click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Information"));
    EXPECT_EQ(script.asked[0].text, QStringLiteral("The local node is already being used!"));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32LLGN.BAT")));
    EXPECT_EQ(commands.localLoginPid(), 0);
}

TEST_F(NodeCommandsFixture, EditOpensTheUserEditorOnTheNodesUser) {
    QByteArray users;
    // Twenty blank user records, enough to hold user 17.
    for (int i = 0; i < 20; ++i) users += QByteArray(User::kLength, ' ');
    board.write(QStringLiteral("dat/USERFILE.DAT"), users);
    for (const qint32 user : {17, 0}) {
        SCOPED_TRACE(user);
        put(3, onLine(user));
        list.setCurrentRow(3);
        RecordNumber = 0;
        DialogOpen = false;
        qint32 shown = -1;
        bool openWhileShown = false;
        // Runs inside the editor's modal loop, notes which user it opened and whether DialogOpen
        // was set meanwhile, then rejects it.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<zelkusereditoredit*>(QApplication::activeModalWidget())) {
                shown = d->userNumber();
                openWhileShown = DialogOpen;
                d->reject();
            }
        });
        commands.mnuNodeEdit_Click();
        // Lets a pending single-shot run when no dialog was opened, so it cannot fire into a later
        // case.
        QCoreApplication::processEvents();
        // DialogOpen is cleared again after the dialog closes.
        EXPECT_FALSE(DialogOpen);
        if (user == 0) {
            // User 0 means the node has no user: no dialog opens and the timer finds no modal
            // widget.
            EXPECT_EQ(shown, -1) << "a node without a user opens nothing";
            continue;
        }
        EXPECT_EQ(shown, user);
        EXPECT_EQ(RecordNumber, user);
        EXPECT_TRUE(openWhileShown);
    }
}

// A node's user number that USERFILE.DAT does not hold, or that no index
// record can carry, opens no editable dialog: the sysop is told, and OK can
// never grow the file.
TEST_F(NodeCommandsFixture, EditRefusesAUserThatIsNotInTheUserFile) {
    // Three fresh user records: 3144 bytes, 1048 per record.
    const QByteArray users = rec::encodeRecord(rec::freshRecord<User>()).repeated(3);
    ASSERT_EQ(users.size(), 3144);
    board.write(QStringLiteral("dat/USERFILE.DAT"), users);
    struct Case {
        qint32 user;
        const char* message;  // nothing: the dialog opens and OK writes the user's own slot
    };
    // 4 is the first number past the three users and 10 lies further out; 40000 is above 32767,
    // the highest number the editor accepts; 3 is the last user in the file and opens an editable
    // dialog.
    const Case cases[] = {
        {10, "User 10 does not exist: the user file holds 3 users."},
        {4, "User 4 does not exist: the user file holds 3 users."},
        {40000, "User number 40000 cannot be edited: user numbers run from 1 to 32767."},
        {3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        put(2, onLine(c.user));
        list.setCurrentRow(2);
        ui::Script s;
        bool okEnabled = false;
        // In the dialog the OK button's state is noted and OK is clicked; if the dialog is still
        // open afterwards it is rejected.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<zelkusereditoredit*>(QApplication::activeModalWidget())) {
                auto* ok = d->findChild<QPushButton*>(QStringLiteral("cmdOk"));
                okEnabled = ok->isEnabled();
                ok->click();
                if (d->isVisible()) d->reject();
            }
        });
        commands.mnuNodeEdit_Click();
        QCoreApplication::processEvents();
        EXPECT_FALSE(DialogOpen);
        EXPECT_EQ(okEnabled, c.message == nullptr);
        EXPECT_EQ(s.messages(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
        // Whatever the case, the user file stays at 3144 bytes.
        EXPECT_EQ(board.read(QStringLiteral("dat/USERFILE.DAT")).size(), 3144);
    }
}

TEST_F(NodeCommandsFixture, BlockIpAppendsTheCallersAddress) {
    list.setCurrentRow(3);
    // Node 3 has no TCPIP.CFG yet: the block fails as unknown and no list file is made.
    commands.mnuNodeBlockIp_Click();
    EXPECT_TRUE(debug().endsWith(QStringLiteral("05:48:06 : User Block Failed - Unknown IP\r\n")));
    EXPECT_FALSE(board.exists(QStringLiteral("main/ZELK32IP.DAT")));

    // The address on the second line is trimmed of its spaces before it is stored.
    board.write(QStringLiteral("temp/N3/TCPIP.CFG"), "7\r\n 203.0.113.9 \r\nUnknown\r\n");
    commands.mnuNodeBlockIp_Click();
    EXPECT_TRUE(debug().endsWith(QStringLiteral("05:48:06 : 203.0.113.9 Added to Blocked List\r\n")));
    commands.mnuNodeBlockIp_Click();
    EXPECT_EQ(board.read(QStringLiteral("main/ZELK32IP.DAT")), QByteArray("203.0.113.9    203.0.113.9    "));

    // A connection file without the address line appends nothing.
    board.write(QStringLiteral("temp/N3/TCPIP.CFG"), "7\r\n");
    // Without the second line nothing is appended, the file stays at 30 bytes, and an error naming
    // the procedure is logged.
    commands.mnuNodeBlockIp_Click();
    EXPECT_EQ(board.read(QStringLiteral("main/ZELK32IP.DAT")).size(), 30);
    EXPECT_TRUE(board.errorLogLines().last().contains(QStringLiteral("mnuNodeBlockIp_Click")));
    EXPECT_TRUE(log().isEmpty()) << "blocking writes no event-log line";
}

TEST_F(NodeCommandsFixture, AutomaticNodeSetupWritesTheTelnetNodesOnly) {
    // The bytes every telnet node's CHANNELX.CFG record must hold after the setup; the next line
    // gives the same for CHANNELS.CFG.
    const QByteArray xPreset = ByteImage(204)
                                   .text(0, 40, "").text(40, 40, "").text(80, 40, "")
                                   .text(120, 20, "").text(140, 20, "").text(160, 20, "")
                                   .i32(180, 115200).i16(188, 65).i16(192, 1016).i16(194, 4).text(200, 4, "");
    const QByteArray sPreset = ByteImage(64).text(0, 40, "").i32(40, 115200).i16(48, 65).i16(52, 1016).i16(54, 4).text(60, 4, "");
    const QString offQuestion = QStringLiteral("This will change the node configuration to work with ZELK32.\r\nDo you want to proceed?");
    const QString onQuestion = QStringLiteral(
        "Automatic Node Configuration is active.\r\n"
        "It is not necessary to perform node setup, but will not cause any problems by doing so.\r\n"
        "Do you want to proceed?");
    struct Case {
        qint16 autoconfig;
        qint16 startnode, maxconnections;
        ui::Answer answer;
        bool progress;
    };
    // No writes nothing; Yes with autoconfig off or on writes nodes 3 and 4 with the on-or-off
    // question text; 10 nodes from node 1 also show the progress window.
    const Case cases[] = {
        {0, 3, 2, ui::Answer::No, false},
        {0, 3, 2, ui::Answer::Yes, false},
        {1, 3, 2, ui::Answer::Yes, false},
        {0, 1, 10, ui::Answer::Yes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("autoconfig %1, nodes %2+%3").arg(c.autoconfig).arg(c.startnode).arg(c.maxconnections).toStdString());
        // Two records of the sysop's own before the telnet nodes.
        const QByteArray oldX = ByteImage(204, 1) + ByteImage(204, 2);
        const QByteArray oldS = ByteImage(64, 1) + ByteImage(64, 2);
        board.write(QStringLiteral("main/CHANNELX.CFG"), oldX);
        board.write(QStringLiteral("main/CHANNELS.CFG"), oldS);
        ServerConfig.autoconfig = c.autoconfig;
        ServerConfig.startnode = c.startnode;
        ServerConfig.maxconnections = c.maxconnections;
        ui::Script s;
        s.answer(c.answer);
        ProgressWatch watch;
        commands.mnuSettingsAutoNodeSetup_Click();
        ASSERT_GE(s.asked.size(), 1u);
        EXPECT_EQ(s.asked[0].title, QStringLiteral("ZELK32 - Automatic Node Setup"));
        EXPECT_EQ(s.asked[0].text, c.autoconfig == 1 ? onQuestion : offQuestion);
        if (c.answer == ui::Answer::No) {
            EXPECT_EQ(s.asked.size(), 1u);
            EXPECT_EQ(board.read(QStringLiteral("main/CHANNELX.CFG")), oldX);
            EXPECT_EQ(board.read(QStringLiteral("main/CHANNELS.CFG")), oldS);
            continue;
        }
        ASSERT_EQ(s.asked.size(), 2u);
        EXPECT_EQ(s.asked[1].text, QStringLiteral("Automatic Node Setup Has Finished."));
        EXPECT_EQ(s.asked[1].title, QStringLiteral("ZELK32 - Automatic Node Setup"));
        // The progress window appears only in the ten-node case.
        EXPECT_EQ(watch.total != -1, c.progress);
        if (c.progress) {
            EXPECT_EQ(watch.title, QStringLiteral("ZELK32 - Automatic Node Setup"));
        }
        EXPECT_FALSE(ProgressWatch::anyVisible());
        QByteArray x = board.read(QStringLiteral("main/CHANNELX.CFG"));
        QByteArray sc = board.read(QStringLiteral("main/CHANNELS.CFG"));
        // For startnode 3 and 2 connections, first is 3 and last is 4; for startnode 1 and 10,
        // last is 10.
        const int first = c.startnode, last = c.startnode + c.maxconnections - 1;
        // The files grow to the last telnet node but never shrink below the two old records: 204 *
        // 4 = 816 bytes for last 4, 2040 for last 10.
        ASSERT_EQ(x.size(), 204 * qMax(2, last));
        ASSERT_EQ(sc.size(), 64 * qMax(2, last));
        // Records below first keep the old bytes; records from first to last hold the presets.
        for (int n = 1; n <= last; ++n) {
            if (n >= first) {
                EXPECT_EQ(x.mid(204 * (n - 1), 204), xPreset) << n;
                EXPECT_EQ(sc.mid(64 * (n - 1), 64), sPreset) << n;
            } else {
                EXPECT_EQ(x.mid(204 * (n - 1), 204), oldX.mid(204 * (n - 1), 204)) << n;
                EXPECT_EQ(sc.mid(64 * (n - 1), 64), oldS.mid(64 * (n - 1), 64)) << n;
            }
        }
    }
}

}  // namespace
