// What stands at the names of a pack's or an append's files beside a base
// is used to finish a pack only when it is the pack's own. Anything else
// there (a file no pack made, a link to a file outside the board or to
// nothing, a second name of a file outside, a channel, a folder), met by
// Mopper's /SUPERCLEAN: the file outside stays byte for byte, the run ends,
// and each base is left as it was or packed whole, as a clean without it
// packs it; what stood at the name is set aside as itself with one line
// naming it, or, a folder, stays.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "cleaner/Startup.h"
#include "msgbase/BasePack.h"
#include "msgbase/BaseStore.h"
#include "msgbase/PackSafety.h"
#include "shared/JobRecord.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/CleanerFixture.h"

using fixture::Msg;

namespace {

const qint32 kNow = qint32(QDateTime(QDate(2026, 12, 14), QTime(5, 0), Qt::UTC).toSecsSinceEpoch());

// EMAIL without pointers, GENERAL with them; both have messages to drop.
void fillBoard(const TempBoard& b) { cleanfix::packBoard(b, kNow); }

const QStringList kBaseFiles = {"db/EMAIL.DAT", "db/EMAIL.BIN", "db/EMAIL.QSC",
                                "db/GENERAL.DAT", "db/GENERAL.BIN", "db/GENERAL.QSC"};

QMap<QString, QByteArray> baseFiles(const TempBoard& b) {
    QMap<QString, QByteArray> out;
    for (const QString& f : kBaseFiles)
        if (b.exists(f)) out.insert(f, b.read(f));
    return out;
}

// What one base's files are in `files`.
QMap<QString, QByteArray> of(const QMap<QString, QByteArray>& files, const QString& base) {
    QMap<QString, QByteArray> out;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (it.key().startsWith("db/" + base + ".")) out.insert(it.key(), it.value());
    return out;
}

struct Kind {
    const char* what;
    // Puts it at `at`, with `outside` a file outside the board.
    std::function<bool(const QString& at, const QString& outside)> make;
    bool folder = false;
};

const QByteArray kOutside = "a file of somebody else's, outside the board\r\n";
const QByteArray kStranger = "ZK32JOB PACK\r\nDAT 1 2\r\nCHECK 00000000\r\n";

const Kind kKinds[] = {
    {"a file no pack made", [](const QString& at, const QString&) {
         QFile f(at);
         return f.open(QIODevice::WriteOnly) && f.write(kStranger) == kStranger.size();
     }},
    {"a link to a file outside", [](const QString& at, const QString& outside) { return QFile::link(outside, at); }},
    {"a link to nothing", [](const QString& at, const QString& outside) { return QFile::link(outside + ".none", at); }},
    // What a link leads to never decides for it: one to a file none may
    // change goes aside like any other.
    {"a link to a read-only file outside",
     [](const QString& at, const QString& outside) {
         return QFile::link(outside, at) && ::chmod(QFile::encodeName(outside).constData(), 0444) == 0;
     }},
    {"a second name of a file outside",
     [](const QString& at, const QString& outside) {
         return ::link(QFile::encodeName(outside).constData(), QFile::encodeName(at).constData()) == 0;
     }},
    {"a channel", [](const QString& at, const QString&) { return ::mkfifo(QFile::encodeName(at).constData(), 0644) == 0; }},
    // The words of a pack's record, but not whole: its check does not hold.
    {"a link whose text is no whole record",
     [](const QString& at, const QString&) {
         return ::symlink("ZK32PACK 1 2 3 4 00000000", QFile::encodeName(at).constData()) == 0;
     }},
    {"a folder", [](const QString& at, const QString&) { return QDir().mkdir(at); }, true},
};

struct Stat {
    bool there = false;
    mode_t type = 0;
    ino_t ino = 0;
};
Stat lstatOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, mode_t(st.st_mode & S_IFMT), st.st_ino};
}

}  // namespace

