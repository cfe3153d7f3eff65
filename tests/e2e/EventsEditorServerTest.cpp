// The events editor beside the running server: an event moved to the
// coming minute through the editor runs once in that minute, and OK pressed
// in an edit dialog that was opened before the run keeps the runner's
// last-run date, so the event does not run again.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <csignal>

#include "server/board/EventsEditor.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsBoard.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/OpenWatch.h"
#include "tests/common/ServerBoard.h"
#include "tests/e2e/ServerProcess.h"

TEST(EventsEditorServer, AnEventEditedToTheComingMinuteRunsOnceAndKeepsItsStamp) {
    ServerBoard board;
    board.linkStandins();
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.zelkevents = 1;
    board.writeServerCfg(cfg);
    board.write(QStringLiteral("main/STAMP.BAT"), "@ECHO OFF\r\nECHO ran>>STAMP.TXT\r\n");
    board.write(QStringLiteral("main/EVENTS.CFG"),
                ByteImage(45).text(0, 5, "09:00").text(5, 6, "261213").i16(11, 0).text(13, 32, "STAMP.BAT"));
    auto stored = [&board] { return rec::decodeRecord<EventsCfg>(board.read(QStringLiteral("main/EVENTS.CFG"))); };

    ui::Script script;
    RecordNumber = 1;
    auto editThenOk = [](std::function<void(QWidget*)> act) {
        ModalWait wait(QStringLiteral("zelkeventsedit"), std::move(act), 60000);
        board::zelkeventsedit d(nullptr);
        d.exec();
        EXPECT_TRUE(wait.seen());
    };
    // The event moved to 10:01.
    editThenOk([](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("evttime"))->setText(QStringLiteral("10:1"));
        d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    ASSERT_EQ(stored().evttime, QStringLiteral("10:01"));

    // The dialog is opened before the server starts, on the stroke of the
    // event's minute, and its OK pressed after the run, inside the minute,
    // with the date box untouched.
    QProcess server;
    auto log = [&board] { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); };
    QString shownDate;
    editThenOk([&](QWidget* d) {
        shownDate = d->findChild<QLineEdit*>(QStringLiteral("evtdate"))->text();
        ASSERT_TRUE(ServerProcess::startIn(server, board, ServerProcess::environment({}, QStringLiteral("2026-12-14T10:01:00.000"))))
            << server.readAllStandardError().toStdString();
        EXPECT_TRUE(pumpUntil([&] { return stored().evtdate == QLatin1String("261214"); }, 45000));
        d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    EXPECT_EQ(shownDate, QStringLiteral("261213"));
    EXPECT_EQ(stored().evtdate, QStringLiteral("261214"));
    EXPECT_EQ(stored().evttime, QStringLiteral("10:01"));

    // The runner reads the events every second: its next round in the
    // minute runs nothing again (the start of the round after it shows
    // that round is over).
    EXPECT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("main/STAMP.TXT")); }, 10000));
    {
        OpenWatch rounds(board.path(QStringLiteral("main"), QStringLiteral("EVENTS.CFG")));
        EXPECT_TRUE(rounds.waitForOpen(30000, 2));
    }
    EXPECT_EQ(log().count(QLatin1String("Event Executed")), 1);
    EXPECT_EQ(board.read(QStringLiteral("main/STAMP.TXT")), QByteArray("ran\r\n"));

    ::kill(pid_t(server.processId()), SIGTERM);
    EXPECT_TRUE(server.waitForFinished(15000));
}
