// The Mopper program run as a process on boards another account owns, and on
// damaged status and user files.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/RecordFile.h"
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

        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, kClock, {}, row.asOther ? std::optional(other) : std::nullopt), 0);

        EXPECT_EQ(cleanfix::files(b, "dat"), before);
        QMap<QString, accounts::Owner> ownersAfter = owners(b);
        for (const char* made : {"main/Z32ERROR.LOG", "main/Z32DATA.DAT"}) ownersAfter.remove(QLatin1String(made));
        EXPECT_EQ(ownersAfter, ownersBefore);
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains("modStartup RunDailyMaint - ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains(row.why)) << log[0].toStdString();
        EXPECT_TRUE(log[0].endsWith("; nothing was rotated and the day was not closed")) << log[0].toStdString();
    }
}

// A run of root's on a board that the sysop's account owns leaves every file
// it makes to that account (lock files, the built-in bases, the version
// record, the cleaning log, the rotated and new logs), so the next run as that
// account cleans and packs as ever and leaves nothing of root's either.
TEST(MopperAccounts, ARootRunLeavesTheBoardToItsOwnerForTheNextRun) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const accounts::Account sysop = accounts::unprivileged();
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
        // What the account makes for itself: its own log stays its own.
        EXPECT_EQ(accounts::ownerOf(b.path("main", "MOPPER.LOG")).mode, 0600);
        // New mail for the next run.
        fixture::writeBase(b, "EMAIL", mail);
        b.write("db/GENERAL.QSC", fixture::pointers({2, 1}));
        fixture::writeBase(b, "GENERAL", {Msg("gone", 1), Msg("stays")});
    }
}

// A member of the board's group runs the clean in the group-writable folders:
// the lock files and bases it makes are the folder's group's and writable by
// the group. A base whose owner it cannot give back to the packed files (root's,
// group-writable) is not packed, and the log says that its owner and group
// cannot be kept.
TEST(MopperAccounts, AGroupMembersRunLeavesFilesTheGroupCanWrite) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const accounts::Account member = accounts::unprivileged();
    const accounts::Account rootInGroup{0, member.gid};
    TempBoard b;
    readyBoard(b);
    fixture::writeBase(b, "GOOD", {Msg("gone", 1), Msg("stays")});
    cleanfix::writeDatabaseCfg(b, {cleanfix::base("GOOD", "M")});
    ASSERT_TRUE(accounts::giveTree(b.root(), rootInGroup));
    ASSERT_EQ(::chmod(QFile::encodeName(b.root()).constData(), 0755), 0);
    for (const char* folder : {"main", "db"}) ASSERT_TRUE(accounts::setOwner(b.path(folder), rootInGroup, 0775));
    for (const char* file : {"GOOD.DAT", "GOOD.BIN"}) ASSERT_TRUE(accounts::setOwner(b.path("db", file), rootInGroup, 0664));
    const QByteArray dat = b.read("db/GOOD.DAT"), bin = b.read("db/GOOD.BIN");

    ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock, {}, member), 0);

    for (const char* made : {"db/EMAIL.LCK", "db/GOOD.LCK", "db/EMAIL.DAT", "db/UPLOADS.LCK"}) {
        const accounts::Owner o = accounts::ownerOf(b.root() + "/" + made);
        EXPECT_EQ(o.uid, member.uid) << made;
        EXPECT_EQ(o.gid, member.gid) << made;
        EXPECT_EQ(o.mode & 0060, 0060) << made;
    }
    EXPECT_EQ(b.read("db/GOOD.DAT"), dat);
    EXPECT_EQ(b.read("db/GOOD.BIN"), bin);
    EXPECT_EQ(accounts::ownerOf(b.path("db", "GOOD.DAT")), (accounts::Owner{0, member.gid, 0664}));
    EXPECT_FALSE(b.exists("db/GOOD.PKD"));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(log[0].endsWith("modStartup PackIt - Cannot keep the owner and group of GOOD.DAT: Operation not permitted"))
        << log[0].toStdString();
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

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock, {}, asOther ? std::optional(other) : std::nullopt), 0);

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

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, kClock), 0);
        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}, kClock), 0);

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

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);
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

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);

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
