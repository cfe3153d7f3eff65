// The FOSSIL driver stand-in NETFOSS.COM, run as the node batch file runs
// it: its switches, the failure it can be told to report, and that it
// starts without loading Qt (it runs on every node start, before the board).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/Process.h"

namespace {

struct DriverCase {
    const char* name;
    QStringList args;
    const char* fail;  // ZELK_NETFOSS_FAIL; nullptr: unset
    int exitCode;
    const char* out;
    const char* err;
};

class DriverTest : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverTest, SwitchesAndErrorLevels) {
    const DriverCase& c = GetParam();
    const QString program = plat::findProgram(QStringLiteral("NETFOSS.COM"));
    ASSERT_FALSE(program.isEmpty()) << "NETFOSS.COM is built next to the tests";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("ZELK_NETFOSS_FAIL"));
    if (c.fail) env.insert(QStringLiteral("ZELK_NETFOSS_FAIL"), QString::fromLatin1(c.fail));
    p.setProcessEnvironment(env);
    p.start(program, c.args);
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), c.exitCode);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray(c.out));
    EXPECT_EQ(p.readAllStandardError(), QByteArray(c.err));
}

INSTANTIATE_TEST_SUITE_P(
    Netfoss, DriverTest,
    ::testing::Values(
        DriverCase{"Load", {"/N3"}, nullptr, 0, "NetFoss loaded for node 3.\r\n", ""},
        DriverCase{"LoadLowerCaseDash", {"-n12"}, nullptr, 0, "NetFoss loaded for node 12.\r\n", ""},
        DriverCase{"Unload", {"/U"}, nullptr, 0, "NetFoss unloaded.\r\n", ""},
        DriverCase{"UnloadWinsOverLoad", {"/N3", "/u"}, "4", 0, "NetFoss unloaded.\r\n", ""},
        DriverCase{"NoSwitch", {}, nullptr, 2, "", "Usage: NETFOSS.COM /N<node> | /U\r\n"},
        DriverCase{"OtherSwitch", {"/X1"}, nullptr, 2, "", "Usage: NETFOSS.COM /N<node> | /U\r\n"},
        DriverCase{"FailWithLevel", {"/N3"}, " 4 ", 4, "", "NetFoss could not be loaded for node 3.\r\n"},
        // A setting that cannot be read is said once, with what is done instead.
        DriverCase{"FailNotANumber", {"/N3"}, "yes", 1, "",
                   "NETFOSS.COM: ZELK_NETFOSS_FAIL=\"yes\" is no whole number; loading fails with 1.\n"
                   "NetFoss could not be loaded for node 3.\r\n"},
        DriverCase{"FailZeroLoads", {"/N3"}, "0", 0, "NetFoss loaded for node 3.\r\n", ""},
        DriverCase{"FailEmptyLoads", {"/N3"}, "  ", 0, "NetFoss loaded for node 3.\r\n",
                   "NETFOSS.COM: ZELK_NETFOSS_FAIL=\"  \" names nothing; NetFoss loads.\n"}),
    [](const ::testing::TestParamInfo<DriverCase>& i) { return std::string(i.param.name); });

TEST(DriverStart, LoadsNoQtLibrary) {
    const QString program = plat::findProgram(QStringLiteral("NETFOSS.COM"));
    ASSERT_FALSE(program.isEmpty());
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The names of the libraries a program needs are in its file.
    EXPECT_FALSE(f.readAll().contains("libQt6")) << "NETFOSS.COM needs a Qt library";
}

}  // namespace
