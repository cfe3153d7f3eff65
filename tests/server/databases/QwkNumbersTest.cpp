// Group lookup by letter and the automatic QWK conference numbering.
#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>
#include <QtEndian>

#include "server/databases/QwkNumbers.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"
#include "tests/common/HeldFile.h"
#include "tests/common/TempBoard.h"

namespace {

// A group record: kind letter, topic letter, name; everything else a pattern.
QByteArray group(char kind, char topic, const char* name) {
    QByteArray g(128, '\x7E');
    g[0] = kind;
    g[1] = topic;
    g.replace(2, 65, QByteArray(name).leftJustified(65, ' '));
    return g;
}

// A database record naming its group, with a conference number already set.
QByteArray database(const char* name, char groupLetter, qint16 conf = 77) {
    QByteArray d(131, '\0');
    for (int i = 0; i < 131; ++i) d[i] = char(0x90 + i % 40);
    d.replace(0, 8, QByteArray(name).leftJustified(8, ' '));
    d[74] = groupLetter;
    qToLittleEndian<qint16>(conf, d.data() + 93);
    return d;
}

qint16 confOf(const QByteArray& file, int record) {
    return qFromLittleEndian<qint16>(file.constData() + (record - 1) * 131 + 93);
}

// The file with every conference number blanked out: what must not change.
QByteArray withoutConf(QByteArray file) {
    for (int off = 93; off + 2 <= file.size(); off += 131) file[off] = file[off + 1] = 0;
    return file;
}

const QByteArray kGroups = group('M', 'A', "Messages") + group('F', 'M', "Files") + group('O', 'c', "Custom") +
                           group('m', 'D', "More messages");

}  // namespace

TEST(DatabaseRecords, GroupIsFoundByLetterWhenNoNumberIsGiven) {
    TempBoard b;
    b.write("main/DBGROUP.CFG", kGroups);
    qint16 flag = 7;
    DbGroupCfg g = GetDbGroupCfg(0, QStringLiteral(" m "), flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(g.DbKind, QStringLiteral("F"));
    EXPECT_EQ(g.DbDesc, QStringLiteral("Files"));

    g = GetDbGroupCfg(-3, QStringLiteral("C"), flag);  // stored lower case, found all the same
    EXPECT_EQ(g.DbDesc, QStringLiteral("Custom"));

    g = GetDbGroupCfg(0, QStringLiteral("Q"), flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(rec::encodeRecord(g), QByteArray(128, '\0'));
    EXPECT_TRUE(b.errorLogLines().isEmpty());

    g = GetDbGroupCfg(2, QStringLiteral("A"), flag);  // a number wins over the letter
    EXPECT_EQ(g.DbTopic, QStringLiteral("M"));

    QFile::remove(b.path("main", "DBGROUP.CFG"));
    GetDbGroupCfg(0, QStringLiteral("A"), flag);
    EXPECT_EQ(flag, -1);
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK GetDbGroupCfg - ")));
}

TEST(QwkNumbering, CountedGroupsNumberFromTwoInFileOrder) {
    TempBoard b;
    b.write("main/DBGROUP.CFG", kGroups);
    // Groups of kinds M, F, O, M, none, m.
    const QByteArray dbs = database("GENERAL", 'A') + database("UPLOADS", 'M') + database("CUSTOM", 'C') +
                           database("SYSOP", 'a') + database("ORPHAN", 'Z') + database("MORE", 'D');
    b.write("main/DATABASE.CFG", dbs);
    ui::Script script;

    EXPECT_TRUE(SetQwkNumbers().ok());
    const QByteArray after = b.read("main/DATABASE.CFG");
    const qint16 expected[] = {2, 0, 3, 4, 0, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(confOf(after, i + 1), expected[i]) << "database " << i + 1;
    EXPECT_EQ(withoutConf(after), withoutConf(dbs));

    // A second run starts again from 2: nothing is kept from the first.
    EXPECT_TRUE(SetQwkNumbers().ok());
    EXPECT_EQ(b.read("main/DATABASE.CFG"), after);

    EXPECT_TRUE(ResetQwkNumbers().ok());
    const QByteArray reset = b.read("main/DATABASE.CFG");
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(confOf(reset, i), 0);
    EXPECT_EQ(withoutConf(reset), withoutConf(dbs));
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(QwkNumbering, EmptyOrMissingDatabaseFileIsNothingToDo) {
    TempBoard b;
    b.write("main/DBGROUP.CFG", kGroups);
    EXPECT_TRUE(SetQwkNumbers().ok());
    EXPECT_FALSE(b.exists("main/DATABASE.CFG"));
    b.write("main/DATABASE.CFG", {});
    EXPECT_TRUE(SetQwkNumbers().ok());
    EXPECT_TRUE(ResetQwkNumbers().ok());
    EXPECT_EQ(b.read("main/DATABASE.CFG"), QByteArray());
}

// Timer work that runs between records takes the groups away: the pass
// stops there, says it failed in a box and the log, and no number changes
// (before, record 1 kept its new number and the rest their old ones, with
// no box).
TEST(QwkNumbering, ErrorPartWayChangesNoNumberAndIsShown) {
    TempBoard b;
    b.write("main/DBGROUP.CFG", kGroups);
    const QByteArray dbs = database("GENERAL", 'A', 9) + database("CUSTOM", 'C', 9) + database("SYSOP", 'A', 9);
    b.write("main/DATABASE.CFG", dbs);
    QTimer::singleShot(0, [&b] { QFile::remove(b.path("main", "DBGROUP.CFG")); });

    ui::Script script;
    EXPECT_FALSE(SetQwkNumbers().ok());
    EXPECT_EQ(b.read("main/DATABASE.CFG"), dbs);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Automatic QWK Numbering"));
    EXPECT_TRUE(script.asked[0].text.startsWith(QStringLiteral("Cannot set the QWK numbers.\nNo number was changed.\n")))
        << script.asked[0].text.toStdString();
    const QStringList log = b.errorLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().contains(QStringLiteral("modZELK SetQwkNumbers - "))) << log.last().toStdString();
}

TEST(QwkNumbering, RefusedWhileAnotherProgramHoldsTheFiles) {
    TempBoard b;
    b.write("main/DBGROUP.CFG", kGroups);
    const QByteArray dbs = database("GENERAL", 'A', 9) + database("CUSTOM", 'C', 9);
    b.write("main/DATABASE.CFG", dbs);
    const QString second = QStringLiteral("Configuration files are in use by another program.");

    for (const char* held : {"DATABASE.CFG", "DBGROUP.CFG"}) {
        HeldFile holder(b.path("main", QString::fromLatin1(held)));
        ASSERT_TRUE(holder.ready());
        ui::Script script;
        EXPECT_FALSE(SetQwkNumbers().ok()) << held;
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Automatic QWK Numbering"));
        EXPECT_EQ(script.asked[0].text, QStringLiteral("Cannot set the QWK numbers.\n") + second);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        EXPECT_EQ(b.read("main/DATABASE.CFG"), dbs);
    }
    {
        HeldFile holder(b.path("main", "DATABASE.CFG"));
        ASSERT_TRUE(holder.ready());
        ui::Script script;
        EXPECT_FALSE(ResetQwkNumbers().ok());
        EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Cannot reset database QWK numbers.\n") + second});
        EXPECT_EQ(b.read("main/DATABASE.CFG"), dbs);
    }
    // Once the other program lets go, the numbering goes ahead.
    EXPECT_TRUE(SetQwkNumbers().ok());
    EXPECT_EQ(confOf(b.read("main/DATABASE.CFG"), 2), 3);
}
