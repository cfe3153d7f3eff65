// The node's hand-off files (batch file, TCPIP.CFG, tracking file), its
// channel records, a node start that fails, and a node start while another
// program packs a base.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeStart.h"
#include "server/core/NodeTracking.h"
#include "server/core/PackCheck.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsBoard.h"
#include "shared/ui/WindowLockWait.h"
#include "tests/common/HeldFile.h"
#include "tests/common/ServerBoard.h"

namespace {

class NodeStart : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        MainConfig = board.mainCfg(4);
        ServerConfig = ServerBoard::serverCfg();
        SysPaths.main = QStringLiteral("C:\\BBS");
        now = QDateTime(QDate(2026, 12, 14), QTime(5, 48, 6));
    }
    void TearDown() override { SysPaths.main = board.path(QStringLiteral("main")); }
    ServerBoard board;
    QDateTime now;
};

TEST_F(NodeStart, BatchFileLinesWithAndWithoutLogoff) {
    const QStringList head = {
        "@ECHO OFF",
        "REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026",
        "CD /D C:\\BBS",
        "PCANSI.COM > NUL.",
        "C:\\BBS\\NETFOSS.COM /N%1",
        "IF ERRORLEVEL 1 GOTO END",
        "C:\\BBS\\NETCOM.EXE /N%1 /H1234 /S20 /B100 /W100 BBS.EXE %1 /AC /B115200 /H",
        "C:\\BBS\\NETFOSS.COM /U",
        "CD /D C:\\BBS",
    };
    const QStringList tail = {":END", "CD /D C:\\BBS", "DEL C:\\BBS\\ZK32N%1.BAT > NUL.", "EXIT"};
    struct Case {
        int logoffbat;
        qint16 node;
        bool logoffLine;
    };
    for (const Case c : {Case{0, 1, false}, Case{1, 1, true}, Case{1, 3, false}, Case{2, 3, true}}) {
        MainConfig.logoffbat = qint16(c.logoffbat);
        QStringList expected;
        for (const QString& l : head) expected << QString(l).replace(QLatin1String("%1"), QString::number(c.node));
        if (c.logoffLine) expected << QStringLiteral("IF EXIST LOGOFF.BAT CALL LOGOFF.BAT %1").arg(c.node);
        for (const QString& l : tail) expected << QString(l).replace(QLatin1String("%1"), QString::number(c.node));
        EXPECT_EQ(nodeBatchLines(c.node, QStringLiteral(" 1234 "), now).lines(), expected)
            << "logoffbat " << c.logoffbat << " node " << c.node;
    }
    EXPECT_EQ(loadBbsCommandLine(3, QStringLiteral("1234")), QStringLiteral("\"C:\\BBS\\LOADBBS.BAT\" 3 1234"));
}

TEST_F(NodeStart, WindowShowModeFollowsRunMinimized) {
    EXPECT_EQ(nodeShowCode(1), plat::SW_SHOWMINNOACTIVE);
    EXPECT_EQ(nodeShowCode(2), plat::SW_HIDE);
    for (qint16 other : {0, 3, -1}) EXPECT_EQ(nodeShowCode(other), plat::SW_SHOWNORMAL) << other;
}

TEST_F(NodeStart, ConnectionAndTrackingFiles) {
    StartTime = now.addSecs(-(86400 + 2 * 3600 + 3 * 60 + 4));
    const QStringList tcp = tcpCfgLines(QStringLiteral(" 7 "), QStringLiteral("127.0.0.1"), QStringLiteral("Unknown"), now);
    const QStringList expected = {"7",
                                  "127.0.0.1",
                                  "Unknown",
                                  "1 days, 2 hours, 3 minutes, 4 seconds",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026",
                                  "Line 1: Socket Handle ID",
                                  "Line 2: User's IP Address",
                                  "Line 3: User's Hostname",
                                  "Line 4: Server's Uptime When User Connected"};
    EXPECT_EQ(tcp, expected);
    EXPECT_EQ(trackingLines(4242, 4242, 17, QStringLiteral("7"), now),
              QStringList({"4242", "4242", "17", "7", "", "This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026"}));
}

