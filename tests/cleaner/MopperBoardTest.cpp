// The Mopper program run as a process on boards another account owns, and on
// damaged status and user files.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/RecordFile.h"
#include "cleaner/Startup.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/SystemMark.h"

using fixture::Msg;

namespace {

constexpr qint32 kDay = 86400;
const qint32 kNow = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());
const QString kClock = QStringLiteral("2026-12-14T05:48:06");

// Every file and folder below the board, with its owner, group and mode.
QMap<QString, accounts::Owner> owners(const TempBoard& b) {
    QMap<QString, accounts::Owner> out;
    QDirIterator it(b.root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(p.mid(b.root().size() + 1), accounts::ownerOf(p));
    }
    return out;
}

// Files and folders whose owner or group is not `who`'s.
QStringList notOwnedBy(const TempBoard& b, const accounts::Account& who) {
    QStringList out;
    const QMap<QString, accounts::Owner> all = owners(b);
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (it->uid != who.uid || it->gid != who.gid) out << it.key();
    return out;
}

// The umask of the runs a case starts (the children take it over).
class UsualUmask {
public:
    UsualUmask() : old_(::umask(022)) {}
    ~UsualUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// A board that is ready for a clean: a sysop, live users 2 and 4, a deleted
// user 3, every node idle.
void readyBoard(const TempBoard& b) {
    cleanfix::writeUsers(b, {255, 10, 0, 10});
    cleanfix::writeMainCfg(b, 30, 3);
    cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
}

// A day's logs, lists and statistics.
void dayFiles(const TempBoard& b) {
    b.write("dat/BBS.LOG", "line1\r\nline2\r\n");
    b.write("dat/BBSLOG.1", "old1");
    b.write("dat/NETWORK.LOG", "net\r\n");
    b.write("dat/CALLERS.LST", "caller\r\n");
    b.write("dat/DAYSTATS.LOG", "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle\r\nday1\r\n");
    StatKorbDat s;
    for (int k = 0; k < 22; ++k) s.c[size_t(k)] = 100 + k;
    b.write("dat/STATKORB.DAT", rec::encodeRecord(s));
}

}  // namespace

// The daily run judges every file it will move, append to or make before the
// first moves: one it may not change stops the whole run, with one log line
// naming it, and nothing in dat is moved, made or written.
TEST(MopperDaily, ALogItMayNotChangeStopsTheDayBeforeAnythingMoves) {
    struct Row {
        const char* name;
        bool asOther;     // run as another account on a BBS.LOG of root's (dat open to all)
        const char* why;  // in the log line
    };
    for (const Row& row : {Row{"a read-only BBS.LOG", false, "BBS.LOG is read-only"},
                           Row{"a BBS.LOG another account may not write", true,
                               "BBS.LOG may not be written by this account"}}) {
        SCOPED_TRACE(row.name);
        if (row.asOther && !accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
        TempBoard b;
        cleanfix::writeMainCfg(b, 30, 3);
        dayFiles(b);
        const accounts::Account other = accounts::unprivileged();
        if (row.asOther) {
            ASSERT_TRUE(accounts::giveTree(b.root(), other));
            ASSERT_TRUE(accounts::setOwner(b.path("dat", "BBS.LOG"), {0, 0}, 0644));
            ASSERT_TRUE(accounts::setOwner(b.path("dat"), other, 0777));
        } else {
            // As root too: the owner's missing write bit refuses everyone.
            ASSERT_EQ(::chmod(QFile::encodeName(b.path("dat", "BBS.LOG")).constData(), 0444), 0);
        }
        const QMap<QString, QByteArray> before = cleanfix::files(b, "dat");
        const QMap<QString, accounts::Owner> ownersBefore = owners(b);

        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, kClock, {}, row.asOther ? std::optional(other) : std::nullopt), int(mopper::MopperExit::Failed));

        EXPECT_EQ(cleanfix::files(b, "dat"), before);
        QMap<QString, accounts::Owner> ownersAfter = owners(b);
        for (const char* made : {"main/Z32ERROR.LOG", "main/Z32DATA.DAT", "db/SENDMAIL.LCK"}) ownersAfter.remove(QLatin1String(made));
        EXPECT_EQ(ownersAfter, ownersBefore);
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains("modStartup RunDailyMaint - ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(row.why)) << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith("; nothing was rotated and the day was not closed")) << log[0].toStdString();
    }
}

