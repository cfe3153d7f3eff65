// The daily run under a kill, a full disk or a failed write at any of its
// steps: the next run finishes the same day, to exactly the files an
// uninterrupted run leaves, and never rotates twice.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cleaner/Startup.h"
#include "shared/JobRecord.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/BoardPaths.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/FaultSweep.h"

namespace {

const QString kClock = QStringLiteral("2026-12-14T05:48:06");
const QByteArray kHeader = cleanfix::kDayStatsHeader;
// The logs a comparison leaves aside: what went wrong is told there.
// What a run leaves that is no file of the day's: its logs and the board's
// job lock (an empty file the run holds while it works).
const QStringList kLogs = {QStringLiteral("main/Z32ERROR\\.LOG"), QStringLiteral("main/MOPPER\\.LOG"),
                           QStringLiteral("db/SENDMAIL\\.LCK")};

void put(const QString& root, const QString& rel, const QByteArray& bytes) {
    const QString file = root + QLatin1Char('/') + rel;
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray get(const QString& root, const QString& rel) {
    QFile f(root + QLatin1Char('/') + rel);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file of dat the day reads, moves, empties or writes.
QStringList dayFileNames() {
    QStringList names;
    for (const char* log : {"BBS", "NET", "FIDO", "UUCP"})
        for (const char* g : {"0", "1", "2", "3"}) names << QLatin1String(log) + QStringLiteral("LOG.") + QLatin1String(g);
    names << "BBS.LOG" << "NETWORK.LOG" << "FIDO.LOG" << "UUCP.LOG" << "CALLERS.LST" << "NETCALLS.LST" << "DAYSTATS.LOG"
          << "STATKORB.DAT" << "MOPPER.DAY";
    return names;
}

// The sysop's own copies of every day file, as a sysop names them: dated,
// numbered, named, six characters or more after a dot. None is the day's.
QMap<QString, QByteArray> lookAlikes() {
    QMap<QString, QByteArray> files;
    for (const QString& name : dayFileNames())
        for (const char* ending : {".261214", ".Ab12Cd", ".old123", ".backup", ".2026Q4", ".bak", "-261214", ".261214.zip"})
            files.insert("dat/" + name + QLatin1String(ending), "the sysop's copy of " + name.toLatin1() + ending + "\r\n");
    files.insert("dat/BBS.LOG~", "an editor's backup\r\n");
    files.insert("dat/zk32.BBS.LOG.a1B2c3", "not ours either\r\n");
    return files;
}

void plantLookAlikes(const QString& root) {
    const QMap<QString, QByteArray> files = lookAlikes();
    for (auto it = files.cbegin(); it != files.cend(); ++it) put(root, it.key(), it.value());
}

// The look-alikes of the board below `root` that are not as planted.
QStringList lookAlikesChanged(const QString& root) {
    QStringList out;
    const QMap<QString, QByteArray> files = lookAlikes();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (get(root, it.key()) != it.value()) out << it.key();
    return out;
}

// What an uninterrupted run makes of dayBoard's day, as the next run reads
// it: every generation moved up once, the day closed once, every copy of
// the sysop's beside the day's files kept byte for byte.
void expectDayDoneOnce(const QString& root) {
    EXPECT_EQ(lookAlikesChanged(root), QStringList());
    const QMap<QString, QByteArray> want = {
        {"BBSLOG.1", "b-today\r\n\r\n"}, {"BBSLOG.2", "b1\r\n"},  {"BBSLOG.3", "b2\r\n"},
        {"NETLOG.1", "n-today\r\n\r\n"}, {"NETLOG.2", "n1\r\n"},  {"FIDOLOG.1", "f-today\r\n\r\n"},
        {"UUCPLOG.1", "u1\r\n"},         {"UUCPLOG.2", "u1\r\n"}, {"UUCPLOG.3", "u2\r\n"},
        {"BBS.LOG", ""},                 {"NETWORK.LOG", ""},     {"FIDO.LOG", ""},
        {"UUCP.LOG", ""},                {"CALLERS.LST", ""},     {"NETCALLS.LST", ""},
    };
    for (auto it = want.cbegin(); it != want.cend(); ++it) EXPECT_EQ(get(root, "dat/" + it.key()), it.value()) << it.key().toStdString();
    const QList<QByteArray> days = get(root, "dat/DAYSTATS.LOG").split('\n');
    ASSERT_EQ(days.size(), 4) << get(root, "dat/DAYSTATS.LOG").toStdString();
    EXPECT_TRUE(days[1].startsWith("261214    20")) << days[1].toStdString();
    EXPECT_EQ(days[2], "day1\r");
    const StatKorbDat after = rec::decodeRecord<StatKorbDat>(get(root, "dat/STATKORB.DAT"));
    EXPECT_EQ(after.c[10], 21);
    EXPECT_EQ(after.c[1], 0);
    EXPECT_EQ(after.c[0], 10);
    // No set-aside log, no record of the day, no temporary of a day file.
    QStringList names;
    for (const QString& name : dayFileNames()) names << QRegularExpression::escape(name);
    const QRegularExpression left(QStringLiteral("\\.0$|^MOPPER\\.DAY$|^(?:%1)\\.~zk32~[A-Za-z0-9]+$").arg(names.join('|')),
                                  QRegularExpression::CaseInsensitiveOption);
    EXPECT_EQ(QDir(root + "/dat").entryList(QDir::Files).filter(left), QStringList());
}

bool copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString target = to + p.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target)) return false;
        } else if (!QFile::copy(p, target)) {
            return false;
        }
    }
    return true;
}

QStringList errorLines(const QString& root) {
    QStringList out;
    for (const QByteArray& l : get(root, "main/Z32ERROR.LOG").split('\n'))
        if (!l.trimmed().isEmpty() && l != "<missing>") out << QString::fromLatin1(l.trimmed());
    return out;
}

