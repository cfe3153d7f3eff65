// The Mopper program run as a process on small boards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BasePack.h"
#include "msgbase/MessageBase.h"
#include "msgbase/SendJob.h"
#include "platform/SingleInstance.h"
#include "shared/RecordFile.h"
#include "shared/Z32Data.h"
#include "cleaner/Startup.h"
#include "tests/common/CleanerFixture.h"
#include "tests/common/CraftedRecords.h"

using fixture::Msg;

namespace {

constexpr qint32 kDay = 86400;
// TimeStamp of the test clock's moment (seconds of the local clock).
const qint32 kNow = qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());

struct Base {
    QString name;
    QList<Msg> msgs;
    QSet<int> removed;  // 1-based messages the run drops
};

QList<QByteArray> keptTexts(const Base& base) {
    QList<QByteArray> out;
    for (int i = 0; i < base.msgs.size(); ++i)
        if (!base.removed.contains(i + 1)) out << base.msgs[i].text;
    return out;
}

// The fixture board: the four built-in bases, configured bases of every
// kind, last-read pointers, index files, users of whom some are deleted.
struct Board {
    TempBoard b;
    QList<Base> bases;

    Board() {
        cleanfix::writeUsers(b, {255, 10, 0, 10, 0, 10});
        cleanfix::writeMainCfg(b, 30, 3);
        cleanfix::writeNodes(b, {"Local sysop", "Waiting...", "Waiting...", "Waiting..."});

        bases << Base{"EMAIL",
                      {Msg("to two", 0, 1, 2, kNow - kDay), Msg("to deleted five", 0, 1, 5, kNow - kDay),
                       Msg("to the sysop", 0, 2, 1, kNow - kDay),
                       Msg("30 days 23 hours old", 0, 1, 2, kNow - 30 * kDay - 23 * 3600),
                       Msg("31 days old", 0, 1, 2, kNow - 31 * kDay), Msg("deleted before", 1, 1, 4, kNow),
                       Msg("odd mark", -1, 1, 4, kNow), Msg("to no such user", 0, 1, 99, kNow),
                       Msg("to deleted three", 0, 1, 3, kNow)},
                      {2, 5, 6, 7, 9}};
        bases << Base{"SNTEMAIL",
                      {Msg("from deleted three", 0, 3, 2, kNow), Msg("to deleted five", 0, 2, 5, kNow),
                       Msg("from the sysop", 0, 1, 2, kNow)},
                      {1}};
        bases << Base{"ONELINE", {Msg("\r\n", 0, 2, 4, kNow - kDay, 0, "Read receipt")}, {}};
        bases << Base{"UPLOADS", {Msg("old upload", 0, 2, 0, kNow - 400 * kDay), Msg("rejected", 1, 2, 0, kNow)}, {2}};
        QList<Msg> general;
        for (int i = 1; i <= 15; ++i)
            general << Msg("general " + QByteArray::number(i), 0, 2, 0, kNow - 900 * kDay, i == 1 || i == 3 ? 0x4000 : 0);
        bases << Base{"GENERAL", general, {2, 4, 5, 6, 7}};
        QList<Msg> ten;
        for (int i = 1; i <= 10; ++i) ten << Msg("ptr " + QByteArray::number(i), i == 3 || i == 7 ? 1 : 0);
        bases << Base{"PTRTEST", ten, {3, 7}};
        bases << Base{"FILES", {Msg("a.zip"), Msg("b.zip", 1), Msg("c.zip")}, {2}};
        bases << Base{"INDEXED", {Msg("gone", 1), Msg("stays")}, {1}};
        QList<Msg> twelve;
        for (int i = 1; i <= 12; ++i) twelve << Msg("old max " + QByteArray::number(i), i == 2 || i == 5 || i == 9 ? 1 : 0);
        bases << Base{"OLDMAX", twelve, {2, 5, 9}};
        bases << Base{"CLEAN", {Msg("one"), Msg("two"), Msg("three")}, {}};
        for (const Base& base : bases) fixture::writeBase(b, base.name, base.msgs);

        b.write("db/UPLOADS.QSC", fixture::pointers({1, 2}));
        b.write("db/GENERAL.QSC", fixture::pointers({15, 1, 3, 4, 8, 0}));
        b.write("db/PTRTEST.QSC", fixture::pointers({8, 3, 2, 0, 32700, 11}));
        b.write("db/FILES.QSC", fixture::pointers({3}));
        b.write("db/INDEXED.QSC", fixture::pointers({2, 1}));
        b.write("db/CLEAN.QSC", fixture::pointers({1, 2, 3, 4}));
        b.write("fdx/FILES.FDX", "index");
        b.write("fdx/INDEXED.FDX", "index");
        b.write("fdx/other.fdx", "index");
        b.write("fdx/KEEP.TXT", "not an index");

        DatabaseCfg blank = rec::freshRecord<DatabaseCfg>();
        cleanfix::writeDatabaseCfg(
            b, {cleanfix::base("GENERAL", "M", 0, 10), cleanfix::base("PTRTEST", "M"), blank,
                cleanfix::base("NEWBASE", "M", 1), cleanfix::base("FILES", "F"), cleanfix::base("INDEXED", "M"),
                cleanfix::base("OLDMAX", "M", 0, 10), cleanfix::base("CLEAN", "M")});
    }
};

QByteArray expectedLog(const QStringList& lines) {
    const QByteArray dashes(79, '-');
    QByteArray out = "Mopper Log - Mon Dec 14, 2026 05:48:06 +0000\r\n" + dashes + "\r\nDatabase   Status\r\n" + dashes + "\r\n";
    for (const QString& l : lines) out += l.toLatin1() + "\r\n";
    return out;
}

// The db folder without the lock files our programs leave beside the bases.
QMap<QString, QByteArray> baseFiles(const TempBoard& b) {
    QMap<QString, QByteArray> all = cleanfix::files(b, "db");
    for (auto it = all.begin(); it != all.end();) {
        if (it.key().endsWith(".LCK")) {
            EXPECT_TRUE(it.value().isEmpty());
            it = all.erase(it);
        } else {
            ++it;
        }
    }
    return all;
}

}  // namespace

