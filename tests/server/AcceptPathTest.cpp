// The accept path driven in the test process: callers are real sockets on
// 127.0.0.1, the server's clock stands at 05:48:06.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>

#include <optional>
#include <utility>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/HeldFile.h"
#include "tests/common/LoopPulse.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/SilentNameServer.h"

namespace {


QByteArray expectedBanner() {
    return QByteArray("\x1B[2J\x1B[1;1H\x1B[0;1m\xC4\xC4\x1B[0m\xC4\xC4\x1B[1;30m\xC4\x1B[36mZELK32 \x1B[0;36mv3.0.060711 - ") +
           "The Zelkboard telnet server\x1B[0m\r\n";
}

// A caller: collects what arrives and notes the hang-up.
struct Caller : QObject {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    bool answerEcho = false;
    std::function<void()> onBanner;
    explicit Caller(quint16 port) {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            const bool hadBanner = got.contains("\r\n");
            got += socket.readAll();
            if (!hadBanner && got.contains("\r\n") && onBanner) onBanner();
            if (answerEcho && got.contains(kNegotiation)) {
                answerEcho = false;
                socket.write("\xFF\xFD\x01");
            }
        });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
};

// A running server on a throw-away board.
struct Rig {
    Rig(const std::function<void(Zelk32Cfg&)>& adjust = {}) {
        cfg = ServerBoard::serverCfg();
        cfg.autoload = 0;  // no LOADBBS.BAT: a node start fails
        if (adjust) adjust(cfg);
        board.writeServerCfg(cfg);
        for (qint16 n = 0; n <= 4; ++n) {
            qint16 flag = 0;
            PutControlDat(n, idleNode(0), flag);
        }
        window = makeServerWindow();
        window->setHooks(std::make_unique<RecordingHooks>(&calls));
        loaded = window->Form_Load({}) == frmMain::LoadResult::Running;
        window->Timer1_Timer();
    }
    ~Rig() {
        window.reset();
        ConnectingNode = 0;
    }
    QString log() const { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); }
    QString lastLog() const {
        const QStringList l = log().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return l.value(l.size() - 1).mid(25);
    }
    // Calls in and waits until the server has hung up.
    QByteArray call() {
        Caller c(window->listenPort());
        EXPECT_TRUE(pumpUntil([&] { return c.closed; })) << "the server did not hang up";
        return c.got;
    }
    void allNodesBusy() {
        for (int n = 1; n <= 4; ++n) board.write(QStringLiteral("temp/ZELK32.%1").arg(n), "1\r\n1\r\n0\r\n1\r\n");
    }

    ServerBoard board;
    ui::Script script;
    Zelk32Cfg cfg;
    QStringList calls;
    std::unique_ptr<frmMain> window;
    bool loaded = false;
};

