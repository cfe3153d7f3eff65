// The removals and renames of the server where a sysop's own file is at
// stake ask the rule of who may change a file: a file the sysop made
// read-only, or that the system keeps append-only, stays as it was (and so
// does every other file of the board), and the place says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>

#include <functional>
#include <optional>
#include <sys/stat.h>

#include "server/databases/DatabaseRun.h"
#include "server/forms/FilePerEntryStore.h"
#include "server/forms/NumberedFiles.h"
#include "server/users/UserPurge.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

// Everything in the board's folders, name to bytes (the error log and the
// lock files aside).
QMap<QString, QByteArray> everything(const TempBoard& b) {
    QMap<QString, QByteArray> out;
    for (const char* folder : {"main", "dat", "db", "temp"})
        for (const QFileInfo& fi : QDir(b.path(QLatin1String(folder))).entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.fileName() != QLatin1String("Z32ERROR.LOG") && !fi.fileName().endsWith(QLatin1String(".LCK")))
                out[QLatin1String(folder) + QLatin1Char('/') + fi.fileName()] = b.read(QLatin1String(folder) + QLatin1Char('/') + fi.fileName());
    return out;
}

struct Place {
    const char* name;
    const char* files;   // the board's files, "folder/NAME" separated by blanks
    const char* marked;  // the sysop's file among them
    // Does its removal or rename; false when it did not, with what it
    // reported (an error, or the error log) in `said`.
    std::function<bool(const TempBoard&, QString& said)> act;
};

const Place kPlaces[] = {
    {"a user purge of the user's address book", "dat/AB5.DAT", "dat/AB5.DAT",
     [](const TempBoard& b, QString& said) {
         const bool ok = PurgeUserFiles(5);
         said = b.errorLogLines().join(QLatin1Char('\n'));
         return ok;
     }},
    {"a swap of two numbered files", "dat/VOTE1.DAT dat/VOTE2.DAT", "dat/VOTE2.DAT",
     [](const TempBoard&, QString& said) {
         return forms::NumberedFiles({BoardDir::Dat, QStringLiteral("VOTE"), QStringLiteral(".DAT"), QStringLiteral("test")})
             .swap(1, 2, said);
     }},
    {"a renumbering that drops a numbered file", "dat/TEXT1.DAT dat/TEXT2.DAT", "dat/TEXT1.DAT",
     [](const TempBoard&, QString& said) {
         return forms::NumberedFiles({BoardDir::Dat, QStringLiteral("TEXT"), QStringLiteral(".DAT"), QStringLiteral("test")})
             .renumber({0, 1}, said);
     }},
    {"the delete of a file-per-entry list's entry", "main/ROOM1.CFG main/ROOM2.CFG", "main/ROOM2.CFG",
     [](const TempBoard&, QString& said) {
         forms::FilePerEntrySetup s;
         s.stem = QStringLiteral("ROOM");
         s.extension = QStringLiteral(".CFG");
         s.count = 3;
         return forms::EntryFiles(s).remove(2, said);
     }},
    {"a database run that removes a file after writing another", "db/OLDBASE.DAT", "db/OLDBASE.DAT",
     [](const TempBoard& b, QString& said) {
         const QString old = b.path(QStringLiteral("db"), QStringLiteral("OLDBASE.DAT"));
         return dbrun::applyChanges({{b.path(QStringLiteral("db"), QStringLiteral("NEWBASE.DAT")), QByteArray("new"), {}},
                                     {old, {}, b.read(QStringLiteral("db/OLDBASE.DAT"))}},
                                    said);
     }},
};

enum class Mark { ReadOnly, AppendOnly };

// Every place on a board of its own whose sysop's file carries `mark`.
void everyPlaceLeavesTheFile(Mark mark, const char* said) {
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        TempBoard b;
        for (const QString& f : QString::fromLatin1(p.files).split(QLatin1Char(' ')))
            b.write(f, f.toLatin1() + " of the sysop\r\n");
        const QString marked = b.root() + QLatin1Char('/') + QLatin1String(p.marked);
        std::optional<SystemMark> system;
        if (mark == Mark::ReadOnly) {
            ASSERT_EQ(::chmod(QFile::encodeName(marked).constData(), 0444), 0);
        } else {
            system.emplace(marked, SystemMark::AppendOnly);
            if (!system->ok()) GTEST_SKIP() << "no append-only mark: " << system->why().toStdString();
        }
        const QMap<QString, QByteArray> before = everything(b);

        QString reported;
        EXPECT_FALSE(p.act(b, reported));
        EXPECT_EQ(everything(b), before);
        EXPECT_TRUE(reported.contains(QString::fromLatin1(p.marked).section(QLatin1Char('/'), 1) + QLatin1String(said)))
            << reported.toStdString();
    }
}

TEST(RemovalRule, AReadOnlyFileIsNeitherRemovedNorRenamed) { everyPlaceLeavesTheFile(Mark::ReadOnly, " is read-only"); }

TEST(RemovalRule, AnAppendOnlyFileIsNeitherRemovedNorRenamed) {
    everyPlaceLeavesTheFile(Mark::AppendOnly, " is append-only");
}

}  // namespace
