// The cleaner's routines called in this process.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include "cleaner/Cleaning.h"
#include "cleaner/DailyMaint.h"
#include "cleaner/window/MopperWindow.h"
#include "cleaner/Startup.h"
#include "msgbase/BasePack.h"
#include "platform/DosPath.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/HeldFile.h"
#include "tests/common/LoopPulse.h"

using namespace mopper;

using fixture::Msg;

namespace {
const qint32 kNow = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());
constexpr qint32 kDay = 86400;

StatKorbDat stats(std::initializer_list<std::pair<int, qint32>> byOffset) {
    StatKorbDat s;
    for (auto [offset, value] : byOffset) s.c[size_t(offset / 4)] = value;
    return s;
}
}  // namespace

TEST(IsUserOnline, LooksAtTheConfiguredNodesTheFileHolds) {
    TempBoard b;
    struct Case {
        QStringList statuses;  // node 0 first; empty: no CONTROL.DAT
        qint16 maxchannelno;
        qint16 node;
        bool busy;
    } cases[] = {
        {{}, 10, -1, false},
        {{"Busy", "Waiting...", "Waiting...", "Waiting..."}, 3, -1, false},  // node 0 is not looked at
        {{"Waiting...", "Waiting...", "Waiting...", "Waiting..."}, 10, -1, true},  // no record for nodes 4 to 10
        {{"Waiting...", "Waiting...", "Waiting...", "Chatting"}, 10, -1, true},
        {{"Waiting...", "Waiting...", "Waiting...", "Chatting", "", "", "", "", "", ""}, 2, -1, false},
        {{"Waiting...", "Waiting...", "Chatting", "Waiting..."}, 2, -1, true},
        {{"  Waiting...  ", "Waiting..."}, 1, -1, false},
        {{"Busy", "Waiting..."}, 1, 0, true},
        {{"Busy", "Waiting..."}, 1, 5, false},    // beyond the file
        {{"Waiting...", "Busy"}, 0, 200, false},  // out of range: any node up to maxchannelno (none)
    };
    for (const Case& c : cases) {
        QFile::remove(b.path("control", "CONTROL.DAT"));
        if (!c.statuses.isEmpty()) cleanfix::writeNodes(b, c.statuses);
        MainConfig.maxchannelno = c.maxchannelno;
        EXPECT_EQ(IsUserOnline(c.node), c.busy) << c.statuses.join("|").toStdString() << " node " << c.node;
    }
    // A status file that cannot be read: the nodes may be busy.
    QFile::remove(b.path("control", "CONTROL.DAT"));
    ASSERT_TRUE(QDir(b.path("control")).mkdir("CONTROL.DAT"));
    EXPECT_TRUE(IsUserOnline(-1));
    EXPECT_TRUE(b.errorLogLines().join("\n").contains("modMopper IsUserOnline"));
}