// A day's board made once in a scratch folder, fresh copies of it for the
// runs, and the calls of the day traced on one of them.
struct DayTemplate {
    QTemporaryDir scratch;
    QString day = scratch.filePath(QStringLiteral("template"));
    // The day's board with the sysop's copies beside its files.
    DayTemplate() {
        cleanfix::dayBoard(day);
        plantLookAlikes(day);
    }
    // A fresh copy named `name`; its session folder beside it.
    QString board(const QString& name) const {
        const QString root = scratch.filePath(name + QStringLiteral("/board"));
        return copyTree(day, root) ? root : QString();
    }
    QString session(const QString& root) const { return QFileInfo(root).absolutePath() + QStringLiteral("/session"); }
    faults::Job job(const QString& root) const { return cleanfix::dailyJob(root, session(root)); }
    QList<faults::Step> traced(const QStringList& calls, QString* trouble = nullptr) const {
        const QString root = board(QStringLiteral("traced"));
        return faults::tracedSteps(job(root), calls, root, trouble);
    }
};

// The renames of a /DAILY on the day's board, each the moment a first run
// is held at in turn (the day's record, written anew before each step, once).
QList<faults::Step> dayRenames(const DayTemplate& t) {
    QList<faults::Step> renames;
    bool recordMade = false;
    for (const faults::Step& s : t.traced({"rename"})) {
        const bool record = s.target.endsWith(QLatin1String("MOPPER.DAY.~zk32~day"));
        if (!record || !recordMade) renames << s;
        recordMade = recordMade || record;
    }
    return renames;
}

}  // namespace

// Every call of the daily run that writes, renames, removes, syncs or cuts a
// file of the board, with a kill, a full disk and an I/O error in turn, each
// followed by a normal run unless the faulted run did its whole day all the
// same: the board then holds byte for byte what an uninterrupted run leaves (the error and cleaning logs aside), no
// temporary and no record of the day is left, and a run that met a failure
// and did not finish its day said so by its status.
TEST(MopperDailyFaults, EveryStepUnderEveryFaultIsFinishedByTheNextRun) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    const QString plain = t.board("plain");
    const faults::Result uninterrupted = faults::run(t.job(plain));
    ASSERT_EQ(uninterrupted.exitCode, 0) << uninterrupted.output.toStdString();
    expectDayDoneOnce(plain);
    EXPECT_EQ(errorLines(plain), QStringList());
    // The version stamp (Z32DATA.DAT) is the program's, not the day's: a run
    // whose stamp failed has still closed its day whole.
    const QStringList notTheDay = kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT")};
    const QMap<QString, QByteArray> want = faults::snapshot(plain, notTheDay);

    QString trouble;
    const QList<faults::Step> steps = t.traced(
        {"write", "pwrite64", "rename", "renameat2", "unlink", "unlinkat", "fsync", "fdatasync", "ftruncate"}, &trouble);
    ASSERT_GT(steps.size(), 20) << trouble.toStdString();
    const QList<faults::Step> all =
        faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});

    int made = 0;
    const QStringList failures = faults::sweep(all, 4, [&](const faults::Step& step) -> faults::Check {
        const QString root = t.board(QStringLiteral("s%1").arg(made++));
        return [&, step, root]() -> QString {
            QStringList wrong;
            if (root.isEmpty()) return QStringLiteral("the board could not be copied");
            const faults::Result faulted = faults::runWith(t.job(root), step);
            if (faulted.timedOut) wrong << "the faulted run did not end";
            // A run that met a failure on the way (the version stamp) and
            // still did its whole day is done: the next run would be the
            // next day's.
            const QString unfinished = faults::differences(want, faults::snapshot(root, notTheDay));
            if (!faulted.killed && faulted.exitCode == 0 && !unfinished.isEmpty())
                wrong << "exit 0 but the day is not whole: " + unfinished;
            if (!unfinished.isEmpty()) {
                const faults::Result next = faults::run(t.job(root));
                if (next.exitCode != 0)
                    wrong << QStringLiteral("the next run ended %1: %2").arg(next.exitCode).arg(QString::fromLocal8Bit(next.output));
                const QString left = faults::differences(want, faults::snapshot(root, notTheDay));
                if (!left.isEmpty()) wrong << "after the next run: " + left;
            }
            if (wrong.isEmpty()) {
                QDir(QFileInfo(root).absolutePath()).removeRecursively();
                return {};
            }
            return wrong.join(QStringLiteral("; ")) + QStringLiteral(" [error log: ") +
                   errorLines(root).join(QStringLiteral(" | ")) + QLatin1Char(']');
        };
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " steps:\n"
                                    << failures.join('\n').toStdString();
}

// A kill at any rename of the day (the generations replaced, the logs set
// aside and moved to generation 1, the lists emptied, the day's record
// made), then a normal run: no generation is lost and none moves twice, the
// day is closed once.
TEST(MopperDaily, AKillAtAnyRenameIsFinishedWithoutASecondRotation) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    // The day's record is written anew (renamed into place) before each
    // step; its first writing stands here for all, which the sweep above
    // takes one by one.
    const QList<faults::Step> renames = dayRenames(t);
    ASSERT_GE(renames.size(), 13);
    for (const faults::Step& rename : renames) {
        SCOPED_TRACE(rename.describe().toStdString());
        const QString root = t.board(QStringLiteral("r%1").arg(rename.nth));
        ASSERT_FALSE(root.isEmpty());
        EXPECT_TRUE(faults::runWith(t.job(root), rename).killed);
        EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
        expectDayDoneOnce(root);
    }
}

