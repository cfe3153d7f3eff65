// A join of COPY under a kill, a full disk or an I/O error at each step.
// (The poll batch's packet lines are swept as the server generates them,
// in the server's tests.)
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Process.h"
#include "tests/common/FaultSweep.h"

namespace {

// A join onto a file that is there, under a kill, a full disk or an I/O
// error at each step: the target is its old bytes or its new ones, whole;
// a failure says so with error level 1, and no temporary file of the
// interpreter's stays behind but after a kill.
TEST(CopyJoinSweep, AJoinReplacesItsTargetWholeOrNotAtAll) {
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
