// Where a path leads nowhere it is an error, never a folder of the host's: a
// blank board directory with a name behind it, a relative name whose current
// folder is gone; and the directory table a program refuses at start-up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <span>
#include <vector>

#include "platform/DosPath.h"
#include "platform/FolderValue.h"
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
        {"a blank data folder", [](SysPathsCfg& p) { p.dat.clear(); },
         "SYSPATHS.CFG names no dat directory: its dat entry is blank."},
        {"a data folder of a tab", [](SysPathsCfg& p) { p.dat = QStringLiteral("\t"); }, "its dat entry is blank"},
        {"a main directory of three tabs", [](SysPathsCfg& p) { p.main = QStringLiteral("\t\t\t"); },
         "its main entry is blank"},
        {"a base folder of tab, blank, tab", [](SysPathsCfg& p) { p.db = QStringLiteral("\t \t"); },
         "its db entry is blank"},
        {"a control folder of other control bytes", [](SysPathsCfg& p) { p.control = QString::fromLatin1("\x01\x1f\x7f", 3); },
         "its control entry is blank"},
        {"an index folder of blanks, tabs and zero bytes",
         [](SysPathsCfg& p) { p.fdx = QString::fromLatin1(" \t\0 \t\0", 6); }, "its fdx entry is blank"},
        {"a main directory on a drive not mapped", [](SysPathsCfg& p) { p.main = QStringLiteral("Q:\\MAIN"); },
         "The main directory of SYSPATHS.CFG, Q:\\MAIN, lies on drive Q:, which is not mapped (set ZELK_DRIVE_Q)."},
        {"a data folder on a drive not mapped, in lower case", [](SysPathsCfg& p) { p.dat = QStringLiteral("q:\\DAT"); },
         "lies on drive Q:, which is not mapped"},
        // The spare entry is used by none of the programs.
        {"a blank spare folder", [](SysPathsCfg& p) { p.spare = QStringLiteral("\t"); }, nullptr},
        {"a spare folder on a drive not mapped", [](SysPathsCfg& p) { p.spare = QStringLiteral("Q:\\S"); }, nullptr},
    };
    // A drive is mapped to a folder that is there; nothing in it is read.
    QTemporaryDir drive;
    EnvScope mapped("ZELK_DRIVE_C", QFile::encodeName(drive.path()));
    EnvScope unmapped("ZELK_DRIVE_Q");
    qunsetenv("ZELK_DRIVE_Q");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
        for (QString* m : {&p.main, &p.script, &p.dat, &p.spare, &p.txt, &p.control, &p.temp, &p.db, &p.sysop, &p.fdx})
            *m = QStringLiteral("C:\\BBS");
        c.change(p);
        const QString why = sysPathsRefusal(p, kServerDirs);
        if (!c.says) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
    }
}

// Each program judges the entries it uses: a blank index folder stops the
// cleaner and the server, not the mail reader, which has no use for it.
TEST(PathRule, EachProgramJudgesTheEntriesItUses) {
    SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
    for (QString* m : {&p.main, &p.script, &p.dat, &p.spare, &p.txt, &p.control, &p.temp, &p.db, &p.sysop, &p.fdx})
        *m = QStringLiteral("/srv/bbs");
    p.fdx = QStringLiteral("\t");
    EXPECT_FALSE(sysPathsRefusal(p, kServerDirs).isEmpty());
    EXPECT_FALSE(sysPathsRefusal(p, kMopperDirs).isEmpty());
    EXPECT_TRUE(sysPathsRefusal(p, kFerroDirs).isEmpty());
}

