// Every report of a failed file operation names its file as the board names
// it: a host path below a mapped drive in the drive's form, whoever made the
// report (a lock beside the bases, a folder where nothing may be made, a log
// that is a folder), so that no box or line shows the host's path of a file
// the sysop knows as C:\...
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/FileFault.h"
#include "tests/common/EnvScope.h"

namespace {

TEST(FileFault, AHostPathBelowAMappedDriveIsShownInTheBoardsForm) {
    QTemporaryDir dir;
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(dir.path()));
    const QString reason = QStringLiteral("Resource temporarily unavailable");
    struct Row {
        QString file, shown;
    };
    const Row rows[] = {
        {dir.path() + QStringLiteral("/DB/SENDMAIL.LCK"), QStringLiteral("C:\\DB\\SENDMAIL.LCK")},
        {dir.path() + QStringLiteral("/DAT\\BBS.LOG"), QStringLiteral("C:\\DAT\\BBS.LOG")},
        {QStringLiteral("C:\\MAIN\\ZELK32.LOG"), QStringLiteral("C:\\MAIN\\ZELK32.LOG")},  // a board path as it is
        {QStringLiteral("/nowhere/mapped/X.DAT"), QStringLiteral("/nowhere/mapped/X.DAT")},  // on no drive: the host's
    };
    for (const Row& r : rows)
        EXPECT_EQ(plat::fileFault(QStringLiteral("Cannot lock"), r.file, reason),
                  QStringLiteral("Cannot lock ") + r.shown + QStringLiteral(": ") + reason);

    // A main folder where nothing may be made, a log that is a folder: the
    // writers' own reports take the same form.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("MAIN/ZELK32.LOG")));
    QString error;
    EXPECT_FALSE(plat::appendToFile(dir.path() + QStringLiteral("/MAIN/ZELK32.LOG"), "line\r\n", error));
    EXPECT_TRUE(error.contains(QStringLiteral("C:\\MAIN\\ZELK32.LOG"))) << error.toStdString();
    EXPECT_FALSE(error.contains(dir.path())) << error.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path() + QStringLiteral("/MAIN")).constData(), 0555), 0);
    if (!plat::mayCreateIn(dir.path() + QStringLiteral("/MAIN"), error)) {
        EXPECT_TRUE(error.contains(QStringLiteral("C:\\MAIN"))) << error.toStdString();
        EXPECT_FALSE(error.contains(dir.path())) << error.toStdString();
    }
    ::chmod(QFile::encodeName(dir.path() + QStringLiteral("/MAIN")).constData(), 0755);
}

// Each report says its file once, in the board's form, and what is true:
// a reason that is itself a report naming the file (a lower layer's fault,
// the rule's refusal) is not wrapped again; a path made from a blank entry
// of SYSPATHS.CFG is told as that entry, never as a garbled path.
TEST(FileFault, EachReportSaysItsFileOnce) {
    QTemporaryDir dir;
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(dir.path()));
    const QString user = QStringLiteral("C:\\DAT\\USERFILE.DAT");
    const QString host = dir.path() + QStringLiteral("/DAT/USERFILE.DAT");
    struct Row {
        const char* name;
        QString file, reason, said;
    };
    const Row rows[] = {
        {"a reason alone", user, QStringLiteral("No space left on device"),
         QStringLiteral("Cannot write C:\\DAT\\USERFILE.DAT: No space left on device")},
        {"a report of the same file", user, QStringLiteral("Cannot write C:\\DAT\\USERFILE.DAT: No space left on device"),
         QStringLiteral("Cannot write C:\\DAT\\USERFILE.DAT: No space left on device")},
        {"a report of the same file, by its host path", host,
         QStringLiteral("Cannot write ") + host + QStringLiteral(": No space left on device"),
         QStringLiteral("Cannot write C:\\DAT\\USERFILE.DAT: No space left on device")},
        {"the rule's refusal", host, QStringLiteral("Permission denied: C:\\DAT\\USERFILE.DAT is read-only"),
         QStringLiteral("Permission denied: C:\\DAT\\USERFILE.DAT is read-only")},
        {"a reason naming another file", user, QStringLiteral("C:\\DAT\\USERFILE.DAT.OLD is in the way"),
         QStringLiteral("Cannot write C:\\DAT\\USERFILE.DAT: C:\\DAT\\USERFILE.DAT.OLD is in the way")},
        {"a blank entry of SYSPATHS.CFG", QChar(0) + QStringLiteral("the main directory of SYSPATHS.CFG\\MAIN.CFG"),
         QStringLiteral("Path not found"),
         QStringLiteral("Cannot write MAIN.CFG: the main directory of SYSPATHS.CFG is blank")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString said = plat::fileFault(QStringLiteral("Cannot write"), r.file, r.reason);
        EXPECT_EQ(said, r.said);
        EXPECT_FALSE(said.contains(QChar(0)));
    }
}

// The removals of the programs' own files and folders, on a board below a
// mapped drive: what is not theirs to remove stays, and what cannot be
// removed is told in the board's form, never with the host's path. A file or
// a link where a job's folder was is no folder of the job's: it stays, and
// the job goes on.
TEST(FileFault, RemovalsTellTheBoardsFormAndLeaveWhatIsNotOurs) {
    QTemporaryDir dir;
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(dir.path()));
    const QString sysop = dir.path() + QStringLiteral("/SYSOP");
    ASSERT_TRUE(QDir(sysop).mkpath(QStringLiteral("KEPT")));
    struct Row {
        const char* what;
        std::function<void(const QString& at)> make;
        bool removed;  // the removal goes through (true) or is refused
        bool stays;    // something stays at the name
    };
    const Row rows[] = {
        {"an empty folder", [](const QString& at) { QDir().mkpath(at); }, true, false},
        {"a folder holding a file",
         [](const QString& at) {
             QDir().mkpath(at);
             QFile f(at + QStringLiteral("/MINE.TXT"));
             (void)f.open(QIODevice::WriteOnly);
         },
         true, true},
        {"a file in the folder's place",
         [](const QString& at) {
             QFile f(at);
             (void)f.open(QIODevice::WriteOnly);
         },
         true, true},
        {"a link to a folder in its place",
         [&sysop](const QString& at) { QFile::link(sysop + QStringLiteral("/KEPT"), at); }, true, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const QString at = sysop + QStringLiteral("/%1").arg(++n);
        r.make(at);
        QString error;
        EXPECT_EQ(plat::removeEmptyFolder(at, error), r.removed) << error.toStdString();
        EXPECT_EQ(QFileInfo(at).exists() || QFileInfo(at).isSymLink(), r.stays);
        EXPECT_FALSE(error.contains(dir.path())) << error.toStdString();
    }
    EXPECT_TRUE(QFileInfo(sysop + QStringLiteral("/KEPT")).isDir());

    // A folder where a file of ours is removed: refused, named as the board
    // names it.
    QString error;
    EXPECT_FALSE(plat::removeFile(sysop + QStringLiteral("/KEPT"), error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot remove C:\\SYSOP\\KEPT: "))) << error.toStdString();
    ASSERT_TRUE(QDir(sysop).mkdir(QStringLiteral("X.~zk32~JOB")));
    EXPECT_FALSE(plat::removeTemporary(sysop + QStringLiteral("/X.~zk32~JOB"), error));
    EXPECT_EQ(error, QStringLiteral("Cannot remove C:\\SYSOP\\X.~zk32~JOB: it is no file of ours"));
}

}  // namespace
