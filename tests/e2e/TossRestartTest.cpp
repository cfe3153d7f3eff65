// The network mail toss across a restart of the real server: the server is
// stopped and started again while a slow poll snippet of its start's toss
// runs. The toss of the new start does not run beside the old one; the
// snippets marks show every run's begin and end in the order they
// happened, and every snippet ran, none more than twice.
#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QStringList>

#include <signal.h>

#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

namespace {

constexpr int kWaitMs = 90000;  // generous: the machine may be busy

QList<QByteArray> marks(const ServerBoard& b) { return b.read(QStringLiteral("main/MARKS.TXT")).simplified().split(' '); }

bool marked(const ServerBoard& b, const QByteArray& mark) { return marks(b).contains(mark); }

void stop(ServerProcess& server) {
    ::kill(pid_t(server.process.processId()), SIGTERM);
    if (!server.process.waitForFinished(kWaitMs)) server.process.kill();
}

// A snippet that marks its begin and end, pausing `seconds` between.
QByteArray snippet(const char* name, int seconds) {
    QByteArray s = QByteArray("ECHO begin-") + name + ">>MARKS.TXT\r\n";
    if (seconds > 0) s += "TIMEOUT /T " + QByteArray::number(seconds) + " /NOBREAK > NUL\r\n";
    return s + "ECHO end-" + name + ">>MARKS.TXT\r\n";
}

}  // namespace

TEST(TossRestart, NoSecondTossBesideTheFirstAndEverySnippetRuns) {
    ServerBoard board;
    board.prepareForServer();
    board.write(QStringLiteral("main/POLL1.NET"), snippet("s1", 10));
    board.write(QStringLiteral("main/POLL2.NET"), snippet("s2", 0));
    {
        ServerProcess first(board);
        ASSERT_TRUE(first.start()) << first.process.readAllStandardError().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return marked(board, "begin-s1"); }, kWaitMs));
        stop(first);
    }
    // Written after the first toss claimed its snippets: one for a later toss.
    board.write(QStringLiteral("main/POLL3.NET"), snippet("s3", 1));
    const bool stillRunning = !marked(board, "end-s1");
    {
        ServerProcess second(board);
        ASSERT_TRUE(second.start()) << second.process.readAllStandardError().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return marked(board, "end-s2"); }, kWaitMs)) << board.read(QStringLiteral("main/MARKS.TXT")).toStdString();
        stop(second);
    }
    // The first toss's snippets are done; the next start's toss takes the rest.
    {
        ServerProcess third(board);
        ASSERT_TRUE(third.start()) << third.process.readAllStandardError().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return marked(board, "end-s3"); }, kWaitMs)) << board.read(QStringLiteral("main/MARKS.TXT")).toStdString();
        stop(third);
    }
    EXPECT_TRUE(stillRunning) << "the first toss ended before the second start: nothing was tried";

    // No run began while another ran; each snippet began once or twice.
    const QList<QByteArray> seen = marks(board);
    QByteArray running;
    QMap<QByteArray, int> begun;
    for (const QByteArray& m : seen) {
        if (m.startsWith("begin-")) {
            EXPECT_TRUE(running.isEmpty()) << m.toStdString() << " while " << running.toStdString() << " ran";
            running = m.mid(6);
            ++begun[running];
        } else if (m.startsWith("end-")) {
            EXPECT_EQ(m.mid(4), running);
            running.clear();
        }
    }
    for (const char* s : {"s1", "s2", "s3"}) {
        EXPECT_GE(begun.value(s), 1) << s;
        EXPECT_LE(begun.value(s), 2) << s;
    }
    EXPECT_FALSE(board.exists(QStringLiteral("main/POLL3.NET")));
}
