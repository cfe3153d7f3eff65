// One node's damaged files take that node out of service, not the board:
// a real server with node 1's batch, folder, connection file or tracking
// file spoiled greets its callers on nodes 2 to 4, says once in its event
// log (and error log) why node 1 is out, and turns nobody away as an
// "Invalid Session". An IP list it cannot read refuses callers as such, not
// as blocked addresses.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <linux/capability.h>
#include <memory>
#include <vector>

#include "tests/common/Accounts.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
const QByteArray kBusy("You have reached Test Board.\r\nAll nodes are currently busy. Please try again later.\r\n");
constexpr int kWaitMs = 30000;

// Calls in and answers the negotiation; `greeted` once the board greets.
// A call the accept lock leaves in the queue is taken in its turn.
std::unique_ptr<RawCaller> callIn(quint16 port, bool& greeted) {
    auto c = std::make_unique<RawCaller>(port);
    greeted = false;
    if (!c->readUntil(kNegotiation, kWaitMs)) return c;
    QDeadlineTimer deadline(kWaitMs);
    qint64 at = 0;
    while (at < kDoEcho.size() && !c->closed && !deadline.hasExpired()) {
        at += c->sendSome(kDoEcho.constData() + at, kDoEcho.size() - at);
        c->waitReadable(5);
        c->read();
    }
    greeted = c->readUntil(kGreeting, kWaitMs);
    return c;
}

// Calls in and waits until the server hangs up; what it sent.
QByteArray refusedCall(quint16 port) {
    RawCaller c(port);
    QDeadlineTimer deadline(kWaitMs);
    while (!c.closed && !deadline.hasExpired()) {
        c.waitReadable(50);
        c.read();
    }
    EXPECT_TRUE(c.closed) << "the server did not hang up";
    return c.got;
}

int eventLines(const ServerBoard& board, const QString& text) {
    int n = 0;
    for (const QString& l : board.eventLog()) n += l.contains(text);
    return n;
}

class DamagedNode : public ::testing::Test {
protected:
    void startServer() {
        ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    }
    quint16 port() const { return quint16(cfg.telnetport); }
    std::unique_ptr<RawCaller> call(bool& greeted) { return callIn(port(), greeted); }
    int eventLines(const QString& text) const { return ::eventLines(board, text); }

    EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", "2000"};
    ServerBoard board;
    Zelk32Cfg cfg = board.prepareForServer();
    ServerProcess server{board};
};

struct Damage {
    const char* what;
    const char* file;    // below the board's root
    const char* shown;   // the file as the logs name it, after the board's drive
    const char* reason;  // what the logs say of it
    bool folder;         // a folder in its place, else a file
};