// A generation made anew takes the mode of the one it was made from, not
// the umask's: on an ordinary board (folders 0755) the new oldest BBSLOG.3
// is as readable as BBSLOG.2 was, and no more.
TEST(MopperDaily, ANewOldestGenerationKeepsTheModeOfTheOneItWasMadeFrom) {
    struct Row {
        int mode;  // of BBSLOG.2
        mode_t umask;
    };
    for (const Row& row : {Row{0644, 022}, Row{0640, 022}, Row{0644, 077}, Row{0600, 022}}) {
        SCOPED_TRACE(QStringLiteral("BBSLOG.2 %1, umask %2").arg(row.mode, 0, 8).arg(row.umask, 3, 8, QLatin1Char('0')).toStdString());
        TempBoard b;
        cleanfix::writeMainCfg(b, 30, 3);
        dayFiles(b);
        b.write("dat/BBSLOG.2", "old2");
        for (const char* folder : {"main", "dat", "temp"})
            ASSERT_EQ(::chmod(QFile::encodeName(b.path(folder)).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(b.path("dat", "BBSLOG.2")).constData(), mode_t(row.mode)), 0);
        const mode_t old = ::umask(row.umask);
        const int rc = cleanfix::runMopper(b, {"/DAILY"});
        ::umask(old);
        ASSERT_EQ(rc, 0);
        EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
        EXPECT_EQ(b.read("dat/BBSLOG.3"), "old2");
        EXPECT_EQ(accounts::ownerOf(b.path("dat", "BBSLOG.3")).mode, row.mode);
    }
}

// A run of root's on a board that the sysop's account owns leaves every file
// it makes to that account (lock files, the built-in bases, the version
// record, the cleaning log, the rotated and new logs), so the next run as that
// account cleans and packs as ever and leaves nothing of root's either.
TEST(MopperAccounts, ARootRunLeavesTheBoardToItsOwnerForTheNextRun) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const accounts::Account sysop = accounts::unprivileged();
    const UsualUmask umask;
    TempBoard b;
    readyBoard(b);
    dayFiles(b);
    const QList<Msg> mail = {Msg("to two", 0, 1, 2, kNow), Msg("to deleted three", 0, 1, 3, kNow),
                             Msg("deleted before", 1, 1, 2, kNow)};
    fixture::writeBase(b, "EMAIL", mail);
    fixture::writeBase(b, "GENERAL", {Msg("gone", 1), Msg("stays")});
    cleanfix::writeDatabaseCfg(b, {cleanfix::base("GENERAL", "M")});
    b.write("db/GENERAL.QSC", fixture::pointers({2, 1}));
    ASSERT_TRUE(accounts::giveTree(b.root(), sysop));

    struct Run {
        const char* name;
        bool asSysop;
    };
    for (const Run& run : {Run{"root", false}, Run{"the sysop's account", true}}) {
        SCOPED_TRACE(run.name);
        const std::optional<accounts::Account> as = run.asSysop ? std::optional(sysop) : std::nullopt;
        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock, {}, as), 0);
        EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
        EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>{"to two"});
        EXPECT_EQ(fixture::texts(b, "GENERAL"), QList<QByteArray>{"stays"});
        for (const char* made : {"db/EMAIL.LCK", "db/GENERAL.LCK", "db/ONELINE.DAT", "db/ONELINE.LCK", "db/SNTEMAIL.DAT",
                                 "db/UPLOADS.DAT", "main/Z32DATA.DAT", "main/MOPPER.LOG"})
            EXPECT_TRUE(b.exists(made)) << made;

        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, kClock, {}, as), 0);
        EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
        EXPECT_TRUE(b.exists("dat/BBSLOG.2"));
        EXPECT_EQ(b.read("dat/BBS.LOG"), QByteArray());

        EXPECT_EQ(notOwnedBy(b, sysop), QStringList());
        // A new file's mode is the umask's, whoever made it.
        EXPECT_EQ(accounts::ownerOf(b.path("main", "MOPPER.LOG")).mode, 0644);
        // New mail for the next run.
        fixture::writeBase(b, "EMAIL", mail);
        b.write("db/GENERAL.QSC", fixture::pointers({2, 1}));
        fixture::writeBase(b, "GENERAL", {Msg("gone", 1), Msg("stays")});
    }
}

