// The tracer the write tables are built on: it finds every name a job and
// the programs it starts write, however they write it, and nothing they
// only read; and it lays each kind of stranger at a name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "tests/common/FaultSweep.h"
#include "tests/common/WrittenNames.h"

TEST(WrittenNames, FindsEveryWayOfWritingAndNoRead) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    QFile read(dir.filePath("READ.ME"));
    ASSERT_TRUE(read.open(QIODevice::WriteOnly));
    read.close();
    faults::Job j;
    j.program = QStringLiteral("/bin/sh");
    // A made folder, a made file, an append by a child, a rename's new name,
    // a second name, a truncation; the read file and the renamed-away name
    // are not written names.
    j.args = {QStringLiteral("-c"),
              QStringLiteral("mkdir SUB && echo a > SUB/A && cat READ.ME > /dev/null && /bin/sh -c 'echo b >> B' && "
                             "mv SUB/A SUB/C && ln B D && truncate -s 0 E")};
    j.workDir = dir.path();
    QString whyNot;
    const QList<written::Name> names = written::namesWritten(j, dir.path(), &whyNot);
    QStringList got;
    for (const written::Name& n : names) got << QDir(dir.path()).relativeFilePath(n.path);
    EXPECT_EQ(got, (QStringList{"SUB", "SUB/A", "B", "SUB/C", "D", "E"})) << whyNot.toStdString();
    ASSERT_EQ(names.size(), 6);
    EXPECT_TRUE(names[0].folder);
    EXPECT_EQ(names[0].program, "mkdir");
    EXPECT_EQ(names[1].program, "sh");
    EXPECT_EQ(names[3].program, "mv");
}

TEST(WrittenNames, LaysEveryStranger) {
    QTemporaryDir dir;
    const QString outside = dir.filePath("OUTSIDE");
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const written::Stand s : written::kStands) {
        const QString at = dir.filePath("AT");
        QString why;
        // Twice: the second replaces the first.
        ASSERT_TRUE(written::lay(s, at, outside, &why)) << why.toStdString();
        ASSERT_TRUE(written::lay(s, at, outside, &why)) << why.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(at).constData(), &st), 0);
        const mode_t type = st.st_mode & S_IFMT;
        switch (s) {
            case written::Stand::Symlink:
                EXPECT_EQ(type, S_IFLNK);
                EXPECT_TRUE(QFileInfo(at).exists());
                break;
            case written::Stand::Dangling:
                EXPECT_EQ(type, S_IFLNK);
                EXPECT_FALSE(QFileInfo(at).exists());
                break;
            case written::Stand::SecondName: EXPECT_EQ(st.st_nlink, 2u) << written::standName(s); break;
            case written::Stand::Channel: EXPECT_EQ(type, S_IFIFO); break;
            case written::Stand::Folder: EXPECT_EQ(type, S_IFDIR); break;
        }
    }
}
