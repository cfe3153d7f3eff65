// The updater: the schedule of the updater timer, the date stored before the
// start, only ever <main>\Z32Update.exe, the "Check For Updates" entry and
// its dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "platform/Clock.h"
#include "server/console/HelpMenu.h"
#include "server/console/Updater.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordFile.h"
#include "shared/ui/Ui.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.updatetype = 3;
        ServerConfig.updatefreq = 1;
        ServerConfig.updatecheckdate = QStringLiteral("000000");
        SaveCfg();
    }

    bool installUpdater() {
        return !board_.installTool(QStringLiteral("Z32Update.exe"), QStringLiteral("main/Z32Update.exe")).isEmpty();
    }
    QString storedDate() const {
        qint16 flag = 0;
        return rec::getRecord<Zelk32Cfg>(board_.path(QStringLiteral("main"), QStringLiteral("ZELK32.CFG")), 1, flag, "test")
            .updatecheckdate;
    }

    toolstest::ToolBoard board_;
};

TEST_F(UpdaterTest, ScheduleTable) {
    const QDate today = testNow().date();  // 2026-12-14
    auto stamp = [](const QDate& d) { return QLocale::c().toString(d, QStringLiteral("yyMMdd")); };
    struct Case {
        const char* name;
        qint16 type, freq;
        QString last;
        QTime at;
        bool due;
    };
    const Case cases[] = {
        {"daily, never started", 3, 1, QStringLiteral("000000"), QTime(5, 48), true},
        {"daily, started today", 3, 1, stamp(today), QTime(5, 48), false},
        {"daily, started yesterday", 3, 1, stamp(today.addDays(-1)), QTime(5, 48), true},
        {"no update type", 0, 1, QStringLiteral("000000"), QTime(5, 48), false},
        {"hourly at 13:37", 1, 0, stamp(today.addDays(-1)), QTime(13, 37), false},
        {"hourly at 14:00", 1, 0, stamp(today.addDays(-1)), QTime(14, 0, 30), true},
        {"hourly at 15:00 after a start today", 1, 0, stamp(today), QTime(15, 0), false},
        {"weekly, six days ago", 2, 2, stamp(today.addDays(-6)), QTime(5, 48), false},
        {"weekly, seven days ago", 2, 2, stamp(today.addDays(-7)), QTime(5, 48), true},
        {"weekly, never started", 2, 2, QStringLiteral("000000"), QTime(5, 48), true},
        {"monthly, 29 days ago", 2, 3, stamp(today.addDays(-29)), QTime(5, 48), false},
        {"monthly, 30 days ago", 2, 3, stamp(today.addDays(-30)), QTime(5, 48), true},
        {"date in the future", 3, 1, stamp(today.addDays(2)), QTime(5, 48), false},
        {"unknown frequency", 3, 7, QStringLiteral("000000"), QTime(5, 48), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig.updatetype = c.type;
        ServerConfig.updatefreq = c.freq;
        ServerConfig.updatecheckdate = c.last;
        EXPECT_EQ(updater::scheduledStartDue(QDateTime(today, c.at)), c.due);
    }
    // A future date holds the start back until the day after it.
    ServerConfig.updatefreq = 1;
    ServerConfig.updatecheckdate = stamp(today.addDays(2));
    EXPECT_FALSE(updater::scheduledStartDue(QDateTime(today.addDays(2), QTime(9, 0))));
    EXPECT_TRUE(updater::scheduledStartDue(QDateTime(today.addDays(3), QTime(9, 0))));
}

TEST_F(UpdaterTest, TickStoresTheDateThenStartsTheUpdaterOncePerDay) {
    ASSERT_TRUE(installUpdater());
    UpdaterTick();
    ASSERT_TRUE(board_.waitForCalls(1));
    const toolstest::Call c = board_.calls()[0];
    EXPECT_EQ(c.program, QStringLiteral("Z32Update.exe"));
    EXPECT_EQ(c.cwd, board_.path(QStringLiteral("main")));
    EXPECT_EQ(c.args, (QStringList{QStringLiteral("/QUIET"), QStringLiteral("/TYPE=3")}));
    EXPECT_EQ(storedDate(), QStringLiteral("261214"));
    EXPECT_EQ(ServerConfig.updatecheckdate, QStringLiteral("261214"));

    // Later that day: nothing.
    plat::Clock::setFixed(testNow().addSecs(3600));
    UpdaterTick();
    QTest::qWait(200);
    EXPECT_EQ(board_.calls().size(), 1);
}

TEST_F(UpdaterTest, TheUpdaterFindsItsDateAlreadyStored) {
    // An updater that copies the server settings as it finds them at its start.
    board_.write(QStringLiteral("main/Z32Update.exe"), "#!/bin/sh\ncp ZELK32.CFG SEEN.CFG\n");
    QFile::setPermissions(board_.path(QStringLiteral("main"), QStringLiteral("Z32Update.exe")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    UpdaterTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board_.exists(QStringLiteral("main/SEEN.CFG")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board_.read(QStringLiteral("main/SEEN.CFG")).size() >= 140; }, 10000));
    EXPECT_EQ(board_.read(QStringLiteral("main/SEEN.CFG")).mid(134, 6), QByteArray("261214"));
}

TEST_F(UpdaterTest, MissingUpdaterStaysSilentStoresNothingAndIsNeverSoughtElsewhere) {
    // A Z32Update.exe in the current folder's search path does not count:
    // only the one in the main directory is started.
    QDir().mkpath(board_.path(QStringLiteral("spare")));
    ASSERT_FALSE(board_.installTool(QStringLiteral("Z32Update.exe"), QStringLiteral("spare/Z32Update.exe")).isEmpty());
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(board_.path(QStringLiteral("spare"))) + ":" + oldPath);
    ui::Script script;
    UpdaterTick();
    mnuHelpUpdate_Click(nullptr);
    qputenv("PATH", oldPath);
    QTest::qWait(200);
    EXPECT_TRUE(board_.calls().isEmpty());
    EXPECT_EQ(storedDate(), QStringLiteral("000000"));
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("Z32 Update"));
    EXPECT_EQ(str(script.asked[0].text),
              str(QStringLiteral("Z32 Update is not installed.\r\nRe-install ZELK32 using the setup package, or\r\n"
                                 "download it at \"") +
                  QLatin1String(help::kDownloadPage) + QStringLiteral("\"")));
}

