// Without a display the terminal is where the server says what happens: its
// own lines, not the notices of Qt's offscreen platform about windows that
// nobody sees.
#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace
