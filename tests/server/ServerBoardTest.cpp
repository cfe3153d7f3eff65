// The server tests' board gives the programs started meanwhile a runtime
// folder of its own, and puts the variables back when it goes, as they
// were: a later test of the same process must not start a program on a
// folder that is gone.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QFileInfo>
#include <iterator>

#include "tests/common/RuntimeFolder.h"
#include "tests/common/ServerBoard.h"

TEST(ServerBoard, PutsTheRuntimeVariablesBackWhenItGoes) {
    // Every variable whose default lies in the user's home or runtime folder.
    const char* const names[] = {"XDG_RUNTIME_DIR", "ZELK_WINDOWS", "ZELK_REGISTRY", "ZELK_WINDIR"};
    ASSERT_EQ(runtimeVariables().size(), std::size(names));
    for (const bool setBefore : {true, false}) {
        SCOPED_TRACE(setBefore ? "set before" : "unset before");
        const RuntimeFolder kept;
        for (const char* name : names) {
            if (setBefore)
                qputenv(name, QByteArray("/before/") + name);
            else
                qunsetenv(name);
        }
        QString dir;
        {
            ServerBoard board;
            dir = board.runtimeDir();
            EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), QFile::encodeName(dir));
            EXPECT_EQ(qgetenv("ZELK_WINDOWS"), QFile::encodeName(dir + QStringLiteral("/windows")));
            EXPECT_EQ(qgetenv("ZELK_REGISTRY"), QFile::encodeName(dir + QStringLiteral("/registry.txt")));
            EXPECT_TRUE(QFileInfo(qEnvironmentVariable("ZELK_WINDIR")).isDir());
            EXPECT_TRUE(qEnvironmentVariable("ZELK_WINDIR").startsWith(dir + QLatin1Char('/')));
        }
        EXPECT_FALSE(QFile::exists(dir));
        for (const char* name : names) {
            EXPECT_EQ(qEnvironmentVariableIsSet(name), setBefore) << name;
            EXPECT_EQ(qgetenv(name), setBefore ? QByteArray("/before/") + name : QByteArray()) << name;
        }
    }
}

// The ports handed to the tests' servers are claimed for the process that
// drew them: never handed out twice, and a second claim of one, from any
// test process, is refused while the first process lives.
TEST(ServerBoardPorts, APortHandedOutIsClaimedForTheProcess) {
    QSet<quint16> seen;
    for (int i = 0; i < 50; ++i) {
        const quint16 port = ServerBoard::freePort();
        EXPECT_FALSE(seen.contains(port)) << port;
        seen.insert(port);
        EXPECT_EQ(ServerBoard::claimPort(port), -1) << port;
    }
    // Another process (a small Python program) cannot claim one either.
    const quint16 port = *seen.begin();
    QProcess other;
    other.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import socket; socket.socket(socket.AF_UNIX).bind('\\0zelk-test-port-%1')").arg(port)});
    if (!other.waitForStarted(10000)) GTEST_SKIP() << "python3 cannot be run here";
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_NE(other.exitCode(), 0);
    EXPECT_TRUE(other.readAllStandardError().contains("Address already in use"));
}