// Every file below the board that is not the group's with the group's read
// and write bits (0664 with the umask 022), and every folder that is not 2775.
QStringList notShared(const TempBoard& b, gid_t group) {
    QStringList out;
    const QMap<QString, accounts::Owner> all = owners(b);
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const bool folder = QFileInfo(b.root() + "/" + it.key()).isDir();
        if (it->gid != group || it->mode != (folder ? 02775 : 0664))
            out << it.key() + QStringLiteral(" %1:%2 %3").arg(it->uid).arg(it->gid).arg(it->mode, 0, 8);
    }
    return out;
}

// Two runs in turn on a fresh board a group shares, made by `prepare` and
// then shared (folders 2775 of the owner and the group, files 0664): the
// member's, then the owner's; and root's, then the member's. `turn` runs one
// and looks at what it did (`as` none: root; `maker`, who then owns what the
// run made or replaced).
void inTurns(const std::function<void(const TempBoard&)>& prepare,
             const std::function<void(const TempBoard&, const std::optional<accounts::Account>& as, uid_t maker,
                                      gid_t group)>& turn) {
    const accounts::SharedGroup g = accounts::sharedGroup();
    const UsualUmask umask;
    struct Turns {
        const char* name;
        std::optional<accounts::Account> first, second;
    };
    for (const Turns& row : {Turns{"the member, then the owner", g.member, g.owner},
                             Turns{"root, then the member", std::nullopt, g.member}}) {
        SCOPED_TRACE(row.name);
        TempBoard b;
        prepare(b);
        ASSERT_TRUE(accounts::shareTree(b.root(), {g.owner.uid, g.group}));
        for (const std::optional<accounts::Account>& as : {row.first, row.second}) {
            SCOPED_TRACE(as ? (as->uid == g.owner.uid ? "the owner's run" : "the member's run") : "root's run");
            turn(b, as, as ? as->uid : g.owner.uid, g.group);
        }
    }
}

// A group's board is cleaned by a member of the group and then by the owner,
// or by root and then by the member: each run does its whole job, and leaves
// every file it makes or replaces the group's, group-writable, so that the
// next run of any of them can do its own. What a member replaces becomes the
// member's (it cannot give the owner back); what root makes, the owner's.
TEST(MopperAccounts, ACleanOfAGroupsBoardLeavesItToTheNextMemberOfTheGroup) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as other accounts needs root";
    const QList<Msg> mail = {Msg("to two", 0, 1, 2, kNow), Msg("to deleted three", 0, 1, 3, kNow),
                             Msg("deleted before", 1, 1, 2, kNow)};
    inTurns(
        [&](const TempBoard& b) {
            readyBoard(b);  // no DATABASE.CFG yet: the first clean makes it
            fixture::writeBase(b, "EMAIL", mail);
        },
        [&](const TempBoard& b, const std::optional<accounts::Account>& as, uid_t maker, gid_t group) {
            ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock, {}, as), 0);
            EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
            EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>{"to two"});
            EXPECT_TRUE(b.read("main/MOPPER.LOG").endsWith("\r\nEMAIL    - Removed 2\r\n"));
            EXPECT_EQ(notShared(b, group), QStringList());
            for (const char* made : {"main/MOPPER.LOG", "db/EMAIL.DAT", "db/EMAIL.BIN"})
                EXPECT_EQ(accounts::ownerOf(b.root() + "/" + made).uid, maker) << made;
            fixture::writeBase(b, "EMAIL", mail);  // in place: owner and mode stay
        });
}

