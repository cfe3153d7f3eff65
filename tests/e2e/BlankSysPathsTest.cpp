// The three programs, started for real on a SYSPATHS.CFG of zero bytes only:
// each refuses with the entry's name and writes nothing anywhere - not at
// the host's root, where a blank directory with a name behind it once led,
// and not in its current folder beyond its error log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>

#include "tests/common/Headless.h"
#include "tests/common/ServerBoard.h"

namespace {

// What the programs would have written at the host's root: each file's
// size and time, or nothing when it is not there.
std::map<QString, QString> rootFiles() {
    std::map<QString, QString> out;
    for (const char* name : {"Z32ERROR.LOG", "Z32DATA.DAT", "FERRO.DAT", "BBS.LOG", "MOPPER.LOG", "CALLERS.LST",
                             "NETCALLS.LST", "NETWORK.LOG", "FIDO.LOG", "UUCP.LOG", "ZELK32.CFG", "ZELK32.LOG",
                             "MAIN.CFG", "STATKORB.DAT", "CONTROL.DAT"}) {
        const QFileInfo f(QStringLiteral("/") + QLatin1String(name));
        if (f.exists())
            out[f.filePath()] = QString::number(f.size()) + QLatin1Char(' ') +
                                QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

struct Program {
    const char* name;
    const char* binary;
    QStringList args;
    // Where the refusal is to be read: the error log in the current folder,
    // or (the server, whose boxes go to its error output offscreen) the
    // error output.
    bool toErrorOutput;
    // Its exit status: the server's refused start-up ends with 1; the
    // cleaner and the mail reader log the refusal (the reader's box goes to
    // the terminal without a display) and end as usual.
    int exitCode;
};

const Program kPrograms[] = {
    {"MopperDaily", "Mopper", {QStringLiteral("/DAILY")}, false, 0},
    {"MopperSuperclean", "Mopper", {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/QUIET")}, false, 0},
    {"Ferro", "Ferro", {}, false, 0},
    {"Zelk32", "ZELK32", {}, true, 1},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class BlankSysPaths : public ::testing::TestWithParam<Program> {};

TEST_P(BlankSysPaths, RefusedWithTheEntrysNameAndNothingWritten) {
    const Program& c = GetParam();
    const QString program = ServerBoard::binDir() + QLatin1Char('/') + QLatin1String(c.binary);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString cwd = scratch.path() + QStringLiteral("/cwd");
    for (const char* f : {"cwd", "home", "run"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(QLatin1String(f)));
    {
        QFile table(cwd + QStringLiteral("/SYSPATHS.CFG"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(QByteArray(400, '\0'));
    }
    const auto rootBefore = rootFiles();

    QProcessEnvironment env = headlessEnvironment(scratch.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), scratch.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("ZELK_WINDOWS"), scratch.path() + QStringLiteral("/run/windows"));
    env.insert(QStringLiteral("ZELK_REGISTRY"), scratch.path() + QStringLiteral("/run/registry.txt"));
    env.insert(QStringLiteral("ZELK_BIN"), ServerBoard::binDir());
    // The current folder lies on drive C:, so a rooted name would have a
    // drive root to reach.
    env.insert(QStringLiteral("ZELK_DRIVE_C"), scratch.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(program, c.args);
    ASSERT_TRUE(p.waitForStarted(30000));

    const QString log = cwd + QStringLiteral("/Z32ERROR.LOG");
    auto logHolds = [&](const char* text) {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    };
    const char* refusal = "SYSPATHS.CFG names no main directory: its main entry is blank.";
    ASSERT_TRUE(p.waitForFinished(60000));
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    if (c.toErrorOutput)
        EXPECT_TRUE(err.contains(refusal)) << err.toStdString();
    else
        EXPECT_TRUE(logHolds(refusal)) << err.toStdString();

    // The current folder holds the table and at most the error log.
    QStringList expected{QStringLiteral("SYSPATHS.CFG")};
    if (QFileInfo::exists(log)) expected << QStringLiteral("Z32ERROR.LOG");
    EXPECT_EQ(QDir(cwd).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name),
              expected);
    EXPECT_EQ(rootFiles(), rootBefore);
}

INSTANTIATE_TEST_SUITE_P(Programs, BlankSysPaths, ::testing::ValuesIn(kPrograms),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
