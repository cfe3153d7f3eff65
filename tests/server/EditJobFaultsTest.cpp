// The server's edits that change several files, its saves of settings and
// its daily maintenance, run as processes with a kill, a full disk or an I/O
// error injected at each call they make on the board: after the next start
// (or the editor's next opening) the board is the untouched one or the
// completed edit, with no temporary of ours left and the sysop's look-alike
// files kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/databases/DatabaseJobs.h"
#include "server/databases/DatabaseSort.h"
#include "server/forms/ListEditForm.h"
#include "tests/common/ModalWait.h"
#include "server/databases/QwkNumbers.h"
#include "server/forms/RecordListStore.h"
#include "server/jobs/TimedJobs.h"
#include "server/networks/NetFile.h"
#include "server/networks/PollBatch.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/TempBoard.h"

namespace {

const QString kHelpers = QStringLiteral("EditJobHelper");

// What a run writes into the logs is its own account; the folders are each
// copy's own.
// The record file's own temporaries and kept copies (DATABASE.TMP,
// DATABASE.CFG.KEP) are the record editors' sweep's, not this one's.
const QStringList kLogs = {QStringLiteral("main/Z32ERROR\\.LOG"), QStringLiteral("main/ZELK32\\.LOG"),
                           QStringLiteral(".*\\.LCK"), QStringLiteral("main/SYSPATHS\\.CFG"),
                           QStringLiteral("main/DATABASE\\.(TMP|CFG\\.KEP)")};

const QStringList kCalls = {"write", "pwrite64", "rename", "renameat2", "unlink", "unlinkat",
                            "fsync", "fdatasync", "ftruncate", "fchmod", "mkdir"};

QByteArray database(const char* name, qint16 conf) {
    DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
    r.DbFilename = QString::fromLatin1(name);
    r.DbDesc = QStringLiteral("The ") + r.DbFilename + QStringLiteral(" base");
    r.DbGroupId = QStringLiteral("A");
    r.DbKind = QStringLiteral("M");
    r.DbQwkconfno = conf;
    return rec::encodeRecord(r);
}

// A board with every file the edits touch, and the sysop's look-alikes
// beside each of them.
void fill(const TempBoard& b) {
    DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
    g.DbKind = QStringLiteral("M");
    g.DbTopic = QStringLiteral("A");
    g.DbDesc = QStringLiteral("Messages");
    b.write("main/DBGROUP.CFG", rec::encodeRecord(g));
    const QByteArray dbs = database("GENERAL", 5) + database("OTHER", 6) + database("THIRD", 7);
    b.write("main/DATABASE.CFG", dbs);
    b.write("main/DATABASE.CFG.2026", dbs);
    for (const char* ext : {"DAT", "BIN", "QSC", "NET"})
        b.write(QStringLiteral("db/GENERAL.") + QLatin1String(ext), QByteArray("general ") + ext);
    b.write("db/GENERAL.DAT.bak", "the sysop's copy");
    b.write("db/OTHER.DAT", "other dat");
    b.write("db/OTHER.BIN", "other bin");
    Zelk32Cfg c = rec::freshRecord<Zelk32Cfg>();
    c.telnetport = 2323;
    b.write("main/ZELK32.CFG", rec::encodeRecord(c));
    b.write("main/ZELK32.CFG.bak", "the sysop's copy");
    b.write("dat/NET.1", "systemid=5\r\nserver=old.example.org\r\nmylist=kept\r\n");
    b.write("dat/NET.1.old", "the sysop's copy");
    b.write("dat/NETWORKS.LST", "1,Ravel,R\r\n");
    b.write("main/QPOLL1.BAT", "@ECHO OFF\r\nREM the old batch\r\n");
    b.write("main/QPOLL1.BAT.bak", "the sysop's copy");
    b.write("main/DBGROUP.CFG.bak", "the sysop's copy");
    MainCfg m = rec::freshRecord<MainCfg>();
    m.maintdate = QStringLiteral("261214");
    b.write("main/MAIN.CFG", rec::encodeRecord(m));
    QDir(b.root()).mkpath(QStringLiteral("net"));
}

// Temporaries of any kind a run could leave.
QStringList temporaries(const QMap<QString, QByteArray>& files) {
    QStringList out;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (plat::isOwnTemporary(QFileInfo(it.key()).fileName()) || it.key().endsWith(QLatin1String(".JBT")))
            out << it.key();
    return out;
}

const QStringList kLookAlikes = {"main/DATABASE.CFG.2026", "db/GENERAL.DAT.bak", "main/ZELK32.CFG.bak",
                                 "dat/NET.1.old", "main/QPOLL1.BAT.bak", "main/DBGROUP.CFG.bak"};

struct SweepFigures {
    int runs = 0;
    QStringList failures;
};

// Sweeps `edit` (a helper's name) with `faultsOf` at every call it makes on
// the board; after each faulted run, `next` (a helper) runs as the next
// start or opening. The board must then be the untouched one or the one the
// whole edit leaves, its look-alikes and no temporary; `extra` checks more.
SweepFigures sweepEdit(const QString& edit, const QString& next, const QList<faults::Fault>& faultsOf,
                       const std::function<void(const TempBoard&)>& prepare = {},
                       const std::function<QString(const faults::Result& hit, const QMap<QString, QByteArray>& got)>&
                           extra = {}) {
    SweepFigures out;
    TempBoard templ;
    fill(templ);
    if (prepare) prepare(templ);
    const QMap<QString, QByteArray> before = faults::snapshot(templ.root(), kLogs);
    const QString scratch = QFileInfo(templ.root()).absolutePath();
    QTemporaryDir whole(scratch + QStringLiteral("/whole-XXXXXX"));
    copyBoard(templ.root(), whole.path());
    QString trouble;
    const QList<faults::Step> steps =
        faults::tracedSteps(boardHelperJob(whole.path(), kHelpers, edit), kCalls, whole.path(), &trouble);
    if (steps.isEmpty()) {
        out.failures << "no steps traced: " + trouble;
        return out;
    }
    const QMap<QString, QByteArray> want = faults::snapshot(whole.path(), kLogs);
    if (want == before) out.failures << "the whole edit changed nothing";
    const QList<faults::Step> all = faults::withFaults(steps, faultsOf);
    out.runs = all.size();
    out.failures = faults::sweep(
        all, 4,
        [&](const faults::Step& step) -> faults::Check {
            return [&, step]() -> QString {
                QTemporaryDir board(scratch + QStringLiteral("/step-XXXXXX"));
                copyBoard(templ.root(), board.path());
                const faults::Result hit = faults::runWith(boardHelperJob(board.path(), kHelpers, edit), step);
                QStringList bad;
                if (hit.timedOut) bad << "the faulted run did not end";
                // A kept name of ours that could not go once the edit stood
                // is left to the next run (checked below), not part of it.
                QMap<QString, QByteArray> mid = faults::snapshot(board.path(), kLogs);
                for (const QString& t : temporaries(mid)) mid.remove(t);
                if (!hit.killed && hit.exitCode == 0 && faults::differences(want, mid) != QString())
                    bad << "the faulted run reported success but the edit is not whole";
                const faults::Result after = faults::run(boardHelperJob(board.path(), kHelpers, next));
                if (after.exitCode != 0) bad << "the next run failed: " + QString::fromLocal8Bit(after.output.right(600));
                const QMap<QString, QByteArray> got = faults::snapshot(board.path(), kLogs);
                const QString vsWhole = faults::differences(want, got);
                const QString vsOld = faults::differences(before, got);
                if (!vsWhole.isEmpty() && !vsOld.isEmpty()) bad << "neither the old board nor the whole edit:\n" + vsWhole;
                if (const QStringList left = temporaries(got); !left.isEmpty()) bad << "temporaries left: " + left.join(", ");
                for (const QString& l : kLookAlikes)
                    if (got.value(l) != before.value(l)) bad << l + " changed or gone";
                if (extra) {
                    const QString more = extra(hit, got);
                    if (!more.isEmpty()) bad << more;
                }
                return bad.join("; ");
            };
        },
        whole.path());
    return out;
}

void expectClean(const SweepFigures& f) {
    EXPECT_GT(f.runs, 0);
    EXPECT_TRUE(f.failures.isEmpty()) << f.runs << " runs, " << f.failures.size() << " failed:\n"
                                      << f.failures.join("\n").toStdString();
}

// What a helper's boxes said, on its error output for the sweep to read.
struct BoxesToOutput {
    ui::Script script;
    ~BoxesToOutput() {
        for (const QString& m : script.messages()) std::fprintf(stderr, "BOX: %s\n", qPrintable(m));
    }
};

databases::GroupRef firstGroup() {
    qint16 flag = 0;
    return {1, GetDbGroupCfg(1, QString(), flag)};
}

// The database `name` to be deleted with its files, as the list's question
// hands it over: its record number and its record.
std::shared_ptr<databases::FilesToDelete> deletionOf(const QString& name) {
    auto files = std::make_shared<databases::FilesToDelete>();
    QList<QByteArray> images;
    QString error;
    forms::RecordListFile(databaseCfgLayout()).readAll(images, error);
    for (int i = 0; i < images.size(); ++i)
        if (rec::decodeRecord<DatabaseCfg>(images[i]).DbFilename.trimmed() == name) *files = {name, i + 1, images[i]};
    return files;
}

// The start-up's part that puts right what a killed run left: the
// unfinished jobs, then the killed saves' temporaries.
bool nextStart() {
    QString error;
    bool ok = databases::finishDatabaseJobs(error);
    for (BoardDir d : {BoardDir::Main, BoardDir::Dat}) ok = removeOwnTemporaries(boardDir(d), error) && ok;
    if (!ok) std::fprintf(stderr, "%s\n", qPrintable(error));
    return ok;
}

}  // namespace