TEST(MopperRun, SupercleanQuietCleansAndPacksEveryBase) {
    Board f;
    const QMap<QString, QByteArray> before = baseFiles(f.b);
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), 0);

    EXPECT_EQ(f.b.read("main/MOPPER.LOG"),
              expectedLog({"EMAIL    - Removed 5", "SNTEMAIL - Removed 1", "UPLOADS  - Removed 1",
                           "GENERAL  - Removed 5", "PTRTEST  - Removed 2", "FILES    - Removed 1",
                           "INDEXED  - Removed 1", "OLDMAX   - Removed 3"}));
    EXPECT_FALSE(f.b.exists("main/Z32ERROR.LOG")) << f.b.errorLogLines().join("\n").toStdString();

    for (const Base& base : f.bases) {
        SCOPED_TRACE(base.name.toStdString());
        EXPECT_EQ(fixture::texts(f.b, base.name), keptTexts(base));
        if (base.removed.isEmpty()) {
            // Untouched, to the byte.
            EXPECT_EQ(f.b.read("db/" + base.name + ".DAT"), before.value(base.name + ".DAT"));
            EXPECT_EQ(f.b.read("db/" + base.name + ".BIN"), before.value(base.name + ".BIN"));
        } else {
            EXPECT_TRUE(fixture::laidEndToEnd(f.b, base.name));
            for (const MessageHeader& h : fixture::readHeaders(f.b, base.name)) {
                EXPECT_EQ(h.Deleted, 0);
                EXPECT_EQ(h.Reserved3, QStringLiteral("kept as written"));
            }
        }
    }
    // The keep flag spared messages 1 and 3 of GENERAL; the maximum took the
    // oldest others.
    EXPECT_EQ(fixture::readHeaders(f.b, "GENERAL")[1].MsgFlags, 0x4000);

    EXPECT_EQ(fixture::pointerValues(f.b.read("db/GENERAL.QSC")), QList<qint32>({10, 1, 2, 2, 3, 0}));
    EXPECT_EQ(fixture::pointerValues(f.b.read("db/PTRTEST.QSC")), QList<qint32>({6, 2, 2, 0, 32700, 9}));
    EXPECT_EQ(f.b.read("db/CLEAN.QSC"), fixture::pointers({1, 2, 3, 4}));
    for (const char* gone : {"db/UPLOADS.QSC", "db/FILES.QSC", "db/INDEXED.QSC", "fdx/FILES.FDX", "fdx/INDEXED.FDX",
                             "fdx/other.fdx"})
        EXPECT_FALSE(f.b.exists(gone)) << gone;
    EXPECT_TRUE(f.b.exists("fdx/KEEP.TXT"));

    // A configured base without files gets an empty header file; nothing else
    // appears in the db folder.
    QSet<QString> names;
    for (const QString& n : baseFiles(f.b).keys()) names.insert(n);
    QSet<QString> want;
    for (const Base& base : f.bases) want << base.name + ".DAT" << base.name + ".BIN";
    want << "GENERAL.QSC" << "PTRTEST.QSC" << "CLEAN.QSC" << "NEWBASE.DAT" << "OLDMAX.QSC";
    EXPECT_EQ(names, want);
    EXPECT_EQ(f.b.read("db/NEWBASE.DAT").size(), 0);
    // A packed base with pointers gets a pointer file for every user.
    EXPECT_EQ(f.b.read("db/OLDMAX.QSC"), QByteArray(6 * 4, '\0'));

    QString error;
    QByteArray z32;
    ASSERT_TRUE(rec::readRecordBytes(dataFile(BoardDir::Main, "Z32DATA.DAT"), 96, 1, z32, error));
    EXPECT_EQ(z32.mid(81, 15), QByteArray("1.0.060711     "));
    EXPECT_EQ(z32.left(81), QByteArray(81, '\0'));

    // A second run finds nothing to remove: a log of the header alone.
    const QMap<QString, QByteArray> cleaned = baseFiles(f.b);
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/superclean", "/quiet"}), 0);
    EXPECT_EQ(f.b.read("main/MOPPER.LOG"), expectedLog({}));
    EXPECT_EQ(baseFiles(f.b), cleaned);
}

// Everything a clean removes or finishes by a name's form meets the sysop's
// own files of names close to it: the files a pack or an append of ours
// leaves beside a base (ours carry our mark; a sysop's EMAIL.PKB is neither
// renamed over a base nor removed), the index files (only <name>.FDX), the
// cleaning log's temporary (a sysop's MOPPER.TMP is not written over), the
// older packer's files in temp. Each of the sysop's stays byte for byte,
// each of ours goes, and every base is cleaned as without them.
TEST(MopperRun, TheSysopsLookAlikesBesideWhatACleanRemovesStay) {
    struct Row {
        const char* file;
        bool ours;  // left by a run of ours: the clean removes it
    };
    const Row rows[] = {
        {"db/EMAIL.PKD", false},          {"db/EMAIL.PKB", false},          {"db/EMAIL.PKQ", false},
        {"db/GENERAL.PKB", false},        {"db/PTRTEST.PKQ", false},        {"db/CLEAN.PKA", false},
        {"db/CLEAN.DAT.bak", false},      {"db/GENERAL.BIN.261214", false}, {"db/OLDMAX.zk32~PKD", false},
        {"fdx/FILES.FDX.bak", false},
        {"fdx/FILES.FDX~", false},        {"fdx/FILES.FD1", false},         {"fdx/NEW.FDX", true},
        {"main/MOPPER.TMP", false},       {"main/MOPPER.LOG.bak", false},   {"main/MOPPER.LOG.~zk32~TMP", true},
        {"temp/PACKFILE.DAT.bak", false}, {"temp/PACKFILE.BIN", true},
    };
    Board f;
    // 32 bytes, the length of an append's mark.
    const QByteArray sysops = "the sysop's own file, 32 bytes\r\n";
    ASSERT_EQ(sysops.size(), 32);
    for (const Row& r : rows) f.b.write(QLatin1String(r.file), sysops);
    // A pack of ours cut short once its new files were whole leaves them
    // beside OLDMAX, with its record: the clean takes them back first.
    mb::setPackInterruption([](mb::PackPhase p) { return p != mb::PackPhase::Built; });
    EXPECT_FALSE(mb::packBase("OLDMAX", mb::PackOptions()).ok);
    mb::setPackInterruption({});
    const QStringList packFiles = {"db/OLDMAX.~zk32~PKD", "db/OLDMAX.~zk32~PKB", "db/OLDMAX.~zk32~PKR"};
    // What stands at a name, a link (the record) as itself.
    const auto stands = [&f](const QString& file) {
        const QFileInfo at(f.b.root() + QLatin1Char('/') + file);
        return at.exists() || at.isSymLink();
    };
    for (const QString& file : packFiles) ASSERT_TRUE(stands(file)) << file.toStdString();
    EXPECT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), 0);
    for (const QString& file : packFiles) EXPECT_FALSE(stands(file)) << file.toStdString();
    EXPECT_FALSE(f.b.exists("main/Z32ERROR.LOG")) << f.b.errorLogLines().join("\n").toStdString();
    for (const Row& r : rows) {
        if (r.ours)
            EXPECT_FALSE(f.b.exists(QLatin1String(r.file))) << r.file;
        else
            EXPECT_EQ(f.b.read(QLatin1String(r.file)), sysops) << r.file;
    }
    EXPECT_EQ(f.b.read("main/MOPPER.LOG"),
              expectedLog({"EMAIL    - Removed 5", "SNTEMAIL - Removed 1", "UPLOADS  - Removed 1",
                           "GENERAL  - Removed 5", "PTRTEST  - Removed 2", "FILES    - Removed 1",
                           "INDEXED  - Removed 1", "OLDMAX   - Removed 3"}));
    for (const Base& base : f.bases) {
        SCOPED_TRACE(base.name.toStdString());
        EXPECT_EQ(fixture::texts(f.b, base.name), keptTexts(base));
    }
    EXPECT_EQ(fixture::pointerValues(f.b.read("db/PTRTEST.QSC")), QList<qint32>({6, 2, 2, 0, 32700, 9}));
    EXPECT_EQ(f.b.read("db/CLEAN.QSC"), fixture::pointers({1, 2, 3, 4}));
}

