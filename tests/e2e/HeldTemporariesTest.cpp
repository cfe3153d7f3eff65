// A program half-way through its work when ZELK32 starts keeps what it is
// writing: Mopper's /DAILY, Mopper's /SUPERCLEAN and a save of Ferro's, each
// held just before the rename of a temporary of its own, find it there when
// they go on, and end as a run nobody met ends. And the server's start and
// stop remove, of the names with our mark, only the fresh temporaries that
// no running program holds: a job's named files without their record, the
// sysop's copies and a held temporary stay.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

#include "mailreader/AddressBook.h"
#include "mailreader/FerroState.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"
#include "shared/JobRecord.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/HeldFile.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

namespace {

const QString kClock = QStringLiteral("2026-12-14T05:48:06");
const QByteArray kDayHeader = "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle";

// What the three jobs work on: the day's logs and counters, a forum base
// with deleted messages to pack, its users, and user 1's address book.
void fillBoard(const ServerBoard& b) {
    b.write("dat/BBS.LOG", "b-today\r\n");
    b.write("dat/BBSLOG.1", "b1\r\n");
    b.write("dat/BBSLOG.2", "b2\r\n");
    b.write("dat/BBSLOG.3", "b3\r\n");
    b.write("dat/CALLERS.LST", "caller\r\n");
    b.write("dat/DAYSTATS.LOG", kDayHeader + "\r\nday1\r\n");
    StatKorbDat s;
    for (int k = 0; k < 22; ++k) s.c[size_t(k)] = 10 + k;
    b.write("dat/STATKORB.DAT", rec::encodeRecord(s));
    QList<fixture::Msg> msgs;
    for (int i = 1; i <= 12; ++i)
        msgs << fixture::Msg(QByteArray("message ") + QByteArray::number(i) + QByteArray(i * 37, char('a' + i)),
                             i % 4 == 3 ? 1 : 0);
    fixture::writeBase(b, QStringLiteral("GENERAL"), msgs);
    b.write("db/GENERAL.QSC", fixture::pointers({12, 3, 7, 0, 32700}));
    cleanfix::writeUsers(b, {255, 10, 10, 10, 10});
    cleanfix::writeDatabaseCfg(b, {cleanfix::base(QStringLiteral("GENERAL"), QStringLiteral("M"))});
    b.write("dat/AB1.DAT", "Old Friend,1\r\n");
}

struct JobCase {
    const char* name;
    QStringList args;         // Mopper's; none: Ferro's save (this program's helper)
    const char* temporaryOf;  // the file whose temporary the job is held beside
    QStringList compared;     // the files the job changes (patterns, relative to the board)
};

faults::Job jobOf(const JobCase& c, const QString& root, const QString& runtime) {
    faults::Job j;
    if (c.args.isEmpty()) {
        j = boardHelperJob(root, QStringLiteral("HeldTemporariesHelper"), QStringLiteral("DISABLED_FerroSavesTheAddressBook"));
    } else {
        j.program = cleanfix::mopperProgram();
        j.args = c.args;
        j.workDir = root + QStringLiteral("/main");
        j.env = cleanfix::mopperEnv(kClock, runtime);
    }
    j.timeoutMs = 120000;
    return j;
}

// The files of the board that the job changes.
QMap<QString, QByteArray> jobFiles(const QString& root, const QStringList& patterns) {
    QMap<QString, QByteArray> out;
    const QMap<QString, QByteArray> all = faults::snapshot(root);
    for (auto it = all.begin(); it != all.end(); ++it)
        for (const QString& p : patterns)
            if (QRegularExpression(QRegularExpression::anchoredPattern(p)).match(it.key()).hasMatch()) out.insert(it.key(), it.value());
    return out;
}

// The temporaries of ours of `file` (relative to the board) there now.
QStringList temporariesOf(const QString& root, const QString& file) {
    const QFileInfo f(root + QLatin1Char('/') + file);
    return QDir(f.absolutePath()).entryList({f.fileName() + QStringLiteral(".~zk32~*")}, QDir::Files);
}

class HeldTemporaries : public ::testing::TestWithParam<JobCase> {};

}  // namespace

// Ferro's save of the address book, as its window makes it.
TEST(HeldTemporariesHelper, DISABLED_FerroSavesTheAddressBook) {
    ASSERT_TRUE(attachHelperBoard());
    ferro::CurrentUser = 1;
    QString error;
    EXPECT_TRUE(ferro::writeAddressBook({QStringLiteral("Old Friend,1"), QStringLiteral("New Friend,2")}, error))
        << error.toStdString();
}

