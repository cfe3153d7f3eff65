// Callers under load, with a real server, the stand-ins of the DOS side and
// callers on 127.0.0.1: a flood during the negotiation, callers arriving
// close together, a pasted text, a hang-up mid-paste, and the signals a
// service manager or a terminal sends (a stop, Ctrl+C, a hang-up).
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

#include <csignal>
#include <memory>
#include <vector>

#include "platform/Process.h"
#include "tests/common/EnvScope.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QByteArray kDoEcho("\xFF\xFD\x01", 3);
const QByteArray kGreeting("BYE leaves.\r\n");
// How long a step may take on a busy machine; a step that is done ends the
// wait at once.
constexpr int kWaitMs = 30000;
// The negotiation's wait for a client that does not answer, shortened for
// these servers: long enough for another caller to be greeted meanwhile.
constexpr int kNegotiationLimitMs = 2000;
const QByteArray kBusy("You have reached Test Board.\r\nAll nodes are currently busy. Please try again later.\r\n");

class CallersUnderLoad : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = board.prepareForServer();
        ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    }
    quint16 port() const { return quint16(cfg.telnetport); }
    void stopsWithNodesInUse(int signal, const char* said);

    // Calls in, answers the negotiation and waits for the board's greeting.
    std::unique_ptr<RawCaller> greeted() {
        auto c = std::make_unique<RawCaller>(port());
        EXPECT_TRUE(c->readUntil(kNegotiation, kWaitMs));
        c->sendSome(kDoEcho.constData(), kDoEcho.size());
        EXPECT_TRUE(c->readUntil(kGreeting, kWaitMs)) << c->got.toStdString();
        return c;
    }
    // The process id in the node's tracking file. The server writes the file
    // once the node's process runs, which on a busy machine can be after the
    // board has greeted its caller: this waits for it.
    qint64 nodePid(int node) const {
        qint64 pid = 0;
        pumpUntil([&] {
            pid = board.read(QStringLiteral("temp/ZELK32.%1").arg(node)).split('\r').value(0).toLongLong();
            return pid > 0;
        });
        return pid;
    }

    EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT", QByteArray::number(kNegotiationLimitMs)};
    ServerBoard board;
    Zelk32Cfg cfg;
    ServerProcess server{board};
};

TEST_F(CallersUnderLoad, FloodDuringNegotiationIsCutOffAtTheLimitWhileAnotherCallerIsGreeted) {
    const qint64 idleKB = server.residentKB();
    RawCaller flood(port());
    ASSERT_TRUE(flood.readUntil(kNegotiation, kWaitMs));
    QElapsedTimer since;
    since.start();
    const QByteArray junk(65536, 'x');
    std::unique_ptr<RawCaller> other;
    bool answered = false;
    qint64 otherAt = 0, greetedAt = -1, floodStartedAt = -1, peakKB = idleKB, sent = 0;
    while (since.elapsed() < 9000 && floodStartedAt < 0) {
        sent += flood.sendSome(junk.constData(), junk.size());
        flood.read();
        if (!other && since.elapsed() >= 200) {
            other = std::make_unique<RawCaller>(port());
            otherAt = since.elapsed();
        }
        if (other) {
            other->read();
            if (!answered && other->got.contains(kNegotiation)) {
                other->sendSome(kDoEcho.constData(), kDoEcho.size());
                answered = true;
            }
            if (greetedAt < 0 && other->got.contains(kGreeting)) greetedAt = since.elapsed();
        }
        if (board.exists(QStringLiteral("temp/ZELK32.1"))) floodStartedAt = since.elapsed();
        peakKB = qMax(peakKB, server.residentKB());
        flood.waitReadable(1);
    }
    EXPECT_GT(sent, 512 * 1024);
    ASSERT_GE(greetedAt, 0) << other->got.toStdString();
    EXPECT_LT(greetedAt, floodStartedAt) << "the other caller waited for the flood";
    EXPECT_LT(greetedAt - otherAt, 3000);
    EXPECT_TRUE(other->got.contains("You are on node 2,"));
    // The negotiation ends at its limit whatever the caller sends; the node
    // then starts for it.
    EXPECT_GE(floodStartedAt, kNegotiationLimitMs - 500);
    EXPECT_LE(floodStartedAt, kNegotiationLimitMs + 2500);
    EXPECT_TRUE(flood.readUntil(kGreeting, kWaitMs));
    EXPECT_LT(peakKB - idleKB, 20 * 1024) << "idle " << idleKB << " KB, peak " << peakKB << " KB";
}