TEST(MopperRun, ABusyNodeStopsTheCleaningUnlessOverridden) {
    Board f;
    cleanfix::writeNodes(f.b, {"Waiting...", "Waiting...", "Waiting...", "Reading mail"});
    const QMap<QString, QByteArray> db = cleanfix::files(f.b, "db");
    const QMap<QString, QByteArray> fdx = cleanfix::files(f.b, "fdx");
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::NodesBusy));
    EXPECT_EQ(cleanfix::files(f.b, "db"), db);
    EXPECT_EQ(cleanfix::files(f.b, "fdx"), fdx);
    EXPECT_FALSE(f.b.exists("main/MOPPER.LOG"));
    EXPECT_TRUE(f.b.exists("main/Z32DATA.DAT"));  // the version is stamped first

    // This time with the progress window (drawn offscreen), which comes
    // from the window library beside the program.
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/OVERRIDE"}), 0);
    EXPECT_TRUE(f.b.read("main/MOPPER.LOG").contains("EMAIL    - Removed 5"));
    EXPECT_EQ(fixture::texts(f.b, "PTRTEST").size(), 8);
    EXPECT_FALSE(f.b.exists("main/Z32ERROR.LOG")) << f.b.read("main/Z32ERROR.LOG").constData();
}

// A text file cut short, or emptied, is damage and no message under way,
// also in a forced clean: every live header stays, its text cut to what is
// there, deleted ones go, and nothing is set aside beside the base - the
// same base a clean that is not forced leaves.
TEST(MopperRun, AForcedCleanKeepsTheLiveHeadersOfABaseWhoseTextFileWasCut) {
    constexpr int kMessages = 30, kTextLength = 15;
    QList<Msg> msgs;
    for (int i = 1; i <= kMessages; ++i)
        msgs << Msg(QStringLiteral("message %1 text").arg(i, 2, 10, QLatin1Char('0')).toLatin1(), i % 3 == 0 ? 1 : 0, 2,
                    0, kNow);
    const struct {
        const char* name;
        int textBytes;  // what is left of the text file
    } cases[] = {{"cut inside the 16th text", 15 * kTextLength + 7}, {"emptied", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QByteArray> left[2];
        for (const bool forced : {true, false}) {
            SCOPED_TRACE(forced ? "forced" : "not forced");
            TempBoard b;
            cleanfix::writeUsers(b, {10, 10, 10});
            cleanfix::writeMainCfg(b, 30, 3);
            cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
            cleanfix::writeDatabaseCfg(b, {cleanfix::base("GENERAL", "M")});
            fixture::writeBase(b, "GENERAL", msgs);
            b.write("db/GENERAL.BIN", b.read("db/GENERAL.BIN").left(c.textBytes));
            QStringList args{"/SUPERCLEAN", "/QUIET"};
            if (forced) args << "/OVERRIDE";
            ASSERT_EQ(cleanfix::runMopper(b, args), int(mopper::MopperExit::Failed));

            const QList<MessageHeader> headers = fixture::readHeaders(b, "GENERAL");
            QStringList subjects, want;
            QList<QByteArray> wantTexts;
            for (int i = 0; i < kMessages; ++i) {
                if (msgs[i].deleted) continue;
                want << QString::fromLatin1(msgs[i].text);
                wantTexts << msgs[i].text.left(std::clamp(c.textBytes - i * kTextLength, 0, kTextLength));
            }
            for (const MessageHeader& h : headers) subjects << h.Subject;
            EXPECT_EQ(subjects, want);
            EXPECT_EQ(fixture::texts(b, "GENERAL"), wantTexts);
            EXPECT_TRUE(fixture::laidEndToEnd(b, "GENERAL"));
            EXPECT_FALSE(b.exists("db/GENERAL.ADD"));
            EXPECT_FALSE(b.exists("db/GENERAL.ADB"));
            EXPECT_TRUE(b.read("main/MOPPER.LOG").contains("GENERAL  - Removed 10"));
            EXPECT_TRUE(b.read("main/Z32ERROR.LOG").contains("of GENERAL ran past the end of the text file and were cut"))
                << b.read("main/Z32ERROR.LOG").constData();
            left[forced ? 0 : 1] = baseFiles(b);
        }
        EXPECT_EQ(left[0], left[1]);
    }
}

TEST(MopperRun, WithoutItsWindowLibraryTheRunGoesOnUnseen) {
    // A copy of the program in a folder of its own, without the library.
    Board f;
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Mopper"),
                            bin.path() + QStringLiteral("/Mopper")));
    const QByteArray oldBin = qgetenv("ZELK_BIN");
    qputenv("ZELK_BIN", bin.path().toLocal8Bit());
    const int code = cleanfix::runMopper(f.b, {"/SUPERCLEAN"});
    if (oldBin.isEmpty()) qunsetenv("ZELK_BIN");
    else qputenv("ZELK_BIN", oldBin);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(f.b.read("main/MOPPER.LOG").contains("EMAIL    - Removed 5"));
    EXPECT_TRUE(f.b.read("main/Z32ERROR.LOG").contains("The progress window cannot be shown: "))
        << f.b.read("main/Z32ERROR.LOG").constData();
}