// ---- the jobs the sweeps run as processes ---------------------------------------

TEST(EditJobHelper, DISABLED_DeleteDatabaseWithItsFiles) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    forms::RecordListStore store(databases::databaseRecords(firstGroup(), deletionOf(QStringLiteral("GENERAL"))));
    forms::StoreError error;
    QStringList lines;
    ASSERT_TRUE(store.prepare(error) && store.load(lines, error)) << error.description.toStdString();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(store.remove(0, error)) << error.description.toStdString();
    // A box is a failure told: the files that stayed, for the next opening.
    EXPECT_TRUE(boxes.script.messages().isEmpty());
}

TEST(EditJobHelper, DISABLED_ResetQwkNumbers) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    EXPECT_TRUE(ResetQwkNumbers().ok());
}

TEST(EditJobHelper, DISABLED_SaveServerSettings) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    Zelk32Cfg c = rec::freshRecord<Zelk32Cfg>();
    c.telnetport = 2424;
    QString error;
    EXPECT_TRUE(WriteServerCfg(c, error)) << error.toStdString();
}

TEST(EditJobHelper, DISABLED_SaveNetworkSettings) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    QString error;
    EXPECT_TRUE(net::rewriteNetSettings(netfiles::netFilePath(QStringLiteral("1")),
                                        {{QStringLiteral("systemid"), QStringLiteral("5")},
                                         {QStringLiteral("server"), QStringLiteral("new.example.org")}},
                                        error, QStringLiteral("zelknetravledit")))
        << error.toStdString();
}

