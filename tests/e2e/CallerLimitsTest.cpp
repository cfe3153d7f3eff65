// What a caller cannot do to a real server: grow it by calling again and
// again while every node is held, or get telnet commands to the board as
// data by leaving them unfinished.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

#include "tests/common/Sanitizers.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
const QByteArray kBusy("You have reached Test Board.\r\nAll nodes are currently busy. Please try again later.\r\n");
constexpr int kWaitMs = 30000;
// The negotiation's wait, shortened for these servers.
constexpr int kNegotiationLimitMs = 2000;

class CallerLimits : public ::testing::Test {
protected:
    // A server with `nodes` telnet nodes.
    void startServer(int nodes) {
        cfg = board.prepareForServer();
        cfg.maxconnections = qint16(nodes);
        board.writeServerCfg(cfg);
        ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    }
    quint16 port() const { return quint16(cfg.telnetport); }

    // Calls in, answers the negotiation (with `after` in the same write) and
    // waits for the board's greeting when `greet` says so.
    std::unique_ptr<RawCaller> call(const QByteArray& after = {}, bool greet = true) {
        auto c = std::make_unique<RawCaller>(port());
        EXPECT_TRUE(c->readUntil(kNegotiation, kWaitMs));
        const QByteArray answer = kDoEcho + after;
        qint64 at = 0;
        QDeadlineTimer deadline(kWaitMs);
        while (at < answer.size() && !c->closed && !deadline.hasExpired()) {
            at += c->sendSome(answer.constData() + at, answer.size() - at);
            c->waitReadable(5);
            c->read();
        }
        if (greet) {
            EXPECT_TRUE(c->readUntil(kGreeting, kWaitMs)) << c->got.toStdString();
        }
        return c;
    }

    // The server has read all that the caller sent: the receiving end's
    // queue in the system's table of connections is empty.
    bool allRead(const RawCaller& c) const {
        sockaddr_in me{};
        socklen_t len = sizeof me;
        if (::getsockname(c.fd, reinterpret_cast<sockaddr*>(&me), &len) != 0) return false;
        const QByteArray local = ":" + QByteArray::number(port(), 16).toUpper().rightJustified(4, '0');
        const QByteArray remote = ":" + QByteArray::number(ntohs(me.sin_port), 16).toUpper().rightJustified(4, '0');
        QFile f(QStringLiteral("/proc/net/tcp"));
        if (!f.open(QIODevice::ReadOnly)) return false;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> col = line.simplified().split(' ');
            if (col.size() > 4 && col[1].endsWith(local) && col[2].endsWith(remote))
                return col[4].split(':').value(1).toLongLong(nullptr, 16) == 0;
        }
        return false;
    }

    // Sends all of `bytes`, reading meanwhile; false when the line closed first.
    static bool sendAll(RawCaller& c, const QByteArray& bytes) {
        qint64 at = 0;
        QDeadlineTimer deadline(kWaitMs);
        while (at < bytes.size() && !c.closed && !deadline.hasExpired()) {
            at += c.sendSome(bytes.constData() + at, bytes.size() - at);
            c.waitReadable(2);
            c.read();
        }
        return at == bytes.size();
    }

    // `count` callers, up to eight at a time, each refused with the busy
    // text; the count of those that got anything else.
    int refused(int count) {
        std::vector<std::unique_ptr<RawCaller>> open;
        int started = 0, wrong = 0;
        QDeadlineTimer deadline(10 * kWaitMs);
        while ((started < count || !open.empty()) && !deadline.hasExpired()) {
            while (open.size() < 8 && started < count) {
                open.push_back(std::make_unique<RawCaller>(port()));
                ++started;
            }
            open.front()->waitReadable(2);
            for (auto it = open.begin(); it != open.end();) {
                (*it)->read();
                if (!(*it)->closed) {
                    ++it;
                    continue;
                }
                wrong += (*it)->got != kBusy;
                it = open.erase(it);
            }
        }
        return wrong + int(open.size()) + (count - started);
    }

    EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", QByteArray::number(kNegotiationLimitMs)};
    ServerBoard board;
    Zelk32Cfg cfg;
    ServerProcess server{board};
};