TEST(Accept, RefusalsInTheirOrder) {
    const QByteArray offline =
        "You have reached Test Board.\r\nThe BBS is currently down for maintenance. Please try again later.\r\n";
    const QByteArray netTime =
        "You have reached Test Board.\r\nThe BBS is currently down for network traffic. Please try again later.\r\n";
    const QByteArray busy = "You have reached Test Board.\r\nAll nodes are currently busy. Please try again later.\r\n";
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        QByteArray received;
        const char* debug;
        const char* logLine;
    };
    const Case cases[] = {
        {"blocked address, even offline",
         [](Rig& t) {
             t.board.write(QStringLiteral("main/ZELK32IP.DAT"), "127.0.0.*      ");
             t.window->mnuFileServerOffline_Click();
         },
         "", "05:48:06 : Connection Refused (Blocked IP) [127.0.0.1]",
         "(1) Connection Refused (Blocked IP) [127.0.0.1]"},
        {"an IP list that cannot be read, even offline",
         [](Rig& t) {
             QDir().mkpath(t.board.path(QStringLiteral("main"), QStringLiteral("ZELK32IP.DAT")));
             t.window->mnuFileServerOffline_Click();
         },
         "", "05:48:06 : Connection Refused (IP List Cannot Be Read) [127.0.0.1]",
         "(1) Connection Refused (IP List Cannot Be Read) [127.0.0.1]"},
        {"offline, built-in text", [](Rig& t) { t.window->mnuFileServerOffline_Click(); }, offline,
         "05:48:06 : Connection Refused (Server Offline)", "(1) Connection Refused (Server Offline) [127.0.0.1]"},
        {"offline, the sysop's text",
         [](Rig& t) {
             t.board.write(QStringLiteral("txt/OFFLINE.TXT"), "Closed for the day.");
             t.window->mnuFileServerOffline_Click();
         },
         "Closed for the day.\r\n", "05:48:06 : Connection Refused (Server Offline)",
         "(1) Connection Refused (Server Offline) [127.0.0.1]"},
        {"offline comes before the node count",
         [](Rig& t) {
             t.allNodesBusy();
             t.window->mnuFileServerOffline_Click();
         },
         offline, "05:48:06 : Connection Refused (Server Offline)",
         "(0) Connection Refused (Server Offline) [127.0.0.1]"},
        {"network-only time, blank file counts as missing",
         [](Rig& t) {
             t.board.write(QStringLiteral("txt/NETONLY.TXT"), "   \r\n  \r\n");
             MainConfig.netlowtime = QStringLiteral("05:00");
             MainConfig.nethightime = QStringLiteral("06:00");
         },
         netTime, "05:48:06 : Connection Refused (Net Time)", "(1) Connection Refused (Net Time) [127.0.0.1]"},
        {"network-only time, the sysop's text",
         [](Rig& t) {
             t.board.write(QStringLiteral("txt/NETONLY.TXT"), "Mail hour.");
             MainConfig.netlowtime = QStringLiteral("05:48");
             MainConfig.nethightime = QStringLiteral("05:49");
         },
         "Mail hour.\r\n", "05:48:06 : Connection Refused (Net Time)", "(1) Connection Refused (Net Time) [127.0.0.1]"},
        {"no free node", [](Rig& t) { t.allNodesBusy(); }, busy,
         "05:48:06 : Connection Refused (No Available Node)",
         "(0) Connection Refused (No Available Node) [127.0.0.1]"},
        {"no free node, the sysop's text",
         [](Rig& t) {
             t.allNodesBusy();
             t.board.write(QStringLiteral("txt/BUSY.TXT"), "Full up!\r\nLater.");
         },
         "Full up!\r\nLater.\r\n", "05:48:06 : Connection Refused (No Available Node)",
         "(0) Connection Refused (No Available Node) [127.0.0.1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig t;
        ASSERT_TRUE(t.loaded);
        c.arrange(t);
        EXPECT_EQ(t.call(), c.received);
        EXPECT_TRUE(DebugPane::instance().text().endsWith(QLatin1String(c.debug) + QStringLiteral("\r\n")));
        EXPECT_EQ(t.lastLog(), QLatin1String(c.logLine));
        EXPECT_TRUE(t.window->timer(1).isActive()) << "the housekeeping timer runs again";
        EXPECT_FALSE(t.board.exists(QStringLiteral("dat/BBS.LOG"))) << "a refused caller is not in the board's log";
    }
}

TEST(Accept, StoppedServerAnswersNothingAndLogsNothing) {
    Rig t;
    ASSERT_TRUE(t.loaded);
    t.window->mnuFileServerStop_Click();
    const QString log = t.log(), debug = DebugPane::instance().text();
    EXPECT_EQ(t.call(), QByteArray());
    EXPECT_EQ(t.log(), log);
    EXPECT_EQ(DebugPane::instance().text(), debug);
}

TEST(Accept, NetworkOnlyWindowBoundaries) {
    struct Case {
        const char* low;
        const char* high;
        QTime at;
        bool netTime;
    };
    const Case cases[] = {
        {"02:00", "04:00", QTime(1, 59, 59), false}, {"02:00", "04:00", QTime(2, 0, 0), true},
        {"02:00", "04:00", QTime(3, 59, 59), true},  {"02:00", "04:00", QTime(4, 0, 0), false},
        {"23:00", "01:00", QTime(23, 30, 0), false}, {"00:00", "04:00", QTime(2, 0, 0), false},
    };
    for (const Case& c : cases) {
        Rig t;
        ASSERT_TRUE(t.loaded);
        // With every node busy, a caller outside the window gets the busy text.
        t.allNodesBusy();
        MainConfig.netlowtime = QLatin1String(c.low);
        MainConfig.nethightime = QLatin1String(c.high);
        plat::Clock::setFixed(QDateTime(QDate(2026, 12, 14), c.at));
        const QByteArray got = t.call();
        EXPECT_EQ(got.contains("network traffic"), c.netTime) << c.low << "-" << c.high << " at "
                                                            << c.at.toString().toStdString();
        EXPECT_EQ(got.contains("currently busy"), !c.netTime);
    }
}

