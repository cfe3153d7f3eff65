// Where the session's runtime files go: XDG_RUNTIME_DIR when it is a folder,
// else a private folder under the host's temporary folder (TMPDIR), for the
// programs' locks and the node windows alike.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "platform/Windows.h"
#include "platform/posix/Settings.h"
#include "tests/common/EnvScope.h"

namespace {

TEST(RuntimeFolder, FollowsTheRuntimeFolderElseTheTemporaryFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString temp = scratch.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString own = temp + QStringLiteral("/zelk-") + QString::number(::getuid());
    QFile file(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const EnvScope xdg("XDG_RUNTIME_DIR"), tmp("TMPDIR", QFile::encodeName(temp)), windows("ZELK_WINDOWS");
    ::unsetenv("ZELK_WINDOWS");
    struct Case {
        const char* what;
        QByteArray xdgValue;  // empty: unset
        QString expected;
    };
    for (const Case& c : {Case{"a runtime folder", QFile::encodeName(runtime), runtime},
                          Case{"none", {}, own},
                          Case{"one that does not exist", QFile::encodeName(scratch.filePath(QStringLiteral("gone"))), own},
                          Case{"a file", QFile::encodeName(scratch.filePath(QStringLiteral("temp"))) + "/../file", own}}) {
        if (c.xdgValue.isEmpty()) ::unsetenv("XDG_RUNTIME_DIR");
        else xdg.set(c.xdgValue);
        EXPECT_EQ(plat::runtimeDir(), c.expected) << c.what;
        // A runtime folder that is no folder is replaced for all that follows.
        if (!c.xdgValue.isEmpty()) {
            EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(c.expected)) << c.what;
        }
        EXPECT_EQ(plat::windowRegistryDir(), c.expected + QStringLiteral("/zelk-windows")) << c.what;
        EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.what;
        struct stat st {};
        if (c.expected == own) {
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0) << c.what;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
        }
    }
    // A trailing slash of TMPDIR names the same folder.
    ::unsetenv("XDG_RUNTIME_DIR");
    tmp.set(QFile::encodeName(temp) + "/");
    EXPECT_EQ(plat::runtimeDir(), own);
}

// The fallback <TMPDIR>/zelk-<uid> serves only as the account's own: one
// anyone may write in, a link (even to a folder of the account's own) or a
// file is passed over for another folder of the account's own, the same
// one at every later look, and the refused one is left as it was. (Another
// account's folder needs a second account: the end-to-end test has it.)
TEST(RuntimeFolder, AFallbackNotTheAccountsOwnIsPassedOver) {
    struct Case {
        const char* what;
        std::function<bool(const QString& own, const QString& aside)> make;
        const char* fault;
    };
    const Case cases[] = {
        {"anyone may write in it",
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && ::chmod(QFile::encodeName(own).constData(), 01777) == 0;
         },
         "may be written in by other accounts (mode 1777)"},
        {"its group may write in it",
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && ::chmod(QFile::encodeName(own).constData(), 0770) == 0;
         },
         "may be written in by other accounts (mode 0770)"},
        {"a link to a folder of the account's own",
         [](const QString& own, const QString& aside) {
             return QDir().mkdir(aside) && ::chmod(QFile::encodeName(aside).constData(), 0700) == 0 &&
                    QFile::link(aside, own);
         },
         "is a link"},
        {"a file",
         [](const QString& own, const QString&) {
             QFile f(own);
             return f.open(QIODevice::WriteOnly);
         },
         "is no folder"},
    };
    // One scratch folder, made before TMPDIR is pointed into it.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const EnvScope xdg("XDG_RUNTIME_DIR"), tmp("TMPDIR"), windows("ZELK_WINDOWS");
    ::unsetenv("ZELK_WINDOWS");
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString here = scratch.filePath(QString::number(++k));
        const QString temp = here + QStringLiteral("/temp");
        ASSERT_TRUE(QDir().mkpath(temp));
        tmp.set(QFile::encodeName(temp));
        const QString own = temp + QStringLiteral("/zelk-") + QString::number(::getuid());
        const QString aside = here + QStringLiteral("/aside");
        ASSERT_TRUE(c.make(own, aside));
        EXPECT_EQ(plat::posix::privateFolderFault(QFile::encodeName(own).toStdString(), true), c.fault);
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &before), 0);

        ::unsetenv("XDG_RUNTIME_DIR");
        const QString chosen = plat::runtimeDir();
        EXPECT_TRUE(chosen.startsWith(own + QLatin1Char('.'))) << chosen.toStdString();
        EXPECT_EQ(chosen.size(), own.size() + 7);
        EXPECT_TRUE(plat::posix::privateFolderFault(QFile::encodeName(chosen).toStdString(), false).empty());
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(chosen));
        EXPECT_EQ(plat::windowRegistryDir(), chosen + QStringLiteral("/zelk-windows"));
        // A later look, with nothing set, finds the same folder again.
        ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(plat::runtimeDir(), chosen);
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).size(), 2);
        // The refused one is as it was, and nothing of ours is in it.
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (QFileInfo(own).isDir()) {
            EXPECT_TRUE(QDir(own).isEmpty());
        }
    }
}

