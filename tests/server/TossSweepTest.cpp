// The toss batch as the server prepares and generates it, with five poll
// snippets, run by our CMD.EXE and killed at each step of its file work,
// then tossed again as the server's next toss does it (the snippets still
// claimed, the poll batch a stop left run once more): every snippet has run
// at least once and at most twice, the rerun leaves nothing of the toss
// behind, and a sysop's look-alikes stay.
//
// The suite kills at every third step; ZELK_TOSS_SWEEP=all kills at every
// one (README, "For tests").
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/Wildcard.h"
#include "server/core/BatchFile.h"
#include "server/jobs/TimedJobs.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/GlobalsGuard.h"

namespace {

constexpr int kSnippets = 5;
const QDateTime kNow(QDate(2026, 12, 14), QTime(5, 48, 6));

// Look-alikes of a sysop's beside the snippets.
const char* const kBystanders[][2] = {{"POLL", "a sysop's POLL"}, {"POLL.NET.BAK", "a sysop's copy"}};

// The snippets to toss in the main directory by the server's rule: the
// names POLL?.NET matches that a batch line can carry, in listing order.
QStringList snippetsIn(const QString& hostMain) {
    QStringList out;
    const QStringList names =
        QDir(hostMain).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& n : names)
        if (plat::dosWildcardMatch(QStringLiteral("POLL?.NET"), n) && jobs::batchNameRefusal(n).isEmpty()) out << n;
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

struct Drive {
    QTemporaryDir dir;
    Drive() {
        QDir(dir.path()).mkpath(QStringLiteral("C/MAIN"));
        for (int n = 1; n <= kSnippets; ++n)
            writeFile(main() + QStringLiteral("/POLL%1.NET").arg(n), "ECHO ran " + QByteArray::number(n) + " >>C:\\RAN.TXT\r\n");
        for (const auto& b : kBystanders) writeFile(main() + QLatin1Char('/') + QLatin1String(b[0]), b[1]);
        QString error;
        writeBatch(error);
    }
    QString root() const { return dir.path() + QStringLiteral("/C"); }
    QString main() const { return root() + QStringLiteral("/MAIN"); }
    // The server's preparation of the main directory and the batch for it,
    // as the server writes it: false, with `error` set when that failed,
    // or with nothing to run.
    bool writeBatch(QString& error) const {
        jobs::TossPlan plan;
        if (!jobs::prepareToss(main(), snippetsIn(main()), plan, error)) return false;
        if (!plan.rerun && plan.snippets.isEmpty()) return false;
        QByteArray bytes;
        const jobs::BatchText batch = jobs::tossBatch(QStringLiteral("C:\\MAIN"), plan, kNow);
        for (const QString& line : batch.lines())
            bytes += plat::toCp1252(line) + "\r\n";
        if (!writeFile(main() + QStringLiteral("/ZK32TOSS.BAT"), bytes)) error = QStringLiteral("ZK32TOSS.BAT not written");
        return error.isEmpty();
    }
    faults::Job job() const {
        faults::Job j;
        j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
        j.args = {QStringLiteral("/C"), QStringLiteral("C:\\MAIN\\ZK32TOSS.BAT")};
        j.workDir = main();
        j.env.insert(QStringLiteral("ZELK_DRIVE_C"), root());
        j.env.insert(QStringLiteral("ZELK_WEX_RECORD"), dir.path() + QStringLiteral("/wex.log"));
        j.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
        j.timeoutMs = 30000;
        return j;
    }
    // How often each snippet ran.
    std::vector<int> runs() const {
        QFile f(root() + QStringLiteral("/RAN.TXT"));
        const QByteArray ran = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        std::vector<int> out(kSnippets + 1, 0);
        for (const char c : ran)
            if (c >= '1' && c <= '0' + kSnippets) ++out[size_t(c - '0')];
        return out;
    }
};

// What is wrong after the kill and the rerun: a snippet that never ran, a
// file of the toss left, a look-alike changed. (A toss batch killed after
// all its work, with nothing left to toss, is the start-up's to remove.)
QString wrongAfter(const Drive& d, bool rerun = true) {
    QStringList out;
    const std::vector<int> ran = d.runs();
    for (int n = 1; n <= kSnippets; ++n)
        if (ran[size_t(n)] == 0) out << QStringLiteral("POLL%1.NET never ran").arg(n);
        else if (ran[size_t(n)] > 2) out << QStringLiteral("POLL%1.NET ran %2 times").arg(n).arg(ran[size_t(n)]);
    QStringList want;
    for (const auto& b : kBystanders) {
        want << QLatin1String(b[0]);
        QFile f(d.main() + QLatin1Char('/') + QLatin1String(b[0]));
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != b[1]) out << QStringLiteral("%1 changed").arg(QLatin1String(b[0]));
    }
    want << QStringLiteral("POLLJOIN.TMP")   // a join a stop left, replaced at the next toss's join
         << QStringLiteral("Z32ERROR.LOG");  // the tosser's: it finds no board here
    if (!rerun) want << QStringLiteral("ZK32TOSS.BAT");
    for (const QString& n : QDir(d.main()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!want.contains(n)) out << n + QStringLiteral(" left");
    return out.join(QStringLiteral("; "));
}

TEST(TossSweep, AKillAnywhereLosesNoSnippet) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    GlobalsGuard g;
    ProgramVersion = QStringLiteral("3.0.060711");
    {
        // Plainly: each snippet once, nothing of the toss left.
        Drive d;
        const faults::Result r = faults::run(d.job());
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        EXPECT_EQ(d.runs(), std::vector<int>({0, 1, 1, 1, 1, 1}));
        EXPECT_EQ(wrongAfter(d), QString());
    }
    QString why;
    QList<faults::Step> all;
    {
        Drive d;
        all = faults::tracedSteps(d.job(),
                                  {"openat", "read", "write", "close", "rename", "renameat2", "unlink", "unlinkat",
                                   "ftruncate", "fsync", "newfstatat", "statx", "getdents64", "chdir"},
                                  d.root(), &why);
    }
    ASSERT_GE(all.size(), 50) << why.toStdString();
    const bool whole = qEnvironmentVariable("ZELK_TOSS_SWEEP") == QLatin1String("all");
    QList<faults::Step> steps;
    for (qsizetype i = 0; i < all.size(); i += whole ? 1 : 3) steps << all[i];