TEST(EditJobHelper, DISABLED_SavePollBatch) {
    ASSERT_TRUE(attachHelperBoard());
    // A sysop's usual umask: the group's write bit of a new folder is then
    // the rule's to add.
    ::umask(022);
    BoxesToOutput boxes;
    const QString root = qEnvironmentVariable("ZELK_TEST_BOARD");
    const net::PollBatchValues v{SysPaths.main.trimmed(), "1", root + "/net", "7", "1", "192.0.2.1", "7", "SECRET"};
    QString error;
    EXPECT_EQ(net::writePollBatch(v, testNow()).why().toStdString(), "");
}

TEST(EditJobHelper, DISABLED_NextStart) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    EXPECT_TRUE(nextStart());
}

// ---- the sweeps ------------------------------------------------------------------

TEST(EditJobFaults, DeletingADatabaseWithItsFilesEndsOldOrWholeAtEveryStep) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const SweepFigures f = sweepEdit(
        "DISABLED_DeleteDatabaseWithItsFiles", "DISABLED_NextStart",
        {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}, {},
        [](const faults::Result&, const QMap<QString, QByteArray>& got) -> QString {
            // The record and the files go together.
            const bool listed = got.value("main/DATABASE.CFG").contains("GENERAL ");
            for (const char* ext : {"DAT", "BIN", "QSC", "NET"})
                if (got.contains(QStringLiteral("db/GENERAL.") + QLatin1String(ext)) != listed)
                    return QStringLiteral("GENERAL.%1 and the database's record parted").arg(QLatin1String(ext));
            return {};
        });
    expectClean(f);
}