TEST(MopperRun, ASecondCopyEndsAtOnceTouchingNothing) {
    Board f;
    QTemporaryDir session;
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", session.path().toLocal8Bit());
    plat::SingleInstance running(QStringLiteral("Mopper"));
    ASSERT_TRUE(running.acquire());
    const QMap<QString, QByteArray> all = cleanfix::files(f.b);
    EXPECT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}, "2026-12-14T05:48:06", session.path()), int(mopper::MopperExit::Running));
    EXPECT_EQ(cleanfix::files(f.b), all);
    running.release();
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
    EXPECT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}, "2026-12-14T05:48:06", session.path()), 0);
    EXPECT_TRUE(f.b.exists("main/MOPPER.LOG"));
}

// A MAIN.CFG that is a folder, or shorter than its record (empty, or cut
// anywhere): nothing is cleaned, and the file and why are named.
TEST(MopperRun, AnUnreadableMainConfigurationCleansNothing) {
    for (const int keep : {-1, 0, 5, int(MainCfg::kLength) - 1}) {
        SCOPED_TRACE(keep);
        Board f;
        const QByteArray whole = f.b.read("main/MAIN.CFG");
        ASSERT_EQ(whole.size(), MainCfg::kLength);
        QFile::remove(f.b.path("main", "MAIN.CFG"));
        if (keep < 0)
            ASSERT_TRUE(QDir(f.b.path("main")).mkdir("MAIN.CFG"));
        else
            f.b.write("main/MAIN.CFG", whole.left(keep));
        const QMap<QString, QByteArray> db = cleanfix::files(f.b, "db");
        ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::NoMainCfg));
        EXPECT_EQ(cleanfix::files(f.b, "db"), db);
        EXPECT_FALSE(f.b.exists("main/MOPPER.LOG"));
        const QStringList log = f.b.errorLogLines();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().endsWith("Mopper v1.0.060711  modStartup Main - MAIN.CFG could not be read; nothing was cleaned"))
            << log.join("\n").toStdString();
        const QString why = keep < 0 ? QStringLiteral("Is a directory")
                                     : QStringLiteral("it ends at byte %1 of its %2-byte record").arg(keep).arg(MainCfg::kLength);
        EXPECT_EQ(log.filter(QStringLiteral("MAIN.CFG: ") + why).size(), 1) << log.join("\n").toStdString();
        if (keep >= 0) {
            EXPECT_EQ(f.b.read("main/MAIN.CFG"), whole.left(keep)) << "left as it was";
        }
    }
}

TEST(MopperRun, AnUnreadableUserFileDeletesNoOnesMailAndKeepsPointersInStep) {
    Board f;
    QFile::remove(f.b.path("dat", "USERFILE.DAT"));
    ASSERT_TRUE(QDir(f.b.path("dat")).mkdir("USERFILE.DAT"));
    const QMap<QString, QByteArray> before = baseFiles(f.b);
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));

    // Only what the user rule would have added is spared in the mail bases.
    EXPECT_EQ(fixture::texts(f.b, "EMAIL"),
              QList<QByteArray>({"to two", "to deleted five", "to the sysop", "30 days 23 hours old", "to no such user",
                                 "to deleted three"}));
    EXPECT_EQ(fixture::texts(f.b, "SNTEMAIL").size(), 3);
    // Bases with pointers are not packed, and so not changed at all: without
    // the user count their pointers could not follow.
    for (const char* file : {"GENERAL.DAT", "GENERAL.BIN", "GENERAL.QSC"})
        EXPECT_EQ(f.b.read(QStringLiteral("db/") + file), before.value(file)) << file;
    EXPECT_EQ(fixture::readHeaders(f.b, "GENERAL")[1].Deleted, 0);
    EXPECT_EQ(fixture::texts(f.b, "FILES").size(), 2);  // no pointers kept there: packed
    const QString log = f.b.errorLogLines().join("\n");
    EXPECT_EQ(log.count("Deleted-user rule off for this run, the user file cannot be read"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("modStartup PackIt - GENERAL not packed")) << log.toStdString();
}

TEST(MopperRun, AFailureWhileReplacingABaseLeavesItWholeForTheNextRun) {
    Board f;
    // The new text file of PTRTEST cannot be made.
    ASSERT_TRUE(QDir(f.b.path("db")).mkdir("PTRTEST.~zk32~PKB"));
    const QMap<QString, QByteArray> before = baseFiles(f.b);
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));
    EXPECT_EQ(f.b.read("db/PTRTEST.DAT"), before.value("PTRTEST.DAT"));
    EXPECT_EQ(f.b.read("db/PTRTEST.BIN"), before.value("PTRTEST.BIN"));
    EXPECT_EQ(f.b.read("db/PTRTEST.QSC"), before.value("PTRTEST.QSC"));
    EXPECT_FALSE(f.b.exists("db/PTRTEST.~zk32~PKD"));
    EXPECT_TRUE(f.b.errorLogLines().join("\n").contains("modStartup PackIt - Cannot create " + f.b.path("db", "PTRTEST.~zk32~PKB") + ": "));
    EXPECT_EQ(fixture::texts(f.b, "GENERAL").size(), 10);  // the other bases went on

    ::rmdir(QFile::encodeName(f.b.path("db", "PTRTEST.~zk32~PKB")).constData());
    ASSERT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), 0);
    EXPECT_EQ(fixture::texts(f.b, "PTRTEST").size(), 8);
    EXPECT_EQ(fixture::pointerValues(f.b.read("db/PTRTEST.QSC")), QList<qint32>({6, 2, 2, 0, 32700, 9}));
}

