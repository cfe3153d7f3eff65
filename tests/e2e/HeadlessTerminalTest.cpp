// Without a display the terminal is where the server says what happens: its
// own lines, not the notices of Qt's offscreen platform about windows that
// nobody sees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/ServerProcess.h"

namespace {

TEST(HeadlessTerminal, TheTerminalShowsTheServersOwnLinesOnly) {
    ServerBoard board;
    board.prepareForServer();
    ServerProcess server(board);
    ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(pid_t(server.process.processId()), SIGTERM), 0);
    ASSERT_TRUE(server.process.waitForFinished(30000));
    const QByteArray said = server.process.readAllStandardError();
    EXPECT_TRUE(said.contains("ZELK32: SIGTERM: shutting down.\n")) << said.toStdString();
    EXPECT_FALSE(said.contains("propagateSizeHints")) << said.toStdString();
    EXPECT_FALSE(said.contains("This plugin does not support")) << said.toStdString();
}

// What the server said on its error output until `done` held (or 20 s passed).
QByteArray saidUntil(QProcess& process, const std::function<bool(const QByteArray&)>& done) {
    QByteArray said;
    pumpUntil(
        [&] {
            said += process.readAllStandardError();
            return done(said);
        },
        20000);
    return said;
}

// Ends the server as a service manager would and gives the rest of what it said.
QByteArray stop(QProcess& process) {
    EXPECT_EQ(::kill(pid_t(process.processId()), SIGTERM), 0);
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.readAllStandardError();
}

// The one-time advice that the main directory is not in the registry's Path:
// without a display it is a line on the terminal, marked as given in
// ZELK32.CFG once it was, and not given again.
TEST(HeadlessTerminal, ThePathAdviceReachesTheTerminalOnce) {
    ServerBoard board;
    Zelk32Cfg cfg = board.prepareForServer();
    cfg.pathchecked = 0;
    board.writeServerCfg(cfg);
    QFile reg(board.runtimeDir() + QStringLiteral("/registry.txt"));
    ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
    reg.write("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
              "Path=sz:/usr/bin;/bin\n");
    reg.close();
    const QByteArray advice =
        "ZELK32: [ZELK - Path Information] Your ZELK directory was not found in your Windows path statement.";
    const auto marked = [&] { return board.read(QStringLiteral("main/ZELK32.CFG")).at(130) == 1; };
    {
        ServerProcess server(board);
        ASSERT_TRUE(server.start()) << server.process.readAllStandardError().toStdString();
        QByteArray said = saidUntil(server.process, [&](const QByteArray& s) { return s.contains(advice) && marked(); });
        EXPECT_TRUE(said.contains(advice)) << said.toStdString();
        EXPECT_TRUE(marked());
        said += stop(server.process);
        EXPECT_EQ(said.count("[ZELK - Path Information]"), 1) << said.toStdString();
    }
    ServerProcess again(board);
    ASSERT_TRUE(again.start()) << again.process.readAllStandardError().toStdString();
    const QByteArray said = stop(again.process);
    EXPECT_FALSE(said.contains("[ZELK - Path Information]")) << said.toStdString();
}