// A log line that cannot be written whole is a failure: the closing line of
// the old day's log on a full disk ends the run with status 5 and a line
// naming the file and the system's reason, leaves no part of the line, and
// the next run finishes the day; a line of the cleaning log likewise.
TEST(MopperDaily, ALogLineThatCannotBeWrittenIsAFailure) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    const QList<faults::Step> writes = t.traced({"write"});
    auto closing = std::find_if(writes.begin(), writes.end(), [](const faults::Step& s) { return s.target.endsWith("/dat/BBSLOG.0"); });
    ASSERT_NE(closing, writes.end());
    for (faults::Fault fault : {faults::Fault::NoSpace, faults::Fault::IoError}) {
        faults::Step step = *closing;
        step.fault = fault;
        SCOPED_TRACE(step.describe().toStdString());
        const QString root = t.board(QStringLiteral("w%1").arg(int(fault)));
        ASSERT_FALSE(root.isEmpty());
        EXPECT_EQ(faults::runWith(t.job(root), step).exitCode, int(mopper::MopperExit::Failed));
        const QStringList log = errorLines(root);
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        // The board's form of the file, never the host's.
        EXPECT_TRUE(log[0].contains(QStringLiteral("modStartup RunDailyMaint - Cannot write C:\\dat\\BBSLOG.0: ") +
                                    (fault == faults::Fault::NoSpace ? "No space left on device" : "Input/output error")))
            << log[0].toStdString();
        EXPECT_EQ(get(root, "dat/BBSLOG.0"), "b-today\r\n");
        EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
        expectDayDoneOnce(root);
    }

    // The cleaning log: the line of a base that lost a message.
    auto cleanBoard = [](const TempBoard& b) {
        cleanfix::writeUsers(b, {255, 10});
        cleanfix::writeMainCfg(b, 30, 2);
        cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting..."});
        const qint32 now = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());
        fixture::writeBase(b, "EMAIL", {fixture::Msg("gone", 1, 1, 2, now), fixture::Msg("stays", 0, 1, 2, now)});
    };
    QList<faults::Step> cleanWrites;
    {
        TempBoard b;
        cleanBoard(b);
        cleanWrites = faults::tracedSteps(cleanfix::dailyJob(b.root(), t.scratch.filePath("clean-traced"), {"/QUIET"}), {"write"}, b.root());
        ASSERT_TRUE(b.read("main/MOPPER.LOG").contains("EMAIL    - Removed 1\r\n"));
    }
    ASSERT_FALSE(cleanWrites.isEmpty());
    faults::Step line = cleanWrites.last();
    ASSERT_TRUE(line.target.endsWith("/main/MOPPER.LOG")) << line.describe().toStdString();
    line.fault = faults::Fault::NoSpace;
    TempBoard b;
    cleanBoard(b);
    EXPECT_EQ(faults::runWith(cleanfix::dailyJob(b.root(), t.scratch.filePath("clean"), {"/QUIET"}), line).exitCode,
              int(mopper::MopperExit::Failed));
    EXPECT_FALSE(b.read("main/MOPPER.LOG").contains("Removed"));
    EXPECT_TRUE(b.read("main/MOPPER.LOG").endsWith("\r\n"));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("modMopper MopperLog - Cannot write C:\\main\\MOPPER.LOG: No space left on device")))
        << log[0].toStdString();
}

// A board whose folder is so long that the day's files cannot take a
// temporary's name beside them: the day is refused before anything moves,
// naming the file in the board's form (its drive), never by the host's path.
TEST(MopperDaily, ABoardFolderTooLongForTheDaysFilesChangesNothing) {
    QTemporaryDir scratch;
    QString root = scratch.path();
    // Long enough that the longest names of the day (NETCALLS.LST) cannot
    // take a temporary's ending, short enough that the shorter ones can.
    while (root.size() < 4066) root += QLatin1Char('/') + QString(std::min<qsizetype>(200, 4066 - root.size() - 1), QLatin1Char('d'));
    ASSERT_EQ(root.size(), 4066);
    cleanfix::dayBoard(root);
    const QMap<QString, QByteArray> before = faults::snapshot(root + "/dat");
    const faults::Result r = faults::run(cleanfix::dailyJob(root, scratch.filePath("session")));
    EXPECT_EQ(r.exitCode, int(mopper::MopperExit::Failed)) << r.output.toStdString();
    EXPECT_EQ(faults::differences(before, faults::snapshot(root + "/dat")), QString());
    // The version stamp is replaced whole, and its temporary's name is too
    // long there as well: said on a line of its own, before the day's.
    const QStringList log = errorLines(root);
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].contains("StampVersion - Cannot create a file in C:\\main: File name too long")) << log[0].toStdString();
    EXPECT_TRUE(log[1].contains(" C:\\dat\\NETCALLS.LST: File name too long")) << log[1].toStdString();
    for (const QString& line : log) EXPECT_FALSE(line.contains(root)) << line.toStdString();
    EXPECT_TRUE(log[1].endsWith("; nothing was rotated and the day was not closed")) << log[1].toStdString();
}

// What a killed run left beside the day's files (the temporaries of their
// replacements, with our mark) is removed by the next run; the sysop's
// copies beside them (DayTemplate), a marked file beside another file, and
// names that only come near the mark stay.
TEST(MopperDaily, OnlyTemporariesOfOursAreRemoved) {
    const DayTemplate t;
    const QString root = t.board("board");
    const QStringList left = {"dat/BBS.LOG.~zk32~a1B2c3", "dat/BBSLOG.3.~zk32~8qFtBy", "dat/DAYSTATS.LOG.~zk32~Imv9up",
                              "dat/netcalls.lst.~zk32~cW5jqJ", "dat/MOPPER.DAY.~zk32~a1B2c3"};
    const QStringList stay = {"dat/OTHER.TXT.~zk32~abcdef", "dat/BBSLOG.3.~zk32~", "dat/BBSLOG.3.~zk32~8q-tBy",
                              "dat/BBSLOG.3.zk32~8qFtBy", "dat/BBSLOG.3.~ZK32~8qFtBy.txt", "dat/.~zk32~a1B2c3"};
    for (const QString& f : left + stay) put(root, f, QByteArray(1000, 'x'));
    EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
    for (const QString& f : left) EXPECT_FALSE(QFileInfo::exists(root + "/" + f)) << f.toStdString();
    for (const QString& f : stay) EXPECT_EQ(get(root, f), QByteArray(1000, 'x')) << f.toStdString();
    expectDayDoneOnce(root);
}