TEST(EditJobFaults, ResettingTheQwkNumbersEndsOldOrWholeAndAFailureIsShown) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const SweepFigures f = sweepEdit(
        "DISABLED_ResetQwkNumbers", "DISABLED_NextStart",
        {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}, {},
        [](const faults::Result& hit, const QMap<QString, QByteArray>&) -> QString {
            if (hit.killed || hit.exitCode == 0) return {};
            if (!hit.output.contains("BOX: Cannot reset database QWK numbers.\nNo number was changed."))
                return QStringLiteral("a failed reset showed no box: ") + QString::fromLocal8Bit(hit.output.right(400));
            return {};
        });
    expectClean(f);
}

TEST(EditJobFaults, TheServerAndNetworkSettingsAndThePollBatchSavesEndWhole) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    for (const char* save : {"DISABLED_SaveServerSettings", "DISABLED_SaveNetworkSettings", "DISABLED_SavePollBatch"}) {
        SCOPED_TRACE(save);
        const SweepFigures f = sweepEdit(
            QString::fromLatin1(save), "DISABLED_NextStart",
            {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError},
            [](const TempBoard& b) {
                // The network's folder is the group's: its new OUT folder
                // must be the group's to write too.
                ::chmod(QFile::encodeName(b.root() + QStringLiteral("/net")).constData(), 02775);
            },
            [](const faults::Result& hit, const QMap<QString, QByteArray>&) -> QString {
                // A failure is told with its file and reason, never as success.
                if (hit.killed || hit.exitCode == 0) return {};
                if (!hit.output.contains("Cannot") && !hit.output.contains("cannot"))
                    return QStringLiteral("a failed save named no file: ") + QString::fromLocal8Bit(hit.output.right(400));
                return {};
            });
        expectClean(f);
    }
}

// A new OUT folder whose group bits cannot be set (fchmod refused) is no
// folder of the batch: the save fails, naming the folder and the reason, and
// the folder made is gone again.
TEST(EditJobFaults, APollBatchWhoseOutFolderCannotTakeItsModeIsAFailure) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempBoard templ;
    fill(templ);
    ::chmod(QFile::encodeName(templ.root() + QStringLiteral("/net")).constData(), 02775);
    // The call that gives the new folder its group bits, found on a copy.
    QTemporaryDir counted(QFileInfo(templ.root()).absolutePath() + QStringLiteral("/whole-XXXXXX"));
    copyBoard(templ.root(), counted.path());
    QString trouble;
    faults::Step step;
    for (const faults::Step& s :
         faults::tracedSteps(boardHelperJob(counted.path(), kHelpers, "DISABLED_SavePollBatch"), {"fchmod"}, counted.path(), &trouble))
        if (s.target.endsWith(QLatin1String("/net/OUT"))) step = s;
    ASSERT_EQ(step.call, QStringLiteral("fchmod")) << "no fchmod of net/OUT traced " << trouble.toStdString();
    step.fault = faults::Fault::IoError;
    const faults::Result hit = faults::runWith(boardHelperJob(templ.root(), kHelpers, "DISABLED_SavePollBatch"), step);
    EXPECT_NE(hit.exitCode, 0) << hit.output.toStdString();
    EXPECT_TRUE(hit.output.contains("Cannot create the folder")) << hit.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(templ.root() + QStringLiteral("/net/OUT")));
    EXPECT_EQ(templ.read("main/QPOLL1.BAT"), QByteArray("@ECHO OFF\r\nREM the old batch\r\n"));
    // Without the fault the folder is the group's to write.
    const faults::Result good = faults::run(boardHelperJob(templ.root(), kHelpers, "DISABLED_SavePollBatch"));
    EXPECT_EQ(good.exitCode, 0) << good.output.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(templ.root() + QStringLiteral("/net/OUT")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0070, mode_t(0070));
}