// A control byte inside an entry - each of them, in the middle of the
// value or at its end, read from the table's bytes as a program reads them -
// is refused by the entry's name in every program that uses the entry: the
// batch files' interpreter would end the folder's name there. A zero byte at
// the end is the field's padding, no part of the value.
TEST(PathRule, AControlByteInAnEntryIsRefusedByName) {
    const struct {
        const char* program;
        std::span<const BoardDir> used;
    } programs[] = {{"ZELK32", kServerDirs}, {"Ferro", kFerroDirs}, {"Mopper", kMopperDirs}};
    // A drive is mapped to a folder that is there; nothing in it is read.
    QTemporaryDir drive;
    EnvScope mapped("ZELK_DRIVE_C", QFile::encodeName(drive.path()));
    std::vector<int> bytes;
    for (int b = 0; b < 0x20; ++b) bytes.push_back(b);
    bytes.push_back(0x7F);
    int refused = 0;
    for (const auto& prog : programs)
        for (int e = 0; e < 10; ++e)
            for (const int b : bytes)
                for (const bool inside : {true, false}) {
                    if (b == 0 && !inside) continue;
                    const BoardDir d = kBoardDirs[e];
                    SCOPED_TRACE(std::string(prog.program) + " " + boardDirName(d).toStdString() + " byte " +
                                 std::to_string(b) + (inside ? " inside" : " at the end"));
                    QByteArray table;
                    for (int i = 0; i < 10; ++i) {
                        QByteArray v = "C:\\BBS";
                        if (i == e) v += inside ? QByteArray(1, char(b)) + "JUNK" : QByteArray(1, char(b));
                        table += v.leftJustified(40, ' ', true);
                    }
                    const QString why = sysPathsRefusal(rec::decodeRecord<SysPathsCfg>(table), prog.used);
                    const bool uses = std::find(prog.used.begin(), prog.used.end(), d) != prog.used.end();
                    if (!uses) {
                        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
                        continue;
                    }
                    ++refused;
                    const QString code = QStringLiteral("0x%1").arg(QString::number(b, 16).toUpper().rightJustified(2, '0'));
                    EXPECT_TRUE(why.startsWith(QStringLiteral("The %1 directory of SYSPATHS.CFG, C:\\BBS<%2>")
                                                   .arg(boardDirName(d), code)))
                        << why.toStdString();
                    EXPECT_TRUE(why.contains(b == 0 ? QStringLiteral("holds a zero byte")
                                                    : QStringLiteral("holds a control character (%1)").arg(code)))
                        << why.toStdString();
                    // The message never carries the byte itself.
                    EXPECT_LT(plat::controlCharIn(why), 0);
                }
    EXPECT_EQ(refused, (9 + 6 + 6) * 65);
}

// The one test of blank: what the resolver trims away is blank to it, so
// no folder value it lets pass can become a rooted name.
TEST(PathRule, OneTestOfBlankForEveryFolderValue) {
    for (const QString& v : {QString(), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\t \t"),
                             QString::fromLatin1("\0\t\r\n\v\f", 6), QString::fromLatin1("\x01\x7f", 2)}) {
        EXPECT_TRUE(plat::isBlankFolder(v)) << v.toStdString();
        // A name behind it is refused, never the root of a drive.
        const plat::ResolvedPath r = plat::resolveDosPath(plat::dosJoin(v, QStringLiteral("ROOTFILE.FDX")));
        EXPECT_FALSE(r.ok()) << r.host.toStdString();
        EXPECT_EQ(r.error, QStringLiteral("the folder is blank, so ROOTFILE.FDX has no folder"));
    }
    for (const QString& v : {QStringLiteral("C:\\BBS"), QStringLiteral("\tC:\\BBS"), QStringLiteral("."), QStringLiteral("\xe9")})
        EXPECT_FALSE(plat::isBlankFolder(v)) << v.toStdString();
    // The directories of SYSPATHS.CFG go by the same test.
    SysPathsCfg keep = SysPaths;
    SysPaths.fdx = QStringLiteral("\t");
    EXPECT_EQ(plat::resolveDosPath(dataFile(BoardDir::Fdx, QStringLiteral("ROOTFILE.FDX"))).error,
              QStringLiteral("the fdx directory of SYSPATHS.CFG is blank, so ROOTFILE.FDX has no folder"));
    SysPaths = keep;
}

