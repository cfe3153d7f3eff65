// Node tracking, the busy test, reset and purge.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <QFile>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerBoard.h"

namespace {

// Every test starts from a four-node main config, the shared server config, no node lock
// (ConnectingNode 0) and "Waiting..." in each node record; processes started through openWindow
// are killed in TearDown.
class NodeTracking : public ::testing::Test {
protected:
    // The table test calls SetUp again for each case, so SetUp must rewrite every record and clear
    // the lock, or one case's status would leak into the next.
    void SetUp() override {
        MainConfig = board.mainCfg(4);
        ServerConfig = ServerBoard::serverCfg();
        ConnectingNode = 0;
        // Node 0 through 4 inclusive is five records: node 0 and the four nodes of the main
        // config.
        for (qint16 n = 0; n <= 4; ++n) setStatus(n, QStringLiteral("Waiting..."));
    }
    void TearDown() override {
        for (qint64 pid : started) KillProcessTree(qint32(pid), false);
        ConnectingNode = 0;
    }
    // Builds an idle record with rate 0 and replaces only its status; the flag is a scratch
    // out-parameter that no test checks.
    void setStatus(qint16 node, const QString& status) {
        Node r = idleNode(0);
        r.status = status;
        qint16 flag = 0;
        PutControlDat(node, r, flag);
    }
    // A live node window of that title, owned by a process that waits.
    quint32 openWindow(int node) {
        plat::StartOptions o;
        o.commandLine = QStringLiteral("sleep 30");
        o.console = plat::ConsoleMode::New;
        o.title = nodeWindowTitle(node);
        // The returned window is 0 when no window came up, which the callers assert against; the
        // pid is kept so TearDown can kill it.
        const plat::StartedProcess p = plat::startProcess(o);
        started << p.pid;
        return p.window;
    }
    ServerBoard board;
    QList<qint64> started;
};

// An asked node of -1 means any node. Lock 101 or 1 makes every question busy, and lock 3 makes
// node 3 busy. Node 0 On Line is busy only when asked for itself. A status of "waiting..." in
// lower case counts as busy. Asking 150 is treated like -1 and finds node 3 On Line. Node 5 has no
// record, so it is idle.
TEST_F(NodeTracking, BusyTestFollowsLockRecordsAndRange) {
    struct Case {
        const char* what;
        int lock;
        qint16 busyNode;        // -1: none
        const char* busyText;
        qint16 asked;
        bool busy;
    };
    const Case cases[] = {
        {"seeking a node counts as busy for any node", 101, -1, "", -1, true},
        {"start-up lock counts as busy for any node", 1, -1, "", -1, true},
        {"all waiting", 0, -1, "", -1, false},
        {"local node is never part of any", 0, 0, "On Line", -1, false},
        {"local node asked by itself", 0, 0, "On Line", 0, true},
        {"lower case waiting counts as busy", 0, 2, "waiting...", 2, true},
        {"lower case waiting makes any busy", 0, 2, "waiting...", -1, true},
        {"out of range means any", 0, 3, "On Line", 150, true},
        {"node held in the lock", 3, -1, "", 3, true},
        {"node beyond the records is idle", 0, -1, "", 5, false},
    };
    for (const Case& c : cases) {
        SetUp();
        ConnectingNode = c.lock;
        // busyText is only applied when busyNode names a record.
        if (c.busyNode >= 0) setStatus(c.busyNode, QString::fromLatin1(c.busyText));
        EXPECT_EQ(IsUserOnline(c.asked), c.busy) << c.what;
    }
}

// Each tracking file temp/ZELK32.<n> holds the pid on its first line and the window handle on its
// third. A file of two lines gives handle 0. Node 5 is still read although the board has four
// nodes, node 6 and node 0 are not, and node 3 has no file, so its pid is 0.
TEST_F(NodeTracking, WindowHandleFromTrackingFileAndRange) {
    board.write(QStringLiteral("temp/ZELK32.1"), "100\r\n0\r\n");
    board.write(QStringLiteral("temp/ZELK32.2"), "100\r\n200\r\n4711\r\n7\r\n\r\nThis file created\r\n");
    board.write(QStringLiteral("temp/ZELK32.5"), "1\r\n2\r\n55\r\n");
    board.write(QStringLiteral("temp/ZELK32.6"), "1\r\n2\r\n66\r\n");
    EXPECT_EQ(NodeWindowHandle(1), 0) << "two lines";
    EXPECT_EQ(NodeWindowHandle(2), 4711);
    EXPECT_EQ(NodeWindowHandle(5), 55) << "one past the last telnet node is still looked at";
    EXPECT_EQ(NodeWindowHandle(6), 0);
    EXPECT_EQ(NodeWindowHandle(0), 0);
    EXPECT_EQ(NodeProcessId(2), 100);
    EXPECT_EQ(NodeProcessId(3), 0);
}

// With no tracking file, the node window is found by its title and a file of pid, 0, window and 0
// is written, each line ending in CRLF. Later calls then see the node as busy and read the pid
// back.
TEST_F(NodeTracking, WindowWithoutTrackingFileGetsOne) {
    const quint32 w = openWindow(3);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(NodeWindowHandle(3), qint32(w));
    const qint64 pid = plat::windowProcessId(w);
    EXPECT_EQ(board.read(QStringLiteral("temp/ZELK32.3")),
              QByteArray::number(pid) + "\r\n0\r\n" + QByteArray::number(w) + "\r\n0\r\n");
    EXPECT_TRUE(IsUserOnline(3));
    EXPECT_EQ(NodeProcessId(3), pid);
}

// A tracking file that is there but cannot be read is no missing one: it is
// not written over, and it is told once however often the watch asks.
TEST_F(NodeTracking, AnUnreadableTrackingFileIsNotWrittenOver) {
    const quint32 w = openWindow(3);
    ASSERT_NE(w, 0u);
    // A directory under the file's name exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(board.path(QStringLiteral("temp"), QStringLiteral("ZELK32.3"))));
    EXPECT_EQ(NodeWindowHandle(3), qint32(w));
    // The second call checks that the failure is logged only once.
    EXPECT_EQ(NodeWindowHandle(3), qint32(w));
    EXPECT_TRUE(QFileInfo(board.path(QStringLiteral("temp"), QStringLiteral("ZELK32.3"))).isDir());
    const QStringList log = board.errorLogLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("NodeWindowHandle - Cannot read ")) &&
                log[0].contains(QLatin1String("ZELK32.3: Is a directory")))
        << log[0].toStdString();
    // Once it can be read again, a later failure is told again.
    ASSERT_TRUE(QDir().rmdir(board.path(QStringLiteral("temp"), QStringLiteral("ZELK32.3"))));
    // After the directory is removed, the file is missing again, so it is written.
    EXPECT_EQ(NodeWindowHandle(3), qint32(w));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.3")));
}

