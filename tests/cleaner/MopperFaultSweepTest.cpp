// Mopper's /SUPERCLEAN with a kill, a full disk or a failed write at each of
// its calls on the board's files, each followed by a normal run: the board
// then holds exactly what one uninterrupted run leaves, and a run that met a
// failure said so unless its job was done.
#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <memory>

#include "cleaner/Cleaning.h"
#include "cleaner/Startup.h"
#include "msgbase/BasePack.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/Sanitizers.h"

using fixture::Msg;

namespace {

const qint32 kNow = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());

// Logs and the board's own paths aside: the error log and the cleaning log
// say what each run met, SYSPATHS.CFG names the board's folder, and each
// board has its own session folder.
const QStringList kAside = {"main/MOPPER\\.LOG", "main/Z32ERROR\\.LOG", "main/SYSPATHS\\.CFG", "run/.*"};

void fillBoard(const TempBoard& b) { cleanfix::packBoard(b, kNow); }

faults::Job superclean(const TempBoard& b) { return cleanfix::supercleanJob(b); }

const QStringList kCalls = {"write",  "pwrite64",  "rename",    "renameat2", "unlink",          "unlinkat", "linkat",
                            "symlink", "fsync",    "fdatasync", "ftruncate", "copy_file_range", "writev"};

QString outputOf(const faults::Result& r) { return QString::fromLocal8Bit(r.output).right(400); }

// The check of one step: the fault, then a normal run, against `want`.
faults::Check stepCheck(const std::function<void(const TempBoard&)>& fill, const faults::Step& step,
                        const QMap<QString, QByteArray>& want, const QList<faults::Step>& alsoAt = {}) {
    auto board = std::make_shared<TempBoard>();
    fill(*board);
    return [board, step, want, alsoAt]() -> QString {
        const faults::Job job = superclean(*board);
        QList<faults::Step> at = alsoAt;
        at.prepend(step);
        const faults::Result r = faults::runWith(job, at);
        if (r.timedOut) return QStringLiteral("the run with the fault did not end");
        const QString early = faults::differences(want, faults::snapshot(board->root(), kAside));
        if (!r.killed && r.exitCode == 0 && !early.isEmpty())
            return QStringLiteral("exit 0, but the job was not done:\n") + early;
        const faults::Result next = faults::run(job);
        if (next.exitCode != 0) return QStringLiteral("the next run exited %1: ").arg(next.exitCode) + outputOf(next);
        return faults::differences(want, faults::snapshot(board->root(), kAside));
    };
}

// What one uninterrupted run leaves on a board filled by `fill`.
QMap<QString, QByteArray> uninterrupted(const std::function<void(const TempBoard&)>& fill) {
    TempBoard b;
    fill(b);
    const faults::Result r = faults::run(superclean(b));
    EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
    return faults::snapshot(b.root(), kAside);
}

QList<faults::Step> steps(const std::function<void(const TempBoard&)>& fill, QString& why) {
    TempBoard b;
    fill(b);
    return faults::tracedSteps(superclean(b), kCalls, b.root(), &why);
}

}  // namespace

TEST(MopperFaultSweep, SupercleanOnTwoBasesEndsWholeAfterAFaultAtAnyStep) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QMap<QString, QByteArray> want = uninterrupted(fillBoard);
    ASSERT_FALSE(want.contains("db/EMAIL.~zk32~PKD"));
    QString why;
    const QList<faults::Step> found = steps(fillBoard, why);
    ASSERT_FALSE(found.isEmpty()) << why.toStdString();
    const QList<faults::Step> all =
        faults::withFaults(found, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
    const QStringList failures =
        faults::sweep(all, 4, [&](const faults::Step& s) { return stepCheck(fillBoard, s, want); });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " steps:\n"
                                    << failures.join("\n").toStdString();
}

// The leftovers of an uncommitted pack (stopped once its new files were
// whole) are discarded by the next run; that discard cut short at any of
// its steps, by a kill or a failure, never leaves new texts or pointers that
// the run after it would take as committed.
TEST(MopperFaultSweep, ADiscardCutShortNeverLeavesNewTextsOrPointersTakenAsCommitted) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const auto withLeftovers = [](const TempBoard& b) {
        fillBoard(b);
        mb::setPackInterruption([](mb::PackPhase p) { return p != mb::PackPhase::Built; });
        mb::PackOptions keep(true, 3);
        for (const char* base : {"EMAIL", "GENERAL"}) EXPECT_FALSE(mb::packBase(base, base[0] == 'G' ? keep : mb::PackOptions()).ok);
        mb::setPackInterruption({});
        for (const char* file : {"db/EMAIL.~zk32~PKD", "db/EMAIL.~zk32~PKB", "db/GENERAL.~zk32~PKD", "db/GENERAL.~zk32~PKB", "db/GENERAL.~zk32~PKQ"})
            EXPECT_TRUE(b.exists(file)) << file;
    };
    const QMap<QString, QByteArray> want = uninterrupted(fillBoard);
    QString why;
    QList<faults::Step> discards;
    for (const faults::Step& s : steps(withLeftovers, why))
        if (s.call.startsWith("unlink") && s.target.contains(".~zk32~PK")) discards << s;
    // Each base's new files and its pack's record last (7), then the record
    // of each pack the run makes anew (2).
    ASSERT_EQ(discards.size(), 9) << why.toStdString();
    const QStringList failures = faults::sweep(
        faults::withFaults(discards, {faults::Fault::Kill, faults::Fault::IoError}), 4,
        [&](const faults::Step& s) { return stepCheck(withLeftovers, s, want); });
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();

    // A pack that fails on a full disk while writing its new files, its
    // discard then cut short by a kill at each removal. The new files are
    // made without a name, and the trace names their writes so ("#<inode>"):
    // the first such write once the new text file has its name.
    QList<faults::Step> all = steps(fillBoard, why);
    const auto named = std::find_if(all.begin(), all.end(), [](const faults::Step& s) {
        return s.call == "linkat" && s.target.endsWith("EMAIL.~zk32~PKB");
    });
    ASSERT_NE(named, all.end());
    const auto full = std::find_if(named, all.end(), [](const faults::Step& s) {
        return QFileInfo(s.target).fileName().startsWith('#') &&
               (s.call == "write" || s.call == "writev" || s.call == "copy_file_range");
    });
    ASSERT_NE(full, all.end());
    faults::Step noSpace = *full;
    noSpace.fault = faults::Fault::NoSpace;
    const int unlinksBefore = int(std::count_if(all.begin(), full, [](const faults::Step& s) { return s.call == "unlink"; }));
    QList<faults::Step> kills;
    for (int k = 1; k <= 3; ++k) kills << faults::Step{"unlink", unlinksBefore + k, "EMAIL.~zk32~PK?", faults::Fault::Kill};
    const QStringList after = faults::sweep(kills, 3, [&](const faults::Step& kill) {
        return stepCheck(fillBoard, noSpace, want, {kill});
    });
    EXPECT_TRUE(after.isEmpty()) << after.join("\n").toStdString();
}

// Bases whose pointer file a pack changes besides moving pointers: EMAIL
// with a foreign one (it keeps none), GENERAL with one shorter than the
// user count and a pointer that moves, NEWS with a short one and nothing
// moving, CHAT with none; and, with `full`, FULL, whose pointers neither
// move nor lack a user (its file is not written). Three users; each base
// has a message to drop.
void pointerBoard(const TempBoard& b, bool full) {
    fillBoard(b);
    b.write("db/EMAIL.QSC", fixture::pointers({2, 1}));
    b.write("db/GENERAL.QSC", fixture::pointers({5}));
    b.write("db/NEWS.QSC", fixture::pointers({1}));
    QList<DatabaseCfg> listed = {cleanfix::base("GENERAL", "M"), cleanfix::base("NEWS", "M"), cleanfix::base("CHAT", "M")};
    if (full) {
        b.write("db/FULL.QSC", fixture::pointers({1, 0, 1}));
        listed << cleanfix::base("FULL", "M");
    }
    for (const char* name : {"NEWS", "CHAT", "FULL"})
        if (full || name[0] != 'F') fixture::writeBase(b, name, {Msg("first"), Msg("gone", 1), Msg("third")});
    cleanfix::writeDatabaseCfg(b, listed);
}

// A base's own files, the pointer file as missing or there.
QMap<QString, QByteArray> baseFilesOf(const QMap<QString, QByteArray>& board, const QString& base) {
    QMap<QString, QByteArray> out;
    for (const char* ext : {".DAT", ".BIN", ".QSC"}) {
        const QString file = "db/" + base + ext;
        out.insert(file, board.contains(file) ? board.value(file) : QByteArray("<missing>"));
    }
    return out;
}

