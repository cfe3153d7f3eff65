// A test's board ends what still runs on it - with everything that started,
// wherever that runs - before its folder goes: a program left behind would
// write wherever its paths then lead.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <memory>

#include "platform/Process.h"
#include "tests/common/TempBoard.h"

namespace {

TEST(BoardEnd, WhatRunsOnTheBoardEndsBeforeItsFolderGoes) {
    auto board = std::make_unique<TempBoard>();
    const QString root = board->root();
    // Not a child of the test: a program of the board the server started.
    // It starts one more program in a folder outside the board.
    qint64 pid = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"),
                                        {QStringLiteral("-c"),
                                         QStringLiteral("(cd / && exec sleep 600) & echo $! > CHILD.TXT; exec sleep 600")},
                                        board->path(QStringLiteral("main")), &pid));
    QDeadlineTimer deadline(30000);
    qint64 child = 0;
    while (child == 0 && !deadline.hasExpired()) {
        QFile f(board->path(QStringLiteral("main"), QStringLiteral("CHILD.TXT")));
        if (f.open(QIODevice::ReadOnly)) child = f.readAll().trimmed().toLongLong();
        if (child == 0) QThread::msleep(10);
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(plat::isProcessAlive(pid));
    ASSERT_TRUE(plat::isProcessAlive(child));

    board.reset();
    EXPECT_FALSE(plat::isProcessAlive(pid));
    EXPECT_FALSE(plat::isProcessAlive(child));
    EXPECT_FALSE(QFileInfo::exists(root));
}

}  // namespace
