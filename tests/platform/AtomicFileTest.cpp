#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/AtomicFile.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

TEST(AtomicFile, ReplacesWholeKeepsPermissionsAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("LIST.TXT"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(p, "first, longer content", error)) << error.toStdString();
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(plat::writeFileAtomic(p, "second", error)) << error.toStdString();
    EXPECT_EQ(readAll(p), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("LIST.TXT")});

    plat::AtomicWriteOptions ownerOnly;
    ownerOnly.ownerOnly = true;
    ASSERT_TRUE(plat::writeFileAtomic(p, "third", error, ownerOnly));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // Not forced to the disk: replaced in one step all the same.
    plat::AtomicWriteOptions unsynced;
    unsynced.sync = false;
    ASSERT_TRUE(plat::writeFileAtomic(p, "fourth", error, unsynced));
    EXPECT_EQ(readAll(p), QByteArray("fourth"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("LIST.TXT")});
}

TEST(AtomicFile, ALinkStaysAndTheFileItNamesIsReplaced) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("REAL.CFG"));
    const QString link = dir.filePath(QStringLiteral("LINK.CFG"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(real, "old", error));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(plat::writeFileAtomic(link, "new", error));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new"));
}

TEST(AtomicFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    // A folder in the file's place: the rename is refused even for root.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("DATA.DAT"));
    ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside")));
    QString error;
    EXPECT_FALSE(plat::writeFileAtomic(p, "lost", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(p + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{});
}

// A file whose owner has no write bit is the sysop's read-only file: not
// replaced, through a fresh temporary name or a known one, also by root; it
// keeps its bytes and its mode, and no temporary file is left.
TEST(AtomicFile, AReadOnlyFileIsRefused) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("LIST.CFG"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(p, "kept", error));
    ASSERT_TRUE(QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString link = dir.filePath(QStringLiteral("LINK.CFG"));
    ASSERT_TRUE(QFile::link(p, link));
    plat::AtomicWriteOptions named;
    named.tempPath = dir.filePath(QStringLiteral("LIST.TMP"));
    for (const plat::AtomicWriteOptions& o : {plat::AtomicWriteOptions{}, named, plat::ownerOnly()}) {
        for (const QString& target : {p, link}) {
            error.clear();
            EXPECT_FALSE(plat::writeFileAtomic(target, "lost", error, o));
            EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
        }
    }
    EXPECT_EQ(readAll(p), QByteArray("kept"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("LINK.CFG"), QStringLiteral("LIST.CFG")}));

    EXPECT_FALSE(plat::ownerMayWrite(p, error));
    EXPECT_TRUE(plat::ownerMayWrite(dir.filePath(QStringLiteral("MISSING")), error));
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(plat::ownerMayWrite(p, error));
}

// A file that holds a password becomes owner-only whatever its mode was.
TEST(AtomicFile, OwnerOnlyNarrowsAnOpenFile) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("NET.3"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(p, "old", error));
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(plat::writeFileAtomic(p, "new", error, plat::ownerOnly()));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readAll(p), QByteArray("new"));
}

TEST(AtomicFile, AMissingFolderIsAnError) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(plat::writeFileAtomic(dir.filePath(QStringLiteral("no/such/FILE")), "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(plat::writeFileAtomic(QString(), "x", error));
}

}  // namespace