TEST_F(UpdaterTest, CheckForUpdatesShowsTheDialogWhichStartsTheChosenType) {
    ASSERT_TRUE(installUpdater());
    QWidget owner;
    DialogOpen = false;
    mnuHelpUpdate_Click(&owner);
    auto* d = owner.findChild<frmZ32Update*>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->isModal());
    EXPECT_FALSE(DialogOpen);
    ASSERT_EQ(d->updatetype->count(), 3);
    EXPECT_EQ(d->updatetype->itemText(0), QStringLiteral("Latest Build"));
    EXPECT_EQ(d->updatetype->itemText(1), QStringLiteral("Unofficial and Official Releases"));
    EXPECT_EQ(d->updatetype->currentText(), QStringLiteral("Official Releases"));

    d->updatetype->setCurrentIndex(0);
    d->cmdOk->click();
    ASSERT_TRUE(board_.waitForCalls(1));
    EXPECT_EQ(board_.calls()[0].args, QStringList{QStringLiteral("/TYPE=1")});
    EXPECT_EQ(board_.calls()[0].cwd, board_.path(QStringLiteral("main")));
    // The schedule is not touched by a start from the dialog.
    EXPECT_EQ(storedDate(), QStringLiteral("000000"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return owner.findChild<frmZ32Update*>() == nullptr; }, 30000));
}

}  // namespace
