// Every report of a failed file operation names its file as the board names
// it: a host path below a mapped drive in the drive's form, whoever made the
// report (a lock beside the bases, a folder where nothing may be made, a log
// that is a folder), so that no box or line shows the host's path of a file
// the sysop knows as C:\...
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