// A base whose index, texts or pointers stand as something no pack can use
// (a folder, a channel, a link to a folder or to nothing) is not packed, and
// so not changed at all: its files stay byte for byte with the stranger at
// its name, the cleaning log says nothing of it, the error log says why in
// one line, and the run ends failed. The other bases are cleaned as ever.
TEST(MopperRun, ABaseItCannotPackStaysAsItWasAndIsNotLoggedAsCleaned) {
    enum class Stranger { Folder, Channel, LinkToFolder, LinkToNothing };
    struct Row {
        const char* at;    // board path of the stranger
        Stranger what;
        const char* base;  // the base it belongs to
        const char* said;  // what its one error line says
    };
    const Row rows[] = {
        {"fdx/SNTEMAIL.FDX", Stranger::LinkToFolder, "SNTEMAIL", "PackIt - SNTEMAIL not packed: "},
        {"fdx/SNTEMAIL.FDX", Stranger::Folder, "SNTEMAIL", "PackIt - SNTEMAIL not packed: "},
        {"fdx/SNTEMAIL.FDX", Stranger::Channel, "SNTEMAIL", "PackIt - SNTEMAIL not packed: "},
        {"fdx/SNTEMAIL.FDX", Stranger::LinkToNothing, "SNTEMAIL", "PackIt - SNTEMAIL not packed: "},
        {"db/SNTEMAIL.BIN", Stranger::Folder, "SNTEMAIL", "SNTEMAIL.BIN"},
        {"db/SNTEMAIL.BIN", Stranger::Channel, "SNTEMAIL", "SNTEMAIL.BIN"},
        {"db/SNTEMAIL.BIN", Stranger::LinkToFolder, "SNTEMAIL", "SNTEMAIL.BIN"},
        {"db/SNTEMAIL.BIN", Stranger::LinkToNothing, "SNTEMAIL", "SNTEMAIL.BIN"},
        {"db/PTRTEST.QSC", Stranger::Folder, "PTRTEST", "PTRTEST.QSC"},
        {"db/PTRTEST.QSC", Stranger::Channel, "PTRTEST", "PTRTEST.QSC"},
        {"db/PTRTEST.QSC", Stranger::LinkToFolder, "PTRTEST", "PTRTEST.QSC"},
        {"db/PTRTEST.QSC", Stranger::LinkToNothing, "PTRTEST", "PTRTEST.QSC"},
        {"db/GENERAL.QSC", Stranger::Channel, "GENERAL", "GENERAL.QSC"},
    };
    const char* kinds[] = {"a folder", "a channel", "a link to a folder", "a link to nothing"};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.at) + " is " + kinds[int(row.what)]);
        Board f;
        const QString at = f.b.path(QFileInfo(row.at).path(), QFileInfo(row.at).fileName());
        QFile::remove(at);
        switch (row.what) {
        case Stranger::Folder: ASSERT_TRUE(QDir().mkdir(at)); break;
        case Stranger::Channel: ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); break;
        case Stranger::LinkToFolder:
            ASSERT_TRUE(QDir().mkdir(f.b.path("elsewhere")));
            ASSERT_TRUE(QFile::link(f.b.path("elsewhere"), at));
            break;
        case Stranger::LinkToNothing: ASSERT_TRUE(QFile::link(f.b.path("nowhere"), at)); break;
        }
        const QString base = QLatin1String(row.base);
        // The base's own files, every other file of the db folder, and what
        // stands at the stranger's name.
        auto ofBase = [&] {
            QMap<QString, QByteArray> mine = baseFiles(f.b);
            for (auto it = mine.begin(); it != mine.end();) it = it.key().startsWith(base + ".") ? ++it : mine.erase(it);
            return mine;
        };
        auto standing = [&] {
            const QFileInfo i(at);
            return QStringList{i.isSymLink() ? i.symLinkTarget() : QString(), i.isDir() ? "folder" : "",
                               QString::number(i.exists())};
        };
        const QMap<QString, QByteArray> before = ofBase();
        const QStringList stood = standing();

        EXPECT_EQ(cleanfix::runMopper(f.b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));

        EXPECT_EQ(ofBase(), before);
        EXPECT_EQ(standing(), stood);
        const QByteArray cleaned = f.b.read("main/MOPPER.LOG");
        EXPECT_FALSE(cleaned.contains(base.leftJustified(8).toLatin1() + " - Removed")) << cleaned.toStdString();
        EXPECT_TRUE(cleaned.contains("EMAIL    - Removed 5\r\n")) << cleaned.toStdString();
        EXPECT_EQ(fixture::texts(f.b, "PTRTEST").size(), base == "PTRTEST" ? 10 : 8);
        const QStringList log = f.b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains(QLatin1String(row.said))) << log[0].toStdString();
    }
}

TEST(MopperRun, DailyRotatesLogsAndClosesTheDay) {
    TempBoard b;
    cleanfix::writeMainCfg(b, 30, 3);
    cleanfix::writeNodes(b, {"Waiting...", "Busy node"});  // not looked at in the daily run
    fixture::writeBase(b, "EMAIL", {{"x", 1}});
    b.write("dat/BBS.LOG", "line1\r\nline2\r\n");
    b.write("dat/BBSLOG.1", "old1");
    b.write("dat/BBSLOG.2", "old2");
    b.write("dat/NETWORK.LOG", "net\r\n");
    b.write("dat/UUCPLOG.1", "u1");
    b.write("dat/CALLERS.LST", "caller\r\n");
    const QByteArray header = "Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle";
    b.write("dat/DAYSTATS.LOG", header + "\r\nday3\r\nday2\r\nday1\r\n");
    StatKorbDat s;
    for (int k = 0; k < 22; ++k) s.c[size_t(k)] = 1000 + k;
    s.c[10] = 7, s.c[1] = 12, s.c[3] = 3, s.c[16] = 4, s.c[18] = 5, s.c[12] = 6, s.c[14] = 7, s.c[5] = 30, s.c[7] = 90;
    b.write("dat/STATKORB.DAT", rec::encodeRecord(s));
    b.write("main/MOPPER.LOG", "last run");

    ASSERT_EQ(cleanfix::runMopper(b, {"/daily"}, "2006-07-11T04:00:00"), 0);

    EXPECT_EQ(b.read("dat/BBSLOG.3"), "old2");
    EXPECT_EQ(b.read("dat/BBSLOG.2"), "old1");
    EXPECT_EQ(b.read("dat/BBSLOG.1"), "line1\r\nline2\r\n\r\n");
    EXPECT_EQ(b.read("dat/NETLOG.1"), "net\r\n\r\n");
    EXPECT_FALSE(b.exists("dat/FIDOLOG.1"));
    EXPECT_EQ(b.read("dat/UUCPLOG.2"), "u1");
    EXPECT_EQ(b.read("dat/UUCPLOG.1"), "u1");
    for (const char* empty : {"dat/BBS.LOG", "dat/NETWORK.LOG", "dat/FIDO.LOG", "dat/UUCP.LOG", "dat/CALLERS.LST",
                              "dat/NETCALLS.LST"}) {
        EXPECT_TRUE(b.exists(empty)) << empty;
        EXPECT_EQ(b.read(empty).size(), 0) << empty;
    }
    const QByteArray day = "060711     7     12     3     4     5     6     7      30   90    25.0%";
    EXPECT_EQ(day.size(), 71);
    EXPECT_EQ(b.read("dat/DAYSTATS.LOG"), header + "\r\n" + day + "\r\nday3\r\nday2\r\nday1\r\n");

    const StatKorbDat after = rec::decodeRecord<StatKorbDat>(b.read("dat/STATKORB.DAT"));
    for (int k = 0; k < 22; ++k) {
        const bool dayCounter = k == 1 || k == 3 || k == 5 || k == 7 || k == 9 || k == 12 || k == 14 || k == 16 || k == 18;
        const qint32 want = k == 10 ? 8 : dayCounter ? 0 : 1000 + k;
        EXPECT_EQ(after.c[size_t(k)], want) << "offset " << 4 * k;
    }
    // The daily run cleans nothing.
    EXPECT_EQ(b.read("main/MOPPER.LOG"), "last run");
    EXPECT_EQ(fixture::readHeaders(b, "EMAIL").size(), 1);
    EXPECT_FALSE(b.exists("main/Z32ERROR.LOG"));

    // With both switches only the daily work is done.
    ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/DAILY"}, "2006-07-12T04:00:00"), 0);
    EXPECT_EQ(b.read("main/MOPPER.LOG"), "last run");
    EXPECT_TRUE(b.read("dat/DAYSTATS.LOG").contains("\r\n060712     8      0"));
}

