// Silent callers with a real server: callers who connect and send nothing
// take every node of the board; the board ends each call at its idle limit,
// says why, and the nodes are free again for the next caller.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>
#include <vector>

#include "tests/common/EnvScope.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
const QByteArray kBusy("All nodes are currently busy.");
const QByteArray kIdleText("Nothing was typed for 1 second: the idle time limit is reached. Goodbye!\r\n");
constexpr int kIdleLimitMs = 1000;
// The negotiation's wait for a client that never answers, cut short.
constexpr int kNegotiationLimitMs = 300;
// Generous: the machine may be busy.
constexpr int kLimitMs = 60000;

// Reads every caller until each has what `done` asks for; false at the limit.
bool readAllUntil(std::vector<std::unique_ptr<RawCaller>>& callers, const std::function<bool(const RawCaller&)>& done,
                  int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        bool all = true;
        for (auto& c : callers) {
            c->read();
            all = all && done(*c);
        }
        if (all) return true;
        if (deadline.hasExpired()) return false;
        callers.front()->waitReadable(20);
    }
}

TEST(IdleCallers, SilentCallersAreSentOffAtTheIdleLimitAndTheirNodesAreFreeAgain) {
    ServerBoard board;
    const Zelk32Cfg cfg = board.prepareForServer();
    const quint16 port = quint16(cfg.telnetport);
    ASSERT_EQ(cfg.maxconnections, 4);
    EnvScope idle("ZELK_IDLE_LIMIT", QByteArray::number(kIdleLimitMs / 1000));
    EnvScope negotiation("ZELK_NEGOTIATION_LIMIT", QByteArray::number(kNegotiationLimitMs));
    ServerProcess server(board);
    ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();

    // Four callers who answer nothing at all: each gets a node once the
    // negotiation has waited its time, and then sends nothing.
    std::vector<std::unique_ptr<RawCaller>> silent;
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    for (int i = 0; i < 4; ++i) silent.push_back(std::make_unique<RawCaller>(port));
    ASSERT_TRUE(readAllUntil(silent, [](const RawCaller& c) { return c.got.contains(kGreeting) || c.closed; }, kLimitMs));
    QStringList nodes;
    for (size_t i = 0; i < silent.size(); ++i) {
        const RawCaller& c = *silent[i];
        ASSERT_TRUE(c.got.contains(kGreeting)) << "caller " << i << ": " << c.got.toStdString();
        const qsizetype at = c.got.indexOf("You are on node ");
        nodes << QString::fromLatin1(c.got.mid(at + 16, 1));
    }
    nodes.sort();
    EXPECT_EQ(nodes, (QStringList{"1", "2", "3", "4"})) << "the silent callers hold every node";

    // Each silent call ends with the reason, and the line is hung up.
    ASSERT_TRUE(readAllUntil(silent, [](const RawCaller& c) { return c.closed; }, kLimitMs));
    EXPECT_GE(sinceConnect.elapsed(), kIdleLimitMs);
    for (size_t i = 0; i < silent.size(); ++i) {
        const RawCaller& c = *silent[i];
        EXPECT_TRUE(c.got.endsWith(kIdleText)) << "caller " << i << ": " << c.got.toStdString();
    }

    // The server frees the nodes, and a new caller is greeted on one of them.
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (int n = 1; n <= 4; ++n)
                if (!server.log().contains(QStringLiteral("(%1) Connection Closed").arg(n))) return false;
            return true;
        },
        kLimitMs))
        << server.log().toStdString();
    for (qint16 n = 1; n <= 4; ++n) {
        EXPECT_EQ(server.nodeStatus(n), QStringLiteral("Waiting...")) << "node " << n;
        EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.%1").arg(n))) << "node " << n;
    }
    RawCaller next(port);
    ASSERT_TRUE(next.readUntil(kNegotiation, kLimitMs));
    next.sendSome(kDoEcho.constData(), kDoEcho.size());
    EXPECT_TRUE(next.readUntil(kGreeting, kLimitMs)) << next.got.toStdString();
    EXPECT_FALSE(next.got.contains(kBusy));
}

}  // namespace