TEST(PackLeftovers, WhatIsNoneOfAPacksOwnAtItsNamesIsSetAsideAndNeverUsed) {
    // What a clean does without anything at those names.
    QMap<QString, QByteArray> before, packed;
    {
        TempBoard b;
        fillBoard(b);
        before = baseFiles(b);
        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);
        packed = baseFiles(b);
        ASSERT_NE(before, packed);
    }
    const QStringList names = {"EMAIL.~zk32~PKB", "EMAIL.~zk32~PKD", "EMAIL.~zk32~PKQ", "EMAIL.~zk32~PKR",
                               "EMAIL.~zk32~PKA", "GENERAL.~zk32~PKQ", "EMAIL.ADD", "EMAIL.ADB"};
    for (const QString& name : names) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE((name + " holding " + kind.what).toStdString());
            TempBoard b;
            fillBoard(b);
            const QString outside = b.root() + "/outside.txt";
            {
                QFile o(outside);
                ASSERT_TRUE(o.open(QIODevice::WriteOnly) && o.write(kOutside) == kOutside.size());
            }
            const QString at = b.path("db", name);
            ASSERT_TRUE(kind.make(at, outside));
            const Stat made = lstatOf(at);
            const int code = cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"});
            EXPECT_GE(code, 0) << "the run did not end of itself";
            // The file outside is as it was, and nothing was made for a
            // link to nothing.
            {
                QFile o(outside);
                ASSERT_TRUE(o.open(QIODevice::ReadOnly));
                EXPECT_EQ(o.readAll(), kOutside);
            }
            EXPECT_FALSE(QFileInfo::exists(outside + ".none"));
            // Each base as it was or packed whole.
            const QMap<QString, QByteArray> now = baseFiles(b);
            for (const char* base : {"EMAIL", "GENERAL"}) {
                EXPECT_TRUE(of(now, base) == of(before, base) || of(now, base) == of(packed, base)) << base;
                EXPECT_EQ(of(now, base).size(), of(before, base).size()) << base;
            }
            const bool saved = name.endsWith(".ADD") || name.endsWith(".ADB");
            if (kind.folder || saved) {
                // A folder stays; a clean with no late message does not
                // touch the pack's saved files.
                EXPECT_EQ(lstatOf(at).type, made.type);
                continue;
            }
            // Set aside as itself: the same entry under the name beside it,
            // and one line naming it.
            const QString aside = at + ".~zk32~BAD";
            const Stat moved = lstatOf(aside);
            EXPECT_FALSE(lstatOf(at).there);
            EXPECT_TRUE(moved.there);
            EXPECT_EQ(moved.type, made.type);
            EXPECT_EQ(moved.ino, made.ino);
            if (QString(kind.what).startsWith("a link to a") && QString(kind.what).endsWith("file outside")) {
                EXPECT_EQ(QFile::symLinkTarget(aside), outside);
            }
            if (QString(kind.what) == "a file no pack made") {
                EXPECT_EQ(b.read("db/" + name + ".~zk32~BAD"), kStranger);
            }
            const QStringList log = b.errorLogLines();
            EXPECT_EQ(log.filter(name).size(), 1) << log.join('\n').toStdString();
            // Every line in the error log is the run's status 5, this one
            // too, though the clean was done whole.
            EXPECT_EQ(code, int(mopper::MopperExit::Failed)) << log.join('\n').toStdString();
            EXPECT_EQ(now, packed);
        }
    }
}

// The record of a cut pack, a link whose text is the record, made the
// file a file system without links has in its place (the same words, each
// number in decimal, kept as a job record).
void recordAsFile(const QString& at) {
    char text[512];
    const ssize_t n = ::readlink(QFile::encodeName(at).constData(), text, sizeof text);
    ASSERT_GT(n, 0);
    const QStringList words = QString::fromLatin1(text, int(n)).split(' ');
    ASSERT_EQ(words.size(), 6);
    jobrec::Writer w(QStringLiteral("PACK"));
    const char* keys[] = {"DAT", "BIN", "QSC"};
    for (int i = 0; i < 3; ++i)
        if (words[i + 2] != "-")
            w.set(keys[i], QString::number(words[1].toULongLong(nullptr, 16)) + ' ' +
                               QString::number(words[i + 2].toULongLong(nullptr, 16)));
    QString error;
    const QByteArray bytes = w.bytes(error);
    ASSERT_FALSE(bytes.isEmpty()) << error.toStdString();
    ASSERT_EQ(::unlink(QFile::encodeName(at).constData()), 0);
    QFile f(at);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
}