// Statistics that do not read are found before any log moves: the day is
// neither rotated nor closed, every file of dat stays as it was, and no
// record of zeroes is made up.
TEST(MopperRun, DailyWithUnreadableStatisticsLeavesTheDayAsItWas) {
    struct Row {
        const char* name;
        std::function<void(const TempBoard&)> statistics;
        const char* reason;  // why the log line says the file cannot be read
    };
    const Row rows[] = {
        {"a folder in its place", [](const TempBoard& b) { ASSERT_TRUE(QDir(b.path("dat")).mkdir("STATKORB.DAT")); },
         "Is a directory"},
        {"10 bytes", [](const TempBoard& b) { b.write("dat/STATKORB.DAT", QByteArray(10, '\x05')); },
         "it holds no whole record"},
        {"missing", [](const TempBoard&) {}, "No such file or directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempBoard b;
        cleanfix::writeMainCfg(b, 30, 3);
        b.write("dat/BBS.LOG", "line\r\n");
        b.write("dat/BBSLOG.1", "old1");
        b.write("dat/NETWORK.LOG", "net\r\n");
        b.write("dat/CALLERS.LST", "caller\r\n");
        row.statistics(b);
        const QMap<QString, QByteArray> before = cleanfix::files(b, "dat");

        ASSERT_EQ(cleanfix::runMopper(b, {"/DAILY"}), int(mopper::MopperExit::Failed));

        EXPECT_EQ(cleanfix::files(b, "dat"), before);
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
        EXPECT_TRUE(log[0].contains("modStartup RunDailyMaint - Cannot read ") &&
                    log[0].endsWith(QStringLiteral("STATKORB.DAT: ") + row.reason +
                                    "; nothing was rotated and the day was not closed"))
            << log[0].toStdString();
    }
}

// A base whose header file cannot be opened (a folder in its place) is one
// line that says "Cannot open" once, with the file and the reason.
TEST(MopperRun, ABaseThatCannotBeOpenedIsSaidOnce) {
    TempBoard b;
    cleanfix::writeUsers(b, {10});
    cleanfix::writeMainCfg(b, 0, 3);
    cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
    ASSERT_TRUE(QDir(b.path("db")).mkdir("EMAIL.DAT"));
    EXPECT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));
    const QStringList log = b.errorLogLines();
    const QStringList about = log.filter(QStringLiteral("EMAIL.DAT"));
    ASSERT_EQ(about.size(), 1) << log.join("\n").toStdString();
    EXPECT_TRUE(about[0].endsWith(QStringLiteral("EMAIL.DAT: Is a directory"))) << about[0].toStdString();
    EXPECT_EQ(about[0].count(QStringLiteral("Cannot open")), 1) << about[0].toStdString();
}

// A database file name with a folder in it would lead the cleaner out of the
// db directory, and a base the sysop made read-only is his to keep: both are
// skipped, each with one log line, and nothing of them is touched - not even
// a lock file is made. The plain base beside them is cleaned as ever.
TEST(MopperRun, BasesItMustNotTouchAreSkippedAndLogged) {
    TempBoard b;
    cleanfix::writeUsers(b, {10, 10});
    cleanfix::writeMainCfg(b, 0, 3);
    cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
    // The db directory two folders deep, so that "..\..\AB" lands inside the
    // test's own folder, where a base AB lies waiting to be cleaned.
    SysPathsCfg paths = SysPaths;
    paths.db = b.root() + "/top/mid/db";
    ASSERT_TRUE(QDir().mkpath(paths.db));
    b.write("main/SYSPATHS.CFG", rec::encodeRecord(paths));
    const QList<Msg> msgs = {Msg("gone", 1), Msg("stays")};
    for (const char* name : {"AB", "GOOD", "LOCKED"}) fixture::writeBase(b, QLatin1String(name), msgs);
    for (const char* ext : {".DAT", ".BIN"}) {
        ASSERT_TRUE(QFile::rename(b.path("db", QStringLiteral("AB") + ext), b.root() + "/top/AB" + ext));
        for (const char* name : {"GOOD", "LOCKED"}) {
            const QString file = QLatin1String(name) + QLatin1String(ext);
            ASSERT_TRUE(QFile::rename(b.path("db", file), paths.db + "/" + file));
        }
        ASSERT_TRUE(QFile::setPermissions(paths.db + "/LOCKED" + ext, QFileDevice::Permissions(0x4444)));
    }
    cleanfix::writeDatabaseCfg(b, {cleanfix::base("..\\..\\AB", "M"), cleanfix::base("../../AB", "M"),
                                   cleanfix::base("..\\..\\..", "M"), cleanfix::base("LOCKED", "M"),
                                   cleanfix::base("GOOD", "M")});
    // Every file but those of main and of the bases the run may clean.
    auto outsideMain = [&b] {
        QMap<QString, QByteArray> all = cleanfix::files(b);
        for (auto it = all.begin(); it != all.end();)
            it = it.key().startsWith("main/") ||
                         (it.key().startsWith("top/mid/db/") && !it.key().startsWith("top/mid/db/LOCKED."))
                     ? all.erase(it)
                     : ++it;
        return all;
    };
    const QMap<QString, QByteArray> before = outsideMain();

    ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), int(mopper::MopperExit::Failed));

    EXPECT_EQ(outsideMain(), before);
    for (const char* ext : {".DAT", ".BIN"})
        EXPECT_EQ(modeOf(paths.db + "/LOCKED" + ext), 0444);
    EXPECT_EQ(fixture::texts(b, "../top/mid/db/GOOD"), QList<QByteArray>{"stays"});
    EXPECT_EQ(b.read("main/MOPPER.LOG"), expectedLog({"GOOD     - Removed 1"}));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 4) << log.join("\n").toStdString();
    EXPECT_TRUE(log[0].contains("CleanDB - Database file name \"..\\..\\AB\" is not a plain name; skipped"));
    EXPECT_TRUE(log[1].contains("CleanDB - Database file name \"../../AB\" is not a plain name; skipped"));
    EXPECT_TRUE(log[2].contains("CleanDB - Database file name \"..\\..\\..\" is not a plain name; skipped"));
    EXPECT_TRUE(log[3].contains("CleanDB - LOCKED not cleaned: Permission denied:")) << log[3].toStdString();
}