// The start-up sweep removes our temporaries only: a sysop's copies under
// any other name stay.
TEST(EditJobFaults, TheStartRemovesOnlyTemporariesOfOurs) {
    TempBoard b;
    fill(b);
    const QStringList ours = {"main/ZELK32.CFG.~zk32~a1B2c3", "dat/NET.1.~zk32~Qx81Za", "main/QPOLL1.BAT.~zk32~zz0000",
                              "dat/NETWORKS.LST.~zk32~abcdef"};
    // A job's named files are its own recovery's, not a killed save's.
    const QStringList theirs = {"main/ZELK32.CFG.~zk32~", "main/ZELK32.CFG.zk32abc", "dat/NET.1.~zk32~a.b",
                                "main/VOTE.CFG.~zk32~JOB", "main/VOTE3.DAT.~zk32~KEP", "dat/NEWS.~zk32~PKB",
                                "main/QPOLL1.BAT.tmp"};
    for (const QString& f : ours + theirs) b.write(f, "x");
    EXPECT_TRUE(nextStart());
    for (const QString& f : ours) EXPECT_FALSE(b.exists(f)) << f.toStdString();
    for (const QString& f : theirs + kLookAlikes) EXPECT_TRUE(b.exists(f)) << f.toStdString();
}

// ---- the daily maintenance -----------------------------------------------------------

namespace {

// The day's run as the server does it, on the board of a helper: the clock
// at the new day, the maintenance on; the batch's start noted in
// main/STARTS.TXT, and the batch then gone as its own last line removes it.
void dailyServer(bool starting) {
    ASSERT_TRUE(attachHelperBoard());
    plat::Clock::setFixed(QDateTime(QDate(2026, 12, 15), QTime(0, 0, 5)));
    qint16 flag = 0;
    MainConfig = GetMainCfg(flag);
    ServerConfig.dailymaint = 1;
    TimedJobs& jobs = TimedJobs::instance();
    jobs.anyNodeBusy = [] { return false; };
    jobs.reloadConfig = [] {};
    jobs.startBatch = [](const QString& dosPath) {
        // The batch runs whole in a process of its own, which a kill of the
        // server does not stop: it notes its start and, at its end, removes
        // itself as its last line does.
        const QString starts = plat::hostPath(dataFile(BoardDir::Main, QStringLiteral("STARTS.TXT")));
        jobs::BatchStart s;
        const int rc = QProcess::execute(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), QStringLiteral("echo started >> \"$1\" && rm -f \"$2\""),
                                          QStringLiteral("sh"), starts, plat::hostPath(dosPath)});
        if (rc != 0) {
            s.error = QStringLiteral("the batch did not run");
            return s;
        }
        s.pid = 1;
        return s;
    };
    if (starting) jobs.noteUnfinishedMaintenance();
    jobs.secondJobs();
}

}  // namespace

TEST(EditJobHelper, DISABLED_DailyMaintenance) { dailyServer(false); }
TEST(EditJobHelper, DISABLED_ServerStart) { dailyServer(true); }