TEST_F(NodeStart, TcpCfgReplacedWholeAndMissingDirectoryRefused) {
    SysPaths.main = board.path(QStringLiteral("main"));
    ASSERT_TRUE(CheckNodeDir(2));
    board.write(QStringLiteral("temp/N2/TCPIP.CFG"), QByteArray(4000, 'x'));
    ASSERT_TRUE(WriteTcpCfg(QStringLiteral("9"), 2, QStringLiteral("10.1.2.3"), QStringLiteral("Unknown")));
    const QByteArray written = board.read(QStringLiteral("temp/N2/TCPIP.CFG"));
    EXPECT_TRUE(written.startsWith("9\r\n10.1.2.3\r\nUnknown\r\n"));
    EXPECT_FALSE(written.contains('x'));
    EXPECT_EQ(written.count("\r\n"), 13);

    // Without a temp directory neither the folder nor the file can be made.
    SysPaths.temp = board.path(QStringLiteral("no-such-temp"));
    EXPECT_FALSE(CheckNodeDir(2));
    EXPECT_FALSE(WriteTcpCfg(QStringLiteral("9"), 2, QStringLiteral("10.1.2.3"), QStringLiteral("Unknown")));
    SysPaths.temp = board.path(QStringLiteral("temp"));
}

TEST_F(NodeStart, ConfigureNodeWritesFossilChannelRecords) {
    SysPaths.main = board.path(QStringLiteral("main"));
    ConfigureNode(2);
    ConfigureNode(0);
    ConfigureNode(101);
    const QByteArray x = board.read(QStringLiteral("main/CHANNELX.CFG"));
    const QByteArray s = board.read(QStringLiteral("main/CHANNELS.CFG"));
    ASSERT_EQ(x.size(), 2 * 204);
    ASSERT_EQ(s.size(), 2 * 64);
    const QByteArray xRec = ByteImage(204)
                                .text(0, 40, "").text(40, 40, "").text(80, 40, "")
                                .text(120, 20, "").text(140, 20, "").text(160, 20, "")
                                .i32(180, 115200).i16(188, 65).i16(192, 1016).i16(194, 4).text(200, 4, "");
    const QByteArray sRec = ByteImage(64).text(0, 40, "").i32(40, 115200).i16(48, 65).i16(52, 1016).i16(54, 4).text(60, 4, "");
    EXPECT_EQ(x.mid(204), xRec);
    EXPECT_EQ(s.mid(64), sRec);
}

// The preset on node 7 with the files holding 2 nodes: nodes 3 to 6 get
// fresh records, whose init strings the board reads as blanks.
TEST_F(NodeStart, ConfigureNodePastTheEndLeavesFreshRecordsBetween) {
    SysPaths.main = board.path(QStringLiteral("main"));
    ConfigureNode(1);
    ConfigureNode(2);
    ConfigureNode(7);
    ASSERT_EQ(board.read(QStringLiteral("main/CHANNELX.CFG")).size(), 7 * 204);
    ASSERT_EQ(board.read(QStringLiteral("main/CHANNELS.CFG")).size(), 7 * 64);
    for (qint16 node = 3; node <= 6; ++node) {
        SCOPED_TRACE(node);
        qint16 flag = 7;
        const ChannelXCfg x = GetChannelXCfg(node, flag);
        ASSERT_EQ(flag, 0);
        const ChannelsCfg s = GetChannelsCfg(node, flag);
        ASSERT_EQ(flag, 0);
        EXPECT_EQ(QByteArray(x.raw.data(), 40), QByteArray(40, ' '));  // init1, as the board reads it
        EXPECT_EQ(QByteArray(x.raw.data() + 40, 40), QByteArray(40, ' '));
        EXPECT_EQ(QByteArray(s.raw.data(), 40), QByteArray(40, ' '));
        EXPECT_EQ(rec::encodeRecord(x), rec::freshImage<ChannelXCfg>());
        EXPECT_EQ(rec::encodeRecord(s), rec::freshImage<ChannelsCfg>());
        EXPECT_EQ(x.baudrate, 0);
        EXPECT_EQ(s.serialport, 0);
    }
    qint16 flag = 7;
    EXPECT_EQ(GetChannelXCfg(7, flag).baudrate, 115200);
}

