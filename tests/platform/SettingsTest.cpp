// Where the session's runtime files go: XDG_RUNTIME_DIR when it is a folder,
// else a private folder under the host's temporary folder (TMPDIR), for the
// programs' locks and the node windows alike.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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

}  // namespace