// ResetNode writes an idle record carrying the node's channel rate. Node 2 gets 57600 from its
// ChannelXCfg, and node 0, with no channel record written, gets 0. Node 2's whole record then
// matches idleNode(57600) byte for byte.
TEST_F(NodeTracking, ResetWritesIdleRecordWithChannelRate) {
    ChannelXCfg x = rec::freshRecord<ChannelXCfg>();
    x.baudrate = 57600;
    qint16 flag = 0;
    PutChannelXCfg(2, x, flag);
    setStatus(0, QStringLiteral("On Line"));
    setStatus(2, QStringLiteral("On Line"));
    ResetNode(0);
    ResetNode(2);
    EXPECT_EQ(GetNode(0, flag).baudrate, 0);
    EXPECT_EQ(GetNode(2, flag).baudrate, 57600);
    EXPECT_EQ(rec::encodeRecord(GetNode(2, flag)), rec::encodeRecord(idleNode(57600)));
}

// Only node 2's tracking file and the listed drop files in temp/N2 go; other files there, the
// folder itself and node 3's tracking file stay.
TEST_F(NodeTracking, PurgeDeletesTrackingAndDropFilesOnly) {
    const QStringList drop = {"TCPIP.CFG", "CHAIN.TXT", "DOOR.SYS", "DOOR32.SYS", "DOORFILE.SR", "DORINFO1.DEF",
                              "DORINFO2.DEF"};
    board.write(QStringLiteral("temp/ZELK32.2"), "1\r\n");
    for (const QString& f : drop) board.write(QStringLiteral("temp/N2/") + f, "x");
    board.write(QStringLiteral("temp/N2/KEEP.TXT"), "x");
    board.write(QStringLiteral("temp/ZELK32.3"), "1\r\n");
    PurgeNode(2);
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.2")));
    for (const QString& f : drop) EXPECT_FALSE(board.exists(QStringLiteral("temp/N2/") + f)) << f.toStdString();
    EXPECT_TRUE(board.exists(QStringLiteral("temp/N2/KEEP.TXT")));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/N2")));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.3")));
}

// Start node 2 with two connections makes nodes 2 and 3 the telnet range, so files 1 and 4 are
// kept.
TEST_F(NodeTracking, PurgeAllTouchesTelnetRangeOnly) {
    ServerConfig.startnode = 2;
    ServerConfig.maxconnections = 2;
    for (const char* f : {"temp/ZELK32.1", "temp/ZELK32.2", "temp/ZELK32.3", "temp/ZELK32.4"}) board.write(QLatin1String(f), "1\r\n");
    PurgeAllNodes();
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.1")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.2")));
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.3")));
    EXPECT_TRUE(board.exists(QStringLiteral("temp/ZELK32.4")));
}

}  // namespace
