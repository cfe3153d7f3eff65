// Where a path leads nowhere it is an error, never a folder of the host's: a
// blank board directory with a name behind it, a relative name whose current
// folder is gone; and the directory table a program refuses at start-up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "tests/common/EnvScope.h"
#include "tests/common/TempBoard.h"

namespace {

TEST(PathRule, TheDirectoryTableRefusedAtStartUpNamesTheEntry) {
    const struct {
        const char* name;
        std::function<void(SysPathsCfg&)> change;
        const char* says;  // nullptr: taken
    } cases[] = {
        {"a whole table", [](SysPathsCfg&) {}, nullptr},
        {"zero bytes only", [](SysPathsCfg& p) { p = rec::decodeRecord<SysPathsCfg>(QByteArray(400, '\0')); },
         "SYSPATHS.CFG names no main directory: its main entry is blank."},
        {"a main directory of blanks", [](SysPathsCfg& p) { p.main = QStringLiteral("     "); },
         "its main entry is blank"},
        {"a double quote in the index folder", [](SysPathsCfg& p) { p.fdx = QStringLiteral("C:\\F\"D X"); },
         "The fdx directory of SYSPATHS.CFG, C:\\F\"D X, holds a double quote"},
        {"a double quote in the spare folder", [](SysPathsCfg& p) { p.spare = QStringLiteral("C:\\\"S\""); },
         "The spare directory of SYSPATHS.CFG"},
        {"a double quote in the main directory", [](SysPathsCfg& p) { p.main = QStringLiteral("C:\\M\"N"); },
         "The main directory of SYSPATHS.CFG"},
        // Refused where a path is made from it, not at start-up.
        {"a blank data folder", [](SysPathsCfg& p) { p.dat.clear(); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
        for (QString* m : {&p.main, &p.script, &p.dat, &p.spare, &p.txt, &p.control, &p.temp, &p.db, &p.sysop, &p.fdx})
            *m = QStringLiteral("C:\\BBS");
        c.change(p);
        const QString why = sysPathsRefusal(p);
        if (!c.says) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
    }
}

// A blank directory made into a data file's name: every reader and writer
// refuses it with the entry's name, and nothing appears at a root - neither
// the current drive's nor the host's.
TEST(PathRule, ABlankDirectoryIsAnErrorWhereverItIsUsed) {
    TempBoard board;
    EnvScope drive("ZELK_DRIVE_C", QFile::encodeName(board.root()));
    SysPaths.dat = QStringLiteral("   ");
    const QString name = dataFile(BoardDir::Dat, QStringLiteral("STATKORB.DAT"));
    const plat::ResolvedPath r = plat::resolveDosPath(name);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, QStringLiteral("the dat directory of SYSPATHS.CFG is blank"));
    EXPECT_TRUE(plat::hostPath(boardDir(BoardDir::Dat)).isEmpty());
    EXPECT_EQ(plat::shownPath(boardDir(BoardDir::Dat)), QStringLiteral("the dat directory of SYSPATHS.CFG is blank"));

    QString error;
    EXPECT_FALSE(rec::writeRecord(name, 1, StatKorbDat{}, error));
    EXPECT_TRUE(error.contains(QStringLiteral("the dat directory of SYSPATHS.CFG is blank"))) << error.toStdString();
    EXPECT_FALSE(CreateFile(dataFile(BoardDir::Dat, QStringLiteral("BBS.LOG"))));
    EXPECT_FALSE(CheckFileExists(dataFile(BoardDir::Dat, QStringLiteral("*.LOG")), true));
    EXPECT_FALSE(CheckDirExists(boardDir(BoardDir::Dat)));
    for (const char* f : {"STATKORB.DAT", "BBS.LOG"}) {
        EXPECT_FALSE(board.exists(QLatin1String(f))) << f;  // the root of drive C:
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/") + QLatin1String(f))) << f;
    }
    // The error log names the entry, on one line without the mark of the blank.
    const QStringList log = board.errorLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().endsWith(QStringLiteral("the dat directory of SYSPATHS.CFG is blank"))) << log.back().toStdString();
    EXPECT_FALSE(board.read(QStringLiteral("main/Z32ERROR.LOG")).contains('\0'));
}

// The current folder removed under the program: a relative name has no
// folder, a rooted one no drive; both are errors, and nothing - not even the
// error log - is written anywhere instead.
TEST(PathRule, ARelativeNameWithTheCurrentFolderGoneIsAnError) {
    const QString oldCwd = QDir::currentPath();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    EnvScope drive("ZELK_DRIVE_C", QFile::encodeName(scratch.path()));
    const QString gone = scratch.path() + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    const bool logAtRoot = QFileInfo::exists(QStringLiteral("/Z32ERROR.LOG"));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));

    for (const QString& p : {QStringLiteral("Z32ERROR.LOG"), QStringLiteral("sub\\NEW.TXT"), QStringLiteral("\\NEW.TXT")}) {
        const plat::ResolvedPath r = plat::resolveDosPath(p);
        EXPECT_FALSE(r.ok()) << p.toStdString() << " -> " << r.host.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("current folder cannot be read"))) << r.error.toStdString();
    }
    ErrorLog(QStringLiteral("Test"), QStringLiteral("1.0"), QStringLiteral("modTest"), QStringLiteral("nowhere"));
    QString error;
    EXPECT_FALSE(rec::writeRecord(QStringLiteral("Z32DATA.DAT"), 1, StatKorbDat{}, error));
    EXPECT_FALSE(CreateFile(QStringLiteral("NEW.TXT")));
    // A drive path still works: it does not hang on the current folder.
    EXPECT_TRUE(CreateFile(QStringLiteral("C:\\KEPT.TXT")));
    QDir::setCurrent(oldCwd);

    EXPECT_EQ(QFileInfo::exists(QStringLiteral("/Z32ERROR.LOG")), logAtRoot);
    for (const char* f : {"/Z32DATA.DAT", "/NEW.TXT"}) EXPECT_FALSE(QFileInfo::exists(QLatin1String(f))) << f;
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("KEPT.TXT")});
}

}  // namespace
