#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <sys/stat.h>
#include <sys/vfs.h>

#include "platform/DosPath.h"
#include "platform/posix/Path.h"
#include "platform/Wildcard.h"
#include "tests/common/EnvScope.h"
#include "shared/Globals.h"

namespace {

// A board tree with mixed-case names, reached through drive C:.
class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        QDir(root).mkpath(QStringLiteral("Bbs/Dat"));
        touch(QStringLiteral("Bbs/Main.Cfg"));
        touch(QStringLiteral("Bbs/Dat/UserFile.dat"));
        touch(QStringLiteral("Bbs/Caf\u00e9.txt"));
        driveC.set(QFile::encodeName(root));
        qunsetenv("ZELK_DRIVE_Q");
        oldCwd = QDir::currentPath();
    }
    void TearDown() override {
        QDir::setCurrent(oldCwd);
    }
    void touch(const QString& rel) {
        QFile f(root + QLatin1Char('/') + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir dir;
    QString root;
    QString oldCwd;
    EnvScope driveC{"ZELK_DRIVE_C"};
};

TEST_F(DosPathTest, ResolvesBoardPaths) {
    struct Case {
        const char* cwd;  // relative to root, or nullptr to keep
        QString path;
        const char* expected;  // relative to root
    };
    const Case cases[] = {
        {nullptr, QStringLiteral("C:\\BBS\\MAIN.CFG"), "Bbs/Main.Cfg"},
        {nullptr, QStringLiteral("c:/bbs/dat/userfile.DAT"), "Bbs/Dat/UserFile.dat"},
        {nullptr, QStringLiteral("C:\\bbs/DAT\\USERFILE.DAT"), "Bbs/Dat/UserFile.dat"},
        {nullptr, QStringLiteral("C:\\BBS   "), "Bbs"},
        {nullptr, QStringLiteral("  C:\\BBS\\MAIN.CFG  "), "Bbs/Main.Cfg"},
        // Latin-1 letters match without regard to case too.
        {nullptr, QStringLiteral("C:\\BBS\\CAF\u00c9.TXT"), "Bbs/Caf\xe9.txt"},
        // Names that do not exist yet keep the spelling given.
        {nullptr, QStringLiteral("C:\\BBS\\NEW.TXT"), "Bbs/NEW.TXT"},
        {nullptr, QStringLiteral("C:\\BBS\\NewDir\\X.Txt"), "Bbs/NewDir/X.Txt"},
        // Relative to the current directory.
        {"", QStringLiteral("bbs\\dat"), "Bbs/Dat"},
        {"Bbs/Dat", QStringLiteral("..\\MAIN.CFG"), "Bbs/Main.Cfg"},
        {"Bbs", QStringLiteral(".\\dat\\userfile.dat"), "Bbs/Dat/UserFile.dat"},
    };
    for (const Case& c : cases) {
        if (c.cwd) QDir::setCurrent(root + QLatin1Char('/') + QString::fromLatin1(c.cwd));
        const plat::ResolvedPath r = plat::resolveDosPath(c.path);
        EXPECT_TRUE(r.ok()) << c.path.toStdString() << ": " << r.error.toStdString();
        EXPECT_EQ(r.host, root + QLatin1Char('/') + QString::fromLatin1(c.expected)) << c.path.toStdString();
    }
}

TEST_F(DosPathTest, HostAbsolutePathsMatchCaseInsensitively) {
    EXPECT_EQ(plat::hostPath(root + QStringLiteral("/BBS/main.cfg")), root + QStringLiteral("/Bbs/Main.Cfg"));
    EXPECT_EQ(plat::hostPath(root + QStringLiteral("/bbs\\DAT\\userfile.DAT")), root + QStringLiteral("/Bbs/Dat/UserFile.dat"));
    // Written with backslashes, the same path is no longer the host's: it
    // starts at the root of the current folder's drive.
    QString back = root;
    back.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QDir::setCurrent(root);
    EXPECT_EQ(plat::hostPath(back + QStringLiteral("\\bbs\\MAIN.cfg")),
              root + QDir::cleanPath(root + QStringLiteral("/bbs/MAIN.cfg")));
}

// A folder unchanged since its names were listed is not listed again to
// find a name in another letter case or one that is not there (a lookup in
// a folder of thousands of files costs what it costs in an empty one), and every
// change since is seen: a name made or removed, another folder put in its
// place.
TEST_F(DosPathTest, AFolderIsListedAgainOnlyWhenItChanged) {
    QDir(root).mkpath(QStringLiteral("Bbs/Many"));
    QDir(root).mkpath(QStringLiteral("Bbs/Other"));
    for (int i = 0; i < 5000; ++i) touch(QStringLiteral("Bbs/Many/F%1.DAT").arg(i, 5, 10, QLatin1Char('0')));
    touch(QStringLiteral("Bbs/Many/Keep.Dat"));
    touch(QStringLiteral("Bbs/Other/Only.Here"));
    // A listing is kept only once the folder's time is two seconds old:
    // an entry made in the same tick of a coarse clock could hide behind
    // them.
    QThread::msleep(2100);
    const QString many = QStringLiteral("C:\\BBS\\MANY\\");
    const auto host = [&](const QString& name) { return plat::hostPath(many + name); };
    const auto in = [&](const QString& name) { return root + QStringLiteral("/Bbs/Many/") + name; };
    EXPECT_EQ(host(QStringLiteral("KEEP.DAT")), in(QStringLiteral("Keep.Dat")));

    // The floor: listing the folder itself.
    QElapsedTimer listing;
    listing.start();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(QDir(root + QStringLiteral("/Bbs/Many")).entryList(QDir::Files).size(), 5001);
    const qint64 twentyListings = listing.nsecsElapsed();
    QElapsedTimer lookups;
    lookups.start();
    for (int i = 0; i < 200; ++i) ASSERT_EQ(host(QStringLiteral("SENDMAIL.JOB")), in(QStringLiteral("SENDMAIL.JOB")));
    EXPECT_LT(lookups.nsecsElapsed(), twentyListings)
        << "200 lookups of a missing name " << lookups.nsecsElapsed() / 1000 << " us, 20 listings "
        << twentyListings / 1000 << " us";

    touch(QStringLiteral("Bbs/Many/sendmail.job"));
    EXPECT_EQ(host(QStringLiteral("SENDMAIL.JOB")), in(QStringLiteral("sendmail.job")));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Bbs/Many/Keep.Dat")));
    EXPECT_EQ(host(QStringLiteral("KEEP.DAT")), in(QStringLiteral("KEEP.DAT")));
    // Another folder put in its place by two renames.
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Bbs/Many"), QStringLiteral("Bbs/Gone")));
    ASSERT_TRUE(QDir(root).rename(QStringLiteral("Bbs/Other"), QStringLiteral("Bbs/Many")));
    EXPECT_EQ(host(QStringLiteral("ONLY.HERE")), in(QStringLiteral("Only.Here")));
    EXPECT_EQ(host(QStringLiteral("F00001.dat")), in(QStringLiteral("F00001.dat")));
    EXPECT_EQ(host(QStringLiteral("Sendmail.Job")), in(QStringLiteral("Sendmail.Job")));
}

// The listing cache as a caller that keeps what it drew from a folder sees
// it: the same listing comes back while the folder stands, also after the
// cache has taken in more folders than it holds; a change gives a new one.
// On a local file system of fine times a listing is trusted a tenth of a
// second after the folder's change (no listing is kept sooner).
TEST_F(DosPathTest, AKeptListingComesBackWhileItsFolderStands) {
    const std::string many = QFile::encodeName(root + QStringLiteral("/Bbs/Many")).toStdString();
    QDir(root).mkpath(QStringLiteral("Bbs/Many"));
    for (int i = 0; i < 50; ++i) touch(QStringLiteral("Bbs/Many/F%1.DAT").arg(i, 5, 10, QLatin1Char('0')));
    const auto other = [&](int k) { return QFile::encodeName(root + QStringLiteral("/Bbs/O%1").arg(k)).toStdString(); };
    for (int k = 0; k < 12; ++k) QDir(root).mkpath(QStringLiteral("Bbs/O%1").arg(k));
    struct stat st {};  // the folder changed last
    ASSERT_EQ(::stat(other(11).c_str(), &st), 0);
    struct statfs fs {};
    ASSERT_EQ(::statfs(many.c_str(), &fs), 0);
    const bool fine = st.st_mtim.tv_nsec != 0 && (fs.f_type == 0xEF53 || fs.f_type == 0x01021994);
    const auto age = [&] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        return double(now.tv_sec - st.st_mtim.tv_sec) + double(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
    };
    // Listed at once: not kept, and listed again.
    const plat::posix::CachedNames early = plat::posix::cachedFolderNames(many);
    if (age() < 0.1) {
        EXPECT_FALSE(early.kept);
    }
    ASSERT_TRUE(early.names);
    EXPECT_EQ(early.names->size(), 50u);
    // The folder's change old enough for its file system.
    const double settle = fine ? 0.15 : 2.1;
    while (age() < settle) QThread::msleep(10);
    const plat::posix::CachedNames first = plat::posix::cachedFolderNames(many);
    ASSERT_TRUE(first.kept);
    EXPECT_NE(first.names, early.names);
    EXPECT_EQ(plat::posix::cachedFolderNames(many).names, first.names);
    // More folders than the cache holds, each kept in it since.
    for (int k = 0; k < 12; ++k) EXPECT_TRUE(plat::posix::cachedFolderNames(other(k)).kept);
    EXPECT_EQ(plat::posix::cachedFolderNames(many, &first).names, first.names);
    // A new name: a new listing that holds it.
    touch(QStringLiteral("Bbs/Many/SENDMAIL.JOB"));
    const plat::posix::CachedNames after = plat::posix::cachedFolderNames(many, &first);
    ASSERT_TRUE(after.names);
    EXPECT_NE(after.names, first.names);
    EXPECT_EQ(std::count(after.names->begin(), after.names->end(), std::string("SENDMAIL.JOB")), 1);
    // A folder that is not there: its error, no names.
    const plat::posix::CachedNames gone = plat::posix::cachedFolderNames(many + "/none");
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_FALSE(gone.names);
    EXPECT_FALSE(gone.kept);
}

TEST_F(DosPathTest, UnmappedDriveAndEmptyPathAreErrors) {
    for (const QString& p : {QStringLiteral("Q:\\BBS\\MAIN.CFG"), QString(), QStringLiteral("   ")}) {
        const plat::ResolvedPath r = plat::resolveDosPath(p);
        EXPECT_FALSE(r.ok()) << p.toStdString();
        EXPECT_TRUE(r.host.isEmpty()) << p.toStdString();
        EXPECT_TRUE(plat::hostPath(p).isEmpty());
    }
    EXPECT_EQ(plat::mappedDrives().contains(QLatin1Char('C')), true);
    EXPECT_EQ(plat::mappedDrives().contains(QLatin1Char('Q')), false);
}

// A drive set to something that is no folder is a drive not mapped: a path
// on it is an error naming the setting and the system's reason, and no
// host folder is taken for the drive.
TEST_F(DosPathTest, ADriveSetToNoFolderIsNotMapped) {
    EnvScope driveQ{"ZELK_DRIVE_Q"};
    const struct {
        const char* what;
        QString value;
        QString error;  // after "drive Q: is not mapped"
    } cases[] = {
        {"unset", QString(), QStringLiteral(" (set ZELK_DRIVE_Q)")},
        {"a folder that is not there", root + QStringLiteral("/gone"),
         QStringLiteral(": ZELK_DRIVE_Q=") + root + QStringLiteral("/gone names no folder (No such file or directory)")},
        {"below a folder that is not there", root + QStringLiteral("/gone/deeper"),
         QStringLiteral(": ZELK_DRIVE_Q=") + root + QStringLiteral("/gone/deeper names no folder (No such file or directory)")},
        {"a file", root + QStringLiteral("/Bbs/Main.Cfg"),
         QStringLiteral(": ZELK_DRIVE_Q=") + root + QStringLiteral("/Bbs/Main.Cfg names no folder (Not a directory)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value.isEmpty()) qunsetenv("ZELK_DRIVE_Q");
        else driveQ.set(QFile::encodeName(c.value));
        const plat::ResolvedPath r = plat::resolveDosPath(QStringLiteral("Q:\\MAIN\\MAIN.CFG"));
        EXPECT_EQ(r.error, QStringLiteral("drive Q: is not mapped") + c.error);
        EXPECT_TRUE(r.host.isEmpty());
        EXPECT_TRUE(plat::driveRoot(QLatin1Char('Q')).isEmpty());
        EXPECT_FALSE(plat::mappedDrives().contains(QLatin1Char('Q')));
        EXPECT_EQ(plat::pathFault(QStringLiteral("Cannot read"), QStringLiteral("Q:\\MAIN\\MAIN.CFG")),
                  QStringLiteral("Cannot read Q:\\MAIN\\MAIN.CFG: drive Q: is not mapped") + c.error);
    }
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/gone")));
    // Set to a folder that is there, the drive is mapped.
    driveQ.set(QFile::encodeName(root + QStringLiteral("/Bbs")));
    EXPECT_EQ(plat::hostPath(QStringLiteral("Q:\\MAIN.CFG")), root + QStringLiteral("/Bbs/Main.Cfg"));
}

// "\NAME" is the root of the current folder's drive, as DOS reads it (the
// deepest mapping that holds the current folder); "/NAME" stays the host's.
TEST_F(DosPathTest, ARootedPathWithoutADriveIsTheCurrentDrivesRoot) {
    EnvScope driveD("ZELK_DRIVE_D", QFile::encodeName(root + QStringLiteral("/Bbs")));
    QTemporaryDir outside;
    const struct {
        QString cwd;  // host folder
        const char* path;
        QString expected;  // host path; empty: an error
    } cases[] = {
        {root, "\\BBS\\MAIN.CFG", root + QStringLiteral("/Bbs/Main.Cfg")},
        {root, "\\", root},
        {root + QStringLiteral("/Bbs/Dat"), "\\MAIN.CFG", root + QStringLiteral("/Bbs/Main.Cfg")},  // D: is deeper
        {outside.path(), "\\BBS\\MAIN.CFG", QString()},
        {outside.path(), "\\", QString()},
        {outside.path(), "C:\\BBS\\MAIN.CFG", root + QStringLiteral("/Bbs/Main.Cfg")},
        {outside.path(), "BBS.TXT", outside.path() + QStringLiteral("/BBS.TXT")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd.toStdString() + " " + c.path);
        ASSERT_TRUE(QDir::setCurrent(c.cwd));
        const plat::ResolvedPath r = plat::resolveDosPath(QLatin1String(c.path));
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(r.ok()) << r.host.toStdString();
            EXPECT_TRUE(r.error.contains(QStringLiteral("lies on no mapped drive"))) << r.error.toStdString();
        } else {
            EXPECT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_EQ(QFileInfo(r.host).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath());
        }
    }
    // A Linux absolute path is the host's, wherever the current folder is.
    EXPECT_EQ(plat::hostPath(root + QStringLiteral("/BBS/main.cfg")), root + QStringLiteral("/Bbs/Main.Cfg"));
}

// A directory that was blank where a name was put behind it names no file.
TEST_F(DosPathTest, APathFromABlankDirectoryIsAnErrorNamingIt) {
    QDir::setCurrent(root);
    const QString blank = plat::blankDirectory(QStringLiteral("the txt directory of SYSPATHS.CFG"));
    for (const QString& p : {blank, plat::dosJoin(blank, QStringLiteral("MAIN.CFG")), blank + QStringLiteral("/A/B"),
                             plat::dosJoin(plat::dosJoin(blank, QStringLiteral("BBS")), QStringLiteral("*.TXT"))}) {
        const plat::ResolvedPath r = plat::resolveDosPath(p);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.error.startsWith(QStringLiteral("the txt directory of SYSPATHS.CFG is blank"))) << r.error.toStdString();
        // The file wanted is named beside the entry, never joined with it.
        EXPECT_FALSE(r.error.contains(QStringLiteral("SYSPATHS.CFG\\"))) << r.error.toStdString();
        EXPECT_TRUE(plat::isFromBlankDirectory(p));
    }
    EXPECT_TRUE(plat::dosFind(plat::dosJoin(blank, QStringLiteral("*.*")), false).paths.isEmpty());
    EXPECT_FALSE(plat::isFromBlankDirectory(QStringLiteral("C:\\BBS")));
}

TEST_F(DosPathTest, DirectoryMemberPaddedWithBlanksNamesTheFile) {
    // The stored member is 40 bytes, blank padded; data-file names use it trimmed.
    SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
    p.main = QStringLiteral("C:\\BBS");
    QByteArray image = rec::encodeRecord(p);
    EXPECT_EQ(image.mid(0, 40), QByteArray("C:\\BBS").leftJustified(40, ' '));
    const SysPathsCfg saved = SysPaths;
    SysPaths = rec::decodeRecord<SysPathsCfg>(image);
    const QString name = dataFile(BoardDir::Main, QStringLiteral("MAIN.CFG"));
    SysPaths = saved;
    EXPECT_EQ(name, QStringLiteral("C:\\BBS\\MAIN.CFG"));
    EXPECT_EQ(plat::hostPath(name), root + QStringLiteral("/Bbs/Main.Cfg"));
}

}  // namespace