TEST_F(CallersUnderLoad, CallersArrivingCloseTogetherEachGetTheGreetingOrTheBusyText) {
    std::vector<std::unique_ptr<RawCaller>> callers;
    std::vector<bool> answered;
    QElapsedTimer clock;
    clock.start();
    auto done = [](const RawCaller& c) { return c.got.contains(kGreeting) || c.got.contains(kBusy) || c.closed; };
    while (clock.elapsed() < 2 * kWaitMs) {
        if (callers.size() < 20 && clock.elapsed() >= qint64(callers.size()) * 50) {
            callers.push_back(std::make_unique<RawCaller>(port()));
            answered.push_back(false);
        }
        bool all = callers.size() == 20;
        for (size_t i = 0; i < callers.size(); ++i) {
            RawCaller& c = *callers[i];
            c.read();
            if (!answered[i] && c.got.contains(kNegotiation)) {
                c.sendSome(kDoEcho.constData(), kDoEcho.size());
                answered[i] = true;
            }
            all = all && done(c);
        }
        if (all) break;
        callers.back()->waitReadable(5);
    }
    int greetings = 0, busy = 0;
    for (size_t i = 0; i < callers.size(); ++i) {
        const RawCaller& c = *callers[i];
        greetings += c.got.contains(kGreeting);
        busy += c.got == kBusy;
        EXPECT_TRUE(c.got.contains(kGreeting) || c.got == kBusy) << "caller " << i << " got: " << c.got.toStdString();
    }
    EXPECT_EQ(callers.size(), 20u);
    EXPECT_EQ(greetings, 4);
    EXPECT_EQ(busy, 16);
}

TEST_F(CallersUnderLoad, APasteOf200KBIsEchoedInFullAndByeStillEndsTheCall) {
    std::unique_ptr<RawCaller> c = greeted();
    QByteArray paste, expected;
    for (int i = 0; paste.size() < 200 * 1024; ++i) {
        const QByteArray line = QByteArray::number(i).rightJustified(6, '0') + " the quick brown fox jumps over the lazy dog";
        paste += line + "\r\n";
        expected += line + "\r\nYou typed: " + line + "\r\n";
    }
    paste += "BYE\r\n";
    expected += "BYE\r\nGoodbye!\r\n";
    const qsizetype from = c->got.indexOf(kGreeting) + kGreeting.size();
    qsizetype at = 0;
    QDeadlineTimer deadline(2 * kWaitMs);
    while (!c->closed && !deadline.hasExpired()) {
        if (at < paste.size()) at += c->sendSome(paste.constData() + at, paste.size() - at);
        c->waitReadable(5);
        c->read();
    }
    EXPECT_TRUE(c->closed) << "BYE did not end the call";
    const QByteArray echoed = c->got.mid(from);
    EXPECT_EQ(echoed.size(), expected.size());
    EXPECT_TRUE(echoed == expected) << "first difference at byte "
                                    << std::mismatch(echoed.begin(), echoed.end(), expected.begin(), expected.end()).first -
                                           echoed.begin();
    EXPECT_TRUE(pumpUntil([&] { return server.log().contains(QLatin1String("(1) Connection Closed")); }));
}

