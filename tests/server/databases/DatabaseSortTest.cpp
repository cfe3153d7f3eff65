// The database sort: the order by kind and group letter, the kind each
// database takes from its group, the groups' ranges, the letters that match
// no group or more than one, and the runs that must change nothing.
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <optional>

#include "platform/AtomicFile.h"
#include "server/databases/DatabaseSort.h"
#include "shared/ui/Ui.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using namespace dbtest;

char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// The same bytes every run.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray out(size, '\0');
    for (char& b : out) b = char(random.bounded(256));
    return out;
}

class DatabaseSortTest : public DatabaseFixture {
protected:
    void writeFiles(const QList<QByteArray>& groups, const QList<QByteArray>& dbs) {
        board_.write(QStringLiteral("main/DBGROUP.CFG"), groups.join());
        board_.write(QStringLiteral("main/DATABASE.CFG"), dbs.join());
    }
    QByteArray dbFile() const { return board_.read(QStringLiteral("main/DATABASE.CFG")); }
    QByteArray groupFile() const { return board_.read(QStringLiteral("main/DBGROUP.CFG")); }

    // "NAME:kind" per database of the new DATABASE.CFG.
    QStringList databases() const {
        QStringList out;
        const QByteArray b = dbFile();
        for (int i = 0; i + 131 <= b.size(); i += 131)
            out << QString::fromLatin1(b.mid(i, 8)).trimmed() + QLatin1Char(':') + QLatin1Char(b[i + 103]);
        return out;
    }
    // "description first-last" per group of the new DBGROUP.CFG.
    QStringList groups() const {
        QStringList out;
        const QByteArray b = groupFile();
        for (int i = 0; i + 128 <= b.size(); i += 128)
            out << QStringLiteral("%1 %2-%3")
                       .arg(QString::fromLatin1(b.mid(i + 2, 65)).trimmed())
                       .arg(qFromLittleEndian<qint32>(b.constData() + i + 69))
                       .arg(qFromLittleEndian<qint32>(b.constData() + i + 73));
        return out;
    }

    // The first group of each kind and letter spans exactly its databases,
    // one after another from record 1 to the last; every other group holds
    // 1 and 1.
    void expectRangesCoverTheDatabases() const {
        const QByteArray dbs = dbFile(), grp = groupFile();
        const int n = int(dbs.size() / 131);
        auto key = [](char kind, char letter) {
            QByteArray k;
            k += up(kind);
            k += up(letter);
            return k;
        };
        int next = 1;
        QSet<QByteArray> seen;
        for (int g = 0; g + 128 <= grp.size(); g += 128) {
            const QByteArray k = key(grp[g], grp[g + 1]);
            int count = 0;
            for (int i = 0; i < n; ++i) count += key(dbs[i * 131 + 103], dbs[i * 131 + 74]) == k;
            const qint32 first = qFromLittleEndian<qint32>(grp.constData() + g + 69);
            const qint32 last = qFromLittleEndian<qint32>(grp.constData() + g + 73);
            if (count == 0 || seen.contains(k) || grp[g + 1] == ' ') {
                EXPECT_EQ(first, 1);
                EXPECT_EQ(last, 1);
            } else {
                EXPECT_EQ(first, next) << k.constData();
                EXPECT_EQ(last, next + count - 1) << k.constData();
                for (int i = first; i <= last && i <= n; ++i)
                    EXPECT_EQ(key(dbs[(i - 1) * 131 + 103], dbs[(i - 1) * 131 + 74]), k);
                next = last + 1;
            }
            seen.insert(k);
        }
        EXPECT_EQ(next, n + 1);
    }
};

TEST_F(DatabaseSortTest, WorkedExampleByteForByte) {
    const QByteArray fc = group('F', 'C', "Files C"), mb = group('M', 'B', "Msgs B"), oe = group('O', 'E', "Custom E"),
                     ma = group('M', 'A', "Msgs A");
    const QByteArray x = database("X", 'b', 'M'), y = database("Y", 'c', 'O'), z = database("Z", 'A', ' '),
                     w = database("W", 'D', 'M'), v = database("V", 'C', 'f');
    writeFiles({fc, mb, oe, ma}, {x, y, z, w, v});
    board_.write(QStringLiteral("temp/DATABASE.TMP"), "left over");
    ui::Script script;
    ASSERT_TRUE(OptimizeDatabases().ok());
    // W names no group and goes; Y takes its group's kind; V's "f" already
    // matches; every byte the sort does not own comes through.
    EXPECT_EQ(dbFile(), withKind(z, 'M') + x + withKind(y, 'F') + v);
    EXPECT_EQ(groupFile(), withRange(ma, 1, 1) + withRange(mb, 2, 2) + withRange(fc, 3, 4) + withRange(oe, 1, 1));
    EXPECT_FALSE(board_.exists(QStringLiteral("temp/DATABASE.TMP")));
    EXPECT_TRUE(script.asked.empty());
    // The log names the database that went.
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral(
        "modZELK32 OptimizeDatabases - 1 database was removed from DATABASE.CFG, as no group carries their letter: "
        "W (letter D)")))
        << str(log[0]);
    // Nothing is left beside the files either.
    EXPECT_EQ(QDir(board_.path(QStringLiteral("main"))).entryList(QDir::Files).filter(QStringLiteral("CFG.")).size(), 0);
}