// Zero bytes at the end of a node's status or handle are padding, as
// blanks are (a board written in C pads so): such a record reads as the node
// status it holds. A control byte inside the text, or a status of nothing but
// padding, is a wiped record: the nodes count as on line, with one line.
TEST(IsUserOnline, ZeroBytesAtTheEndOfATextArePadding) {
    struct Case {
        const char* name;
        QByteArray status;  // the 24 bytes at offset 4, padded with zero bytes
        QByteArray handle;  // the 32 bytes at offset 32, padded with zero bytes
        bool busy;
        bool damage;
    } cases[] = {
        {"idle, padded with zero bytes", "Waiting...", "", false, false},
        {"busy, padded with zero bytes", "Reading mail", "Big Dog", true, false},
        {"blanks, then zero bytes", "Waiting...   ", "  ", false, false},
        {"a control byte in the status", QByteArray("Wait\x01ng..."), "", true, true},
        {"a zero byte inside the status", QByteArray("Wait\0ing...", 11), "", true, true},
        {"a control byte in the handle", "Reading mail", QByteArray("Big\x07" "Dog"), true, true},
        {"a status of zero bytes only", "", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        QByteArray node2 = rec::encodeRecord(idleNode(0));
        node2.replace(4, 24, c.status.leftJustified(24, '\0', true));
        node2.replace(32, 32, c.handle.leftJustified(32, '\0', true));
        b.write("control/CONTROL.DAT", rec::encodeRecord(idleNode(0)) + rec::encodeRecord(idleNode(0)) + node2);
        MainConfig.maxchannelno = 2;
        EXPECT_EQ(IsUserOnline(-1), c.busy);
        const QStringList log = b.errorLogLines();
        if (c.damage) {
            ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
            EXPECT_TRUE(log[0].contains("record of node 2 does not read as node status; the nodes count as on line"))
                << log[0].toStdString();
        } else {
            EXPECT_EQ(log, QStringList());
        }
    }
}

TEST(CleanDB, AgeRuleFollowsTheHoldTimeAndThePrivateMark) {
    TempBoard b;
    cleanfix::writeUsers(b, {255, 10});
    struct Case {
        qint16 hold;
        qint16 isPrivate;
        qint32 age;  // seconds
        bool removed;
    } cases[] = {
        {30, 1, 30 * kDay + 23 * 3600, false}, {30, 1, 31 * kDay, true},   {30, 0, 400 * kDay, false},
        {0, 1, 4000 * kDay, false},            {1, 1, 2 * kDay, true},      {1, 1, -5 * kDay, false},
    };
    for (const Case& c : cases) {
        MainConfig.mailholdtime = c.hold;
        fixture::writeBase(b, "AREA", {Msg("old", 0, 2, 2, kNow - c.age), Msg("new", 0, 2, 2, kNow)});
        CleanDB(cleanfix::base("AREA", "F", c.isPrivate));
        EXPECT_EQ(fixture::texts(b, "AREA").size(), c.removed ? 1 : 2) << c.hold << " " << c.isPrivate << " " << c.age;
    }
    // UPLOADS is neither private nor limited: only marked records go.
    MainConfig.mailholdtime = 1;
    fixture::writeBase(b, "UPLOADS", {Msg("ancient", 0, 2, 0, 0), Msg("rejected", 1)});
    CleanDB(builtInBase(4));
    EXPECT_EQ(fixture::texts(b, "UPLOADS"), QList<QByteArray>({"ancient"}));
}

TEST(CleanDB, AnEmptyUserFileSparesEveryonesMail) {
    TempBoard b;
    b.write("dat/USERFILE.DAT", QByteArray());
    MainConfig.mailholdtime = 0;
    fixture::writeBase(b, "EMAIL", {Msg("to two", 0, 1, 2), Msg("to three", 0, 1, 3)});
    CleanDB(builtInBase(1));
    EXPECT_EQ(fixture::texts(b, "EMAIL").size(), 2);
    EXPECT_TRUE(b.errorLogLines().join("\n").contains(
        "CleanDB - Deleted-user rule off for this run, the user file cannot be read: File is empty"));
    EXPECT_EQ(b.read("main/MOPPER.LOG").count("\r\n"), 4);  // the header, no base line
}

TEST(CleanDB, BasesBeyond32767MessagesAreCleanedAndPacked) {
    TempBoard b;
    cleanfix::writeUsers(b, {255, 10, 10, 10});
    QList<Msg> msgs;
    for (int i = 1; i <= 33000; ++i) msgs << Msg(QByteArray::number(i), i % 100 == 0 ? 1 : 0);
    fixture::writeBase(b, "BIG", msgs);
    b.write("db/BIG.QSC", fixture::pointers({30000, 32699, 32700, 32800}));
    CleanDB(cleanfix::base("BIG", "M"));
    EXPECT_TRUE(b.read("main/MOPPER.LOG").endsWith("BIG      - Removed 330\r\n"));
    const QList<QByteArray> texts = fixture::texts(b, "BIG");
    ASSERT_EQ(texts.size(), 33000 - 330);
    EXPECT_EQ(texts[32000], QByteArray::number(32000 + 32000 / 99 + 1));
    EXPECT_TRUE(fixture::laidEndToEnd(b, "BIG"));
    // Pointers from 32,700 up stay where they are.
    EXPECT_EQ(fixture::pointerValues(b.read("db/BIG.QSC")), QList<qint32>({30000 - 300, 32699 - 326, 32700, 32800}));
}

namespace {
// Bytes this process has read through read calls so far.
qint64 bytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}
}  // namespace

// Without a maximum to keep to, one pass over the headers judges them and
// packs the base: the header file is read once. Nothing is written when
// nothing goes, and the marks reach the header file only when the base is
// not replaced, so that the next run packs it.
// The old files are watched after a pack's renames only where a board can
// be appending without our lock: a node on line, or a clean forced over
// busy nodes. With every node waiting for a caller nothing is watched.
TEST(CleanDB, WatchesTheReplacedFilesOnlyWhereABoardCanBeWriting) {
    const struct {
        const char* name;
        QStringList nodes;  // node 0 first
        bool forced;
        bool watched;
    } cases[] = {
        {"all nodes waiting", {"", "Waiting...", "Waiting...", "Waiting..."}, false, false},
        {"a node on line", {"", "Waiting...", "Reading mail", "Waiting..."}, false, true},
        {"forced", {"", "Waiting...", "Waiting...", "Waiting..."}, true, true},
    };
    struct Reset {
        ~Reset() {
            mb::setPackReport({});
            setForcedClean(false);
        }
    } reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        cleanfix::writeUsers(b, {255, 10});
        cleanfix::writeNodes(b, c.nodes);
        MainConfig.maxchannelno = qint16(c.nodes.size() - 1);
        fixture::writeBase(b, "AREA", {Msg("kept"), Msg("gone", 1), Msg("kept too")});
        int packs = 0;
        bool watched = !c.watched;
        mb::setPackReport([&](const QString&, const mb::PackResult& r) {
            ++packs;
            watched = r.watched;
        });
        setForcedClean(c.forced);
        CleanDB(cleanfix::base("AREA", "M"));
        EXPECT_EQ(packs, 1);
        EXPECT_EQ(watched, c.watched);
        EXPECT_EQ(fixture::texts(b, "AREA"), QList<QByteArray>({"kept", "kept too"}));
    }
}