TEST_F(NodeStart, FailedStartLeavesNoTrace) {
    SysPaths.main = board.path(QStringLiteral("main"));
    ServerConfig.autoload = 0;  // LOADBBS.BAT does not exist
    QString error;
    EXPECT_FALSE(RunBbs(2, 0, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.2")));

    EXPECT_FALSE(board.exists(QStringLiteral("main/ZK32N2.BAT")));
}

// A cleaner run while no node was busy holds a base's lock with its new
// files beside it: a caller's node start waits until the packer is done
// (here it dies, and the start discards what it left), and gives up with
// the base named when the packer takes too long.
TEST_F(NodeStart, WaitsForAPackerOfAnotherProgramAndGivesUpAfterItsLimit) {
    SysPaths.main = board.path(QStringLiteral("main"));
    ServerConfig.autoload = 0;  // LOADBBS.BAT does not exist: the start itself fails after the wait
    board.write(QStringLiteral("db/GENERAL.DAT"), QByteArray(582, '\0'));
    board.write(QStringLiteral("db/GENERAL.~zk32~PKD"), QByteArray(582, 'n'));
    const QString lock = board.path(QStringLiteral("db"), QStringLiteral("GENERAL.LCK"));

    // The packer holds the base's lock until its input is closed.
    const QStringList holdLock{lock, QStringLiteral("cat")};
    {
        // The events go on through the wait as a window's lock wait steps
        // them.
        const ui::WindowLockWait waiting;
        QProcess packer;
        packer.start(QStringLiteral("flock"), holdLock);
        ASSERT_TRUE(packer.waitForStarted());
        ASSERT_TRUE(heldElsewhere(lock));
        // It ends its pack while the node start waits for it.
        QTimer::singleShot(500, &packer, [&packer] { packer.closeWriteChannel(); });
        QElapsedTimer t;
        t.start();
        QString error;
        EXPECT_FALSE(RunBbs(2, 0, error));
        EXPECT_GE(t.elapsed(), 400);
        EXPECT_FALSE(error.contains(QStringLiteral("GENERAL"))) << error.toStdString();
        EXPECT_FALSE(board.exists(QStringLiteral("db/GENERAL.~zk32~PKD")));
        packer.waitForFinished(5000);
    }

    // The limit is the same with a window and without: with one, its title
    // says what it waits for until the wait gives up, and is its own again
    // then; without, the wait pauses between its looks.
    for (const bool withWindow : {false, true}) {
        SCOPED_TRACE(withWindow ? "with a window" : "without a window");
        board.write(QStringLiteral("db/GENERAL.~zk32~PKD"), QByteArray(582, 'n'));
        QProcess packer;
        packer.start(QStringLiteral("flock"), holdLock);
        ASSERT_TRUE(packer.waitForStarted());
        ASSERT_TRUE(heldElsewhere(lock));
        QWidget window;
        window.setWindowTitle(QStringLiteral("ZELK32 - Test Board (4 Nodes)"));
        std::optional<ui::WindowLockWait> waiting;
        if (withWindow) waiting.emplace(&window);
        QStringList titles;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!titles.contains(window.windowTitle())) titles << window.windowTitle();
        });
        watch.start(10);
        QElapsedTimer t;
        t.start();
        QString error;
        EXPECT_FALSE(WaitForPackers(QStringLiteral("RunBbs"), 300, error));
        EXPECT_GE(t.elapsed(), 300);
        EXPECT_EQ(error, QStringLiteral("Message base being packed: GENERAL"));
        EXPECT_TRUE(board.exists(QStringLiteral("db/GENERAL.~zk32~PKD")));  // the packer's own
        EXPECT_EQ(window.windowTitle(), QStringLiteral("ZELK32 - Test Board (4 Nodes)"));
        if (withWindow)
            EXPECT_TRUE(titles.contains(QStringLiteral("ZELK32 - Test Board (4 Nodes) - Waiting for ") +
                                        plat::boardPath(lock) + QStringLiteral(", which a pack of the message bases holds")))
                << titles.join('\n').toStdString();
        else
            EXPECT_TRUE(titles.isEmpty()) << "no events without a window";
        packer.closeWriteChannel();
        EXPECT_TRUE(packer.waitForFinished(10000));
    }
}