// The files a pack replaced stay open through the run, but a pack whose
// base may need their room (the disk's free room less than its files and
// a margin, or not known) closes them first, their space free for it.
TEST(PackIt, TheReplacedFilesOfAPackedBaseGoBeforeAPackThatMayNeedTheirRoom) {
    struct Case {
        const char* what;
        qint64 room;  // as the probe tells it; 0: what the system says
        bool kept;
    } cases[] = {
        {"the disk's own room", 0, true},
        {"room to spare", qint64(1) << 40, true},
        {"less room than the base and the margin", qint64(1) << 20, false},
        {"no room", 1, false},
        {"room not known", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempBoard b;
        fillBoard(b);
        QStringList heldAtSecond;
        int packs = 0;
        mb::setPackInterruption([&](mb::PackPhase p) {
            if (p == mb::PackPhase::Scanned && ++packs == 2) {
                for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::Files | QDir::System)) {
                    const QString link = QFile::symLinkTarget("/proc/self/fd/" + fd);
                    // A new file the pack made without a name ("#<inode>")
                    // is the second pack's own, not one the first replaced.
                    if (link.contains(b.root()) && link.endsWith(" (deleted)") &&
                        !QFileInfo(link).fileName().startsWith('#'))
                        heldAtSecond << QFileInfo(link).fileName();
                }
            }
            return true;
        });
        if (c.room != 0) mb::setFreeRoomProbe([&c](int) { return c.room; });
        mb::setReplacedFilesKept(true);
        mopper::CleanDatabases();
        mb::releaseReplacedFiles(false);
        mb::setReplacedFilesKept(false);
        mb::setFreeRoomProbe({});
        mb::setPackInterruption({});
        EXPECT_EQ(packs, 2);
        EXPECT_EQ(fixture::texts(b, "EMAIL").size(), 2);
        heldAtSecond.sort();
        const QStringList want = {"EMAIL.BIN (deleted)", "EMAIL.DAT (deleted)"};
        EXPECT_EQ(heldAtSecond, c.kept ? want : QStringList());
    }
}

// On a disk with room for the bases and one base's new files only, a run
// of Mopper packs every base: the files each pack replaced are closed
// before the next pack, which needs their room. The db folder is a small
// file system of its own, mounted where the account may mount one.
TEST(PackIt, ARunOnADiskWithRoomForOneBasesCopyPacksEveryBase) {
    TempBoard b;
    cleanfix::writeUsers(b, {255, 10, 10});
    cleanfix::writeMainCfg(b, 30, 1);
    cleanfix::writeNodes(b, {"Local sysop", "Waiting..."});
    QList<DatabaseCfg> listed;
    const QStringList names = {"FIRST", "SECOND", "THIRD"};
    for (const QString& name : names) {
        QList<Msg> msgs;
        for (int i = 0; i < 40; ++i) msgs << Msg(QByteArray(4000, char('a' + i % 26)), i % 10 == 3 ? 1 : 0, 1, 2, kNow);
        fixture::writeBase(b, name, msgs);
        listed << cleanfix::base(name, "M");
    }
    cleanfix::writeDatabaseCfg(b, listed);
    qint64 used = 0;
    for (const QFileInfo& f : QDir(b.path("db")).entryInfoList(QDir::Files)) used += (f.size() + 4095) / 4096 * 4096;
    const qint64 oneBase = 44 * 4096;  // the largest base's new files, and its pointers
    const qint64 sizeKb = (used + oneBase + 16 * 4096) / 1024;
    const QString script = QStringLiteral(
        "set -e; cd \"$1\"; cp -a db db.saved; mount -t tmpfs -o size=%1k none db; cp -a db.saved/. db/; "
        "rc=0; (cd main && exec \"$2\" /SUPERCLEAN /QUIET) || rc=$?; "
        "mkdir db.after; cp -a db/. db.after/; umount -l db; rm -rf db/* db.saved; cp -a db.after/. db/; "
        "rm -rf db.after; exit $rc").arg(sizeKb);
    QDir().mkpath(b.path("run"));
    QProcess p;
    p.setProcessEnvironment(cleanfix::mopperEnv(QStringLiteral("2026-12-14T05:48:06"), b.root() + "/run"));
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcess probe;
    probe.start("unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o size=4k none \"$1\"", "sh", b.path("run")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no file system of its own can be mounted here";
    p.start("unshare", {"-rm", "sh", "-c", script, "sh", b.root(), cleanfix::mopperProgram()});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << b.read("main/Z32ERROR.LOG").toStdString();
    EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.read("main/Z32ERROR.LOG").toStdString();
    for (const QString& name : names) EXPECT_EQ(fixture::texts(b, name).size(), 36) << name.toStdString();
}

// Where no process of its own can be made to close the replaced files (no
// channel, no new process) or its end is waited for through an interrupt,
// Mopper closes them itself: the run packs every base, ends with status
// 0, and leaves no replaced file open anywhere.
TEST(PackIt, TheReplacedFilesAreFreedWhereNoClosingProcessCanBeMade) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const char* injections[] = {"clone:error=EAGAIN", "pipe2:error=EMFILE", "wait4:error=EINTR:when=1"};
    for (const char* injection : injections) {
        SCOPED_TRACE(injection);
        TempBoard b;
        fillBoard(b);
        const faults::Job job = cleanfix::supercleanJob(b);
        QProcess p;
        p.setProcessEnvironment(job.env);
        p.setWorkingDirectory(job.workDir);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("strace"), QStringList{"-f", "-qq", "-o", "/dev/null", "-e", QString::fromLatin1("inject=") + injection,
                                                      "--", job.program} + job.args);
        ASSERT_TRUE(p.waitForFinished(job.timeoutMs));
        EXPECT_EQ(p.exitCode(), 0) << b.read("main/Z32ERROR.LOG").toStdString();
        EXPECT_EQ(fixture::texts(b, "EMAIL").size(), 2);
        EXPECT_EQ(fixture::texts(b, "GENERAL").size(), 3);
        EXPECT_TRUE(fixture::noDeletedFilesHeldWithin(b.root(), 30000));
    }
}