// A setting the server cannot read is said once on the terminal, with what
// is used instead, and the server runs on that: the system clock for a
// ZELK_CLOCK that is no time, the answers it can read of ZELK_TEST_ANSWERS,
// /tmp for a TMPDIR that names no folder (of which nothing is made), a
// private folder under the temporary folder for a runtime folder that is
// unset or names no folder. That private folder is Qt's runtime folder too:
// Qt neither says that XDG_RUNTIME_DIR is unset nor makes a folder of its
// own, beside it or in the host's root (run as root, /runtime-root).
TEST(HeadlessTerminal, UnreadableSettingsAreSaidOnceEach) {
    struct Case {
        const char* what;
        const char* tmp;      // TMPDIR below the scratch folder
        const char* runtime;  // XDG_RUNTIME_DIR below it; nullptr: unset
        const char* clock;    // nullptr: unset
        const char* answers;  // nullptr: unset
        const char* locks;    // where the lock is: "own" (<TMPDIR>/zelk-<uid>) or the runtime folder given
        std::vector<QByteArray> said;  // each once; <s> is the scratch folder, <own> the private folder
    };
    const QByteArray uid = QByteArray::number(::getuid());
    const std::vector<Case> cases = {
        {"a clock that is no time, a runtime folder that is not there", "/tmp", "/gone", "garbage", nullptr, "own",
         {"ZELK32: ZELK_CLOCK=\"garbage\" is no time of the form yyyy-MM-ddTHH:mm:ss; the system clock is used.\n",
          "ZELK32: XDG_RUNTIME_DIR=\"<s>/gone\" names no folder; <own> is used.\n"}},
        {"an empty clock, no runtime folder, an answer that names none", "/tmp", nullptr, "", "Yes,Maybe,No", "own",
         {"ZELK32: ZELK_CLOCK=\"\" names nothing; the system clock is used.\n",
          "ZELK32: ZELK_TEST_ANSWERS=\"Yes,Maybe,No\" holds Maybe, which names none of Yes, No, Ok, Cancel, Retry; "
          "it is left out.\n"}},
        {"a temporary folder that is not there", "/nowhere/deeper", "/runtime", nullptr, nullptr, "/runtime",
         {"ZELK32: TMPDIR=\"<s>/nowhere/deeper\" names no folder; /tmp is used.\n"}},
    };
    const bool rootRuntimeBefore = QFileInfo::exists(QStringLiteral("/runtime-root"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerBoard board;
        board.prepareForServer();
        const QString scratch = board.runtimeDir() + QStringLiteral("/env");
        ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/tmp")));
        ASSERT_TRUE(QDir().mkpath(scratch + QStringLiteral("/runtime")));
        ::chmod(QFile::encodeName(scratch + QStringLiteral("/runtime")).constData(), 0700);
        const QString own = scratch + QLatin1String(c.tmp) + QStringLiteral("/zelk-") + QString::fromLatin1(uid);
        QProcessEnvironment env = ServerProcess::environment(QString::fromLatin1(c.answers ? c.answers : ""));
        env.insert(QStringLiteral("TMPDIR"), scratch + QLatin1String(c.tmp));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (c.runtime) env.insert(QStringLiteral("XDG_RUNTIME_DIR"), scratch + QLatin1String(c.runtime));
        if (c.clock) env.insert(QStringLiteral("ZELK_CLOCK"), QString::fromLatin1(c.clock));
        QProcess server;
        ASSERT_TRUE(ServerProcess::startIn(server, board, env)) << server.readAllStandardError().toStdString();
        const QString locks = QLatin1String(c.locks) == QLatin1String("own") ? own : scratch + QLatin1String(c.locks);
        EXPECT_TRUE(QFile::exists(locks + QStringLiteral("/ZELK32.lock")));
        const QByteArray said = stop(server);
        for (QByteArray line : c.said) {
            line.replace("<own>", QFile::encodeName(own)).replace("<s>", QFile::encodeName(scratch));
            EXPECT_EQ(said.count(line), 1) << line.toStdString() << " in:\n" << said.toStdString();
        }
        EXPECT_FALSE(said.contains("QStandardPaths")) << said.toStdString();
        EXPECT_FALSE(said.contains("XDG_RUNTIME_DIR not set")) << said.toStdString();
        // The private folder is the account's alone, as Qt wants its runtime folder.
        if (QLatin1String(c.locks) == QLatin1String("own")) {
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        // Nothing is made of a folder that is not there, nor beside the
        // programs' own, nor in the host's root.
        EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("/gone")));
        EXPECT_FALSE(QFileInfo::exists(scratch + QStringLiteral("/nowhere")));
        EXPECT_EQ(QDir(scratch + QStringLiteral("/tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QLatin1String(c.locks) == QLatin1String("own") ? QStringList{QStringLiteral("zelk-") + QString::fromLatin1(uid)}
                                                                 : QStringList{});
        if (!rootRuntimeBefore) {
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/runtime-root")));
        }
    }
}

}  // namespace