// The same for the daily run, on two days: the logs move up a generation,
// the day is closed and the counters reset by each run in turn, and every file the runs
// make or replace (generations, the new logs and lists, DAYSTATS.LOG) is the
// group's and group-writable.
TEST(MopperAccounts, ADailyRunOfAGroupsBoardLeavesItToTheNextMemberOfTheGroup) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as other accounts needs root";
    qint32 day = 0;
    inTurns(
        [&](const TempBoard& b) {
            cleanfix::writeMainCfg(b, 30, 3);
            dayFiles(b);
            b.write("dat/BBSLOG.2", "old2");
            day = 110;  // dayFiles' day number
        },
        [&](const TempBoard& b, const std::optional<accounts::Account>& as, uid_t maker, gid_t group) {
            const QByteArray one = b.read("dat/BBSLOG.1"), two = b.read("dat/BBSLOG.2");
            b.write("dat/BBS.LOG", "today\r\n");
            const int daysBefore = b.read("dat/DAYSTATS.LOG").count('\n');
            // Each run a day of its own: a day closed is not rotated again.
            const QString clock = QDateTime::fromString(kClock, Qt::ISODate)
                                      .addDays(day - 110)
                                      .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, clock, {}, as), 0);
            EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
            EXPECT_EQ(b.read("dat/BBSLOG.3"), two);
            EXPECT_EQ(b.read("dat/BBSLOG.2"), one);
            EXPECT_EQ(b.read("dat/BBSLOG.1"), "today\r\n\r\n");
            EXPECT_EQ(b.read("dat/BBS.LOG"), QByteArray());
            EXPECT_EQ(b.read("dat/DAYSTATS.LOG").count('\n'), daysBefore + 1);
            const StatKorbDat s = rec::decodeRecord<StatKorbDat>(b.read("dat/STATKORB.DAT").constData());
            EXPECT_EQ(s.c[10], ++day);
            EXPECT_EQ(s.c[1], 0);
            EXPECT_EQ(notShared(b, group), QStringList());
            for (const char* made : {"dat/BBSLOG.3", "dat/BBSLOG.2", "dat/DAYSTATS.LOG", "dat/CALLERS.LST", "dat/NETCALLS.LST"})
                EXPECT_EQ(accounts::ownerOf(b.root() + "/" + made).uid, maker) << made;
        });
}

// No run removes a file that the rule of who may change a file refuses it:
// root's owner-only cleaning log under another account's run, a read-only
// or append-only index file under anyone's. The refusal is logged once, and
// the other index files are removed all the same.
TEST(MopperAccounts, ARunRemovesNoFileItMayNotChange) {
    enum How { ReadOnly, RootsOwnerOnly, AppendOnly };
    struct Row {
        const char* name;
        const char* file;
        How how;          // RootsOwnerOnly: root's file, the run another account's; else the runner's file
        const char* why;  // the one log line
    };
    for (const Row& row : {Row{"a read-only index file", "fdx/OLD.FDX", ReadOnly, "modStartup CleanDatabases - Permission denied: "},
                           Row{"an append-only index file", "fdx/OLD.FDX", AppendOnly,
                               "modStartup CleanDatabases - Operation not permitted: "},
                           Row{"root's MOPPER.LOG", "main/MOPPER.LOG", RootsOwnerOnly, "modMopper MopperLog - Permission denied: "}}) {
        SCOPED_TRACE(row.name);
        const bool asOther = row.how == RootsOwnerOnly;
        if (asOther && !accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
        const accounts::Account other = accounts::unprivileged();
        TempBoard b;
        readyBoard(b);
        fixture::writeBase(b, "EMAIL", {Msg("to two", 0, 1, 2, kNow), Msg("deleted before", 1, 1, 2, kNow)});
        const QStringList indexes = {"fdx/AAA.FDX", "fdx/MMM.FDX", "fdx/ZZZ.FDX"};
        for (const QString& index : indexes) b.write(index, "index");
        if (asOther) {
            ASSERT_TRUE(accounts::giveTree(b.root(), other));
        }
        b.write(row.file, "last run's");
        const QString host = b.root() + "/" + row.file;
        std::optional<SystemMark> mark;
        if (asOther) {
            ASSERT_TRUE(accounts::setOwner(host, {0, 0}, 0600));
        } else if (row.how == ReadOnly) {
            ASSERT_EQ(::chmod(QFile::encodeName(host).constData(), 0444), 0);
        } else {
            mark.emplace(host, SystemMark::AppendOnly);
            if (!mark->ok()) GTEST_SKIP() << "no append-only mark: " << mark->why().toStdString();
        }
        const accounts::Owner owner = accounts::ownerOf(host);

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock, {}, asOther ? std::optional(other) : std::nullopt), int(mopper::MopperExit::Failed));

        EXPECT_EQ(b.read(row.file), "last run's");
        EXPECT_EQ(accounts::ownerOf(host), owner);
        EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>{"to two"});  // the cleaning itself went on
        for (const QString& index : indexes) EXPECT_FALSE(b.exists(index)) << index.toStdString();
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains(row.why)) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(QFileInfo(row.file).fileName())) << log[0].toStdString();
    }
}