// A line of the cleaning log that cannot be written whole fails the run,
// and the error log names the file and the reason.
TEST(MopperFaultSweep, ALogLineThatCannotBeWrittenFailsTheRun) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    QString why;
    QList<faults::Step> lines;
    for (const faults::Step& s : steps(fillBoard, why))
        if (s.call == "write" && s.target.endsWith("/main/MOPPER.LOG")) lines << s;
    ASSERT_EQ(lines.size(), 2) << why.toStdString();  // "EMAIL - Removed 1", "GENERAL - Removed 2"
    for (const faults::Step& s : faults::withFaults(lines, {faults::Fault::NoSpace, faults::Fault::IoError})) {
        TempBoard b;
        fillBoard(b);
        const faults::Result r = faults::runWith(superclean(b), s);
        EXPECT_EQ(r.exitCode, int(mopper::MopperExit::Failed)) << s.describe().toStdString();
        const QString log = b.errorLogLines().join("\n");
        EXPECT_TRUE(log.contains("MopperLog - ") && log.contains("MOPPER.LOG") &&
                    log.contains(s.fault == faults::Fault::NoSpace ? "No space left on device" : "Input/output error"))
            << s.describe().toStdString() << ": " << log.toStdString();
    }
}

// Mopper /SUPERCLEAN on a file system that cannot make a file without a
// name: the pack's open of each new file is answered with EOPNOTSUPP (or,
// by some, EISDIR; a library loaded into Mopper gives those answers).
faults::Job withoutUnnamed(const TempBoard& b, const char* answer) {
    faults::Job j = superclean(b);
    j.env.insert("LD_PRELOAD", ZELK_NO_UNNAMED_LIBRARY);
    j.env.insert("ZELK_NO_UNNAMED", answer);
    return j;
}

// Mopper /SUPERCLEAN on a file system that makes no links: the pack's
// record is then a file (the library answers every making of a link).
faults::Job withoutLinks(const TempBoard& b, const char* answer) {
    faults::Job j = superclean(b);
    j.env.insert("LD_PRELOAD", ZELK_NO_UNNAMED_LIBRARY);
    j.env.insert("ZELK_NO_LINKS", answer);
    return j;
}

