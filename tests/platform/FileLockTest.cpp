/*
 * Checks that plat::isOpenElsewhere reports a file held open by another process, for each access
 * the caller asks about, and that the caller's own opens, missing files and an empty path never
 * count. A HeldFile holds the file open with one of three redirect forms, and each case is checked
 * both while it is held and after release.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/FileLock.h"
#include "tests/common/HeldFile.h"

namespace {

using plat::OpenAccess;

TEST(FileLock, SeesAnotherProcessHoldingTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("DATABASE.CFG"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    struct Case {
        const char* redirect;
        bool read, write, readWrite;
    };
    // Asking with ReadWrite is true in every row, whatever the other process holds, while Read and
    // Write each match only the holder's own direction.
    const Case cases[] = {
        {"<", true, false, true},    // the other reads
        {">>", false, true, true},   // the other writes
        {"<>", true, true, true},    // the other reads and writes
    };
    for (const Case& c : cases) {
        HeldFile h(file, QString::fromLatin1(c.redirect));
        ASSERT_TRUE(h.ready()) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::Read), c.read) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::Write), c.write) << c.redirect;
        EXPECT_EQ(plat::isOpenElsewhere(file, OpenAccess::ReadWrite), c.readWrite) << c.redirect;
        ASSERT_TRUE(h.release());
        // Once released, the file must count as free again, so no earlier holder may linger into
        // the next case.
        EXPECT_FALSE(plat::isOpenElsewhere(file, OpenAccess::ReadWrite)) << c.redirect;
    }
}

TEST(FileLock, OwnOpensAndMissingFilesDoNotCount) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("OWN.DAT"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_FALSE(plat::isOpenElsewhere(file, OpenAccess::ReadWrite));
    EXPECT_FALSE(plat::isOpenElsewhere(dir.filePath(QStringLiteral("MISSING.DAT"))));
    EXPECT_FALSE(plat::isOpenElsewhere(QString()));
}

}  // namespace