// A file the system will not let change (append-only or immutable), in a
// base or among the day's files, is found before anything moves: its base,
// or the day, stays byte for byte as it was, with one log line naming the
// file, and the rest of the board is cleaned and rotated as ever. The rows
// differ only in the file marked.
TEST(MopperAccounts, AFileTheSystemWillNotLetChangeLeavesItsBaseOrItsDayAsItWas) {
    struct Row {
        const char* file;
        SystemMark::Kind kind;
    };
    const Row rows[] = {{"db/EMAIL.BIN", SystemMark::AppendOnly},   {"db/GENERAL.DAT", SystemMark::Immutable},
                        {"dat/BBS.LOG", SystemMark::AppendOnly},    {"dat/BBSLOG.2", SystemMark::AppendOnly},
                        {"dat/STATKORB.DAT", SystemMark::AppendOnly}, {"dat/NETWORK.LOG", SystemMark::Immutable}};
    QList<Msg> email;
    QList<QByteArray> emailKept;
    for (int i = 1; i <= 12; ++i) {
        email << Msg("mail number " + QByteArray::number(i) + QByteArray(i, '.'), i % 4 == 1 ? 1 : 0, 1, 2, kNow);
        if (i % 4 != 1) emailKept << email.last().text;
    }
    for (const Row& row : rows) {
        const QString file = QLatin1String(row.file);
        SCOPED_TRACE(file.toStdString() + " " + SystemMark::name(row.kind));
        TempBoard b;
        readyBoard(b);
        dayFiles(b);
        b.write("dat/BBSLOG.2", "old2");
        fixture::writeBase(b, "EMAIL", email);
        fixture::writeBase(b, "GENERAL", {Msg("gone", 1), Msg("stays")});
        cleanfix::writeDatabaseCfg(b, {cleanfix::base("GENERAL", "M")});
        b.write("db/GENERAL.QSC", fixture::pointers({2, 1}));
        SystemMark mark(b.root() + QLatin1Char('/') + file, row.kind);
        if (!mark.ok()) GTEST_SKIP() << "no " << SystemMark::name(row.kind) << " mark: " << mark.why().toStdString();

        // What the marked file belongs to: a base (its files by name) or the day (all of dat).
        const bool inBase = file.startsWith(QLatin1String("db/"));
        const QString base = QFileInfo(file).completeBaseName();
        auto unit = [&] {
            QMap<QString, QByteArray> all = cleanfix::files(b, inBase ? "db" : "dat");
            if (inBase)
                all.removeIf([&](const auto& f) { return !f.key().startsWith(base + QLatin1Char('.')); });
            return all;
        };
        const QMap<QString, QByteArray> before = unit();

        // The run that meets the marked file did not do its whole job.
        const int failed = int(mopper::MopperExit::Failed);
        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock), inBase ? failed : 0);
        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, kClock), inBase ? 0 : failed);

        EXPECT_EQ(unit(), before);
        // The other bases are packed.
        const QMap<QString, QList<QByteArray>> packed = {{"EMAIL", emailKept}, {"GENERAL", {"stays"}}};
        for (auto it = packed.cbegin(); it != packed.cend(); ++it) {
            if (inBase && it.key() == base) continue;
            EXPECT_EQ(fixture::texts(b, it.key()), it.value()) << it.key().toStdString();
        }
        if (inBase) {
            EXPECT_EQ(b.read("dat/BBSLOG.1"), "line1\r\nline2\r\n\r\n");
            EXPECT_EQ(b.read("dat/BBSLOG.3"), "old2");
        }
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        const QString named = b.root() + QLatin1Char('/') + file + QStringLiteral(" is ") + SystemMark::name(row.kind);
        EXPECT_TRUE(log[0].contains(named)) << log[0].toStdString();
        if (inBase) {
            EXPECT_TRUE(log[0].contains("modStartup CleanDB - " + base + " not cleaned: ")) << log[0].toStdString();
        } else {
            EXPECT_TRUE(log[0].contains("modStartup RunDailyMaint - ")) << log[0].toStdString();
            EXPECT_TRUE(log[0].endsWith("; nothing was rotated and the day was not closed")) << log[0].toStdString();
        }
    }
}