TEST(CleanDB, MarksAndPacksInOnePass) {
    const struct {
        const char* name;
        int firstGone;  // 0-based message the age rule takes from; -1: none
        bool packFails;
    } cases[] = {{"early", 3, false}, {"at the end", 2999, false}, {"nothing goes", -1, false}, {"pack fails", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        cleanfix::writeUsers(b, {255, 10});
        MainConfig.mailholdtime = 30;
        QList<Msg> msgs;
        for (int i = 0; i < 3000; ++i) {
            const bool old = c.firstGone >= 0 && i >= c.firstGone && i % 7 == c.firstGone % 7;
            msgs << Msg(QByteArray::number(i) + QByteArray(100, 'm'), 0, 2, 2, old ? kNow - 40 * kDay : kNow);
        }
        fixture::writeBase(b, "AREA", msgs);
        if (c.packFails) {
            ASSERT_TRUE(QDir(b.path("db")).mkdir("AREA.~zk32~PKB"));
        }
        const QByteArray dat = b.read("db/AREA.DAT"), bin = b.read("db/AREA.BIN");
        const qint64 before = bytesRead();
        CleanDB(cleanfix::base("AREA", "M", 1));
        const qint64 read = bytesRead() - before;
        // (Kept headers before the first that goes are copied through the
        // system, which counts as reading them again.)
        if (c.firstGone < 100 && !c.packFails) {
            EXPECT_LT(read, dat.size() + bin.size() + dat.size() / 4) << "the header file read once";
        }

        QList<int> gone;
        for (int i = 0; i < 3000; ++i)
            if (msgs[i].timeStamp != kNow) gone << i;
        const QList<MessageHeader> headers = fixture::readHeaders(b, "AREA");
        if (gone.isEmpty()) {
            EXPECT_EQ(b.read("db/AREA.DAT"), dat);
            EXPECT_EQ(b.read("db/AREA.BIN"), bin);
            EXPECT_FALSE(b.exists("db/AREA.QSC"));
            EXPECT_FALSE(b.exists("db/AREA.~zk32~PKD"));
            EXPECT_FALSE(b.read("main/MOPPER.LOG").contains("AREA"));
        } else if (c.packFails) {
            // A base whose pack failed is not changed at all, not even
            // marked, and the cleaning log does not say it was cleaned.
            EXPECT_EQ(b.read("db/AREA.DAT"), dat);
            EXPECT_EQ(b.read("db/AREA.BIN"), bin);
            EXPECT_FALSE(b.read("main/MOPPER.LOG").contains("AREA"));
            EXPECT_TRUE(b.errorLogLines().join("\n").contains("Cannot create " + b.path("db", "AREA.~zk32~PKB") + ": "));
        } else {
            ASSERT_EQ(headers.size(), 3000 - gone.size());
            EXPECT_TRUE(fixture::laidEndToEnd(b, "AREA"));
            EXPECT_EQ(fixture::texts(b, "AREA").first(), msgs.first().text);
            EXPECT_TRUE(b.read("main/MOPPER.LOG").endsWith(QStringLiteral("AREA     - Removed %1\r\n").arg(gone.size()).toLatin1()));
        }
    }
}

TEST(CleanDatabases, CountsOnlyTheBuiltInBasesWithoutConfiguration) {
    TempBoard b;
    cleanfix::writeUsers(b, {255});
    frmMain window;
    setMopperWindow(&window);
    CleanDatabases();
    setMopperWindow(nullptr);
    EXPECT_EQ(window.lblNumberValue->text(), QStringLiteral("4/4"));
    EXPECT_EQ(window.lblDatabaseValue->text(), QStringLiteral("UPLOADS"));
    EXPECT_TRUE(b.exists("main/DATABASE.CFG"));
    EXPECT_EQ(b.read("main/DATABASE.CFG").size(), 0);
    for (const char* base : {"EMAIL", "SNTEMAIL", "ONELINE", "UPLOADS"})
        EXPECT_EQ(b.read(QStringLiteral("db/%1.DAT").arg(base)).size(), 0) << base;
    EXPECT_TRUE(b.read("main/MOPPER.LOG").startsWith("Mopper Log - Mon Dec 14, 2026 05:48:06 "));
}

// Another job holds the board's lock: a run with its window waits for it
// with the window shown and answering (never 100 ms without a turn of its
// events or a posted event handled), its title saying what it waits for;
// once the lock is let go the run cleans, and the title is as it was.
TEST(MopperWindow, AWaitForTheBoardsLockKeepsTheWindowAnswering) {
    TempBoard b;
    cleanfix::writeUsers(b, {255});
    cleanfix::writeMainCfg(b, 30, 1);
    const QString lock = b.path("db", "SENDMAIL.LCK");
    HeldFile holder(lock, QStringLiteral(">>"), true);  // another program holding the lock
    ASSERT_TRUE(holder.ready());
    ASSERT_TRUE(heldElsewhere(lock));

    frmMain window;
    window.lblNumberValue->setText(QString());
    QStringList titles;
    bool shownWhileWaiting = false;
    QElapsedTimer clock;
    clock.start();
    LoopPulse pulse;
    // The window's answers through the wait, up to the moment the holder
    // lets go (the clean after it is not the wait's).
    qint64 longest = -1, longestPosted = -1;
    int posted = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (titles.isEmpty() || titles.last() != window.windowTitle()) titles << window.windowTitle();
        if (window.windowTitle().contains(QStringLiteral("Waiting for"))) shownWhileWaiting = window.isVisible();
        if (longest < 0 && clock.elapsed() >= 1000) {
            longest = pulse.longest();
            longestPosted = pulse.longestPosted();
            posted = pulse.posted();
            holder.letGo();
        }
    });
    watch.start(10);
    const int status = MopperMain({QStringLiteral("/OVERRIDE")}, &window);
    pulse.stop();
    watch.stop();
    const qint64 took = clock.elapsed();
    holder.release();

    EXPECT_EQ(status, int(MopperExit::Done)) << b.errorLogLines().join('\n').toStdString();
    EXPECT_GE(took, 1000);
    EXPECT_GE(longest, 0);
    EXPECT_LT(longest, 100);
    EXPECT_GT(posted, 10);
    EXPECT_GE(longestPosted, 0);
    EXPECT_LT(longestPosted, 100);
    EXPECT_TRUE(titles.contains(QStringLiteral("Mopper - Waiting for ") + plat::boardPath(lock) +
                                QStringLiteral(", which another program holds")))
        << titles.join('\n').toStdString();
    EXPECT_TRUE(shownWhileWaiting);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Mopper"));
    EXPECT_EQ(window.lblNumberValue->text(), QStringLiteral("4/4"));
}

