#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Wildcard.h"
#include "tests/common/Accounts.h"
#include "tests/common/EnvScope.h"

namespace {

TEST(Wildcard, MatchesAsTheBoardsFileSearchDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        // "?" takes one character, or none before the dot or at the end.
        {"ZELK32.???", "ZELK32.1", true},
        {"ZELK32.???", "zelk32.12", true},
        {"ZELK32.???", "ZELK32.123", true},
        {"ZELK32.???", "ZELK32.1234", false},
        {"ZELK32.???", "ZELK32", true},
        {"DORINFO?.DEF", "DORINFO.DEF", true},
        {"DORINFO?.DEF", "dorinfo1.def", true},
        {"DORINFO?.DEF", "DORINFO12.DEF", false},
        {"SPOOL?.NET", "SPOOL.NET", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A?C", "A.C", false},
        // "*.*" and "*" take every name, with or without a dot.
        {"*.*", "README", true},
        {"*.*", "A.B.C", true},
        {"*", "x.y", true},
        // "*" before a dot stops at the name's last dot.
        {"*.BAT", "zk32n1.bat", true},
        {"*.BAT", "A.B.BAT", true},
        {"*.BAT", "ZK32N1.BAT.OLD", false},
        {"*.BAT", "BAT", false},
        {"POLL*.NET", "POLL12.NET", true},
        {"POLL*.NET", "POLL.NET", true},
        // A dot before "*" also matches a name without an extension.
        {"KILLNODE.*", "KILLNODE.12", true},
        {"KILLNODE.*", "KILLNODE", true},
        {"KILLNODE.*", "KILLNODES", false},
        // A trailing dot asks for names without an extension.
        {"*.", "README", true},
        {"*.", "READ.ME", false},
        // Plain names compare without regard to case.
        {"EXACT.TXT", "exact.txt", true},
        {"EXACT.TXT", "EXACT.TX", false},
        {"A*B", "AxxB", true},
        {"A*B", "A.B", true},
        {"A*B", "AxxBc", false},
        // Letters beyond ASCII: one character for "?" however many bytes
        // the name takes on disk, and Latin-1 letters without regard to case.
        {"A?.TXT", "A\xe9.TXT", true},
        {"A?.TXT", "A\xe9\xe9.TXT", false},
        {"CAF\xc9.TXT", "caf\xe9.txt", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::dosWildcardMatch(QString::fromLatin1(c.pattern), QString::fromLatin1(c.name)), c.match)
            << c.pattern << " vs " << c.name;
}

class DosFindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        QDir(root).mkpath(QStringLiteral("SubDir/Sub.BAT"));
        for (const char* f : {"ZK32N1.BAT", "zk32n2.bat", "Other.txt", ".hidden.bat", "SubDir/Poll1.Net"}) {
            QFile file(root + QLatin1Char('/') + QString::fromLatin1(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        drive.set(QFile::encodeName(root));
    }
    QTemporaryDir dir;
    QString root;
    EnvScope drive{"ZELK_DRIVE_C"};
};

TEST_F(DosFindTest, FindsFilesAndOptionallyFolders) {
    const QString files[] = {root + QStringLiteral("/ZK32N1.BAT"), root + QStringLiteral("/zk32n2.bat")};
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\*.bat")).paths, QStringList({files[0], files[1]}));
    EXPECT_EQ(plat::dosFind(root + QStringLiteral("/ZK32N?.BAT")).paths, QStringList({files[0], files[1]}));
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\SUBDIR\\*.BAT")).paths, QStringList());
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\SUBDIR\\*.BAT"), true).paths,
              QStringList({root + QStringLiteral("/SubDir/Sub.BAT")}));
    EXPECT_EQ(plat::dosFind(QStringLiteral("c:\\subdir\\POLL1.NET")).paths,
              QStringList({root + QStringLiteral("/SubDir/Poll1.Net")}));
    // Hidden names, a missing folder, an unmapped drive and a bare folder find nothing.
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\.hid*")).paths, QStringList());
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\NOSUCH\\*.*")).paths, QStringList());
    EXPECT_EQ(plat::dosFind(QStringLiteral("Y:\\*.*")).paths, QStringList());
    EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\SUBDIR\\")).paths, QStringList());
    // All of those were listed, or not there: none is a folder that cannot
    // be listed. A file in the folder's place is one, with its reason.
    for (const char* p : {"C:\\*.bat", "C:\\NOSUCH\\*.*", "Y:\\*.*"})
        EXPECT_TRUE(plat::dosFind(QString::fromLatin1(p)).listed()) << p;
    const plat::FoundFiles inFile = plat::dosFind(QStringLiteral("C:\\OTHER.TXT\\*.*"));
    EXPECT_FALSE(inFile.listed());
    EXPECT_EQ(inFile.reason, QStringLiteral("Not a directory"));
}

// A folder that may be entered but not listed (mode 0311 to the account) is
// no empty folder: the search says so with the system's reason, also where
// the name looked for is there.
TEST_F(DosFindTest, AFolderThatMayNotBeListedIsToldFromAnEmptyOne) {
    if (!accounts::runningAsRoot()) {
        ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/SubDir")).constData(), 0311), 0);
        const plat::FoundFiles f = plat::dosFind(QStringLiteral("C:\\SUBDIR\\POLL1.NET"));
        ::chmod(QFile::encodeName(root + QStringLiteral("/SubDir")).constData(), 0755);
        EXPECT_FALSE(f.listed());
        EXPECT_EQ(f.reason, QStringLiteral("Permission denied"));
        return;
    }
    // Root lists any folder: the search is made as another account, in a
    // folder that account may enter.
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root + QStringLiteral("/SubDir")).constData(), 0311), 0);
    const int told = accounts::runAs(accounts::unprivileged(), [] {
        const plat::FoundFiles f = plat::dosFind(QStringLiteral("C:\\SUBDIR\\POLL1.NET"));
        const plat::FoundFiles none = plat::dosFind(QStringLiteral("C:\\NOSUCH\\*.*"));
        return !f.listed() && f.paths.isEmpty() && f.reason == QStringLiteral("Permission denied") && none.listed() ? 0 : 1;
    });
    ::chmod(QFile::encodeName(root + QStringLiteral("/SubDir")).constData(), 0755);
    EXPECT_EQ(told, 0);
}