// Mopper's pack and the account it runs as: run as an account that may not
// write a base (root's, mode 0644, in a folder the account owns), the base
// is skipped with a log line and stays to the byte; run as root on a base the
// sysop's account owns (mode 0640), the packed files are still the sysop's,
// with their mode.
TEST(MopperRun, ThePackKeepsTheOwnerOrLeavesABaseItMayNotWrite) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const accounts::Account other = accounts::unprivileged();
    struct Row {
        const char* name;
        bool asOther;  // Mopper runs as the other account, the base is root's; else the reverse
    };
    for (const Row& row : {Row{"another account, root's base", true}, Row{"root, the sysop's base", false}}) {
        SCOPED_TRACE(row.name);
        TempBoard b;
        cleanfix::writeUsers(b, {10, 10});
        cleanfix::writeMainCfg(b, 0, 3);
        cleanfix::writeNodes(b, {"Waiting...", "Waiting...", "Waiting...", "Waiting..."});
        fixture::writeBase(b, "GOOD", {Msg("gone", 1), Msg("stays")});
        cleanfix::writeDatabaseCfg(b, {cleanfix::base("GOOD", "M")});
        const accounts::Account baseOwner = row.asOther ? accounts::Account{0, 0} : other;
        const int mode = row.asOther ? 0644 : 0640;
        if (row.asOther) {
            ASSERT_TRUE(accounts::giveTree(b.root(), other));
        }
        for (const char* file : {"db/GOOD.DAT", "db/GOOD.BIN"})
            ASSERT_TRUE(accounts::setOwner(b.root() + "/" + file, baseOwner, mode));
        // The base's own files (Mopper makes the built-in bases beside it).
        const auto baseFiles = [&b] {
            QMap<QString, QByteArray> all = cleanfix::files(b, "db");
            for (auto it = all.begin(); it != all.end();) it = it.key().startsWith("GOOD.") ? ++it : all.erase(it);
            return all;
        };
        const QMap<QString, QByteArray> before = baseFiles();

        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}, QStringLiteral("2026-12-14T05:48:06"), {},
                                      row.asOther ? std::optional(other) : std::nullopt), int(row.asOther ? mopper::MopperExit::Failed : mopper::MopperExit::Done));

        for (const char* file : {"db/GOOD.DAT", "db/GOOD.BIN"})
            EXPECT_EQ(accounts::ownerOf(b.root() + "/" + file), (accounts::Owner{baseOwner.uid, baseOwner.gid, mode}))
                << file;
        if (row.asOther) {
            EXPECT_EQ(baseFiles(), before);
            const QStringList log = b.errorLogLines();
            ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
            EXPECT_TRUE(log[0].contains("CleanDB - GOOD not cleaned: Permission denied")) << log[0].toStdString();
        } else {
            EXPECT_EQ(fixture::texts(b, "GOOD"), QList<QByteArray>{"stays"});
            EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join("\n").toStdString();
        }
    }
}

// A send of Ferro's cut short is finished by Mopper's start before it cleans:
// one whose message is in gets its sent copy and its counters, raised once;
// one whose message is not in loses the attachment's copy and the folder it
// made, and the record goes either way.
TEST(MopperRun, ASendCutShortIsFinishedOrTakenBackAtItsStart) {
    for (const bool in : {true, false}) {
        SCOPED_TRACE(in ? "message in" : "message not in");
        TempBoard b;
        cleanfix::writeUsers(b, {255, 10});
        cleanfix::writeMainCfg(b, 30, 1);
        cleanfix::writeNodes(b, {"Waiting...", "Waiting..."});
        QByteArray stats(88, '\0');
        qToLittleEndian<qint32>(500, stats.data() + 68);
        qToLittleEndian<qint32>(5, stats.data() + 72);
        b.write("dat/STATKORB.DAT", stats);
        fixture::writeBase(b, "EMAIL", {Msg("earlier", 0, 2, 1, kNow)});
        qint16 flag = 0;
        const qint32 emailsBefore = GetUser(1, flag).totalemails;
        ASSERT_EQ(flag, 0);

        MessageHeader h = rec::freshRecord<MessageHeader>();
        h.FromUserNo = 1;
        h.ToUserNo = 2;
        h.TimeStamp = kNow;
        h.Subject = QStringLiteral("Cut short");
        h.Filename = QStringLiteral("EMAIL");
        h.AttFileName = QStringLiteral("NOTE.TXT");
        const QByteArray text = "the text\r\n";
        h.MsgLength = qint32(text.size());
        if (in) {
            ASSERT_GT(AppendMessage("EMAIL", h, text, flag, Numbering::Next), 0);
        }
        const QByteArray emailBefore = b.read("db/EMAIL.DAT");
        b.write("sysop/1/NOTE.TXT", "attached");
        // The copy as the send makes it: with its mark of ours.
        ASSERT_EQ(::link(QFile::encodeName(b.path("sysop/1/NOTE.TXT")).constData(),
                         QFile::encodeName(b.path("sysop/1/NOTE.TXT.~zk32~OWN")).constData()),
                  0);
        mb::SendJob job;
        job.sender = 1;
        job.saveCopy = true;
        job.folderMade = true;
        job.attachment = "NOTE.TXT";
        job.header = rec::encodeRecord(h);
        job.text = text;
        QString error;
        ASSERT_TRUE(mb::writeSendJob(job, error)) << error.toStdString();

        const int code = cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"});
        EXPECT_TRUE(code == 0 || code == 5) << code;  // a board without DATABASE.CFG says so
        EXPECT_FALSE(b.exists("db/SENDMAIL.JOB"));
        EXPECT_EQ(b.read("db/EMAIL.DAT"), emailBefore);
        const QList<MessageHeader> copies = fixture::readHeaders(b, "SNTEMAIL");
        const QByteArray statsNow = b.read("dat/STATKORB.DAT");
        ASSERT_EQ(statsNow.size(), 88);
        EXPECT_EQ(b.exists("sysop/1/NOTE.TXT"), in);
        EXPECT_EQ(QFileInfo(b.path("sysop", "1")).isDir(), in);
        EXPECT_EQ(GetUser(1, flag).totalemails, emailsBefore + (in ? 1 : 0));
        EXPECT_EQ(qFromLittleEndian<qint32>(statsNow.constData() + 68), in ? 501 : 500);
        EXPECT_EQ(qFromLittleEndian<qint32>(statsNow.constData() + 72), in ? 6 : 5);
        if (!in) {
            EXPECT_TRUE(copies.isEmpty());
            continue;
        }
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(copies[0].SysMsgNo, h.SysMsgNo);
        EXPECT_EQ(copies[0].Offline, 1);
        EXPECT_EQ(copies[0].Filename, QStringLiteral("SNTEMAIL"));
        EXPECT_TRUE(copies[0].AttFileName.isEmpty());
    }
}