TEST(Accept, CallerDuringThePathWaitsItsTurnAndFailedStartIsInvalidSession) {
    Rig t;
    ASSERT_TRUE(t.loaded);
    const quint16 port = t.window->listenPort();
    Caller first(port);
    first.answerEcho = true;
    std::unique_ptr<Caller> during;
    first.onBanner = [&] {
        during = std::make_unique<Caller>(port);
        during->answerEcho = true;
    };
    ASSERT_TRUE(pumpUntil([&] { return first.closed && during && during->closed; }));

    EXPECT_EQ(first.got, expectedBanner() + kNegotiation) << "nothing is sent on the Invalid Session road";
    // The caller who came while the first was taken in waited in the queue
    // and was served next, on the other node.
    EXPECT_EQ(during->got, expectedBanner() + kNegotiation);
    EXPECT_TRUE(t.log().contains(QStringLiteral("(1) Connection Refused (Invalid Session) [127.0.0.1]")));
    EXPECT_EQ(t.log().count(QStringLiteral("Connection Accepted [127.0.0.1]")), 2);
    EXPECT_TRUE(DebugPane::instance().text().contains(QStringLiteral("05:48:06 : Node 1 Started By IP 127.0.0.1\r\n")));
    EXPECT_TRUE(DebugPane::instance().text().contains(QStringLiteral("05:48:06 : Connection Refused (Invalid Session) [1]\r\n")));
    EXPECT_TRUE(t.log().contains(QStringLiteral("(1) Connection Accepted [127.0.0.1]")));
    const QString rule = QString(40, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_TRUE(QString::fromLatin1(t.board.read(QStringLiteral("dat/BBS.LOG")))
                    .startsWith(rule + QStringLiteral("ZELK32 Telnet Connection\r\n"
                                                      "CH 1 05:48:06 - Telnet Login IP: 127.0.0.1 Hostname: Unknown\r\n") +
                                rule));
    EXPECT_TRUE(t.board.exists(QStringLiteral("temp/N1/TCPIP.CFG")));
    EXPECT_FALSE(t.board.exists(QStringLiteral("temp/ZELK32.1"))) << "a node that did not start stays free";
    // ... but is passed over while a node that has not failed is free.
    EXPECT_EQ(t.window->GetFreeSocket(), 3);

    // The lock is free once a path is done; the next caller is served at
    // once, without waiting for the housekeeping tick.
    EXPECT_EQ(ConnectingNode, 0);
    EXPECT_TRUE(NegotiatingNodes.isEmpty());
    Caller next(port);
    next.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return next.closed; }));
    EXPECT_TRUE(next.got.startsWith(expectedBanner()));
}

TEST(Accept, SilentCallerHoldsUpNobodyElse) {
    Rig t;
    ASSERT_TRUE(t.loaded);
    const quint16 port = t.window->listenPort();
    Caller silent(port);
    ASSERT_TRUE(pumpUntil([&] { return silent.got.contains(kNegotiation); }));
    EXPECT_TRUE(IsUserOnline(1)) << "a node in its negotiation is busy";
    QElapsedTimer waited;
    waited.start();
    Caller other(port);
    other.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return other.closed; }));
    EXPECT_LT(waited.elapsed(), 2000);
    EXPECT_TRUE(other.got.startsWith(expectedBanner() + kNegotiation));
    EXPECT_FALSE(silent.closed) << "the silent caller still waits out its own negotiation";
    // Its wait ends at five whole seconds of the clock, well before five
    // real seconds have passed.
    plat::Clock::advance(5);
    QElapsedTimer sinceAdvance;
    sinceAdvance.start();
    EXPECT_TRUE(pumpUntil([&] { return silent.closed; }, 7000));
    EXPECT_LT(sinceAdvance.elapsed(), 3000);
}

// The clock stands still (the board's clock is fixed): the wait for a
// client that never answers still ends at its real-time limit, here cut
// short from five seconds.
TEST(Accept, AStandingClockHoldsNoNegotiationPastItsRealLimit) {
    constexpr int kRealLimitMs = 600;
    const EnvScope limit("ZELK_NEGOTIATION_LIMIT", QByteArray::number(kRealLimitMs));
    Rig t;
    ASSERT_TRUE(t.loaded);
    Caller silent(t.window->listenPort());
    ASSERT_TRUE(pumpUntil([&] { return silent.got.contains(kNegotiation); }));
    QElapsedTimer waited;
    waited.start();
    const QDateTime before = plat::Clock::now();
    ASSERT_TRUE(pumpUntil([&] { return silent.closed; }, 30000));
    EXPECT_GE(waited.elapsed(), kRealLimitMs - 100);
    EXPECT_EQ(plat::Clock::now(), before) << "the clock stood still throughout";
    EXPECT_TRUE(silent.got.startsWith(expectedBanner() + kNegotiation));
    EXPECT_TRUE(NegotiatingNodes.isEmpty());
}