// The resident size, in KB, of what a sanitized server allocated: the
// mappings of AddressSanitizer's heap, which holds every block the program
// allocates (with the sanitizer's red zones around it), and nothing of the
// sanitizer's own keeping (on x86-64 Linux the heap lies at 0x600000000000,
// 4 TB long). -1 where no such mapping is found.
qint64 sanitizedHeapKB(qint64 pid) {
    constexpr quint64 kLow = 0x600000000000ULL, kHigh = kLow + 0x40000000000ULL;
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qint64 kb = -1;
    bool inHeap = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        if (dash > 0 && line.indexOf(' ') > dash && !line.endsWith(" kB")) {
            bool ok = false;
            const quint64 low = line.left(dash).toULongLong(&ok, 16);
            if (ok) inHeap = low >= kLow && low < kHigh;
        } else if (inHeap && line.startsWith("Rss:")) {
            kb = std::max<qint64>(kb, 0) + line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return kb;
}

// The one node is held by a caller; callers who come meanwhile are told so
// and hung up. The server's memory does not grow with them: after a warm-up
// that fills the debug pane's scroll-back, 5,000 more add less than a megabyte;
// and ended by SIGTERM it ends cleanly. The longest case of all, so an entry
// of its own that shares its time with no other case.
//
// A sanitized server (scripts/sanitize.sh) is measured otherwise. It holds
// each freed block back in AddressSanitizer's quarantine, a use after the
// free to catch, up to 256 MB: its resident size grows by what the callers'
// work freed (some 125 MB over the 5,000), not by what it keeps; there the
// quarantine is left out, so that freed memory is taken again as without the
// sanitizer, and its allocator gives free pages back at once. Its own keeping
// (the allocation stacks it records, its tables) grows by some 150 bytes a
// caller outside its heap, so what is measured is the heap alone, which holds
// all the server allocates. That heap still grows by 2 to 3 MB over the
// first 5,000 callers and, on a busy machine, by a megabyte or so over the
// next, then less: it is measured over three runs of 5,000 callers, and the
// smallest growth counts. What the server itself keeps grows in each (400
// bytes a caller: some 1.8 MB a run) and still fails the bound; and memory
// it loses is told by the leak check at its end, in the exit status.
using CallerMemory = CallerLimits;
TEST_F(CallerMemory, RefusedCallersDoNotGrowTheServer) {
    cfg = board.prepareForServer();
    cfg.maxconnections = 1;
    board.writeServerCfg(cfg);
    QProcessEnvironment env = ServerProcess::environment();
    if (sanitizers::kBuilt)
        env = sanitizers::withOption(env, QStringLiteral("quarantine_size_mb=0:allocator_release_to_os_interval_ms=0"));
    ASSERT_TRUE(ServerProcess::startIn(server.process, board, env)) << server.process.readAllStandardError().toStdString();
    const auto sizeKB = [&] {
        return sanitizers::kBuilt ? sanitizedHeapKB(server.process.processId()) : server.residentKB();
    };
    std::unique_ptr<RawCaller> holder = call();
    ASSERT_EQ(refused(1200), 0);
    qint64 grownKB = -1;
    QStringList seen;
    for (int run = 0; run < (sanitizers::kBuilt ? 3 : 1); ++run) {
        const qint64 warmKB = sizeKB();
        ASSERT_GT(warmKB, 0);
        ASSERT_EQ(refused(5000), 0);
        const qint64 afterKB = sizeKB();
        seen << QStringLiteral("from %1 KB to %2 KB").arg(warmKB).arg(afterKB);
        grownKB = grownKB < 0 ? afterKB - warmKB : std::min(grownKB, afterKB - warmKB);
    }
    RecordProperty("grownKB", int(grownKB));
    EXPECT_LT(grownKB, 1024) << "over 5,000 callers: " << seen.join(QStringLiteral(", ")).toStdString();
    ASSERT_EQ(server.process.state(), QProcess::Running);
    ASSERT_EQ(::kill(pid_t(server.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.process.waitForFinished(60000));
    EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process.exitCode(), 0) << server.process.readAllStandardError().toStdString();
}

const QByteArray kSubStart("\xFF\xFA\x18", 3);
const QByteArray kSubEnd("\xFF\xF0", 2);
const QByteArray kLoneIac("\xFF", 1);

// Commands left unfinished when the caller's answer ends the negotiation: the
// rest of the command is read by the server, and only what follows it
// reaches the board.
struct Unfinished {
    const char* name;
    QByteArray withAnswer, later;
};

class UnfinishedAtTheAnswer : public CallerLimits, public ::testing::WithParamInterface<Unfinished> {};

TEST_P(UnfinishedAtTheAnswer, OnlyWhatFollowsTheCommandReachesTheBoard) {
    startServer(4);
    const Unfinished& u = GetParam();
    std::unique_ptr<RawCaller> c = call(u.withAnswer, false);
    // What comes with the answer is the negotiation's; the rest is sent once
    // the server has read that.
    ASSERT_TRUE(pumpUntil([&] { return allRead(*c); }));
    ASSERT_TRUE(sendAll(*c, u.later + "hello\r\n"));
    ASSERT_TRUE(c->readUntil("You typed: hello\r\n", kWaitMs)) << c->got.toStdString();
    const QByteArray board = c->got.mid(c->got.indexOf(kGreeting) + kGreeting.size());
    EXPECT_EQ(board, QByteArray("hello\r\nYou typed: hello\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnfinishedAtTheAnswer,
    ::testing::Values(Unfinished{"LoneIac", kLoneIac, "x"},
                      Unfinished{"SubNegotiation", kSubStart + "ANSI", QByteArray(3000, 'j') + kSubEnd},
                      Unfinished{"OptionCommand", QByteArray("\xFF\xFB", 2), "\x22"}),
    [](const ::testing::TestParamInfo<Unfinished>& info) { return std::string(info.param.name); });

// A sub-negotiation of a megabyte that never ends, begun with the answer or
// once the board runs: the caller is hung up, and nothing of it reaches the
// board; the node is free again.
TEST_F(CallerLimits, ASubNegotiationWithoutEndIsHungUpAndNothingOfItReachesTheBoard) {
    startServer(4);
    const QByteArray junk = kSubStart + QByteArray(1 << 20, 'j');
    for (bool atAnswer : {true, false}) {
        SCOPED_TRACE(atAnswer ? "begun with the answer" : "begun on the board");
        std::unique_ptr<RawCaller> c = call(atAnswer ? junk : QByteArray(), !atAnswer);
        if (!atAnswer) {
            // A lone IAC on the board's line takes the byte after it along.
            sendAll(*c, "A" + kLoneIac + "xB\r\n");
            EXPECT_TRUE(c->readUntil("AB\r\nYou typed: AB\r\n", kWaitMs)) << c->got.toStdString();
        }
        const qsizetype from = c->got.size();
        if (!atAnswer) sendAll(*c, junk);
        EXPECT_TRUE(pumpUntil([&] {
            c->read();
            return c->closed;
        })) << "the caller was not hung up";
        const QByteArray board = c->got.mid(from);
        EXPECT_FALSE(board.contains('j')) << board.left(200).toStdString();
        EXPECT_TRUE(pumpUntil([&] { return server.nodeStatus(1).trimmed() == QStringLiteral("Waiting..."); }));
        EXPECT_TRUE(pumpUntil([&] { return !this->board.exists(QStringLiteral("temp/ZELK32.1")); }));
    }
}

}  // namespace