// A send's record that names what the send never makes, or that is not
// whole, is refused at Mopper's start: nothing it names changes, one line
// names it, and it is set aside.
TEST(MopperRun, ACraftedSendRecordIsRefusedAtItsStartAndChangesNothing) {
    for (const crafted::Case& shape : crafted::sendRecords(QStringLiteral("<root>"))) {
        SCOPED_TRACE(shape.what);
        TempBoard b;
        cleanfix::writeUsers(b, {255, 10});
        cleanfix::writeMainCfg(b, 30, 1);
        cleanfix::writeNodes(b, {"Waiting...", "Waiting..."});
        fixture::writeBase(b, "EMAIL", {Msg("earlier", 0, 2, 1, kNow)});
        crafted::layBait(b);
        QByteArray record = shape.bytes;
        for (const crafted::Case& real : crafted::sendRecords(b.root()))
            if (QByteArray(real.what) == shape.what) record = real.bytes;
        b.write("db/SENDMAIL.JOB", record);
        const QStringList bait = {"dat/USERFILE.DAT", "db/EMAIL.DAT",     "db/EMAIL.BIN",
                                  "main/MAIN.CFG",    "outside/VICTIM.TXT", "sysop/2/OTHER.TXT",
                                  "original/sysop/1/ATT.TXT", "sysop/1/ATT.TXT", "outside/LINKED/X.TXT"};
        QMap<QString, QByteArray> before;
        for (const QString& f : bait) before[f] = b.read(f);

        const int code = cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"});
        EXPECT_TRUE(code == 0 || code == 5) << code;

        for (const QString& f : bait) EXPECT_EQ(b.read(f), before[f]) << f.toStdString();
        EXPECT_TRUE(QFileInfo(b.path("outside/EMPTY")).isDir());
        EXPECT_TRUE(QFileInfo(b.path("sysop/2")).isDir());
        EXPECT_FALSE(b.exists("db/SENDMAIL.JOB"));
        EXPECT_EQ(b.read("db/SENDMAIL.JOB.~zk32~BAD"), record);
        int naming = 0;
        for (const QString& line : b.errorLogLines())
            if (line.contains(QStringLiteral("SENDMAIL.JOB"))) {
                ++naming;
                EXPECT_TRUE(line.contains(QLatin1String(shape.reason))) << line.toStdString();
            }
        EXPECT_EQ(naming, 1) << b.errorLogLines().join('\n').toStdString();
    }
}

namespace {

// Every name the daily run makes, with a link in its place (to a file
// outside the board, to a folder outside, to nothing): what the link leads
// to never changes. A temporary's link is replaced and the day closed.
TEST(MopperRun, ALinkAtANameTheDailyRunMakesIsNeverWrittenThrough) {
    struct Name {
        const char* file;
        bool temporary;  // the run replaces it and closes the day
    };
    const Name names[] = {
        {"dat/MOPPER.END.~zk32~end", true},
        {"dat/MOPPER.DAY.~zk32~day", true},
        {"dat/MOPPER.END", false},
        {"dat/MOPPER.DAY", false},
    };
    enum class Link { ToFile, ToFolder, Dangling };
    for (const Name& n : names)
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling}) {
        SCOPED_TRACE(n.file);
        SCOPED_TRACE(link == Link::ToFile ? "a link to a file outside" : link == Link::ToFolder ? "a link to a folder outside" : "a dangling link");
        TempBoard b;
        cleanfix::writeMainCfg(b, 30, 3);
        cleanfix::writeNodes(b, {"Waiting..."});
        b.write("dat/BBS.LOG", "line1\r\n");
        StatKorbDat s;
        b.write("dat/STATKORB.DAT", rec::encodeRecord(s));
        b.write("outside/VICTIM.TXT", "a file outside the board");
        QDir().mkpath(b.path("outside/FOLDER"));
        const QString target = link == Link::ToFile ? b.path("outside/VICTIM.TXT")
                               : link == Link::ToFolder ? b.path("outside/FOLDER")
                                                        : b.path("outside/NOTHING");
        ASSERT_TRUE(QFile::link(target, b.path(n.file)));

        const int code = cleanfix::runMopper(b, {"/DAILY"}, "2006-07-11T04:00:00");

        EXPECT_EQ(b.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(b.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(b.path("outside/NOTHING")));
        EXPECT_EQ(QDir(b.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM.TXT"}));
        if (n.temporary) {
            EXPECT_EQ(code, 0);
            EXPECT_FALSE(QFileInfo(b.path("dat/MOPPER.END")).isSymLink());
            EXPECT_TRUE(b.read("dat/MOPPER.END").contains("060711")) << b.read("dat/MOPPER.END").toStdString();
            EXPECT_FALSE(QFileInfo(b.path("dat/MOPPER.DAY")).exists() || QFileInfo(b.path("dat/MOPPER.DAY")).isSymLink());
        }
    }
}

}  // namespace