// A message about a blank entry names the entry and the file wanted, as a
// sentence: the error log never shows the entry joined with a file name.
TEST(PathRule, TheLogSaysABlankEntryAsASentence) {
    TempBoard board;
    const QString email = plat::blankDirectory(QStringLiteral("the db directory of SYSPATHS.CFG")) + QStringLiteral("\\EMAIL.DAT");
    ErrorLog(QStringLiteral("Test"), QStringLiteral("1.0"), QStringLiteral("modTest"),
             QStringLiteral("Path not found: ") + email + QStringLiteral(" (while deleting)"));
    const QStringList log = board.errorLogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().endsWith(
        QStringLiteral("Path not found: the db directory of SYSPATHS.CFG is blank, so EMAIL.DAT has no folder (while deleting)")))
        << log.back().toStdString();
    EXPECT_FALSE(log.back().contains(QStringLiteral("SYSPATHS.CFG\\"))) << log.back().toStdString();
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
    EXPECT_EQ(r.error, QStringLiteral("the dat directory of SYSPATHS.CFG is blank, so STATKORB.DAT has no folder"));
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
    EXPECT_TRUE(log.back().endsWith(QStringLiteral("Cannot create BBS.LOG: the dat directory of SYSPATHS.CFG is blank")))
        << log.back().toStdString();
    EXPECT_FALSE(board.read(QStringLiteral("main/Z32ERROR.LOG")).contains('\0'));
}

// ".." keeps to the mapped drive: a directory entry that climbs above the
// drive's root resolves on the drive, as DOS keeps ".." at the root, and so
// does a relative name climbing from a current folder on the drive. A host
// path keeps its meaning.
TEST(PathRule, DotDotStaysOnTheMappedDrive) {
    TempBoard board;
    EnvScope drive("ZELK_DRIVE_C", QFile::encodeName(board.path(QStringLiteral("main"))));
    const QString mainHost = board.path(QStringLiteral("main"));
    const QString root = QFileInfo(mainHost).canonicalFilePath();
    ASSERT_TRUE(QDir(mainHost).mkpath(QStringLiteral("DAT")));
    ASSERT_TRUE(QDir(mainHost).mkpath(QStringLiteral("SUB/DEEP")));
    const struct {
        const char* path;
        const char* host;  // below the drive's folder
    } cases[] = {
        {"C:\\..\\DAT", "/DAT"},
        {"C:\\..\\..\\..\\DAT\\X.DAT", "/DAT/X.DAT"},
        {"C:\\SUB\\..\\..\\DAT", "/DAT"},
        {"C:\\..", ""},
        {"\\..\\DAT", "/DAT"},
        {"..\\..\\..\\DAT", "/DAT"},
        {"SUB\\DEEP\\..\\..\\..\\..\\DAT", "/DAT"},
    };
    ASSERT_TRUE(QDir::setCurrent(mainHost + QStringLiteral("/SUB")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const plat::ResolvedPath r = plat::resolveDosPath(QLatin1String(c.path));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(QFileInfo(r.host).canonicalPath() + QLatin1Char('/') + QFileInfo(r.host).fileName(),
                  QFileInfo(root + QLatin1String(c.host)).canonicalPath() + QLatin1Char('/') +
                      QFileInfo(root + QLatin1String(c.host)).fileName())
            << r.host.toStdString();
        EXPECT_EQ(plat::boardPath(r.host).left(2), QStringLiteral("C:"));
    }
    // A host path climbs as the host has it.
    EXPECT_EQ(plat::hostPath(mainHost + QStringLiteral("/../dat")), QDir::cleanPath(board.root() + QStringLiteral("/dat")));
    ASSERT_TRUE(QDir::setCurrent(mainHost));
    // The board's data directory named so: its files lie on the drive.
    SysPaths.dat = QStringLiteral("C:\\..\\DAT");
    EXPECT_TRUE(CheckDirExists(boardDir(BoardDir::Dat)));
    EXPECT_TRUE(CreateFile(dataFile(BoardDir::Dat, QStringLiteral("BBS.LOG"))));
    EXPECT_TRUE(QFileInfo::exists(mainHost + QStringLiteral("/DAT/BBS.LOG")));
    EXPECT_FALSE(QFileInfo::exists(board.root() + QStringLiteral("/DAT/BBS.LOG")));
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