// A status file that does not hold a record for every node, or whose records
// do not read as node status, cannot tell that the nodes are idle: a plain
// clean packs nothing and says why in one line; a forced one cleans.
TEST(MopperDamage, AStatusFileThatCannotTellTheNodesAreIdleStopsAPlainClean) {
    QByteArray idle;
    for (int n = 0; n <= 3; ++n) idle += rec::encodeRecord(idleNode(qint16(n)));
    QByteArray garbage(4 * Node::kLength, '\0');
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 151 + 7) & 0xff);
    struct Row {
        const char* name;
        QByteArray control;
        const char* why;
    };
    for (const Row& row : {Row{"250 bytes for 3 nodes", idle.left(250), "holds the status of 1 of the board's 3 node(s)"},
                           Row{"1 byte", idle.left(1), "holds the status of 0 of the board's 3 node(s)"},
                           Row{"whole records of garbage", garbage, "record of node 1 does not read as node status"},
                           Row{"zeroed records", QByteArray(4 * Node::kLength, '\0'),
                               "record of node 1 does not read as node status"}}) {
        SCOPED_TRACE(row.name);
        TempBoard b;
        readyBoard(b);
        b.write("control/CONTROL.DAT", row.control);
        fixture::writeBase(b, "EMAIL", {Msg("to two", 0, 1, 2, kNow), Msg("deleted before", 1, 1, 2, kNow)});
        const QMap<QString, QByteArray> db = cleanfix::files(b, "db");

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::NodesBusy));
        EXPECT_EQ(cleanfix::files(b, "db"), db);
        EXPECT_FALSE(b.exists("main/MOPPER.LOG"));
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains("modMopper IsUserOnline - ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(row.why)) << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith("; the nodes count as on line")) << log[0].toStdString();

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET", "/OVERRIDE"}), 0);
        EXPECT_EQ(fixture::texts(b, "EMAIL"), QList<QByteArray>{"to two"});
        EXPECT_EQ(b.errorLogLines().size(), 1) << b.errorLogLines().join("\n").toStdString();
    }
}

// A user file whose sysop reads as a deleted user is damaged (a wiped file
// reads so for everyone): the deleted-user rule is off for the run, with one
// line, and the other rules go on.
TEST(MopperDamage, ADamagedUserFileRemovesNoOnesMailForTheirAccount) {
    struct Row {
        const char* name;
        QByteArray users;
    };
    QByteArray sysopZero;
    for (int level : {0, 10, 0, 10}) {
        User u = rec::freshRecord<User>();
        u.handle = QStringLiteral("User");
        u.securitylevel = qint16(level);
        sysopZero += rec::encodeRecord(u);
    }
    for (const Row& row : {Row{"all zero bytes", QByteArray(21 * User::kLength, '\0')},
                           Row{"the sysop at level 0", sysopZero}}) {
        SCOPED_TRACE(row.name);
        TempBoard b;
        readyBoard(b);
        b.write("dat/USERFILE.DAT", row.users);
        QList<Msg> mail;
        QList<QByteArray> kept;
        for (int user = 2; user <= 21; ++user) {
            mail << Msg("to " + QByteArray::number(user), 0, 1, user, kNow);
            kept << mail.last().text;
        }
        mail << Msg("deleted before", 1, 1, 2, kNow) << Msg("31 days old", 0, 1, 2, kNow - 31 * kDay);
        fixture::writeBase(b, "EMAIL", mail);
        fixture::writeBase(b, "SNTEMAIL", {Msg("from three", 0, 3, 2, kNow)});
        fixture::writeBase(b, "ONELINE", {Msg("to four", 0, 2, 4, kNow)});

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));

        EXPECT_EQ(fixture::texts(b, "EMAIL"), kept);
        EXPECT_EQ(fixture::texts(b, "SNTEMAIL").size(), 1);
        EXPECT_EQ(fixture::texts(b, "ONELINE").size(), 1);
        EXPECT_TRUE(b.read("main/MOPPER.LOG").endsWith("\r\nEMAIL    - Removed 2\r\n")) << b.read("main/MOPPER.LOG").toStdString();
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains("modStartup CleanDB - Deleted-user rule off for this run, the user file reads as "
                                    "damaged: user 1, the sysop, has security level 0"))
            << log[0].toStdString();
    }
}