// The server killed at each of its calls between the day's first step and
// the batch's start (and after it): the next start runs the day exactly
// once, and "Daily Maintenance Performed" is never logged for a batch that
// was not started.
TEST(EditJobFaults, TheDailyMaintenanceKilledAtEachStepRunsExactlyOnce) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    TempBoard templ;
    fill(templ);
    const QString scratch = QFileInfo(templ.root()).absolutePath();
    QTemporaryDir whole(scratch + QStringLiteral("/whole-XXXXXX"));
    copyBoard(templ.root(), whole.path());
    QString trouble;
    const QList<faults::Step> steps = faults::tracedSteps(boardHelperJob(whole.path(), kHelpers, "DISABLED_DailyMaintenance"),
                                                          kCalls, whole.path(), &trouble);
    ASSERT_FALSE(steps.isEmpty()) << trouble.toStdString();
    const QList<faults::Step> all = faults::withFaults(steps, {faults::Fault::Kill});
    const QStringList failures = faults::sweep(
        all, 4,
        [&](const faults::Step& step) -> faults::Check {
            return [&, step]() -> QString {
                QTemporaryDir board(scratch + QStringLiteral("/step-XXXXXX"));
                copyBoard(templ.root(), board.path());
                faults::runWith(boardHelperJob(board.path(), kHelpers, "DISABLED_DailyMaintenance"), step);
                const faults::Result after = faults::run(boardHelperJob(board.path(), kHelpers, "DISABLED_ServerStart"));
                QStringList bad;
                if (after.exitCode != 0) bad << "the next start failed: " + QString::fromLocal8Bit(after.output.right(400));
                auto read = [&](const char* rel) {
                    QFile f(board.path() + QLatin1Char('/') + QLatin1String(rel));
                    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                };
                const int started = int(read("main/STARTS.TXT").count("started"));
                if (started != 1) bad << QStringLiteral("the day ran %1 times").arg(started);
                const int told = int(read("main/ZELK32.LOG").count("Daily Maintenance Performed"));
                if (told > started) bad << QStringLiteral("\"Daily Maintenance Performed\" %1 times for %2 starts").arg(told).arg(started);
                if (QFileInfo::exists(board.path() + QStringLiteral("/main/ZK32DMNT.BAT"))) bad << "the batch is left";
                if (rec::decodeRecord<MainCfg>(read("main/MAIN.CFG")).maintdate != QLatin1String("261215"))
                    bad << "the day is not stamped";
                return bad.join("; ");
            };
        },
        whole.path());
    EXPECT_TRUE(failures.isEmpty()) << all.size() << " runs, " << failures.size() << " failed:\n"
                                    << failures.join("\n").toStdString();
}

// ---- the jobs of the database configuration ------------------------------------------

namespace {

QByteArray groupOf(char kind, char letter, const char* desc, qint32 first, qint32 last) {
    DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
    g.DbKind = QString(QLatin1Char(kind));
    g.DbTopic = QString(QLatin1Char(letter));
    g.DbDesc = QLatin1String(desc);
    g.DbFirstDb = first;
    g.DbLastDb = last;
    return rec::encodeRecord(g);
}

QByteArray databaseOf(const char* name, char letter, char kind) {
    DatabaseCfg r = rec::decodeRecord<DatabaseCfg>(database(name, 1));
    r.DbGroupId = QString(QLatin1Char(letter));
    r.DbKind = QString(QLatin1Char(kind));
    return rec::encodeRecord(r);
}

// A sorted board: message groups A and B, a file group C, each holding the
// databases its first and last numbers say.
void sortedConfiguration(const TempBoard& b) {
    b.write("main/DBGROUP.CFG",
            groupOf('M', 'A', "Chat", 1, 2) + groupOf('M', 'B', "Code", 3, 4) + groupOf('F', 'C', "Files", 5, 5));
    b.write("main/DATABASE.CFG", databaseOf("GENERAL", 'A', 'M') + databaseOf("OTHER", 'A', 'M') +
                                     databaseOf("BONE", 'B', 'M') + databaseOf("BTWO", 'B', 'M') +
                                     databaseOf("CONE", 'C', 'F'));
    b.write("db/BONE.DAT", "bone dat");
    b.write("db/BONE.BIN", "bone bin");
}

// The same databases and groups out of order, their numbers stale.
void unsortedConfiguration(const TempBoard& b) {
    b.write("main/DBGROUP.CFG",
            groupOf('F', 'C', "Files", 1, 1) + groupOf('M', 'B', "Code", 1, 2) + groupOf('M', 'A', "Chat", 3, 5));
    b.write("main/DATABASE.CFG", databaseOf("CONE", 'C', 'F') + databaseOf("GENERAL", 'A', 'M') +
                                     databaseOf("BONE", 'B', 'M') + databaseOf("OTHER", 'A', 'M') +
                                     databaseOf("BTWO", 'B', 'M'));
}

// Why the groups' first and last numbers do not match the databases of
// their letters; empty when they do.
QString rangesMismatch(const QMap<QString, QByteArray>& files) {
    const QByteArray groups = files.value("main/DBGROUP.CFG"), dbs = files.value("main/DATABASE.CFG");
    QStringList letters;
    rec::eachRecordIn<DatabaseCfg>(dbs, [&](const DatabaseCfg& d, const char*, qint64) {
        letters << d.DbGroupId.trimmed().toUpper();
        return true;
    });
    QStringList bad;
    rec::eachRecordIn<DbGroupCfg>(groups, [&](const DbGroupCfg& g, const char*, qint64) {
        const QString letter = g.DbTopic.trimmed().toUpper();
        const int first = int(letters.indexOf(letter)) + 1, last = int(letters.lastIndexOf(letter)) + 1;
        const bool match = first == 0 ? g.DbFirstDb == 1 && g.DbLastDb == 1
                                      : g.DbFirstDb == first && g.DbLastDb == last &&
                                            int(letters.count(letter)) == last - first + 1;
        if (!match)
            bad << QStringLiteral("%1(%2,%3) over %4").arg(letter).arg(g.DbFirstDb).arg(g.DbLastDb).arg(letters.join(""));
        return true;
    });
    return bad.join(", ");
}

}  // namespace

