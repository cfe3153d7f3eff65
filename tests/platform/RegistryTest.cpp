#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/Registry.h"
#include "tests/common/EnvScope.h"

namespace {

// A registry file of ours for the test's life, named through ZELK_REGISTRY.
class RegistryFile {
public:
    explicit RegistryFile(const QByteArray& content) {
        path_ = dir_.path() + QStringLiteral("/registry.txt");
        QFile f(path_);
        if (f.open(QIODevice::WriteOnly)) f.write(content);
        registry_.set(path_.toLocal8Bit());
    }

private:
    QTemporaryDir dir_;
    QString path_;
    EnvScope registry_{"ZELK_REGISTRY"};
};

const QByteArray kSample =
    "# the sysop's values\n"
    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\r\n"
    "Path=sz:/usr/bin;C:\\ZK\\;/srv/bbs\r\n"
    "TEMP=expand_sz:%SystemRoot%\\TEMP\n"
    "Count=dword:5\n"
    "Mask=dword:0xFFFFFFFF\n"
    "Blob=binary:0102\n"
    "[HKLM\\SOFTWARE\\Microsoft\\Shared Tools\\MSInfo]\n"
    "path = sz:/usr/bin/sysinfo\n";

const QString kEnv = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");

}  // namespace

TEST(Registry, ValuesByType) {
    RegistryFile reg(kSample);
    using plat::RegRoot;
    const QVariant path = plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("Path"));
    EXPECT_EQ(path.typeId(), QMetaType::QString);
    EXPECT_EQ(path.toString(), QStringLiteral("/usr/bin;C:\\ZK\\;/srv/bbs"));
    // Expandable strings are handed over unexpanded.
    EXPECT_EQ(plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("TEMP")).toString(),
              QStringLiteral("%SystemRoot%\\TEMP"));
    // A number is a number, not its text.
    const QVariant count = plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("count"));
    EXPECT_EQ(count.typeId(), QMetaType::Int);
    EXPECT_EQ(count.toInt(), 5);
    EXPECT_EQ(plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("Mask")).toInt(), -1);
    // Other types, missing values and missing keys read as nothing.
    EXPECT_FALSE(plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("Blob")).isValid());
    EXPECT_FALSE(plat::regValue(RegRoot::LocalMachine, kEnv, QStringLiteral("Nope")).isValid());
    EXPECT_FALSE(plat::regValue(RegRoot::CurrentUser, kEnv, QStringLiteral("Path")).isValid());
    // Short root names and any letter case find the same key.
    EXPECT_EQ(plat::regValue(RegRoot::LocalMachine, QStringLiteral("software\\microsoft\\shared tools\\msinfo"),
                             QStringLiteral("PATH"))
                  .toString(),
              QStringLiteral("/usr/bin/sysinfo"));
}

TEST(Registry, KeyExistence) {
    RegistryFile reg(kSample);
    using plat::RegRoot;
    EXPECT_TRUE(plat::regKeyExists(RegRoot::LocalMachine, kEnv));
    EXPECT_TRUE(plat::regKeyExists(RegRoot::LocalMachine, kEnv.toLower() + QStringLiteral("\\")));
    // A key with keys below it exists even without a section of its own.
    EXPECT_TRUE(plat::regKeyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet")));
    EXPECT_FALSE(plat::regKeyExists(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControl")));
    EXPECT_FALSE(plat::regKeyExists(RegRoot::CurrentUser, kEnv));
}

TEST(Registry, MissingFileReadsAsEmpty) {
    RegistryFile reg("");
    qputenv("ZELK_REGISTRY", "/nonexistent/zelk/registry.txt");
    EXPECT_FALSE(plat::regKeyExists(plat::RegRoot::LocalMachine, kEnv));
    EXPECT_FALSE(plat::regValue(plat::RegRoot::LocalMachine, kEnv, QStringLiteral("Path")).isValid());
}
