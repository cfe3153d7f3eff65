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
#include "shared/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerBoard.h"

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
    // The event moved to 10:01; the server's clock starts at 10:00:30.
    editThenOk([](QWidget* d) {
        d->findChild<QLineEdit*>(QStringLiteral("evttime"))->setText(QStringLiteral("10:1"));
        d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    ASSERT_EQ(stored().evttime, QStringLiteral("10:01"));

    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("ZELK_CLOCK"), QStringLiteral("2026-12-14T10:00:30"));
    server.setProcessEnvironment(env);
    server.setWorkingDirectory(board.path(QStringLiteral("main")));
    server.start(qEnvironmentVariable("ZELK_BIN") + QStringLiteral("/ZELK32"), {});
    ASSERT_TRUE(server.waitForStarted(10000));
    auto log = [&board] { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); };
    ASSERT_TRUE(pumpUntil([&] { return log().contains(QLatin1String(" Loaded")); }, 20000))
        << server.readAllStandardError().toStdString();

    // The dialog is opened before the run and its OK pressed after it,
    // inside the minute, with the date box untouched.
    QString shownDate;
    editThenOk([&](QWidget* d) {
        shownDate = d->findChild<QLineEdit*>(QStringLiteral("evtdate"))->text();
        EXPECT_TRUE(pumpUntil([&] { return stored().evtdate == QLatin1String("261214"); }, 45000));
        d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    });
    EXPECT_EQ(shownDate, QStringLiteral("261213"));
    EXPECT_EQ(stored().evtdate, QStringLiteral("261214"));
    EXPECT_EQ(stored().evttime, QStringLiteral("10:01"));

    // The rest of the minute passes without a second run.
    EXPECT_TRUE(pumpUntil([&] { return board.exists(QStringLiteral("main/STAMP.TXT")); }, 10000));
    pumpUntil([] { return false; }, 4000);
    EXPECT_EQ(log().count(QLatin1String("Event Executed")), 1);
    EXPECT_EQ(board.read(QStringLiteral("main/STAMP.TXT")), QByteArray("ran\r\n"));

    ::kill(pid_t(server.processId()), SIGTERM);
    EXPECT_TRUE(server.waitForFinished(15000));
}