// Calls three times with node 1 out of service: each caller is greeted on
// nodes 2, 3 and 4, a fourth finds none free, and node 1's fault is said
// once, naming `shown` and `reason`.
void expectNodeOneOutOfService(ServerBoard& b, ServerProcess& s, quint16 port, const QString& shown,
                               const QString& reason) {
    std::vector<std::unique_ptr<RawCaller>> callers;
    for (int node = 2; node <= 4; ++node) {
        bool greeted = false;
        callers.push_back(callIn(port, greeted));
        EXPECT_TRUE(greeted) << "node " << node << ": " << callers.back()->got.toStdString() << "\n"
                             << s.log().toStdString();
        EXPECT_TRUE(s.log().contains(QStringLiteral("(%1) Connection Accepted [127.0.0.1]").arg(node)))
            << s.log().toStdString();
    }
    // Every node that can serve is taken: the next caller is told so.
    EXPECT_EQ(refusedCall(port), kBusy);

    const QString log = s.log();
    EXPECT_FALSE(log.contains(QStringLiteral("(1) Connection Accepted"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Invalid Session"))) << log.toStdString();
    int out = 0;
    for (const QString& l : b.eventLog())
        if (l.contains(QStringLiteral("(1) Node Out Of Service: "))) {
            ++out;
            EXPECT_TRUE(l.contains(shown)) << l.toStdString();
            EXPECT_TRUE(l.contains(reason)) << l.toStdString();
        }
    EXPECT_EQ(out, 1) << log.toStdString();
    EXPECT_EQ(b.errorLogLines().filter(QStringLiteral("Node 1 is out of service: ")).size(), 1)
        << b.errorLogLines().join(QLatin1Char('\n')).toStdString();
}

// A table of the damaged files per node: each time node 1 is out and the
// three callers are greeted on nodes 2, 3 and 4; a fourth finds none free.
TEST(DamagedNodes, OneNodesDamagedFileLeavesTheOtherNodesServing) {
    const EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", "2000"};
    const Damage damages[] = {
        {"the batch file a folder", "main/ZK32N1.BAT", "ZK32N1.BAT", "is a folder", true},
        {"the node's folder a file", "temp/N1", "N1", "is a file, not a folder", false},
        {"the connection file a folder", "temp/N1/TCPIP.CFG", "TCPIP.CFG", "is a folder", true},
        {"the tracking file a folder", "temp/ZELK32.1", "ZELK32.1", "is a folder", true},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        ServerBoard b;
        Zelk32Cfg c = b.prepareForServer();
        if (d.folder) {
            ASSERT_TRUE(QDir().mkpath(b.path(QString::fromLatin1(d.file))));
        } else {
            b.write(QString::fromLatin1(d.file), "not a folder");
        }
        ServerProcess s(b);
        ASSERT_TRUE(s.start()) << s.process.readAllStandardError().toStdString();
        expectNodeOneOutOfService(b, s, quint16(c.telnetport), QLatin1String(d.shown), QLatin1String(d.reason));
        // Nothing took the damaged file's place.
        EXPECT_EQ(QFileInfo(b.path(QString::fromLatin1(d.file))).isDir(), d.folder);
    }
}

// The server runs as an account that may not read or write one of node 1's
// files in turn (another account's, mode 000; the node's folder another
// account's, closed to others): node 1 is out of service, said once with
// the file and why, and every caller is greeted on the other nodes. Mended,
// node 1 serves again.
TEST(DamagedNodes, ANodeFileTheServerMayNotUseIsDamageToo) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "giving a file to another account needs root";
    if (!accounts::canDropCapabilities()) GTEST_SKIP() << "root may not give up its right to any file here";
    const EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", "2000"};
    const accounts::Account other = accounts::unprivileged();
    struct Row {
        const char* what;
        const char* file;  // below the board's root
        const char* shown;
        const char* reason;
        int mode;
        bool folder;
    };
    const Row rows[] = {
        {"the batch file", "main/ZK32N1.BAT", "ZK32N1.BAT", "may be neither read nor written", 0, false},
        {"the connection file", "temp/N1/TCPIP.CFG", "TCPIP.CFG", "may be neither read nor written", 0, false},
        {"the tracking file", "temp/ZELK32.1", "ZELK32.1", "Permission denied", 0, false},
        {"the tracking file, read-only", "temp/ZELK32.1", "ZELK32.1", "is read-only", 0444, false},
        {"the node's folder", "temp/N1", "N1", "no file may be made or moved in", 0755, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ServerBoard b;
        Zelk32Cfg c = b.prepareForServer();
        const QString host = b.path(QString::fromLatin1(r.file));
        ASSERT_TRUE(QDir().mkpath(r.folder ? host : QFileInfo(host).path()));
        if (!r.folder) b.write(QString::fromLatin1(r.file), "1\r\n0\r\n0\r\n0\r\n");
        ASSERT_TRUE(accounts::setOwner(host, other, r.mode));
        ServerProcess s(b);
        s.process.setChildProcessModifier([] {
            if (!accounts::dropCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})) ::_exit(125);
        });
        ASSERT_TRUE(s.start()) << s.process.readAllStandardError().toStdString();
        expectNodeOneOutOfService(b, s, quint16(c.telnetport), QLatin1String(r.shown), QLatin1String(r.reason));
        EXPECT_EQ(accounts::ownerOf(host), (accounts::Owner{other.uid, other.gid, r.mode})) << "left as it was";

        // Mended (the file the server's own, or gone), node 1 serves again.
        if (r.folder)
            ASSERT_TRUE(accounts::setOwner(host, {0, 0}, 0755));
        else
            ASSERT_TRUE(QFile::remove(host));
        bool greeted = false;
        auto next = callIn(quint16(c.telnetport), greeted);
        EXPECT_TRUE(greeted) << next->got.toStdString() << s.log().toStdString();
        EXPECT_TRUE(s.log().contains(QStringLiteral("(1) Connection Accepted"))) << s.log().toStdString();
    }
}

// Once the damage is mended, node 1 serves again; damaged anew, it is said
// again.
TEST_F(DamagedNode, AMendedNodeServesAgain) {
    ASSERT_TRUE(QDir().mkpath(board.path(QStringLiteral("main/ZK32N1.BAT"))));
    startServer();
    bool greeted = false;
    {
        auto first = call(greeted);
        EXPECT_TRUE(greeted);
        EXPECT_TRUE(server.log().contains(QStringLiteral("(2) Connection Accepted")));
    }
    ASSERT_TRUE(QDir().rmdir(board.path(QStringLiteral("main/ZK32N1.BAT"))));
    auto second = call(greeted);
    EXPECT_TRUE(greeted) << second->got.toStdString();
    EXPECT_TRUE(server.log().contains(QStringLiteral("(1) Connection Accepted"))) << server.log().toStdString();
    EXPECT_EQ(eventLines(QStringLiteral("(1) Node Out Of Service: ")), 1);
}

// An IP list that cannot be read refuses every caller, each logged as
// refused for that reason, the list's fault told once in the error log.
TEST_F(DamagedNode, AnUnreadableIpListIsNoBlockedAddress) {
    ASSERT_TRUE(QDir().mkpath(board.path(QStringLiteral("main/ZELK32IP.DAT"))));
    startServer();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(refusedCall(port()), QByteArray()) << "a refused caller is sent nothing";
    ASSERT_TRUE(pumpUntil([&] { return eventLines(QStringLiteral("Connection Refused (")) == 2; }));
    EXPECT_EQ(eventLines(QStringLiteral("(1) Connection Refused (IP List Cannot Be Read) [127.0.0.1]")), 2)
        << server.log().toStdString();
    EXPECT_EQ(eventLines(QStringLiteral("Blocked IP")), 0);
    EXPECT_EQ(board.errorLogLines().filter(QStringLiteral("ZELK32IP.DAT")).size(), 1)
        << board.errorLogLines().join(QLatin1Char('\n')).toStdString();
}

}  // namespace