TEST(NumberSetting, TakesAWholeNumberOfAtLeastTheLeast) {
    const EnvScope scope("NUMBER_SETTING_TEST");
    struct Case {
        const char* value;  // nullptr: unset
        long expected;
    };
    for (const Case& c : {Case{nullptr, 7}, Case{"", 7}, Case{"12", 12}, Case{" 12 ", 12}, Case{"1", 1},
                          Case{"0", 7}, Case{"-3", 7}, Case{"12ms", 7}, Case{"garbage", 7}}) {
        if (c.value) scope.set(c.value);
        else ::unsetenv("NUMBER_SETTING_TEST");
        EXPECT_EQ(plat::posix::numberSetting("NUMBER_SETTING_TEST", 1, 7), c.expected) << (c.value ? c.value : "unset");
    }
}

// A TMPDIR that names no folder is replaced by /tmp, for the program and
// all it starts, and nothing of the missing folder is made.
TEST(TemporaryFolder, FollowsTMPDIRWhenItIsAFolderElseTmp) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QFile file(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray here = QFile::encodeName(scratch.path());
    const EnvScope tmp("TMPDIR");
    struct Case {
        QByteArray value;  // empty: unset
        QByteArray expected;
    };
    for (const Case& c : {Case{{}, "/tmp"}, Case{here, here}, Case{here + "/", here}, Case{here + "/gone/deeper", "/tmp"},
                          Case{here + "/file", "/tmp"}}) {
        if (c.value.isEmpty()) ::unsetenv("TMPDIR");
        else tmp.set(c.value);
        EXPECT_EQ(plat::posix::tempFolder(), c.expected.toStdString()) << c.value.constData();
        if (c.expected == "/tmp" && !c.value.isEmpty()) {
            EXPECT_EQ(qgetenv("TMPDIR"), QByteArray("/tmp")) << c.value.constData();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("gone"))));
}

// The words of a setting: any letter case, an index into the words; a
// value that names none is -1 (and said); a list leaves such words out.
TEST(WordSetting, TakesTheWordsItKnowsAndLeavesTheRestOut) {
    const EnvScope scope("WORD_SETTING_TEST");
    struct One {
        const char* value;  // nullptr: unset
        int expected;
    };
    for (const One& c : {One{nullptr, -1}, One{"", -1}, One{" ", -1}, One{"Built", 1}, One{"built", 1},
                         One{" DatReplaced ", 2}, One{"Bogus", -1}, One{"Built,Scanned", -1}}) {
        if (c.value) scope.set(c.value);
        else ::unsetenv("WORD_SETTING_TEST");
        EXPECT_EQ(plat::posix::wordSetting("WORD_SETTING_TEST", {"Scanned", "Built", "DatReplaced"}, "none"), c.expected)
            << (c.value ? c.value : "unset");
    }
    struct List {
        const char* value;
        std::vector<int> expected;
    };
    for (const List& c : {List{"", {}}, List{"Yes", {0}}, List{"yes, NO ,,cancel", {0, 1, 2}}, List{"Yes,Maybe,No", {0, 1}},
                          List{"Maybe", {}}}) {
        EXPECT_EQ(plat::posix::wordListSetting("WORD_SETTING_TEST", c.value, {"Yes", "No", "Cancel"}), c.expected) << c.value;
    }
    scope.set("");
    EXPECT_FALSE(plat::posix::textSetting("WORD_SETTING_TEST", "none"));
    scope.set("x");
    EXPECT_EQ(plat::posix::textSetting("WORD_SETTING_TEST", "none"), std::optional<std::string>("x"));
}

}  // namespace