TEST(DayStats, LinesKeepTheirColumnsAndEveryDigit) {
    const QDate date(2006, 7, 11);
    struct Case {
        StatKorbDat s;
        QString want;
    } cases[] = {
        {stats({{40, 7}, {4, 12}, {12, 3}, {64, 4}, {72, 5}, {48, 6}, {56, 7}, {20, 30}, {28, 90}}),
         "060711     7     12     3     4     5     6     7      30   90    25.0%"},
        {stats({{40, 7}, {4, 123456}, {20, 1}, {28, 2}}),
         "060711     7  123456     0     0     0     0     0       1    2    33.3%"},
        {stats({{40, -1}}), "060711    -1      0     0     0     0     0     0       0    0     0.0%"},
        {stats({{20, 50}, {28, 0}}), "060711     0      0     0     0     0     0     0      50    0   100.0%"},
    };
    for (const Case& c : cases) EXPECT_EQ(dayStatsLine(c.s, date), c.want);
    EXPECT_EQ(dayStatsLine(cases[0].s, date).size(), 71);
}

TEST(DailyMaint, ALineWrittenDuringTheRotationIsKept) {
    TempBoard b;
    b.write("dat/BBS.LOG", "before\r\n");
    b.write("dat/STATKORB.DAT", rec::encodeRecord(stats({{40, 1}})));
    // A node that has the log open while the day turns over.
    QFile node(b.path("dat", "BBS.LOG"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly | QIODevice::Append));
    RunDailyMaint();
    node.write("during\r\n");
    node.close();
    EXPECT_EQ(b.read("dat/BBSLOG.1"), "before\r\n\r\nduring\r\n");
    EXPECT_EQ(b.read("dat/BBS.LOG"), "");
    EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join("\n").toStdString();
}