    std::vector<std::unique_ptr<Drive>> drives;
    std::vector<std::vector<int>> counts;
    counts.reserve(size_t(steps.size()));
    const QStringList failures = faults::sweep(steps, 4, [&](const faults::Step& step) -> faults::Check {
        drives.push_back(std::make_unique<Drive>());
        counts.emplace_back();
        const Drive* d = drives.back().get();
        std::vector<int>* ran = &counts.back();
        return [d, step, ran]() -> QString {
            const faults::Result r = faults::runWith(d->job(), step);
            if (r.timedOut) return QStringLiteral("the run with the kill did not end");
            QString error;
            const bool due = d->writeBatch(error);
            if (!error.isEmpty()) return QStringLiteral("the rerun's batch could not be written: ") + error;
            if (due) {
                const faults::Result next = faults::run(d->job());
                if (next.exitCode != 0) return QStringLiteral("the rerun exited %1: %2").arg(next.exitCode).arg(QString::fromLocal8Bit(next.output));
            }
            *ran = d->runs();
            return wrongAfter(*d, due);
        };
    }, QString());
    int runs = 0, twice = 0, lost = 0;
    for (const std::vector<int>& c : counts)
        for (int n = 1; n <= kSnippets && c.size() > size_t(kSnippets); ++n) {
            runs += c[size_t(n)];
            twice += c[size_t(n)] > 1 ? 1 : 0;
            lost += c[size_t(n)] == 0 ? 1 : 0;
        }
    std::cout << "toss sweep: " << steps.size() << " of " << all.size() << " steps killed, " << runs
              << " snippet runs, " << twice << " snippets run more than once, " << lost << " lost\n";
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << steps.size() << " runs:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
