// The fault sweep the job tests are built on: it finds the calls a job makes
// on the files of its folder, and a fault injected at one of them happens
// there and nowhere else.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "tests/common/FaultSweep.h"

namespace {

faults::Job copyJob(const QString& folder) {
    faults::Job j;
    j.program = QStringLiteral("/bin/dd");
    j.args = {QStringLiteral("if=A"), QStringLiteral("of=B"), QStringLiteral("status=none")};
    j.workDir = folder;
    return j;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

}  // namespace

TEST(FaultSweep, FindsTheJobsCallsOnItsFilesAndInjectsAtEachOfThem) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    write(dir.filePath(QStringLiteral("A")), QByteArray(100, 'a'));

    QString trouble;
    const QList<faults::Step> steps =
        faults::tracedSteps(copyJob(dir.path()), {QStringLiteral("write"), QStringLiteral("openat")}, dir.path(), &trouble);
    ASSERT_FALSE(steps.isEmpty()) << trouble.toStdString();
    // dd names A and B, and writes B; the shared libraries it opens
    // lie elsewhere and are no steps.
    QStringList seen;
    for (const faults::Step& s : steps) seen << s.describe(dir.path());
    EXPECT_TRUE(seen.filter(QStringLiteral("openat")).filter(QStringLiteral("(A)")).size() == 1) << seen.join(", ").toStdString();
    const QStringList writes = seen.filter(QStringLiteral("write #"));
    ASSERT_EQ(writes.size(), 1) << seen.join(", ").toStdString();
    EXPECT_TRUE(writes.first().contains(QStringLiteral("(B)")));

    const faults::Step writeB = *std::find_if(steps.begin(), steps.end(), [](const faults::Step& s) { return s.call == "write"; });
    for (faults::Fault f : {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}) {
        QFile::remove(dir.filePath(QStringLiteral("B")));
        faults::Step at = writeB;
        at.fault = f;
        const faults::Result r = faults::runWith(copyJob(dir.path()), at);
        EXPECT_FALSE(r.timedOut);
        if (f == faults::Fault::Kill)
            EXPECT_TRUE(r.killed) << at.describe().toStdString();
        else
            EXPECT_NE(r.exitCode, 0) << at.describe().toStdString() << r.output.toStdString();
        // The fault came at the write: B was made, and holds nothing.
        EXPECT_EQ(QFile(dir.filePath(QStringLiteral("B"))).size(), 0) << at.describe().toStdString();
    }
    const faults::Result plain = faults::run(copyJob(dir.path()));
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(faults::differences(faults::snapshot(dir.path(), {QStringLiteral("B")}),
                                  {{QStringLiteral("A"), QByteArray(100, 'a')}}),
              QString());
    EXPECT_EQ(faults::snapshot(dir.path()).value(QStringLiteral("B")), QByteArray(100, 'a'));
}

// Run by the case below in a process of its own: says where its folder is,
// then waits to be killed.
TEST(TestProcessHelper, DISABLED_SaysItsFolderAndWaits) {
    std::printf("folder=%s\n", qgetenv("ZELK_WINDIR").constData());
    std::fflush(stdout);
    QThread::sleep(60);
}

// A test process that a sweep kills cannot remove its own folder: it keeps
// it inside that of the test that started it, which goes at that one's end,
// so that the sweeps' thousands of killed helpers leave nothing behind in
// the scratch folder.
TEST(TestProcess, AKilledHelperKeepsItsFolderInsideItsStarters) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=TestProcessHelper.DISABLED_SaysItsFolderAndWaits")});
    ASSERT_TRUE(child.waitForStarted(60000));
    QByteArray said;
    QDeadlineTimer deadline(60000);
    while (!said.contains('\n') || !said.contains("folder=")) {
        ASSERT_FALSE(deadline.hasExpired()) << said.toStdString();
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    child.kill();
    child.waitForFinished(60000);
    const qsizetype at = said.indexOf("folder=") + 7;
    const QString folder = QString::fromLocal8Bit(said.mid(at, said.indexOf('\n', at) - at));
    const QString own = qEnvironmentVariable("ZELK_TEST_RUNTIME");
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(folder.startsWith(own + QLatin1Char('/'))) << folder.toStdString() << " outside " << own.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
}