TEST_F(DatabaseSortTest, KindsLettersOrderAndRanges) {
    struct Case {
        const char* name;
        QList<QByteArray> groups;
        QList<QByteArray> dbs;
        QStringList wantDbs;
        QStringList wantGroups;
        int logLines;
    };
    const Case cases[] = {
        {"a message group's databases all become M, m stays m",
         {group('M', 'A', "A")},
         {database("BLANK", 'A', ' '), database("NUL", 'A', '\0'), database("FILE", 'A', 'F'), database("CUSTOM", 'A', 'O'),
          database("LOWER", 'A', 'm')},
         {"BLANK:M", "NUL:M", "FILE:M", "CUSTOM:M", "LOWER:m"},
         {"A 1-5"},
         0},
        {"letters that name no group drop their databases",
         {group('M', 'A', "A")},
         {database("BLANK", ' '), database("NUL", '\0'), database("NONE", 'Q'), database("KEPT", 'a')},
         {"KEPT:M"},
         {"A 1-1"},
         1},
        {"letter case does not count in the order",
         {group('M', 'b', "b"), group('M', 'A', "A")},
         {database("B1", 'B'), database("A1", 'a'), database("B2", 'b'), database("A2", 'A')},
         {"A1:M", "A2:M", "B1:M", "B2:M"},
         {"A 1-2", "b 3-4"},
         0},
        {"empty and blank-letter groups get 1 and 1, blank first",
         {group('F', 'Z', "empty"), group('M', 'A', "A"), group('M', ' ', "blank")},
         {database("A1", 'A'), database("A2", 'A')},
         {"A1:M", "A2:M"},
         {"blank 1-1", "A 1-2", "empty 1-1"},
         0},
        {"groups of unknown kind go, and so do databases the first of them names",
         {group('C', 'A', "C kind"), group(' ', 'C', "no kind"), group('M', 'A', "A"), group('o', 'B', "custom b")},
         {database("A1", 'A'), database("B1", 'B')},
         {"B1:O"},
         {"A 1-1", "custom b 1-1"},
         1},
        {"a letter of two kinds ties databases by their own kind",
         {group('M', 'A', "msg A"), group('F', 'A', "file A")},
         {database("F1", 'A', 'F'), database("M1", 'A', 'M'), database("NONE", 'A', ' '), database("F2", 'a', 'f')},
         {"M1:M", "NONE:M", "F1:F", "F2:f"},
         {"msg A 1-2", "file A 3-4"},
         1},
        {"the first of two same-kind groups of a letter takes its databases",
         {group('M', 'A', "first A"), group('M', 'B', "B"), group('M', 'A', "second A")},
         {database("A1", 'A'), database("B1", 'B'), database("A2", 'A')},
         {"A1:M", "A2:M", "B1:M"},
         {"first A 1-2", "second A 1-1", "B 3-3"},
         1},
        {"both files empty", {}, {}, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        writeFiles(c.groups, c.dbs);
        ui::Script script;
        ASSERT_TRUE(OptimizeDatabases().ok());
        EXPECT_EQ(databases(), c.wantDbs);
        EXPECT_EQ(groups(), c.wantGroups);
        EXPECT_EQ(board_.errorLogLines().size(), c.logLines) << str(board_.errorLogLines().join(QLatin1Char('\n')));
        EXPECT_TRUE(script.asked.empty());
        expectRangesCoverTheDatabases();
    }
}

TEST_F(DatabaseSortTest, DatabasesWithoutAnyGroupAreKeptAndTheSysopTold) {
    for (const QList<QByteArray>& groups : {QList<QByteArray>{}, QList<QByteArray>{group(' ', 'A', "cleared")}}) {
        writeFiles(groups, {database("A1", 'A'), database("B1", 'B')});
        const auto before = files();
        ui::Script script;
        EXPECT_FALSE(OptimizeDatabases().ok());
        EXPECT_EQ(files(), before);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Database Optimization"));
        EXPECT_TRUE(script.asked[0].text.startsWith(QStringLiteral("Cannot optimize the databases.\r\n")));
        EXPECT_EQ(board_.errorLogLines().size(), 1);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
    }
}

// (With a database no group carries, whose removal the run would log had it
// replaced both files.)
TEST_F(DatabaseSortTest, AFailedReplacementPutsTheFirstFileBackAndSaysSo) {
    const QByteArray dbs = database("B1", 'B') + database("A1", 'A') + database("C1", 'C');
    writeFiles({group('M', 'B', "B"), group('M', 'A', "A")}, {dbs});
    const auto before = files();
    // DATABASE.CFG is replaced, DBGROUP.CFG cannot be.
    QStringList writes;
    dbrun::setFileWriterForTests([&](const QString& host, const QByteArray& bytes, QString& error) {
        writes << QFileInfo(host).fileName();
        if (host.endsWith(QLatin1String("DBGROUP.CFG"))) {
            error = QStringLiteral("Disk full");
            return false;
        }
        return plat::writeFileAtomic(host, bytes, error);
    });
    ui::Script script;
    EXPECT_FALSE(OptimizeDatabases().ok());
    EXPECT_EQ(writes, (QStringList{QStringLiteral("DATABASE.CFG"), QStringLiteral("DBGROUP.CFG")}));
    EXPECT_EQ(files(), before);
    // Told in a box as well as in the log.
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(str(script.asked[0].text), "Cannot optimize the databases.\r\nDisk full\r\nBoth files were left as they were.");
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral("modZELK32 OptimizeDatabases - Disk full"))) << str(log[0]);
}