TEST_F(DosFindTest, EntriesCountByWhatTheyLeadTo) {
    // The kind of an entry the listing does not tell is looked up: a link
    // counts as what it points to, a dangling link and a pipe as nothing.
    const QByteArray r = QFile::encodeName(root);
    ASSERT_EQ(::symlink("ZK32N1.BAT", (r + "/LINK3.BAT").constData()), 0);
    ASSERT_EQ(::symlink("NOWHERE.BAT", (r + "/DANGLE4.BAT").constData()), 0);
    ASSERT_EQ(::symlink("SubDir", (r + "/LINKDIR.BAT").constData()), 0);
    ASSERT_EQ(::mkfifo((r + "/PIPE5.BAT").constData(), 0600), 0);
    struct Case {
        bool folders;
        QStringList found;
    } cases[] = {
        {false, {QStringLiteral("LINK3.BAT"), QStringLiteral("ZK32N1.BAT"), QStringLiteral("zk32n2.bat")}},
        {true,
         {QStringLiteral("LINK3.BAT"), QStringLiteral("LINKDIR.BAT"), QStringLiteral("ZK32N1.BAT"),
          QStringLiteral("zk32n2.bat")}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& n : c.found) expected << root + QLatin1Char('/') + n;
        EXPECT_EQ(plat::dosFind(QStringLiteral("C:\\*.BAT"), c.folders).paths, expected) << "folders " << c.folders;
    }
}

}  // namespace