namespace {

// A running server whose node files are made links, each to a file outside
// the board, to a folder outside, or to nothing, between its start and a
// call: the caller is greeted (on node 1, the link itself replaced, or on a
// node that can serve), and what the link leads to never changes.
TEST(DamagedNodes, ALinkAtANodesFileIsNeverWrittenThrough) {
    const EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", "2000"};
    const char* names[] = {"main/ZK32N1.BAT", "temp/N1/TCPIP.CFG", "temp/ZELK32.1"};
    enum class Link { ToFile, ToFolder, Dangling };
    for (const char* name : names)
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling}) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(link == Link::ToFile ? "a link to a file outside" : link == Link::ToFolder ? "a link to a folder outside" : "a dangling link");
        ServerBoard b;
        Zelk32Cfg c = b.prepareForServer();
        b.write("outside/VICTIM.TXT", "a file outside the board");
        ASSERT_TRUE(QDir().mkpath(b.path("outside/FOLDER")) && QDir().mkpath(b.path("temp/N1")));
        ServerProcess s(b);
        ASSERT_TRUE(s.start()) << s.process.readAllStandardError().toStdString();
        const QString target = link == Link::ToFile ? b.path("outside/VICTIM.TXT")
                               : link == Link::ToFolder ? b.path("outside/FOLDER")
                                                        : b.path("outside/NOTHING");
        ASSERT_TRUE(QFile::link(target, b.path(QString::fromLatin1(name))));

        bool greeted = false;
        std::unique_ptr<RawCaller> caller = callIn(quint16(c.telnetport), greeted);
        EXPECT_TRUE(greeted) << caller->got.toStdString() << "\n" << s.log().toStdString();
        caller.reset();

        EXPECT_EQ(b.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(b.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.path("outside/NOTHING")));
        EXPECT_EQ(QDir(b.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM.TXT"}));
        EXPECT_FALSE(s.log().contains(QStringLiteral("Invalid Session"))) << s.log().toStdString();
    }
}

}  // namespace
