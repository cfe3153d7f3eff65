// The marks the system keeps on a file or its folder (append-only,
// immutable) against the rule of who may change a file: for root too, a
// marked file is neither rewritten, replaced nor removed, and in a marked
// folder no file is renamed over or removed; an append-only file still takes
// appends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/AtomicFile.h"
#include "platform/WholeFile.h"
#include "tests/common/SystemMark.h"

namespace {

bool append(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return plat::openFile(f, QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size();
}

struct MarkCase {
    const char* name;
    bool folder;           // the folder is marked, else the file
    SystemMark::Kind kind;
    bool inPlace;          // mayChange lets the file be written in place
    bool appends;          // an append still goes through
    const char* said;      // in every refusal's text
};

const MarkCase kMarkCases[] = {
    {"an append-only file", false, SystemMark::AppendOnly, false, true, "LOG.TXT is append-only"},
    {"an immutable file", false, SystemMark::Immutable, false, false, "LOG.TXT is immutable"},
    {"a file in an append-only folder", true, SystemMark::AppendOnly, true, true,
     "LOG.TXT lies in an append-only folder"},
    {"a file in an immutable folder", true, SystemMark::Immutable, true, true, "LOG.TXT lies in an immutable folder"},
};

}  // namespace

TEST(AtomicFileMarks, AMarkedFileOrFolderRefusesEveryChangeButAnAppend) {
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("LOG.TXT"));
        QString error;
        ASSERT_TRUE(plat::writeFileAtomic(p, "day one\r\n", error)) << error.toStdString();
        SystemMark mark(c.folder ? dir.path() : p, c.kind);
        if (!mark.ok()) GTEST_SKIP() << "no " << SystemMark::name(c.kind) << " mark: " << mark.why().toStdString();

        EXPECT_EQ(plat::mayChange(p, error), c.inPlace) << error.toStdString();
        error.clear();
        EXPECT_FALSE(plat::mayReplace(p, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        error.clear();
        EXPECT_FALSE(plat::writeFileAtomic(p, "replaced", error));
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        error.clear();
        EXPECT_FALSE(plat::removeFile(p, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.said))) << error.toStdString();
        // A missing file is gone already, whatever its folder.
        EXPECT_TRUE(plat::removeFile(dir.filePath(QStringLiteral("MISSING.TXT")), error)) << error.toStdString();
        // Neither may a new file be moved into the folder.
        EXPECT_EQ(plat::mayCreateIn(dir.path(), error), !c.folder) << error.toStdString();

        EXPECT_EQ(append(p, "day two\r\n"), c.appends);
        EXPECT_EQ(plat::readWholeFile(p).bytes, c.appends ? QByteArray("day one\r\nday two\r\n") : QByteArray("day one\r\n"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("LOG.TXT")});

        mark.release();
        ASSERT_FALSE(mark.ok()) << "the mark stays on " << (c.folder ? dir.path() : p).toStdString();
        EXPECT_TRUE(plat::writeFileAtomic(p, "replaced", error)) << error.toStdString();
    }
}