// A kill or a full disk at each of `found`, each on a fresh board, then a
// plain run of the same job: the board ends as one uninterrupted run (`want`)
// leaves it. What failed, a line a step.
QStringList killsAndFullDisksEndAsOneRun(const QList<faults::Step>& found,
                                         const std::function<faults::Job(const TempBoard&)>& jobOn,
                                         const QMap<QString, QByteArray>& want) {
    return faults::sweep(
        faults::withFaults(found, {faults::Fault::Kill, faults::Fault::NoSpace}), 4,
        [&](const faults::Step& step) -> faults::Check {
            auto board = std::make_shared<TempBoard>();
            fillBoard(*board);
            return [board, step, &want, jobOn]() -> QString {
                const faults::Job job = jobOn(*board);
                const faults::Result r = faults::runWith(job, step);
                if (r.timedOut) return QStringLiteral("the run with the fault did not end");
                const faults::Result next = faults::run(job);
                if (next.exitCode != 0)
                    return QStringLiteral("the next run exited %1: ").arg(next.exitCode) + outputOf(next);
                return faults::differences(want, faults::snapshot(board->root(), kAside));
            };
        });
}

// The pack keeps its record in a file there: the clean packs both bases
// whole in one run, saying nothing, and a kill at each call of the run on
// the board's files, or a full disk there, leaves what the next run (on
// that file system still) finishes.
TEST(MopperFaultSweep, APackWhoseRecordCannotBeALinkKeepsItInAFile) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    if (sanitizers::kBuilt) GTEST_SKIP() << "a sanitized program takes no other library before its runtime";
    const QMap<QString, QByteArray> want = uninterrupted(fillBoard);
    for (const char* answer : {"EPERM", "EOPNOTSUPP"}) {
        SCOPED_TRACE(answer);
        {
            TempBoard b;
            fillBoard(b);
            const faults::Result r = faults::run(withoutLinks(b, answer));
            EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
            EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join('\n').toStdString();
            EXPECT_EQ(faults::differences(want, faults::snapshot(b.root(), kAside)), QString());
        }
        QString why;
        QList<faults::Step> found;
        {
            TempBoard b;
            fillBoard(b);
            found = faults::tracedSteps(withoutLinks(b, answer), kCalls, b.root(), &why);
        }
        ASSERT_FALSE(found.isEmpty()) << why.toStdString();
        // The record, a file, is written.
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const faults::Step& s) {
            return s.call == "write" && s.target.endsWith(".~zk32~PKR");
        })) << why.toStdString();
        const QStringList failures = killsAndFullDisksEndAsOneRun(
            found, [answer](const TempBoard& b) { return withoutLinks(b, answer); }, want);
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << 2 * found.size() << " steps:\n"
                                        << failures.join("\n").toStdString();
    }
}

// The pack then makes each file at its name, and the clean still packs both
// bases whole in that one run, saying nothing.
TEST(MopperFaultSweep, APackWithoutUnnamedFilesPacksWhole) {
    if (sanitizers::kBuilt) GTEST_SKIP() << "a sanitized program takes no other library before its runtime";
    const QMap<QString, QByteArray> want = uninterrupted(fillBoard);
    for (const char* answer : {"EOPNOTSUPP", "EISDIR"}) {
        SCOPED_TRACE(answer);
        TempBoard b;
        fillBoard(b);
        const faults::Result r = faults::run(withoutUnnamed(b, answer));
        EXPECT_EQ(r.exitCode, 0) << outputOf(r).toStdString();
        EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join('\n').toStdString();
        EXPECT_EQ(faults::differences(want, faults::snapshot(b.root(), kAside)), QString());
    }
}

// A kill at each call of such a pack on the board's files, or a full disk
// there, leaves what the next run (on that file system still) finishes: no
// file of the pack stands at its name before the pack's record names it.
TEST(MopperFaultSweep, AKillOnAPackWithoutUnnamedFilesIsFinished) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    if (sanitizers::kBuilt) GTEST_SKIP() << "a sanitized program takes no other library before its runtime";
    const QMap<QString, QByteArray> want = uninterrupted(fillBoard);
    for (const char* answer : {"EOPNOTSUPP", "EISDIR"}) {
        SCOPED_TRACE(answer);
        QString why;
        QList<faults::Step> found;
        {
            TempBoard b;
            fillBoard(b);
            found = faults::tracedSteps(withoutUnnamed(b, answer), kCalls, b.root(), &why);
        }
        ASSERT_FALSE(found.isEmpty()) << why.toStdString();
        const QStringList failures = killsAndFullDisksEndAsOneRun(
            found, [answer](const TempBoard& b) { return withoutUnnamed(b, answer); }, want);
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << 2 * found.size() << " steps:\n"
                                        << failures.join("\n").toStdString();
    }
}

