// Being told that a process has ended: a child, a process of someone else's
// and one that had ended before the watch began; also where the system
// hands out no descriptor for a process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/ProcessWatch.h"

namespace {

// A process that ends about `seconds` from now and is no child of this
// program (its shell has left it to the system); its pid.
qint64 orphanEndingIn(const char* seconds) {
    QProcess sh;
    sh.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep %1 >/dev/null 2>&1 & echo $!").arg(QLatin1String(seconds))});
    if (!sh.waitForFinished(10000)) return 0;
    return sh.readAllStandardOutput().trimmed().toLongLong();
}

TEST(ProcessEndWatch, TellsOnceWhenTheProcessHasEndedWhoseverItIs) {
    struct Case {
        const char* what;
        std::function<qint64()> start;
    };
    const Case cases[] = {
        {"a child of this program",
         [] {
             plat::StartOptions o;
             o.commandLine = QStringLiteral("sh -c \"sleep 0.3\"");
             o.console = plat::ConsoleMode::Shared;
             return plat::startProcess(o).pid;
         }},
        {"a process of another parent", [] { return orphanEndingIn("0.3"); }},
        {"a process that had ended already",
         [] {
             plat::StartOptions o;
             o.commandLine = QStringLiteral("sh -c true");
             o.console = plat::ConsoleMode::Shared;
             const qint64 pid = plat::startProcess(o).pid;
             plat::waitProcess(pid, 10000);
             return pid;
         }},
    };
    // Run again without the system's descriptors (below): they are refused.
    if (qEnvironmentVariableIsSet("ZELK_TEST_NO_PIDFD")) {
        errno = 0;
        EXPECT_LT(::syscall(SYS_pidfd_open, ::getpid(), 0), 0);
        EXPECT_EQ(errno, ENOSYS);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 pid = c.start();
        ASSERT_GT(pid, 0);
        int told = 0;
        bool goneWhenTold = false;
        plat::ProcessEndWatch watch(pid, [&] {
            ++told;
            goneWhenTold = !plat::isProcessAlive(pid);
        });
        EXPECT_TRUE(watch.watching());
        EXPECT_EQ(watch.pid(), pid);
        ASSERT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 10000));
        EXPECT_TRUE(goneWhenTold);
        QTest::qWait(50);
        EXPECT_EQ(told, 1);
    }
}

// The cases above, in a run of this program whose every request for a
// process's descriptor the system refuses, as an older one does.
TEST(ProcessEndWatch, TellsAlsoWhereTheSystemHandsOutNoDescriptor) {
    if (qEnvironmentVariableIsSet("ZELK_TEST_NO_PIDFD")) GTEST_SKIP() << "the run without descriptors itself";
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty()) GTEST_SKIP() << "strace is not installed";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELK_TEST_NO_PIDFD"), QStringLiteral("1"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                       QStringLiteral("-e"), QStringLiteral("inject=pidfd_open:error=ENOSYS"), QStringLiteral("--"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=ProcessEndWatch.TellsOnceWhenTheProcessHasEndedWhoseverItIs")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QByteArray out = run.readAll();
    if (out.contains("ptrace")) GTEST_SKIP() << "strace cannot trace here: " << out.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test.")) << out.toStdString();
}

TEST(ProcessEndWatch, NoProcessNoWatch) {
    int told = 0;
    plat::ProcessEndWatch watch(0, [&] { ++told; });
    EXPECT_FALSE(watch.watching());
    QTest::qWait(20);
    EXPECT_EQ(told, 0);
}

}  // namespace