// A day refused before its first change (a folder where a generation
// goes) still clears our temporaries and keeps every copy of the sysop's;
// once the folder is gone the next run does the day.
TEST(MopperDaily, ARefusedDayKeepsTheSysopsCopies) {
    const DayTemplate t;
    const QString root = t.board("board");
    put(root, "dat/UUCPLOG.1.~zk32~Q1w2E3", "left by a killed run");
    ASSERT_TRUE(QDir().mkpath(root + "/dat/NETLOG.3"));
    const QMap<QString, QByteArray> before = faults::snapshot(root + "/dat");
    EXPECT_EQ(faults::run(t.job(root)).exitCode, int(mopper::MopperExit::Failed));
    const QStringList log = errorLines(root);
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith("; nothing was rotated and the day was not closed")) << log[0].toStdString();
    QMap<QString, QByteArray> want = before;
    want.remove("UUCPLOG.1.~zk32~Q1w2E3");
    EXPECT_EQ(faults::differences(want, faults::snapshot(root + "/dat")), QString());
    EXPECT_EQ(lookAlikesChanged(root), QStringList());
    ASSERT_TRUE(QDir(root + "/dat/NETLOG.3").removeRecursively());
    EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
    expectDayDoneOnce(root);
}

// A main configuration that does not read is an error of the board: the day,
// which needs nothing of it, is done, but the run says so in the log and by
// its status, as a clean does.
TEST(MopperDaily, AMainCfgThatDoesNotReadIsAFailedRun) {
    struct Row {
        const char* name;
        std::function<void(const QString&)> spoil;
    };
    const Row rows[] = {
        {"missing", [](const QString& r) { QFile::remove(r + "/main/MAIN.CFG"); }},
        {"cut to 10 bytes", [](const QString& r) { QFile(r + "/main/MAIN.CFG").resize(10); }},
        {"a folder in its place",
         [](const QString& r) {
             QFile::remove(r + "/main/MAIN.CFG");
             QDir().mkpath(r + "/main/MAIN.CFG");
         }},
        {"unreadable", [](const QString& r) { ::chmod(QFile::encodeName(r + "/main/MAIN.CFG").constData(), 0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (QByteArray(row.name) == "unreadable" && ::geteuid() == 0) continue;  // root reads it all the same
        const DayTemplate t;
        const QString root = t.board("board");
        row.spoil(root);
        EXPECT_EQ(faults::run(t.job(root)).exitCode, int(mopper::MopperExit::Failed));
        EXPECT_TRUE(errorLines(root).filter("modStartup Main - MAIN.CFG could not be read").size() == 1)
            << errorLines(root).join('\n').toStdString();
        expectDayDoneOnce(root);
    }
}

// The day is judged by the day closed (MOPPER.END), not by what lies about:
// a second run of a day closed changes nothing; a day begun and stopped is
// finished as that day by the next day's run, which then closes its own; a
// record that is not a day's is set aside and named, and nothing is rotated;
// one that cannot be read leaves the day as it is.
TEST(MopperDaily, EachDayIsClosedOnceJudgedByTheDayClosed) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    auto dayLines = [](const QString& root) {
        QStringList out;
        for (const QByteArray& l : get(root, "dat/DAYSTATS.LOG").split('\n').mid(1))
            if (!l.trimmed().isEmpty() && l.trimmed() != "day1") out << QString::fromLatin1(l.left(12));
        return out;
    };
    auto dayNo = [](const QString& root) { return rec::decodeRecord<StatKorbDat>(get(root, "dat/STATKORB.DAT")).c[10]; };
    auto nextDay = [&](const QString& root) {
        faults::Job j = t.job(root);
        j.env.insert("ZELK_CLOCK", QStringLiteral("2026-12-15T00:00:01"));
        return j;
    };

    {
        SCOPED_TRACE("a day closed, run again the same day");
        const QString root = t.board(QStringLiteral("again"));
        ASSERT_EQ(faults::run(t.job(root)).exitCode, 0);
        EXPECT_TRUE(get(root, "dat/MOPPER.END").contains("\r\nDAY 261214\r\nDAYNO 20\r\n"));
        const QMap<QString, QByteArray> once = faults::snapshot(root, kLogs);
        EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
        EXPECT_EQ(faults::differences(once, faults::snapshot(root, kLogs)), QString());
        // The next day is a day of its own.
        EXPECT_EQ(faults::run(nextDay(root)).exitCode, 0);
        EXPECT_EQ(dayLines(root), (QStringList{"261215    21", "261214    20"}));
        EXPECT_EQ(get(root, "dat/BBSLOG.2"), QByteArray("b-today\r\n\r\n"));
        EXPECT_EQ(get(root, "dat/BBSLOG.1"), QByteArray("\r\n"));
    }
    {
        SCOPED_TRACE("a day stopped half way, the next run on the next day");
        const QList<faults::Step> renames = t.traced({"rename"});
        const auto aside = std::find_if(renames.begin(), renames.end(),
                                        [](const faults::Step& s) { return s.target.endsWith("/dat/BBSLOG.0"); });
        ASSERT_NE(aside, renames.end());
        const QString root = t.board(QStringLiteral("begun"));
        EXPECT_TRUE(faults::runWith(t.job(root), *aside).killed);
        ASSERT_NE(get(root, "dat/MOPPER.DAY"), QByteArray("<missing>"));
        EXPECT_EQ(faults::run(nextDay(root)).exitCode, 0);
        EXPECT_EQ(dayLines(root), (QStringList{"261215    21", "261214    20"}));
        EXPECT_EQ(dayNo(root), 22);
        EXPECT_EQ(get(root, "dat/BBSLOG.2"), QByteArray("b-today\r\n\r\n"));
        EXPECT_EQ(get(root, "dat/BBSLOG.3"), QByteArray("b1\r\n"));
        EXPECT_TRUE(get(root, "dat/MOPPER.END").contains("\r\nDAY 261215\r\nDAYNO 21\r\n"));
        EXPECT_EQ(get(root, "dat/MOPPER.DAY"), QByteArray("<missing>"));
        EXPECT_EQ(lookAlikesChanged(root), QStringList());
    }
    {
        SCOPED_TRACE("a record that is none of ours");
        const QString root = t.board(QStringLiteral("garbage"));
        put(root, "dat/MOPPER.END", "yesterday\r\n");
        const QMap<QString, QByteArray> before = faults::snapshot(root, kLogs + QStringList{"dat/MOPPER\\.END.*", "main/Z32DATA\\.DAT"});
        EXPECT_EQ(faults::run(t.job(root)).exitCode, 5);
        EXPECT_EQ(faults::differences(before, faults::snapshot(root, kLogs + QStringList{"dat/MOPPER\\.END.*", "main/Z32DATA\\.DAT"})), QString());
        EXPECT_TRUE(get(root, "dat/MOPPER.END").contains("\r\nDAY 261214\r\nDAYNO 20\r\nSKIPPED 1\r\n"));
        const QStringList errors = errorLines(root);
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].contains("MOPPER.END was refused and set aside as MOPPER.END.~zk32~BAD"))
            << errors[0].toStdString();
        EXPECT_EQ(get(root, "dat/MOPPER.END.~zk32~BAD"), QByteArray("yesterday\r\n"));
    }
    {
        SCOPED_TRACE("a record that cannot be read");
        const QString root = t.board(QStringLiteral("folder"));
        ASSERT_TRUE(QDir().mkpath(root + "/dat/MOPPER.END"));
        const QStringList aside = kLogs + QStringList{"main/Z32DATA\\.DAT", "db/SENDMAIL\\.LCK"};
        const QMap<QString, QByteArray> before = faults::snapshot(root, aside);
        EXPECT_EQ(faults::run(t.job(root)).exitCode, 5);
        EXPECT_EQ(faults::differences(before, faults::snapshot(root, aside)), QString());
        const QStringList errors = errorLines(root);
        ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(errors[0].contains("MOPPER.END")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("nothing was rotated")) << errors[0].toStdString();
    }
}