TEST(Accept, HostNameShownWhenResolutionIsOn) {
    Rig t([](Zelk32Cfg& c) { c.resolvehostname = 1; });
    ASSERT_TRUE(t.loaded);
    Caller c(t.window->listenPort());
    c.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return c.closed; }));
    const QByteArray ask("\x1B[1;30mResolving Hostname... \x1B[0m");
    ASSERT_TRUE(c.got.startsWith(expectedBanner() + ask));
    const QByteArray rest = c.got.mid(expectedBanner().size() + ask.size());
    const QByteArray host = rest.left(rest.indexOf("\r\n"));
    EXPECT_FALSE(host.isEmpty());
    EXPECT_TRUE(rest.endsWith(kNegotiation));
    EXPECT_TRUE(t.board.read(QStringLiteral("temp/N1/TCPIP.CFG")).contains("\r\n" + host + "\r\n"));
}

TEST(Accept, ANameServerThatNeverAnswersHoldsUpOnlyItsOwnCaller) {
    SilentNameServer dns;
    ASSERT_NE(dns.port(), 0);
    const ResolverScope scope(dns.resolver());
    // A shorter wait for the name than the five seconds of the server; the
    // name server's own client waits ten.
    const int oldLimit = std::exchange(HostLookupLimitMs, 1500);
    const auto putBack = qScopeGuard([oldLimit] { HostLookupLimitMs = oldLimit; });
    Rig t([](Zelk32Cfg& c) { c.resolvehostname = 1; });
    ASSERT_TRUE(t.loaded);
    // The event loop's longest pause while the name server keeps silent.
    LoopPulse pulse;

    const quint16 port = t.window->listenPort();
    const QByteArray ask("\x1B[1;30mResolving Hostname... \x1B[0m");
    Caller first(port);
    first.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return first.got.endsWith(ask); }));
    EXPECT_TRUE(IsUserOnline(1)) << "the node stays the caller's while its name is looked up";
    Caller second(port);
    second.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return second.got.endsWith(ask); }, 3000))
        << "the next caller is taken while the first waits for its name";
    EXPECT_EQ(first.got, expectedBanner() + ask) << "the first caller still waits";

    // Past the time limit both go on as callers whose address has no name.
    ASSERT_TRUE(pumpUntil([&] { return first.closed && second.closed; }, 15000));
    const QByteArray noName = expectedBanner() + ask + "Unable to resolve.\r\n" + kNegotiation;
    EXPECT_EQ(first.got, noName);
    EXPECT_EQ(second.got, noName);
    EXPECT_GE(dns.questions(), 2) << "both questions went to the silent name server";
    EXPECT_LT(pulse.longest(), 2500) << "the event loop stood still while the name server kept silent";
    EXPECT_TRUE(t.log().contains(QStringLiteral("(2) Connection Accepted [127.0.0.1]")));
    EXPECT_TRUE(t.board.read(QStringLiteral("dat/BBS.LOG")).contains("Hostname: Unable to resolve.\r\n"));
    EXPECT_TRUE(t.board.read(QStringLiteral("temp/N1/TCPIP.CFG")).contains("\r\nUnable to resolve.\r\n"));
    EXPECT_TRUE(NegotiatingNodes.isEmpty());
}

