// Every lock file Mopper's clean takes on the board, found by tracing its
// flock calls (the holds of our temporaries aside), with a second name of a file outside the board, a link, a
// channel or a folder at its name: the run ends of itself, says the lock's
// name in its error log, and the file outside stays byte for byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/BaseFixture.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"

using fixture::Msg;

namespace {

void fillBoard(const TempBoard& b) {
    cleanfix::writeUsers(b, {255, 10, 10});
    cleanfix::writeMainCfg(b, 30, 1);
    cleanfix::writeNodes(b, {"Local sysop", "Waiting..."});
    fixture::writeBase(b, "EMAIL", {Msg("kept", 0, 1, 2), Msg("gone", 1, 1, 2)});
    fixture::writeBase(b, "UPLOADS", {Msg("an upload"), Msg("gone", 1)});
    fixture::writeBase(b, "GENERAL", {Msg("general"), Msg("gone", 1)});
    cleanfix::writeDatabaseCfg(b, {cleanfix::base("GENERAL", "M")});
    QDir().mkpath(b.path("run"));
}

faults::Job superclean(const TempBoard& b) { return cleanfix::supercleanJob(b); }

struct Kind {
    const char* what;
    std::function<bool(const QString& at, const QString& outside)> make;
};

const Kind kKinds[] = {
    {"a second name of a file outside",
     [](const QString& at, const QString& outside) {
         return ::link(QFile::encodeName(outside).constData(), QFile::encodeName(at).constData()) == 0;
     }},
    {"a link to a file outside", [](const QString& at, const QString& outside) { return QFile::link(outside, at); }},
    {"a channel", [](const QString& at, const QString&) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; }},
    {"a folder", [](const QString& at, const QString&) { return QDir().mkdir(at); }},
};

}  // namespace

TEST(MopperLockNames, EveryLockTheCleanTakesRefusesAnythingButAFileOfItsOneName) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    QStringList locks;
    {
        TempBoard b;
        fillBoard(b);
        QString why;
        QSet<QString> seen;
        for (const faults::Step& s : faults::tracedSteps(superclean(b), {"flock"}, b.root(), &why)) {
            const QString rel = s.target.mid(b.root().size() + 1);
            // The board's locks; the session folder's are the running copy's,
            // and a temporary of ours is held by its maker, which makes it
            // anew whatever stood at its name.
            if (!rel.startsWith("run/") && !rel.contains(".~zk32~") && !seen.contains(rel)) {
                seen.insert(rel);
                locks << rel;
            }
        }
        ASSERT_FALSE(locks.isEmpty()) << why.toStdString();
    }
    for (const char* expected : {"db/SENDMAIL.LCK", "db/EMAIL.LCK", "db/UPLOADS.LCK", "db/GENERAL.LCK"})
        EXPECT_TRUE(locks.contains(QLatin1String(expected))) << expected << " in " << locks.join(", ").toStdString();
    const QByteArray outsideBytes = "somebody else's file\r\n";
    for (const QString& lock : locks) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE((lock + " holding " + kind.what).toStdString());
            TempBoard b;
            fillBoard(b);
            const QString outside = b.root() + "/outside.txt";
            {
                QFile o(outside);
                ASSERT_TRUE(o.open(QIODevice::WriteOnly) && o.write(outsideBytes) == outsideBytes.size());
            }
            const QString at = b.root() + QLatin1Char('/') + lock;
            QFile::remove(at);
            ASSERT_TRUE(kind.make(at, outside));
            struct stat made {};
            ASSERT_EQ(::lstat(QFile::encodeName(at).constData(), &made), 0);
            const faults::Result r = faults::run(superclean(b));
            EXPECT_FALSE(r.timedOut);
            EXPECT_NE(r.exitCode, 0) << r.output.toStdString();
            const QStringList said = b.errorLogLines().filter(QFileInfo(lock).fileName());
            EXPECT_EQ(said.size(), 1) << b.errorLogLines().join('\n').toStdString();
            EXPECT_TRUE(said.join("").contains("Cannot lock")) << said.join('\n').toStdString();
            QFile o(outside);
            ASSERT_TRUE(o.open(QIODevice::ReadOnly));
            EXPECT_EQ(o.readAll(), outsideBytes);
            // What stood there still does, as itself.
            struct stat now {};
            EXPECT_EQ(::lstat(QFile::encodeName(at).constData(), &now), 0);
            EXPECT_EQ(now.st_ino, made.st_ino);
        }
    }
}