TEST_F(DatabaseSortTest, TooManyRecordsChangeNothing) {
    writeFiles({group('M', 'A', "A")}, {database("A", 'A').repeated(32768)});
    const auto before = files();
    ui::Script script;
    EXPECT_FALSE(OptimizeDatabases().ok());
    EXPECT_EQ(files(), before);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(board_.errorLogLines().size(), 1);
}

// A file that is not a whole number of records, or cannot be read whole, is
// damaged: neither file is rewritten from it (a short tail would be cut, a
// file shorter than one record emptied, a group lost would take its
// databases along). The sysop gets one box, the log one line.
TEST_F(DatabaseSortTest, DamagedFilesAreRefusedAndLeftByteIdentical) {
    const QByteArray groups = group('M', 'A', "A") + group('F', 'B', "B");
    const QByteArray dbs = database("A1", 'A') + database("B1", 'B');
    struct Case {
        const char* name;
        std::optional<QByteArray> groups;  // nothing: a folder in the file's place
        std::optional<QByteArray> dbs;
        const char* damaged;               // the file the box and the log name
        const char* logged;                // what the log line says of it
    };
    const Case cases[] = {
        {"a short tail on DATABASE.CFG", groups, dbs + database("C1", 'A').left(60), "DATABASE.CFG",
         "DATABASE.CFG is 322 bytes long, not a whole number of 131-byte records"},
        {"a DATABASE.CFG shorter than one record", groups, database("A1", 'A').left(100), "DATABASE.CFG",
         "DATABASE.CFG is 100 bytes long, not a whole number of 131-byte records"},
        {"a short tail on DBGROUP.CFG", groups + group('O', 'C', "C").left(1), dbs, "DBGROUP.CFG",
         "DBGROUP.CFG is 257 bytes long, not a whole number of 128-byte records"},
        {"a DBGROUP.CFG that lost the end of its only group", group('M', 'A', "A").left(127), dbs, "DBGROUP.CFG",
         "DBGROUP.CFG is 127 bytes long, not a whole number of 128-byte records"},
        {"a folder in DATABASE.CFG's place", groups, std::nullopt, "DATABASE.CFG", "DATABASE.CFG: Is a directory"},
        {"a folder in DBGROUP.CFG's place", std::nullopt, dbs, "DBGROUP.CFG", "DBGROUP.CFG: Is a directory"},
        {"a 0-byte DBGROUP.CFG beside databases", QByteArray(), dbs, "database groups",
         "DBGROUP.CFG holds no database group"},
        // Whole records that break their own rules.
        {"655 random bytes as DATABASE.CFG", groups, randomBytes(655, 1), "DATABASE.CFG", "DATABASE.CFG is damaged: in record"},
        {"640 random bytes as DBGROUP.CFG", randomBytes(640, 2), dbs, "DBGROUP.CFG", "DBGROUP.CFG is damaged: in record"},
        {"a group of kind X", groups + group('X', 'C', "C"), dbs, "DBGROUP.CFG",
         "DBGROUP.CFG is damaged: in record 3 its kind letter is the byte 0x58"},
        {"a group letter that is no letter", group('M', '1', "one") + groups, dbs, "DBGROUP.CFG",
         "DBGROUP.CFG is damaged: in record 1 its group letter is the byte 0x31"},
        {"a tab in a group's name", groups + group('M', 'C', "C\tD"), dbs, "DBGROUP.CFG",
         "DBGROUP.CFG is damaged: in record 3 its text at offset 2 holds a control byte"},
        {"a database of kind Z", groups, dbs + database("C1", 'A', 'Z'), "DATABASE.CFG",
         "DATABASE.CFG is damaged: in record 3 its kind letter is the byte 0x5A"},
        {"a database's group letter that is no letter", groups, database("C1", char(0xC4)) + dbs, "DATABASE.CFG",
         "DATABASE.CFG is damaged: in record 1 its group letter is the byte 0xC4"},
        {"a control byte in a database's file name", groups, dbs + database("C\x01", 'A'), "DATABASE.CFG",
         "DATABASE.CFG is damaged: in record 3 its text at offset 0 holds a control byte"},
    };
    const QDir main(board_.path(QStringLiteral("main")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        for (const char* name : {"DBGROUP.CFG", "DATABASE.CFG"}) {
            QFile::remove(main.filePath(QLatin1String(name)));
            main.rmdir(QLatin1String(name));
        }
        if (c.groups)
            board_.write(QStringLiteral("main/DBGROUP.CFG"), *c.groups);
        else
            main.mkdir(QStringLiteral("DBGROUP.CFG"));
        if (c.dbs)
            board_.write(QStringLiteral("main/DATABASE.CFG"), *c.dbs);
        else
            main.mkdir(QStringLiteral("DATABASE.CFG"));
        const auto before = files();
        ui::Script script;
        EXPECT_FALSE(OptimizeDatabases().ok());
        EXPECT_EQ(files(), before);
        EXPECT_EQ(main.entryList(QDir::Files).filter(QStringLiteral("CFG.")).size(), 0);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Database Optimization"));
        EXPECT_TRUE(script.asked[0].text.startsWith(QStringLiteral("Cannot optimize the databases.\r\n")));
        EXPECT_TRUE(script.asked[0].text.contains(QLatin1String(c.damaged))) << str(script.asked[0].text);
        const QStringList log = board_.errorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QLatin1String(c.logged))) << str(log[0]);
    }
}