TEST(Accept, ANodeIsFreedTheMomentItsBoardEnds) {
    Rig t([](Zelk32Cfg& c) { c.autoload = 1; });
    ASSERT_TRUE(t.loaded);
    t.board.linkStandins();
    // Without the watcher's tick only the end of the node's process can
    // free the node.
    t.window->timer(2).stop();
    const QByteArray greeting("BYE leaves.\r\n");
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        Caller c(t.window->listenPort());
        c.answerEcho = true;
        ASSERT_TRUE(pumpUntil([&] { return c.got.contains(greeting); }, 15000)) << c.got.toStdString();
        ASSERT_TRUE(pumpUntil([] { return NodeProcessId(1) > 0; })) << "the node is tracked";
        const qint64 pid = NodeProcessId(1);
        c.socket.write("BYE\r\n");
        ASSERT_TRUE(pumpUntil([&] { return !plat::isProcessAlive(pid); }, 10000));
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        ASSERT_TRUE(pumpUntil([&] { return !t.board.exists(QStringLiteral("temp/ZELK32.1")); }, 5000));
        EXPECT_LT(sinceEnd.elapsed(), 1000);
        EXPECT_EQ(t.log().count(QStringLiteral("(1) Connection Closed")), call);
        EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : Node 1 Disconnected\r\n")));
        qint16 flag = 0;
        EXPECT_EQ(GetNode(1, flag).status, QStringLiteral("Waiting..."));
        EXPECT_EQ(t.window->GetFreeSocket(), 1);
        EXPECT_FALSE(t.window->timer(2).isActive());
    }
}

// A caller comes while another program packs a base (the base's lock held,
// the pack's new files beside it): the node start waits the pack out with
// the window answering throughout, its title naming the base's lock and that
// a pack holds it; once the pack ends the caller's board starts, what the
// pack left is put right, and the title is the window's own again.
TEST(Accept, ANodeStartWaitsOutAPackWithTheWindowAnswering) {
    Rig t([](Zelk32Cfg& c) { c.autoload = 1; });
    ASSERT_TRUE(t.loaded);
    t.board.linkStandins();
    t.board.write(QStringLiteral("db/GENERAL.DAT"), QByteArray(582, '\0'));
    t.board.write(QStringLiteral("db/GENERAL.~zk32~PKD"), QByteArray(582, 'n'));
    const QString lock = t.board.path(QStringLiteral("db"), QStringLiteral("GENERAL.LCK"));
    HeldFile packer(lock, QStringLiteral(">>"), true);
    ASSERT_TRUE(packer.ready());
    ASSERT_TRUE(heldElsewhere(lock));
    t.window->setWindowTitle(QStringLiteral("ZELK32 - Test Board (4 Nodes)"));
    const QString title = t.window->windowTitle();
    const QString waiting = title + QStringLiteral(" - Waiting for ") + plat::boardPath(lock) +
                            QStringLiteral(", which a pack of the message bases holds");

    // From the moment the title says the wait, the loop's pulse is taken
    // for a second; then the packer lets go. A wait never shown lets go
    // after a while all the same, so the start does not sit out its limit.
    QStringList titles;
    QElapsedTimer clock, inWait;
    clock.start();
    std::optional<LoopPulse> pulse;
    qint64 longest = -1, longestPosted = -1;
    int posted = 0;
    bool released = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString now = t.window->windowTitle();
        if (titles.isEmpty() || titles.last() != now) titles << now;
        if (released) return;
        if (!pulse && now == waiting) {
            pulse.emplace();
            inWait.start();
        }
        if ((pulse && inWait.elapsed() >= 1000) || clock.elapsed() >= 10000) {
            if (pulse) {
                pulse->stop();
                longest = pulse->longest();
                longestPosted = pulse->longestPosted();
                posted = pulse->posted();
            }
            released = true;
            packer.letGo();
        }
    });
    watch.start(10);

    const QByteArray greeting("BYE leaves.\r\n");
    Caller c(t.window->listenPort());
    c.answerEcho = true;
    ASSERT_TRUE(pumpUntil([&] { return c.got.contains(greeting); }, 30000)) << c.got.toStdString();
    EXPECT_TRUE(released);
    EXPECT_GE(longest, 0) << "the title never said the wait:\n" << titles.join('\n').toStdString();
    EXPECT_LT(longest, 100);
    EXPECT_GT(posted, 10);
    EXPECT_GE(longestPosted, 0);
    EXPECT_LT(longestPosted, 100);
    ASSERT_TRUE(pumpUntil([&] { return t.window->windowTitle() == title; }, 5000)) << titles.join('\n').toStdString();
    watch.stop();
    EXPECT_FALSE(t.board.exists(QStringLiteral("db/GENERAL.~zk32~PKD")));
    packer.release();

    ASSERT_TRUE(pumpUntil([] { return NodeProcessId(1) > 0; })) << "the node is tracked";
    const qint64 pid = NodeProcessId(1);
    c.socket.write("BYE\r\n");
    ASSERT_TRUE(pumpUntil([&] { return !plat::isProcessAlive(pid); }, 10000));
}

}  // namespace
