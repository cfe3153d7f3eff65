// The server tests' board gives the programs started meanwhile a runtime
// folder of its own, and puts the variables back when it goes, as they
// were: a later test of the same process must not start a program on a
// folder that is gone.
#include <gtest/gtest.h>

#include <QFile>

#include "tests/common/EnvScope.h"
#include "tests/common/ServerBoard.h"

TEST(ServerBoard, PutsTheRuntimeVariablesBackWhenItGoes) {
    const char* const names[] = {"XDG_RUNTIME_DIR", "ZELK_WINDOWS", "ZELK_REGISTRY"};
    for (const bool setBefore : {true, false}) {
        SCOPED_TRACE(setBefore ? "set before" : "unset before");
        EnvScope runtime(names[0]), windows(names[1]), registry(names[2]);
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
        }
        EXPECT_FALSE(QFile::exists(dir));
        for (const char* name : names) {
            EXPECT_EQ(qEnvironmentVariableIsSet(name), setBefore) << name;
            EXPECT_EQ(qgetenv(name), setBefore ? QByteArray("/before/") + name : QByteArray()) << name;
        }
    }
}