// A pack cut short leaves files the next clean knows for its own: cut
// short before its commit they are taken back, after it they finish the
// pack; either way the next clean packs the board as one that was never cut
// short, and says nothing of strangers. So with the record a link, and with
// the record a file where the file system has no links.
TEST(PackLeftovers, ThePacksOwnLeftoversFinishOrAreTakenBack) {
    QMap<QString, QByteArray> packed;
    {
        TempBoard b;
        fillBoard(b);
        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);
        packed = baseFiles(b);
    }
    for (const bool asFile : {false, true})
    for (const mb::PackPhase stop : {mb::PackPhase::Scanned, mb::PackPhase::Built, mb::PackPhase::DatReplaced,
                                     mb::PackPhase::BinReplaced}) {
        SCOPED_TRACE(std::to_string(int(stop)) + (asFile ? ", the record a file" : ", the record a link"));
        TempBoard b;
        fillBoard(b);
        mb::setPackInterruption([stop](mb::PackPhase p) { return p != stop; });
        EXPECT_FALSE(mb::packBase("GENERAL", mb::PackOptions(true, 3)).ok);
        mb::setPackInterruption({});
        const QString record = b.path("db", "GENERAL.~zk32~PKR");
        ASSERT_EQ(lstatOf(record).type, mode_t(S_IFLNK));
        if (asFile) recordAsFile(record);
        ASSERT_EQ(cleanfix::runMopper(b, {"/SUPERCLEAN", "/QUIET"}), 0);
        EXPECT_EQ(baseFiles(b), packed);
        EXPECT_FALSE(b.exists("main/Z32ERROR.LOG")) << b.errorLogLines().join('\n').toStdString();
        for (const char* word : {"PKD", "PKB", "PKQ", "PKR"})
            EXPECT_FALSE(b.exists(QStringLiteral("db/GENERAL.~zk32~") + word)) << word;
    }
}

// The same at the other holders that finish a pack: the look for leftovers
// at ZELK32's start and each node's (recoverInterruptedPacks), and a reading
// of the base (Ferro's lists, a send's settling): the base stays byte for
// byte, the file outside too, and what stood at the name is set aside.
TEST(PackLeftovers, EveryFinisherSetsAsideALeftoverThatIsNoneOfOurs) {
    const struct {
        const char* finisher;
        std::function<void()> run;
    } finishers[] = {
        {"the start's look for leftovers", [] { (void)mb::recoverInterruptedPacks(); }},
        {"a reading of the base",
         [] {
             mb::BaseReading reading;
             QString error;
             EXPECT_TRUE(reading.open(QStringLiteral("EMAIL"), mb::BaseReading::File::Headers, error)) << error.toStdString();
         }},
    };
    for (const auto& finisher : finishers) {
        for (const char* name : {"EMAIL.~zk32~PKB", "EMAIL.~zk32~PKD", "EMAIL.~zk32~PKR"}) {
            for (const Kind& kind : kKinds) {
                if (kind.folder) continue;
                SCOPED_TRACE(std::string(finisher.finisher) + ", " + name + " holding " + kind.what);
                TempBoard b;
                fillBoard(b);
                const QMap<QString, QByteArray> before = baseFiles(b);
                const QString outside = b.root() + "/outside.txt";
                {
                    QFile o(outside);
                    ASSERT_TRUE(o.open(QIODevice::WriteOnly) && o.write(kOutside) == kOutside.size());
                }
                const QString at = b.path("db", QLatin1String(name));
                ASSERT_TRUE(kind.make(at, outside));
                const Stat made = lstatOf(at);
                finisher.run();
                EXPECT_EQ(baseFiles(b), before);
                QFile o(outside);
                ASSERT_TRUE(o.open(QIODevice::ReadOnly));
                EXPECT_EQ(o.readAll(), kOutside);
                EXPECT_FALSE(lstatOf(at).there);
                EXPECT_EQ(lstatOf(at + ".~zk32~BAD").ino, made.ino);
                EXPECT_EQ(b.errorLogLines().filter(QLatin1String(name)).size(), 1)
                    << b.errorLogLines().join('\n').toStdString();
            }
        }
    }
}