// However the groups came to carry none of the databases' letters, the sort
// never leaves DATABASE.CFG without a database: it is refused with one box
// and one log line naming them, and both files stay as they are.
TEST_F(DatabaseSortTest, ASortThatWouldDropEveryDatabaseIsRefused) {
    const struct {
        const char* name;
        QList<QByteArray> groups;
    } cases[] = {
        {"other letters", {group('M', 'A', "A"), group('F', 'Z', "Z")}},
        {"their group cleared, another left", {group(' ', 'B', "cleared B"), group('M', 'A', "A")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        writeFiles(c.groups, {database("B1", 'B'), database("C1", 'c'), database("NONE", ' ')});
        const auto before = files();
        ui::Script script;
        EXPECT_FALSE(OptimizeDatabases().ok());
        EXPECT_EQ(files(), before);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(script.asked[0].text.startsWith(QStringLiteral("Cannot optimize the databases.\r\n")));
        EXPECT_TRUE(script.asked[0].text.contains(QStringLiteral("every database would be removed")));
        const QStringList log = board_.errorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral("of the 3 databases of DATABASE.CFG (B1 (letter B), C1 (letter c), "
                                                   "NONE (no letter)); neither file was changed")))
            << str(log[0]);
    }
}

// A DBGROUP.CFG that lost a group drops that group's databases: the log
// names every one, with the letter it carries.
TEST_F(DatabaseSortTest, TheLogNamesEveryDatabaseNoGroupCarries) {
    writeFiles({group('M', 'A', "A")},
               {database("B1", 'B'), database("A1", 'A'), database("", 'b'), database("BLANK", ' '), database("A2", 'a')});
    ui::Script script;
    ASSERT_TRUE(OptimizeDatabases().ok());
    EXPECT_EQ(databases(), (QStringList{"A1:M", "A2:M"}));
    EXPECT_TRUE(script.asked.empty());
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("3 databases were removed from DATABASE.CFG, as no group carries "
                                               "their letter: B1 (letter B), record 3 (letter b), BLANK (no letter)")))
        << str(log[0]);
}

}  // namespace
