// Without a display the terminal is where the server says what happens: its
// own lines, not the notices of Qt's offscreen platform about windows that
// nobody sees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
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
// ZELK_CLOCK that is no time, a private folder under TMPDIR for a runtime
// folder that does not exist.
TEST(HeadlessTerminal, UnreadableSettingsAreSaidOnceEach) {
    ServerBoard board;
    board.prepareForServer();
    const QString gone = board.runtimeDir() + QStringLiteral("/gone");
    const QString temp = board.runtimeDir() + QStringLiteral("/tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    const QString own = temp + QStringLiteral("/zelk-") + QString::number(::getuid());
    QProcessEnvironment env = ServerProcess::environment({}, QStringLiteral("garbage"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), gone);
    env.insert(QStringLiteral("TMPDIR"), temp);
    QProcess server;
    ASSERT_TRUE(ServerProcess::startIn(server, board, env)) << server.readAllStandardError().toStdString();
    EXPECT_TRUE(QFile::exists(own + QStringLiteral("/ZELK32.lock")));
    EXPECT_FALSE(QFile::exists(gone));
    const QByteArray said = stop(server);
    const QByteArray clock =
        "ZELK32: ZELK_CLOCK=\"garbage\" is no time of the form yyyy-MM-ddTHH:mm:ss; the system clock is used.\n";
    const QByteArray runtime = "ZELK32: XDG_RUNTIME_DIR=\"" + QFile::encodeName(gone) + "\" names no folder; " +
                               QFile::encodeName(own) + " is used.\n";
    EXPECT_EQ(said.count(clock), 1) << said.toStdString();
    EXPECT_EQ(said.count(runtime), 1) << said.toStdString();
}

}  // namespace