TEST(EditJobHelper, DISABLED_DeleteGroupWithItsDatabases) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    boxes.script.answer(ui::Answer::Yes);
    auto f = forms::makeListForm(databases::databaseGroupsEditor(databases::kindOf(QStringLiteral("message"))));
    ASSERT_EQ(f->list()->count(), 2);
    f->list()->setCurrentRow(1);
    f->findChild<QPushButton*>(QStringLiteral("cmdDelete"))->click();
    // The question alone: a box after it is a failure told.
    EXPECT_EQ(boxes.script.messages().size(), 1);
    EXPECT_EQ(f->list()->count(), 1);
}

TEST(EditJobHelper, DISABLED_SortDatabases) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    EXPECT_TRUE(OptimizeDatabases().ok());
}

// The list's next opening: the groups' window, opened and closed.
TEST(EditJobHelper, DISABLED_NextOpening) {
    ASSERT_TRUE(attachHelperBoard());
    BoxesToOutput boxes;
    ModalWait opened("zelkdatabase", [](QWidget* w) { w->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click(); });
    databases::showDatabaseGroups(nullptr, QStringLiteral("message"));
    EXPECT_TRUE(opened.seen());
}

namespace {

// Each edit swept twice: finished by the list's next opening, and by the
// server's start alone. Both must give the old board or the whole edit.
// `boxes`: the edit runs through its window, which tells a failure in a box.
void sweepBothWays(const QString& edit, void (*configuration)(const TempBoard&), bool rangesMatch, bool boxes) {
    for (const char* next : {"DISABLED_NextOpening", "DISABLED_NextStart"}) {
        SCOPED_TRACE(next);
        const SweepFigures f = sweepEdit(
            edit, QLatin1String(next),
            {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError}, configuration,
            [rangesMatch, boxes, edit](const faults::Result& hit, const QMap<QString, QByteArray>& got) -> QString {
                QStringList bad;
                if (rangesMatch)
                    if (const QString m = rangesMismatch(got); !m.isEmpty()) bad << "the groups' numbers do not match: " + m;
                for (const char* ext : {"DAT", "BIN"})
                    if (got.contains(QStringLiteral("db/GENERAL.") + QLatin1String(ext)) !=
                        got.value("main/DATABASE.CFG").contains("GENERAL "))
                        bad << QStringLiteral("GENERAL.%1 and its database parted").arg(QLatin1String(ext));
                // A failure is told in a box, not in the log alone.
                if (boxes && !hit.killed && hit.exitCode != 0 && !hit.output.contains("BOX: "))
                    bad << "a failed " + edit + " showed no box: " + QString::fromLocal8Bit(hit.output.right(400));
                return bad.join("; ");
            });
        expectClean(f);
    }
}

}  // namespace

TEST(DatabaseJobFaults, AGroupDeletedWithItsDatabasesEndsOldOrWholeAtEveryStep) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    sweepBothWays(QStringLiteral("DISABLED_DeleteGroupWithItsDatabases"), sortedConfiguration, true, true);
}

TEST(DatabaseJobFaults, ADatabaseDeletedWithItsFilesKeepsTheGroupsNumbersAtEveryStep) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    sweepBothWays(QStringLiteral("DISABLED_DeleteDatabaseWithItsFiles"), sortedConfiguration, true, false);
}

TEST(DatabaseJobFaults, TheSortEndsWithBothFilesOldOrBothNewAtEveryStep) {
    if (const QString why = faults::unavailable(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
    sweepBothWays(QStringLiteral("DISABLED_SortDatabases"), unsortedConfiguration, false, true);
}