namespace {

// What `first` then `second`, run one after the other on a fresh copy of the
// day's board, leave there (the logs and the version stamp aside).
QMap<QString, QByteArray> oneAfterTheOther(const DayTemplate& t, const QStringList& first, const QStringList& second) {
    const QString root = t.board(QStringLiteral("in-turn-") + first.join("").remove('/') + second.join("").remove('/'));
    EXPECT_EQ(faults::run(cleanfix::dailyJob(root, t.session(root), first)).exitCode, 0);
    EXPECT_EQ(faults::run(cleanfix::dailyJob(root, t.session(root), second)).exitCode, 0);
    return faults::snapshot(root, kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT")});
}

}  // namespace

// Two runs on one board from two sessions (two session folders: another
// login of the sysop, the server's maintenance beside a sysop's run): a
// /DAILY held at each of its renames in turn, and a second /DAILY or a
// /SUPERCLEAN started beside it. The second says that it waits for the
// board's lock and does nothing until the first has ended; the board then
// holds what the two leave one after the other: every generation moved up
// once, one line of the day.
TEST(MopperBoardLock, ASecondRunFromAnotherSessionWaitsForTheFirstAtEveryRename) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    const QList<faults::Step> renames = dayRenames(t);
    ASSERT_GE(renames.size(), 13);
    const QStringList aside = kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT")};
    for (const QStringList& second : {QStringList{"/DAILY"}, QStringList{"/SUPERCLEAN", "/QUIET"}}) {
        const QMap<QString, QByteArray> want = oneAfterTheOther(t, {"/DAILY"}, second);
        for (const faults::Step& rename : renames) {
            SCOPED_TRACE((second.join(' ') + QStringLiteral(" beside a /DAILY held at ") + rename.describe()).toStdString());
            const QString root = t.board(QStringLiteral("h%1%2").arg(rename.nth).arg(second.size()));
            ASSERT_FALSE(root.isEmpty());
            faults::PausedRun first(t.job(root), rename);
            ASSERT_TRUE(first.reached());
            const QMap<QString, QByteArray> held = faults::snapshot(root, aside);
            faults::BesideRun other(cleanfix::dailyJob(root, QFileInfo(root).absolutePath() + QStringLiteral("/other-session"), second));
            ASSERT_TRUE(other.says("Waiting up to")) << other.said().toStdString();
            EXPECT_TRUE(other.said().contains(QStringLiteral("C:\\db\\SENDMAIL.LCK: another job on the board holds it (Mopper, process")))
                << other.said().toStdString();
            EXPECT_EQ(faults::differences(held, faults::snapshot(root, aside)), QString()) << "the second ran beside the first";
            const faults::Result r = first.release();
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(other.end().exitCode, 0) << other.said().toStdString();
            EXPECT_EQ(faults::differences(want, faults::snapshot(root, aside)), QString());
            expectDayDoneOnce(root);
            EXPECT_EQ(errorLines(root), QStringList());
        }
    }
}

