// The packet lines of the poll batch as the server generates it, run by our
// CMD.EXE with a kill, a full disk or an I/O error at each step of their file
// work: no packet is ever lost (each is whole in the network folder or in
// OUT), neither then nor after the next run, and a sysop's look-alike stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Process.h"
#include "server/networks/PollBatch.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/GlobalsGuard.h"

namespace {

const char* const kPackets[][2] = {{"Z0000000.042", "zipped mail"}, {"P0000000.042", "packet"}, {"Y0000000.042", "reply"}};

// The generated batch from its change into the network folder up to the
// archiver (a DOS tool with no stand-in here): the lines that move the
// packets.
QByteArray packetLines() {
    GlobalsGuard g;
    ProgramVersion = "3.0.060711";
    const net::PollBatchValues v{"C:\\BBS", "3", "C:\\NET", "7", "42", "192.0.2.1", "7", "SECRET"};
    const auto batch = net::pollBatchLines(v, QDateTime(QDate(2026, 12, 14), QTime(5, 48, 6)));
    if (!batch) return {};
    QByteArray out = "@ECHO OFF\r\n";
    bool in = false;
    for (const QString& line : batch->lines()) {
        if (line == QLatin1String("CD /D C:\\NET")) in = true;
        if (!in) continue;
        if (line.startsWith(QLatin1String("PKZIP.EXE"))) return out;
        // (What follows a packet that could not be moved is the archiver's
        // part, run with the whole batch elsewhere.)
        if (line.contains(QLatin1String("GOTO Not_Packed"))) continue;
        out += line.toLatin1() + "\r\n";
    }
    return {};
}

struct Drive {
    QTemporaryDir dir;
    explicit Drive(const QByteArray& batch) {
        QDir(dir.path()).mkpath(QStringLiteral("C/NET/OUT"));
        write(QStringLiteral("C/POLL.BAT"), batch);
        write(QStringLiteral("C/NET/BBS.LOG.261214"), "a sysop's copy");
        for (const auto& p : kPackets) write(QStringLiteral("C/NET/") + QLatin1String(p[0]), p[1]);
    }
    void write(const QString& rel, const QByteArray& bytes) const {
        QFile f(dir.path() + QLatin1Char('/') + rel);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    faults::Job job() const {
        faults::Job j;
        j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
        j.args = {QStringLiteral("/C"), QStringLiteral("C:\\POLL.BAT")};
        j.workDir = dir.path() + QStringLiteral("/C");
        j.env.insert(QStringLiteral("ZELK_DRIVE_C"), dir.path() + QStringLiteral("/C"));
        j.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
        j.timeoutMs = 20000;
        return j;
    }
    QString root() const { return dir.path() + QStringLiteral("/C"); }
};

// Every packet whole, in the network folder or in OUT; what is missing.
QString lost(const QMap<QString, QByteArray>& files) {
    QStringList out;
    for (const auto& p : kPackets) {
        const QString name = QLatin1String(p[0]);
        if (files.value(QStringLiteral("NET/") + name) != p[1] && files.value(QStringLiteral("NET/OUT/") + name) != p[1])
            out << name;
    }
    return out.isEmpty() ? QString() : QStringLiteral("lost: ") + out.join(QLatin1Char(' '));
}

const QStringList kAside = {QStringLiteral(".*\\.~zk32~[A-Za-z0-9]+")};

TEST(PollPacketSweep, NoPacketIsLostWhateverStopsOrFails) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QByteArray batch = packetLines();
    ASSERT_FALSE(batch.isEmpty());
    {
        Drive d(batch);
        const faults::Result r = faults::run(d.job());
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        const QMap<QString, QByteArray> done = faults::snapshot(d.root(), kAside);
        ASSERT_EQ(done.value(QStringLiteral("NET/OUT/Z0000000.042")), QByteArray("zipped mail"));
        ASSERT_EQ(done.value(QStringLiteral("NET/OUT/P0000000.042")), QByteArray("packet"));
        ASSERT_EQ(done.value(QStringLiteral("NET/Y0000000.042")), QByteArray("reply"));
        ASSERT_FALSE(done.contains(QStringLiteral("NET/Z0000000.042")));
        ASSERT_FALSE(done.contains(QStringLiteral("NET/OUT/Y0000000.042")));
    }
    QString why;
    QList<faults::Step> steps;
    {
        Drive d(batch);
        steps = faults::tracedSteps(d.job(), {"write", "rename", "renameat2", "unlink", "unlinkat", "fsync"}, d.root(), &why);
    }
    ASSERT_GE(steps.size(), 8) << why.toStdString();
    std::vector<std::unique_ptr<Drive>> drives;
    const QStringList failures = faults::sweep(
        faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}), 4,
        [&](const faults::Step& step) -> faults::Check {
            drives.push_back(std::make_unique<Drive>(batch));
            const Drive* d = drives.back().get();
            return [d, step]() -> QString {
                const faults::Result r = faults::runWith(d->job(), step);
                if (r.timedOut) return QStringLiteral("the run with the fault did not end");
                if (const QString l = lost(faults::snapshot(d->root(), kAside)); !l.isEmpty()) return l;
                const faults::Result next = faults::run(d->job());
                if (next.exitCode != 0) return QStringLiteral("the next run exited %1").arg(next.exitCode);
                const QMap<QString, QByteArray> after = faults::snapshot(d->root(), kAside);
                if (const QString l = lost(after); !l.isEmpty()) return QStringLiteral("after the next run: ") + l;
                if (after.value(QStringLiteral("NET/BBS.LOG.261214")) != "a sysop's copy")
                    return QStringLiteral("a sysop's file changed");
                return {};
            };
        });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << steps.size() * 3 << " runs:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