// A fault at any step of Mopper's /SUPERCLEAN, on a file system that makes
// files without a name and on one that does not, leaves each base whole as
// it was, its pointer file too (the foreign one there, the short one not
// grown, the missing one not made), or committed (its new header file in
// place); the next run ends with the pointer files one run makes.
TEST(MopperFaultSweep, APackCutShortChangesThePointerFileOnlyWithItsCommit) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    // FULL writes no pointer file: where the file system makes no file
    // without a name, the temporary of ours that stood in for its unused one
    // goes with the pack.
    for (const char* answer : {"", "EOPNOTSUPP"}) {
        if (*answer && sanitizers::kBuilt) continue;  // a sanitized program takes no other library first
        SCOPED_TRACE(*answer ? answer : "files made without a name");
        const bool full = true;
        const auto fill = [full](const TempBoard& b) { pointerBoard(b, full); };
        const auto job = [answer](const TempBoard& b) { return *answer ? withoutUnnamed(b, answer) : superclean(b); };
        QStringList bases = {"EMAIL", "GENERAL", "NEWS", "CHAT"};
        if (full) bases << "FULL";
        const QMap<QString, QByteArray> want = uninterrupted(fill);
        ASSERT_FALSE(want.contains("db/EMAIL.QSC"));
        EXPECT_EQ(fixture::pointerValues(want.value("db/GENERAL.QSC")), QList<qint32>({3, 0, 0}));
        EXPECT_EQ(fixture::pointerValues(want.value("db/NEWS.QSC")), QList<qint32>({1, 0, 0}));
        EXPECT_EQ(fixture::pointerValues(want.value("db/CHAT.QSC")), QList<qint32>({0, 0, 0}));
        QMap<QString, QByteArray> before;
        QString why;
        QList<faults::Step> found;
        {
            TempBoard b;
            fill(b);
            before = faults::snapshot(b.root(), kAside);
            found = faults::tracedSteps(job(b), kCalls, b.root(), &why);
        }
        EXPECT_EQ(want.value("db/FULL.QSC"), before.value("db/FULL.QSC"));
        ASSERT_FALSE(found.isEmpty()) << why.toStdString();
        // A failed call (a full disk takes the same ways) and a kill.
        const QList<faults::Step> all = faults::withFaults(found, {faults::Fault::Kill, faults::Fault::IoError});
        const QStringList failures = faults::sweep(all, 4, [&](const faults::Step& step) -> faults::Check {
            auto board = std::make_shared<TempBoard>();
            fill(*board);
            return [board, step, job, &want, &before, &bases]() -> QString {
                const faults::Result r = faults::runWith(job(*board), step);
                if (r.timedOut) return QStringLiteral("the run with the fault did not end");
                const QMap<QString, QByteArray> left = faults::snapshot(board->root(), kAside);
                for (const QString& base : bases) {
                    const QMap<QString, QByteArray> now = baseFilesOf(left, base);
                    if (now.value("db/" + base + ".DAT") == want.value("db/" + base + ".DAT")) continue;
                    const QString changed = faults::differences(baseFilesOf(before, base), now);
                    if (!changed.isEmpty()) return base + QStringLiteral(" changed before its commit:\n") + changed;
                }
                const faults::Result next = faults::run(job(*board));
                if (next.exitCode != 0)
                    return QStringLiteral("the next run exited %1: ").arg(next.exitCode) + outputOf(next);
                QMap<QString, QByteArray> after = faults::snapshot(board->root(), kAside);
                // A stand-in of ours the system would not remove (an error
                // at its removal) goes at its base's next pack; the next run
                // packs FULL no more.
                if (step.fault == faults::Fault::IoError && step.call == QLatin1String("unlink") &&
                    step.target.contains(QLatin1String(".~zk32~PKQ.~zk32~")))
                    for (const QString& name : after.keys())
                        if (name.startsWith(QLatin1String("db/FULL.~zk32~PKQ.~zk32~")) && after.value(name).isEmpty())
                            after.remove(name);
                return faults::differences(want, after);
            };
        });
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " steps:\n"
                                        << failures.join("\n").toStdString();
    }
}