// A second run that the first outlasts gives up after its wait: status 6,
// one line naming the board's lock in the board's form and who holds it, and
// nothing of the board changed by it; the first then ends as it would have.
// The per-session rule stays: a second copy in the same session ends at once
// with status 3.
TEST(MopperBoardLock, ASecondRunThatTheFirstOutlastsEndsWithItsOwnStatus) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    const QList<faults::Step> renames = dayRenames(t);
    ASSERT_GE(renames.size(), 2);
    const QString plain = t.board(QStringLiteral("plain"));
    ASSERT_EQ(faults::run(t.job(plain)).exitCode, 0);
    const QStringList aside = kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT")};
    const QMap<QString, QByteArray> want = faults::snapshot(plain, aside);

    const QString root = t.board(QStringLiteral("outlasted"));
    faults::PausedRun first(t.job(root), renames[1]);
    ASSERT_TRUE(first.reached());
    const QMap<QString, QByteArray> held = faults::snapshot(root, aside);
    for (const QStringList& args : {QStringList{"/DAILY"}, QStringList{"/SUPERCLEAN", "/QUIET", "/OVERRIDE"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        faults::Job j = cleanfix::dailyJob(root, QFileInfo(root).absolutePath() + QStringLiteral("/other-session"), args);
        j.env.insert(QStringLiteral("ZELK_JOB_WAIT"), QStringLiteral("1"));
        const faults::Result r = faults::run(j);
        EXPECT_EQ(r.exitCode, int(mopper::MopperExit::BoardBusy)) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains("Waiting up to 1 s for C:\\db\\SENDMAIL.LCK")) << r.output.toStdString();
        const QStringList log = errorLines(root);
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("modStartup Main - Cannot lock C:\\db\\SENDMAIL.LCK: another job on the "
                                                   "board holds it (Mopper, process ")))
            << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith(QStringLiteral("); nothing was done"))) << log[0].toStdString();
        QFile::remove(root + QStringLiteral("/main/Z32ERROR.LOG"));
        EXPECT_EQ(faults::differences(held, faults::snapshot(root, aside)), QString());
    }
    // In the first's own session the one-copy rule answers first.
    EXPECT_EQ(faults::run(t.job(root)).exitCode, int(mopper::MopperExit::Running));
    EXPECT_EQ(first.release().exitCode, 0);
    EXPECT_EQ(faults::differences(want, faults::snapshot(root, aside)), QString());
    expectDayDoneOnce(root);
}

// The board's lock is a file of its own name in the board's db folder: a
// link in its place (to a file elsewhere, or dangling) is never followed,
// nor a channel waited on, nor a second name of a file elsewhere locked; the run refuses with status 6, naming the lock,
// and changes nothing. A lock file the account may not write still locks.
TEST(MopperBoardLock, ALinkOrChannelInTheLocksPlaceIsRefused) {
    const DayTemplate t;
    const QStringList aside = kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT"), QStringLiteral("db/SENDMAIL\\.LCK")};
    struct Row {
        const char* name;
        std::function<void(const QString& lock, const QString& outside)> make;
        const char* reason;
    };
    const Row rows[] = {
        {"a link to a file outside",
         [](const QString& lock, const QString& outside) { ASSERT_TRUE(QFile::link(outside, lock)); }, "a link stands in its place"},
        {"a dangling link",
         [](const QString& lock, const QString& outside) { ASSERT_TRUE(QFile::link(outside + ".none", lock)); },
         "a link stands in its place"},
        {"a channel",
         [](const QString& lock, const QString&) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0); },
         "it is no plain file (a channel, a socket or a device)"},
        {"a second name of a file outside",
         [](const QString& lock, const QString& outside) {
             ASSERT_EQ(::link(QFile::encodeName(outside).constData(), QFile::encodeName(lock).constData()), 0);
         },
         "a file with another name elsewhere stands in its place"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString root = t.board(QStringLiteral("link%1").arg(n++));
        const QString outside = QFileInfo(root).absolutePath() + QStringLiteral("/outside");
        put(QFileInfo(outside).absolutePath(), QStringLiteral("outside"), "not the board's");
        row.make(root + QStringLiteral("/db/SENDMAIL.LCK"), outside);
        const QMap<QString, QByteArray> before = faults::snapshot(root, aside);
        const faults::Result r = faults::run(t.job(root));
        EXPECT_EQ(r.exitCode, int(mopper::MopperExit::BoardBusy)) << r.output.toStdString();
        const QStringList log = errorLines(root);
        ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
        EXPECT_TRUE(log[0].contains(QStringLiteral("Cannot lock C:\\db\\SENDMAIL.LCK: ") + QLatin1String(row.reason)))
            << log[0].toStdString();
        EXPECT_EQ(faults::differences(before, faults::snapshot(root, aside)), QString());
        EXPECT_EQ(get(QFileInfo(outside).absolutePath(), QStringLiteral("outside")), QByteArray("not the board's"));
        EXPECT_FALSE(QFileInfo::exists(outside + ".none"));
    }
    // Read-only, it still serves.
    const QString root = t.board(QStringLiteral("readonly"));
    put(root, QStringLiteral("db/SENDMAIL.LCK"), QByteArray());
    ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/db/SENDMAIL.LCK"), QFile::ReadOwner | QFile::ReadGroup));
    EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
    expectDayDoneOnce(root);
}