TEST_F(CallersUnderLoad, ACallerWhoHangsUpMidPasteFreesTheNode) {
    std::unique_ptr<RawCaller> c = greeted();
    // The caller pastes lines and reads nothing back, until the line is full.
    QByteArray junk;
    while (junk.size() < 65536) junk += QByteArray(62, 'y') + "\r\n";
    QElapsedTimer t;
    t.start();
    qint64 idleFor = 0;
    while (t.elapsed() < 3000 && idleFor < 300) {
        const qint64 n = c->sendSome(junk.constData(), junk.size());
        if (n == 0) {
            c->waitReadable(20);
            idleFor += 20;
        } else {
            idleFor = 0;
        }
    }
    const qint64 pid = nodePid(1);
    ASSERT_GT(pid, 0);
    c->hangUp();
    EXPECT_TRUE(pumpUntil([&] { return server.log().contains(QLatin1String("(1) Connection Closed")); }));
    EXPECT_FALSE(plat::isProcessAlive(pid));
    EXPECT_EQ(server.nodeStatus(1), QStringLiteral("Waiting..."));
}

// SIGTERM (a service manager's stop) and SIGHUP (the terminal that started
// the server has gone) end the nodes in use and the server with 0; the
// caller's line goes with the node and the unload is the log's last word.
void CallersUnderLoad::stopsWithNodesInUse(int signal, const char* said) {
    std::unique_ptr<RawCaller> first = greeted(), second = greeted();
    const qint64 pids[] = {nodePid(1), nodePid(2)};
    ASSERT_TRUE(plat::isProcessAlive(pids[0]) && plat::isProcessAlive(pids[1]));
    ::kill(pid_t(server.process.processId()), signal);
    ASSERT_TRUE(server.process.waitForFinished(kWaitMs));
    EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process.exitCode(), 0);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_FALSE(plat::isProcessAlive(pids[n - 1])) << "node " << n;
        EXPECT_EQ(server.nodeStatus(qint16(n)), QStringLiteral("Waiting...")) << "node " << n;
        EXPECT_FALSE(board.exists(QStringLiteral("temp/ZELK32.%1").arg(n)));
    }
    const QList<QByteArray> log = board.read(QStringLiteral("main/ZELK32.LOG")).trimmed().split('\n');
    EXPECT_TRUE(log.last().trimmed().endsWith("--- ZELK32 Unloaded")) << log.last().toStdString();
    EXPECT_TRUE(server.process.readAllStandardError().contains(said));
    EXPECT_TRUE(pumpUntil([&] {
        first->read();
        second->read();
        return first->closed && second->closed;
    })) << "the callers' lines are gone with the nodes";
}

TEST_F(CallersUnderLoad, SigtermEndsTheNodesInUseAndExitsCleanly) {
    stopsWithNodesInUse(SIGTERM, "SIGTERM: shutting down; nodes in use are ended.\n");
}

TEST_F(CallersUnderLoad, SighupEndsTheNodesInUseAndExitsCleanly) {
    stopsWithNodesInUse(SIGHUP, "SIGHUP: shutting down; nodes in use are ended.\n");
}

TEST_F(CallersUnderLoad, SigintAsksAndSaysWhyItRunsOnASecondOneShutsDown) {
    std::unique_ptr<RawCaller> c = greeted();
    const qint64 pid = nodePid(1);
    ASSERT_GT(pid, 0);
    QByteArray err;
    ::kill(pid_t(server.process.processId()), SIGINT);
    // The server says why it runs on, then writes the question it answered:
    // both are waited for.
    ASSERT_TRUE(pumpUntil([&] {
        err += server.process.readAllStandardError();
        return err.contains("Shut-down cancelled") && err.contains("ZELK32 detects there are BBS nodes in use!");
    })) << err.toStdString();
    EXPECT_TRUE(err.contains("ZELK32 detects there are BBS nodes in use!"));
    EXPECT_TRUE(err.contains("BBS nodes are in use"));
    EXPECT_EQ(server.process.state(), QProcess::Running);
    EXPECT_TRUE(plat::isProcessAlive(pid));
    ::kill(pid_t(server.process.processId()), SIGINT);
    ASSERT_TRUE(server.process.waitForFinished(kWaitMs));
    EXPECT_EQ(server.process.exitCode(), 0);
    EXPECT_FALSE(plat::isProcessAlive(pid));
    EXPECT_EQ(server.nodeStatus(1), QStringLiteral("Waiting..."));
}

}  // namespace