// A host folder turned back into the board's form: below a mapped drive as
// that drive (the deepest mapping winning), anything else as it is.
TEST_F(DosPathTest, HostFoldersInTheBoardsForm) {
    EnvScope driveD("ZELK_DRIVE_D", QFile::encodeName(root + QStringLiteral("/Bbs")));
    const struct {
        QString host;
        QString board;
    } cases[] = {
        {root, QStringLiteral("C:\\")},
        {root + QStringLiteral("/"), QStringLiteral("C:\\")},
        {root + QStringLiteral("/Bbs/Dat"), QStringLiteral("D:\\Dat")},
        {root + QStringLiteral("/Other/New Folder"), QStringLiteral("C:\\Other\\New Folder")},
        {QStringLiteral("/nowhere/mapped"), QStringLiteral("/nowhere/mapped")},
        {root + QStringLiteral("x/Bbs"), root + QStringLiteral("x/Bbs")},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::boardPath(c.host), c.board) << c.host.toStdString();
    // A link is named where it stands, wherever it leads (to a file off
    // every drive, to nothing).
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Bbs/Main")));
    for (const QString& to : {QStringLiteral("/nowhere/mapped/VOTE.CFG"), QDir::tempPath()}) {
        SCOPED_TRACE(to.toStdString());
        const QString link = root + QStringLiteral("/Bbs/Main/VOTE.CFG");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(to, link));
        EXPECT_EQ(plat::boardPath(link), QStringLiteral("D:\\Main\\VOTE.CFG"));
    }
}