TEST_P(HeldTemporaries, AJobHeldAtItsTemporaryWhileTheServerStartsAndStopsEndsWhole) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const JobCase& c = GetParam();
    QTemporaryDir runtime;

    // The job's uninterrupted run, traced: what it leaves, and the rename of
    // its temporary that the held run stops at.
    ServerBoard templ;
    templ.prepareForServer();
    fillBoard(templ);
    QTemporaryDir whole;
    copyBoard(templ.root(), whole.path());
    QString trouble;
    const QList<faults::Step> renames =
        faults::tracedSteps(jobOf(c, whole.path(), runtime.path()), {"rename", "renameat", "renameat2"}, whole.path(), &trouble);
    ASSERT_FALSE(renames.isEmpty()) << trouble.toStdString();
    const QString mark = QLatin1String(c.temporaryOf) + QStringLiteral(".~zk32~");
    const faults::Step* at = nullptr;
    for (const faults::Step& s : renames)
        if (!at && QFileInfo(s.target).fileName().startsWith(QFileInfo(mark).fileName(), Qt::CaseInsensitive)) at = &s;
    ASSERT_NE(at, nullptr) << "no rename of a temporary of " << c.temporaryOf;
    const QMap<QString, QByteArray> want = jobFiles(whole.path(), c.compared);
    ASSERT_FALSE(want.isEmpty());

    // The same job on the server's board, held there.
    ServerBoard& board = templ;
    const QMap<QString, QByteArray> before = jobFiles(board.root(), c.compared);
    ASSERT_NE(before, want) << "the job changes nothing";
    faults::PausedRun job(jobOf(c, board.root(), runtime.path()), *at);
    ASSERT_TRUE(job.reached()) << "the job never reached " << at->describe(whole.path()).toStdString();
    const QStringList held = temporariesOf(board.root(), QLatin1String(c.temporaryOf));
    ASSERT_FALSE(held.isEmpty());

    ServerProcess server(board);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    EXPECT_EQ(temporariesOf(board.root(), QLatin1String(c.temporaryOf)), held) << "after the server's start";
    ASSERT_EQ(::kill(pid_t(server.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.process.waitForFinished(60000));
    EXPECT_EQ(temporariesOf(board.root(), QLatin1String(c.temporaryOf)), held) << "after the server's stop";

    const faults::Result end = job.release();
    EXPECT_FALSE(end.killed || end.timedOut);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(faults::differences(want, jobFiles(board.root(), c.compared)), QString());
    EXPECT_EQ(temporariesOf(board.root(), QLatin1String(c.temporaryOf)), QStringList());
    for (const QString& line : board.errorLogLines())
        EXPECT_FALSE(line.contains(QLatin1String("No such file"))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, HeldTemporaries,
    ::testing::Values(JobCase{"MoppersDaily", {QStringLiteral("/DAILY")}, "dat/BBSLOG.3",
                              {QStringLiteral("dat/BBSLOG\\..*"), QStringLiteral("dat/DAYSTATS\\.LOG"),
                               QStringLiteral("dat/CALLERS\\.LST"), QStringLiteral("dat/MOPPER\\.DAY")}},
                      JobCase{"MoppersSuperclean",
                              {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/OVERRIDE"), QStringLiteral("/QUIET")},
                              "db/GENERAL",
                              {QStringLiteral("db/GENERAL\\..*")}},
                      JobCase{"FerrosSave", {}, "dat/AB1.DAT", {QStringLiteral("dat/AB1\\.DAT.*")}}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// The start and the stop among the names with our mark: what goes and what
// stays.
TEST(HeldTemporariesStart, TheStartAndTheStopRemoveOnlyUnheldTemporariesOfOurs) {
    ServerBoard board;
    board.prepareForServer();
    fillBoard(board);
    board.write("main/VOTE.CFG", QByteArray(546, ' '));
    board.write("dat/VOTE3.DAT", "answers as they were");
    struct File {
        const char* path;
        enum { Goes, Held, Stays } fate;
    };
    const QList<File> files = {
        // A killed save's fresh temporaries, in each folder the start sweeps.
        {"main/ZELK32.CFG.~zk32~a1B2c3", File::Goes},
        {"dat/NET.1.~zk32~Qx81Za", File::Goes},
        {"temp/NODE1.TXT.~zk32~zz0000", File::Goes},
        {"main/VOTE.CFG.~zk32~Zz0001", File::Goes},
        {"dat/VOTE2.DAT.~zk32~q1w2e3", File::Goes},
        // The same, held by a running program.
        {"main/ZELK32.CFG.~zk32~h0LD01", File::Held},
        {"dat/BBSLOG.3.~zk32~H0NyU3", File::Held},
        {"temp/NODE1.TXT.~zk32~h0LD02", File::Held},
        {"dat/AB1.DAT.~zk32~h0LD03", File::Held},
        {"dat/VOTE2.DAT.~zk32~h0LD04", File::Held},
        // A job's named forms with no record of theirs, and other words.
        {"dat/VOTE5.DAT.~zk32~KEEP", File::Stays},
        {"dat/TEXT2.DAT.~zk32~HOLD", File::Stays},
        {"dat/VOTE2.DAT.~zk32~old", File::Stays},
        {"main/DOORS.CFG.~zk32~KEP", File::Stays},
        {"main/ZELK32.CFG.~zk32~a1B2c", File::Stays},
        // The sysop's look-alikes.
        {"dat/BBS.LOG.261214", File::Stays},
        {"dat/CALLERS.LST.backup", File::Stays},
        {"main/ZELK32.CFG.bak", File::Stays},
        {"temp/OLD.TMP", File::Stays},
    };
    for (const File& f : files) board.write(QLatin1String(f.path), QByteArray("bytes of ") + f.path);
    // A folder named as a fresh temporary is no file of ours.
    ASSERT_TRUE(QDir().mkpath(board.path("dat", "NET.1.~zk32~Abc123")));
    // A record editor's job cut short: its record and its kept file, which
    // the start puts back through the record.
    ASSERT_EQ(::link(QFile::encodeName(board.path("dat", "VOTE3.DAT")).constData(),
                     QFile::encodeName(board.path("dat", "VOTE3.DAT.~zk32~KEP")).constData()),
              0);
    ASSERT_TRUE(QFile::remove(board.path("dat", "VOTE3.DAT")));
    board.write("dat/VOTE3.DAT", "answers half moved");
    const QByteArray steps = "ZK32JOB RECORD\r\nKEEP DAT\\VOTE3.DAT\r\n";
    board.write("main/VOTE.CFG.~zk32~JOB",
                steps + "CHECK " + QByteArray::number(jobrec::crc32(steps), 16).rightJustified(8, '0') + "\r\n");

    std::vector<std::unique_ptr<HeldFile>> holders;
    for (const File& f : files)
        if (f.fate == File::Held) {
            holders.push_back(std::make_unique<HeldFile>(board.root() + '/' + QLatin1String(f.path), QStringLiteral("<"), true));
            ASSERT_TRUE(holders.back()->ready()) << f.path;
        }

    ServerProcess server(board);
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    for (const File& f : files)
        EXPECT_EQ(board.exists(QLatin1String(f.path)), f.fate != File::Goes) << "after the start: " << f.path;
    EXPECT_TRUE(QFileInfo(board.path("dat", "NET.1.~zk32~Abc123")).isDir());
    EXPECT_EQ(board.read("dat/VOTE3.DAT"), QByteArray("answers as they were"));
    EXPECT_FALSE(board.exists("dat/VOTE3.DAT.~zk32~KEP"));
    EXPECT_FALSE(board.exists("main/VOTE.CFG.~zk32~JOB"));

    // The stop sweeps temp: a killed save's temporary made meanwhile goes,
    // the held one stays.
    board.write("temp/NODE2.TXT.~zk32~late01", "a killed save's");
    ASSERT_EQ(::kill(pid_t(server.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.process.waitForFinished(60000));
    EXPECT_FALSE(board.exists("temp/NODE2.TXT.~zk32~late01"));
    for (const File& f : files) {
        if (f.fate != File::Goes) {
            EXPECT_TRUE(board.exists(QLatin1String(f.path))) << "after the stop: " << f.path;
        }
    }

    // Let go of, the held temporaries are a killed save's: the next start
    // takes them.
    for (auto& h : holders) ASSERT_TRUE(h->release());
    QFile::remove(board.path("main", "ZELK32.LOG"));  // the "Loaded" of the next start
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    for (const File& f : files)
        EXPECT_EQ(board.exists(QLatin1String(f.path)), f.fate == File::Stays) << "after the next start: " << f.path;
    ASSERT_EQ(::kill(pid_t(server.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.process.waitForFinished(60000));
}