// A node start looks for a pack's leftovers without listing the db folder
// again while the folder has not changed since a listing found none: a
// leftover made since is still found and put right, also one made within
// the same tick of the folder's time as the listing before it.
TEST_F(NodeStart, LeftoversMadeAfterACleanLookAreFound) {
    board.write(QStringLiteral("db/GENERAL.DAT"), QByteArray(582, '\0'));
    const QByteArray db = QFile::encodeName(board.path(QStringLiteral("db")));
    auto setFolderTime = [&db](const timespec& t) {
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, db.constData(), times, 0), 0);
    };
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct {
        const char* what;
        timespec folderTime;
        bool keepFolderTime;  // the leftover made within the same tick
    } cases[] = {
        {"a folder unchanged for a while", {now.tv_sec - 10, 0}, false},
        {"a folder changed this very moment", now, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setFolderTime(c.folderTime);
        QString error;
        ASSERT_TRUE(WaitForPackers(QStringLiteral("RunBbs"), 300, error)) << error.toStdString();
        ASSERT_TRUE(WaitForPackers(QStringLiteral("RunBbs"), 300, error)) << error.toStdString();
        board.write(QStringLiteral("db/GENERAL.~zk32~PKD"), QByteArray(582, 'n'));
        if (c.keepFolderTime) setFolderTime(c.folderTime);
        ASSERT_TRUE(WaitForPackers(QStringLiteral("RunBbs"), 300, error)) << error.toStdString();
        EXPECT_FALSE(board.exists(QStringLiteral("db/GENERAL.~zk32~PKD")));
    }
}

// The look for a pack's leftovers at a node start takes only files with our
// mark for a pack's or an append's: a sysop's files of the old names beside
// the base (GENERAL.PKB would have been renamed over GENERAL.BIN) stay as
// they are, and so does the base; a leftover of ours beside them goes.
TEST_F(NodeStart, TheSysopsFilesBesideABaseAreNoLeftovers) {
    board.write(QStringLiteral("db/GENERAL.DAT"), QByteArray(582, '\0'));
    board.write(QStringLiteral("db/GENERAL.BIN"), "the base's texts");
    const QStringList sysops = {"db/GENERAL.PKD", "db/GENERAL.PKB", "db/GENERAL.PKQ", "db/GENERAL.PKA",
                                "db/GENERAL.DAT.bak", "db/GENERAL.zk32~PKD"};
    // 32 bytes: as long as an append's mark.
    const QByteArray bytes = "the sysop's own file, 32 bytes\r\n";
    for (const QString& f : sysops) board.write(f, bytes);
    const struct {
        const char* what;
        const char* ours;  // a leftover of a pack of ours, or none
    } cases[] = {{"the sysop's files alone", nullptr}, {"beside a pack's leftover", "db/GENERAL.~zk32~PKD"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.ours) board.write(QLatin1String(c.ours), QByteArray(582, 'n'));
        QString error;
        EXPECT_TRUE(WaitForPackers(QStringLiteral("RunBbs"), 300, error)) << error.toStdString();
        for (const QString& f : sysops) EXPECT_EQ(board.read(f), bytes) << f.toStdString();
        EXPECT_EQ(board.read(QStringLiteral("db/GENERAL.BIN")), QByteArray("the base's texts"));
        EXPECT_EQ(board.read(QStringLiteral("db/GENERAL.DAT")), QByteArray(582, '\0'));
        if (c.ours) {
            EXPECT_FALSE(board.exists(QLatin1String(c.ours)));
        }
    }
}

}  // namespace
