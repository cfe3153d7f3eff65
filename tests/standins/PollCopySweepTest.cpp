// The poll batch's packet lines run by our CMD.EXE, killed at each step of
// their file work: no packet is ever lost (each is whole in the network
// folder or in OUT), neither then nor after the next run, and a sysop's
// look-alike file stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Process.h"
#include "tests/common/FaultSweep.h"

namespace {

const char* const kPackets[][2] = {{"Z0000000.042", "zipped mail"}, {"P0000000.042", "packet"}, {"Y0000000.042", "reply"}};

// The lines of the generated poll batch that move the packets.
const char kBatch[] =
    "@ECHO OFF\r\n"
    "CD /D C:\\NET\r\n"
    "IF NOT EXIST Z0000000.042 GOTO Transfer\r\n"
    "IF EXIST OUT\\Z0000000.042 GOTO Transfer\r\n"
    "IF EXIST OUT\\*0000000.042 DEL OUT\\*0000000.042 > NUL.\r\n"
    "IF EXIST *0000000.042 COPY *0000000.042 OUT > NUL.\r\n"
    "IF EXIST *0000000.042 DEL *0000000.042 > NUL.\r\n"
    "CD OUT\r\n"
    "IF EXIST Y0000000.042 COPY Y0000000.042 .. > NUL.\r\n"
    "IF EXIST Y0000000.042 DEL Y0000000.042 > NUL.\r\n"
    ":Transfer\r\n";

struct Drive {
    QTemporaryDir dir;
    Drive() {
        QDir(dir.path()).mkpath(QStringLiteral("C/NET/OUT"));
        write(QStringLiteral("C/POLL.BAT"), kBatch);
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

TEST(PollCopySweep, NoPacketIsLostWhereverTheRunIsKilled) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    QMap<QString, QByteArray> want;
    {
        Drive d;
        const faults::Result r = faults::run(d.job());
        ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
        want = faults::snapshot(d.root(), kAside);
        ASSERT_EQ(want.value(QStringLiteral("NET/OUT/Z0000000.042")), QByteArray("zipped mail"));
        ASSERT_EQ(want.value(QStringLiteral("NET/Y0000000.042")), QByteArray("reply"));
        ASSERT_FALSE(want.contains(QStringLiteral("NET/Z0000000.042")));
    }
    QString why;
    QList<faults::Step> steps;
    {
        Drive d;
        steps = faults::tracedSteps(d.job(), {"write", "rename", "renameat2", "unlink", "unlinkat", "fsync"}, d.root(), &why);
    }
    ASSERT_GE(steps.size(), 8) << why.toStdString();
    std::vector<std::unique_ptr<Drive>> drives;
    const QStringList failures = faults::sweep(steps, 4, [&](const faults::Step& step) -> faults::Check {
        drives.push_back(std::make_unique<Drive>());
        const Drive* d = drives.back().get();
        return [d, step]() -> QString {
            const faults::Result r = faults::runWith(d->job(), step);
            if (r.timedOut) return QStringLiteral("the run with the fault did not end");
            if (const QString l = lost(faults::snapshot(d->root(), kAside)); !l.isEmpty()) return l;
            const faults::Result next = faults::run(d->job());
            if (next.exitCode != 0) return QStringLiteral("the next run exited %1").arg(next.exitCode);
            const QMap<QString, QByteArray> after = faults::snapshot(d->root(), kAside);
            if (const QString l = lost(after); !l.isEmpty()) return QStringLiteral("after the next run: ") + l;
            if (after.value(QStringLiteral("NET/BBS.LOG.261214")) != "a sysop's copy") return QStringLiteral("a sysop's file changed");
            return {};
        };
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << steps.size() << " steps:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// A join onto a file that is there, under a kill, a full disk or an I/O
// error at each step: the target is its old bytes or its new ones, whole;
// a failure says so with error level 1, and no temporary file of the
// interpreter's stays behind but after a kill.
TEST(PollCopySweep, AJoinReplacesItsTargetWholeOrNotAtAll) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    struct Join {
        QTemporaryDir dir;
        Join() {
            put(QStringLiteral("C/A.TXT"), "first\r\n\x1a");
            put(QStringLiteral("C/B.TXT"), "second\r\n");
            put(QStringLiteral("C/T.TXT"), "old target");
        }
        void put(const QString& rel, const QByteArray& bytes) const {
            QDir(dir.path()).mkpath(QStringLiteral("C"));
            QFile f(dir.path() + QLatin1Char('/') + rel);
            if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        }
        faults::Job job() const {
            faults::Job j;
            j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
            j.args = {QStringLiteral("/C"), QStringLiteral("COPY A.TXT+B.TXT T.TXT")};
            j.workDir = dir.path() + QStringLiteral("/C");
            j.env.insert(QStringLiteral("ZELK_DRIVE_C"), dir.path() + QStringLiteral("/C"));
            j.timeoutMs = 20000;
            return j;
        }
    };
    QString why;
    QList<faults::Step> steps;
    {
        Join j;
        steps = faults::tracedSteps(j.job(), {"write", "rename", "renameat2", "fsync", "fchmod", "fchown"},
                                    j.dir.path() + QStringLiteral("/C"), &why);
    }
    ASSERT_GE(steps.size(), 2) << why.toStdString();
    std::vector<std::unique_ptr<Join>> joins;
    const QStringList failures = faults::sweep(
        faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}), 4,
        [&](const faults::Step& step) -> faults::Check {
            joins.push_back(std::make_unique<Join>());
            const Join* j = joins.back().get();
            return [j, step]() -> QString {
                const faults::Result r = faults::runWith(j->job(), step);
                if (r.timedOut) return QStringLiteral("the run did not end");
                const QMap<QString, QByteArray> files = faults::snapshot(j->dir.path() + QStringLiteral("/C"));
                const QByteArray t = files.value(QStringLiteral("T.TXT"));
                if (t != "old target" && t != "first\r\nsecond\r\n") return QStringLiteral("a torn target: ") + QString::fromLatin1(t);
                if (!r.killed && r.exitCode != (t == "old target" ? 1 : 0))
                    return QStringLiteral("exit %1 with the target %2").arg(r.exitCode).arg(QString::fromLatin1(t));
                if (!r.killed && files.size() != 3) return QStringLiteral("left: ") + files.keys().join(QLatin1Char(' '));
                return {};
            };
        });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