// Two sysops of a board their group shares (folders 2775, files 0664), each
// in a session of their own: the owner's /DAILY held at each rename in turn
// while the member's /DAILY starts. The member's run takes the lock file the
// owner's made (or makes it, the group's to write), waits, and rotates
// nothing; the day is rotated once.
TEST(MopperBoardLock, TwoAccountsOfTheBoardsGroupWaitForEachOther) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as other accounts needs root";
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is not there to run a program as another account";
    const accounts::SharedGroup g = accounts::sharedGroup();
    const mode_t umask = ::umask(022);
    const DayTemplate t;
    ASSERT_TRUE(QFile::setPermissions(t.scratch.path(), QFile::Permissions(0x7755)));
    const QString program = accounts::reachableCopy(cleanfix::mopperProgram(), t.scratch.filePath(QStringLiteral("bin")));
    ASSERT_FALSE(program.isEmpty());
    // The run of `who` on the board, in its own session folder.
    const auto as = [&](const accounts::Account& who, const QString& root, const QString& name) {
        const QString session = QFileInfo(root).absolutePath() + QLatin1Char('/') + name;
        QDir().mkpath(session);
        accounts::setOwner(session, who, 0700);
        faults::Job j = cleanfix::dailyJob(root, session);
        QStringList groups;
        for (gid_t gid : who.groups) groups << QString::number(gid);
        j.args = QStringList{QStringLiteral("--reuid=%1").arg(who.uid), QStringLiteral("--regid=%1").arg(who.gid)};
        j.args << (groups.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + groups.join(','));
        j.args << QStringLiteral("--") << program << QStringLiteral("/DAILY");
        j.program = setpriv;
        return j;
    };
    const QString traced = t.board(QStringLiteral("accounts-traced"));
    ASSERT_TRUE(accounts::shareTree(QFileInfo(traced).absolutePath(), {g.owner.uid, g.group}));
    QList<faults::Step> renames;
    bool recordMade = false;
    for (const faults::Step& s : faults::tracedSteps(as(g.owner, traced, QStringLiteral("owner")), {"rename"}, traced)) {
        const bool record = s.target.endsWith(QLatin1String("MOPPER.DAY.~zk32~day"));
        if (!record || !recordMade) renames << s;
        recordMade = recordMade || record;
    }
    ASSERT_GE(renames.size(), 13);
    expectDayDoneOnce(traced);
    // Made by the owner's run, the lock is the group's to take.
    EXPECT_EQ(accounts::ownerOf(traced + QStringLiteral("/db/SENDMAIL.LCK")), (accounts::Owner{g.owner.uid, g.group, 0664}));
    for (const faults::Step& rename : renames) {
        SCOPED_TRACE(rename.describe().toStdString());
        const QString root = t.board(QStringLiteral("a%1").arg(rename.nth));
        ASSERT_TRUE(accounts::shareTree(QFileInfo(root).absolutePath(), {g.owner.uid, g.group}));
        faults::PausedRun first(as(g.owner, root, QStringLiteral("owner")), rename);
        ASSERT_TRUE(first.reached());
        faults::BesideRun other(as(g.member, root, QStringLiteral("member")));
        ASSERT_TRUE(other.says("Waiting up to")) << other.said().toStdString();
        EXPECT_EQ(first.release().exitCode, 0);
        EXPECT_EQ(other.end().exitCode, 0) << other.said().toStdString();
        expectDayDoneOnce(root);
        EXPECT_EQ(errorLines(root), QStringList());
    }
    ::umask(umask);
}

namespace {

// The board below `root` as the day's files and records stand, the logs
// that tell what went wrong left aside.
QMap<QString, QByteArray> dayState(const QString& root) {
    return faults::snapshot(root, kLogs + QStringList{QStringLiteral("main/Z32DATA\\.DAT")});
}

StatKorbDat statsOf(const QString& root) { return rec::decodeRecord<StatKorbDat>(get(root, "dat/STATKORB.DAT")); }

}  // namespace

// A day number of any value the statistics can hold (-1, 0, the least, the
// largest the day can still count up from) is one the day's records carry:
// the day closed is named in MOPPER.END and a second run the same day
// rotates nothing; the day's record of its steps, left by a run killed
// right after it was made, is taken by the next run, which finishes that
// day once.
TEST(MopperDaily, ADayNumberAtItsLimitsIsClosedOnce) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    QList<faults::Step> made;
    for (const faults::Step& s : t.traced({"rename"}))
        if (s.target.endsWith(QLatin1String("MOPPER.DAY.~zk32~day"))) made << s;
    ASSERT_FALSE(made.isEmpty());
    const qint32 limits[] = {-1, 0, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max() - 1};
    for (const qint32 dayNo : limits) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(QStringLiteral("day number %1%2").arg(dayNo).arg(killed ? ", killed once its record was made" : "").toStdString());
            const QString root = t.board(QStringLiteral("n%1%2").arg(dayNo).arg(killed ? "k" : ""));
            ASSERT_FALSE(root.isEmpty());
            StatKorbDat s = statsOf(root);
            s.c[10] = dayNo;
            put(root, "dat/STATKORB.DAT", rec::encodeRecord(s));
            if (killed) {
                EXPECT_TRUE(faults::runWith(t.job(root), made.first()).killed);
            }
            EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
            const QMap<QString, QByteArray> once = dayState(root);
            EXPECT_EQ(faults::run(t.job(root)).exitCode, 0);
            EXPECT_EQ(faults::differences(once, dayState(root)), QString());
            EXPECT_EQ(errorLines(root), QStringList());
            EXPECT_EQ(statsOf(root).c[10], dayNo + 1);
            EXPECT_EQ(get(root, "dat/BBSLOG.1"), QByteArray("b-today\r\n\r\n"));
            EXPECT_EQ(get(root, "dat/BBSLOG.2"), QByteArray("b1\r\n"));
            EXPECT_EQ(get(root, "dat/BBSLOG.3"), QByteArray("b2\r\n"));
            const QList<QByteArray> days = get(root, "dat/DAYSTATS.LOG").split('\n');
            EXPECT_EQ(days.size(), 4);
            EXPECT_TRUE(days.value(1).startsWith("261214 ")) << days.value(1).toStdString();
            EXPECT_TRUE(get(root, "dat/MOPPER.END").contains("\r\nDAYNO " + QByteArray::number(dayNo) + "\r\n"));
            EXPECT_EQ(get(root, "dat/MOPPER.END.~zk32~BAD"), QByteArray("<missing>"));
            EXPECT_EQ(get(root, "dat/MOPPER.DAY.~zk32~BAD"), QByteArray("<missing>"));
        }
    }
}

// A MOPPER.END that cannot be taken (cut at any byte, any byte changed, LF
// line ends, naming no day) is like one that cannot be read: the day it may
// have closed is not rotated again, nothing is rotated, one line names it
// and what the sysop can do, and it is set aside; another run the same day
// rotates nothing either, and the next day goes on with one rotation.
TEST(MopperDaily, ADayRecordThatCannotBeTakenRotatesNothing) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    const DayTemplate t;
    // The day's board without the sysop's copies: it is copied for each
    // record, and the copies are not what this judges.
    const QString closed = t.scratch.filePath(QStringLiteral("closed/board"));
    cleanfix::dayBoard(closed);
    ASSERT_EQ(faults::run(t.job(closed)).exitCode, 0);
    const QByteArray record = get(closed, "dat/MOPPER.END");
    ASSERT_TRUE(record.startsWith("ZK32JOB DAYEND\r\n")) << record.toStdString();

    QList<QPair<QString, QByteArray>> spoiled;
    for (qsizetype n = 0; n < record.size(); ++n) spoiled.append({QStringLiteral("cut at byte %1").arg(n), record.left(n)});
    for (qsizetype n = 0; n < record.size(); ++n) {
        QByteArray b = record;
        b[n] = char(b[n] ^ 0x01);
        spoiled.append({QStringLiteral("byte %1 changed").arg(n), b});
    }
    spoiled.append({QStringLiteral("LF line ends"), QByteArray(record).replace("\r\n", "\n")});
    QString error;
    spoiled.append({QStringLiteral("no day named"), jobrec::Writer(QStringLiteral("DAYEND")).set(QStringLiteral("DAYNO"), 20).bytes(error)});
    spoiled.append({QStringLiteral("a day of no form"),
                    jobrec::Writer(QStringLiteral("DAYEND")).set(QStringLiteral("DAY"), QStringLiteral("26121")).set(QStringLiteral("DAYNO"), 20).bytes(error)});

    QStringList failures;
    int k = 0;
    for (const auto& [what, bytes] : spoiled) {
        const QString root =
            QDir::cleanPath(QFileInfo(closed).absolutePath() + QStringLiteral("/../spoiled%1/board").arg(k++));
        if (!copyTree(closed, root)) {
            failures << what + QStringLiteral(": the board could not be copied");
            continue;
        }
        put(root, "dat/MOPPER.END", bytes);
        const QStringList records{QStringLiteral("dat/MOPPER\\.END.*"), QStringLiteral("main/Z32DATA\\.DAT")};
        const QMap<QString, QByteArray> before = faults::snapshot(root, kLogs + records);
        QStringList wrong;
        const faults::Result first = faults::run(t.job(root));
        if (first.exitCode != 5) wrong << QStringLiteral("the run ended %1").arg(first.exitCode);
        if (const QString d = faults::differences(before, faults::snapshot(root, kLogs + records)); !d.isEmpty())
            wrong << QStringLiteral("rotated: ") + d;
        const QStringList errors = errorLines(root);
        if (errors.size() != 1 || !errors[0].contains(QLatin1String("MOPPER.END was refused and set aside as MOPPER.END.~zk32~BAD")) ||
            !errors[0].contains(QLatin1String("nothing was rotated")) || !errors[0].contains(QLatin1String("run Mopper /DAILY")))
            wrong << QStringLiteral("the error log holds: ") + errors.join(QStringLiteral(" | "));
        if (get(root, "dat/MOPPER.END.~zk32~BAD") != bytes) wrong << QStringLiteral("the record was not set aside as it was");
        const faults::Result again = faults::run(t.job(root));
        if (again.exitCode != 0 || errorLines(root).size() != 1) wrong << QStringLiteral("a second run the same day ended %1").arg(again.exitCode);
        if (const QString d = faults::differences(before, faults::snapshot(root, kLogs + records)); !d.isEmpty())
            wrong << QStringLiteral("the second run rotated: ") + d;
        if (k <= 2 || k == record.size() + 1 || k > 2 * record.size()) {
            // The next day goes on: one rotation, of both days' logs.
            faults::Job next = t.job(root);
            next.env.insert("ZELK_CLOCK", QStringLiteral("2026-12-15T00:00:01"));
            if (faults::run(next).exitCode != 0) wrong << QStringLiteral("the next day's run failed");
            if (get(root, "dat/BBSLOG.2") != QByteArray("b-today\r\n\r\n") || get(root, "dat/BBSLOG.1") != QByteArray("\r\n"))
                wrong << QStringLiteral("the next day did not rotate once");
            if (!get(root, "dat/MOPPER.END").contains("\r\nDAY 261215\r\nDAYNO 21\r\n") || statsOf(root).c[10] != 22)
                wrong << QStringLiteral("the next day was not closed: ") + QString::fromLatin1(get(root, "dat/MOPPER.END"));
        }
        if (wrong.isEmpty())
            QDir(QFileInfo(root).absolutePath()).removeRecursively();
        else
            failures << what + QStringLiteral(": ") + wrong.join(QStringLiteral("; "));
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << spoiled.size() << " records:\n"
                                    << failures.join('\n').toStdString();

    // The same for the record of a day's steps: how far that day went is
    // unknown, so nothing is rotated, today is settled, the next day goes on.
    const QString begun = t.board(QStringLiteral("begun"));
    put(begun, "dat/MOPPER.DAY", QByteArray(record).replace("DAYEND", "DAY"));
    const QStringList records{QStringLiteral("dat/MOPPER\\.(END|DAY).*"), QStringLiteral("main/Z32DATA\\.DAT")};
    const QMap<QString, QByteArray> before = faults::snapshot(begun, kLogs + records);
    EXPECT_EQ(faults::run(t.job(begun)).exitCode, 5);
    EXPECT_EQ(faults::run(t.job(begun)).exitCode, 0);
    EXPECT_EQ(faults::differences(before, faults::snapshot(begun, kLogs + records)), QString());
    const QStringList errors = errorLines(begun);
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains("MOPPER.DAY was refused and set aside as MOPPER.DAY.~zk32~BAD")) << errors[0].toStdString();
    EXPECT_TRUE(get(begun, "dat/MOPPER.END").contains("\r\nDAY 261214\r\nDAYNO 20\r\nSKIPPED 1\r\n"));
    faults::Job next = t.job(begun);
    next.env.insert("ZELK_CLOCK", QStringLiteral("2026-12-15T00:00:01"));
    EXPECT_EQ(faults::run(next).exitCode, 0);
    EXPECT_EQ(get(begun, "dat/BBSLOG.1"), QByteArray("b-today\r\n\r\n"));
    EXPECT_EQ(get(begun, "dat/BBSLOG.2"), QByteArray("b1\r\n"));
    EXPECT_TRUE(get(begun, "dat/MOPPER.END").contains("\r\nDAY 261215\r\nDAYNO 20\r\n"));
}
