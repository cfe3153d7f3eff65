// The console menus on the real main window: their place in the menu bar,
// the Settings editor followed by the rebuilt Shortcuts menu, Shift+F3, the
// who's-online view in the text window, and the start-up and timer hooks
// that run the startup programs, the triggers and the updater.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTimer>

#include "platform/Clock.h"
#include "server/console/ShortcutsMenu.h"
#include "server/jobs/TimedJobs.h"
#include "server/console/ToolsWiring.h"
#include "server/console/StatusConsole.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

// Builds one 392-byte shortcut record: the description in the 40 bytes at offset 0, the command in
// the 250 bytes at offset 40, and the run-minimized flag as a 16-bit value at offset 370.
QByteArray shortcut(const QByteArray& description, const QByteArray& command, qint16 runminimized = 0) {
    return ByteImage(392).text(0, 40, description).text(40, 250, command).i16(370, runminimized);
}

class ToolsMainWindowTest : public ::testing::Test {
protected:
    // Each test starts from idle server globals and a freshly made main window, so no state
    // carries over from an earlier test.
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        setIdleServerGlobals();
        window_ = makeServerWindow();
        // The timers stay still; the test calls what they call.
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
    }
    void TearDown() override { window_.reset(); }

    // Searches every action under the menu bar, nested menus included, and returns the first one
    // with this object name that has no submenu. Skipping actions with a submenu means a menu
    // title that shares the name is never returned; the result is nullptr when nothing matches.
    QAction* find(const char* name) const {
        for (QAction* a : window_->menuBar()->findChildren<QAction*>(QLatin1String(name)))
            if (!a->menu()) return a;
        return nullptr;
    }

    toolstest::ToolBoard board_;
    std::unique_ptr<frmMain> window_;
};

TEST_F(ToolsMainWindowTest, MenusStandInTheMenuBarInOrder) {
    QStringList captions;
    QStringList popups;
    // Visible actions are the menu bar's captions, and hidden ones are the pop-up menus, so each
    // action is sorted into one of the two lists by its visibility.
    for (QAction* a : window_->menuBar()->actions()) (a->isVisible() ? captions : popups) << a->text();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Settings"),
                                     QStringLiteral("&Tools"), QStringLiteral("Sh&ortcuts"), QStringLiteral("&Window"),
                                     QStringLiteral("&Help")}));
    // The pop-up menus stand there unseen, where assistive technology finds
    // the menus, with their entries.
    popups.sort();
    EXPECT_EQ(popups, (QStringList{QStringLiteral("Debug Options"), QStringLiteral("Node Information"),
                                   QStringLiteral("Tray Options")}));
    // Walks the accessibility tree and keeps only the "Node Information" item whose single child
    // is its menu. It collects that menu's entry names to show that the hidden pop-up can still be
    // reached this way.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window_->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList reached;
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* item = bar->child(i);
        if (!item || item->text(QAccessible::Name) != QLatin1String("Node Information") || item->childCount() != 1) continue;
        QAccessibleInterface* menu = item->child(0);
        for (int k = 0; menu && k < menu->childCount(); ++k) reached << menu->child(k)->text(QAccessible::Name);
    }
    EXPECT_TRUE(reached.contains(QStringLiteral("Show Node Window"))) << reached.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(reached.contains(QStringLiteral("Reset Node"))) << reached.join(QLatin1Char('|')).toStdString();
    for (const char* name : {"mnuViewWhosOnline", "mnuViewCallers", "mnuSettingsShortcuts", "mnuToolsPager",
                             "mnuToolsDosSetmoor", "mnuHelpAbout", "mnuShortCutsArray8"})
        EXPECT_NE(find(name), nullptr) << name;
}

TEST_F(ToolsMainWindowTest, ShortcutsEditorFromTheSettingsMenuRebuildsTheShortcutsMenu) {
    // The test stops here if installTool gives back an empty string, because every later step
    // depends on the tool being in place.
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/TOOL3.EXE")).isEmpty());
    window_->hooks().LoadShortcuts();
    ShortcutsMenu* shortcuts = StatusConsole::of(window_.get())->menus().shortcuts;
    EXPECT_FALSE(shortcuts->menuVisible());  // no ZELK32SH.DAT yet

    // The sysop fills in shortcut 3 while the editor is open.
    bool dialogOpen = false;
    {
        // The callback runs while the modal editor is up. It records DialogOpen at that moment and
        // writes the third record at offset 2 * 392 = 784, then closes the editor. The inner scope
        // makes sure the ModalWait is gone before the checks run.
        ModalWait editor({}, [&](QWidget* e) {
            dialogOpen = DialogOpen;
            board_.patch(QStringLiteral("main/ZELK32SH.DAT"), 2 * 392, shortcut("Third tool", "TOOL3.EXE"));
            e->close();
        });
        find("mnuSettingsShortcuts")->trigger();
    }
    EXPECT_TRUE(dialogOpen);
    EXPECT_FALSE(DialogOpen);
    EXPECT_TRUE(shortcuts->menuVisible());
    // Entry indexes start at zero, so entry 2 is the record written at offset 784.
    EXPECT_TRUE(shortcuts->entry(2)->isVisible());
    EXPECT_EQ(shortcuts->entry(2)->text(), QStringLiteral("Third tool"));

    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Shift+F3 runs shortcut 3, so the call that is recorded must be the command stored in that
    // record.
    QTest::keyClick(window_.get(), Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(board_.waitForCalls(1));
    EXPECT_EQ(board_.calls()[0].program, QStringLiteral("TOOL3.EXE"));
}

TEST_F(ToolsMainWindowTest, WhosOnlineOpensTheTextWindow) {
    Node busy = idleNode(2400);
    busy.status = QStringLiteral("Main Menu");
    busy.usernumber = 5;
    busy.handle = QStringLiteral("Caller");
    qint16 flag = 0;
    // Writes the busy node as node 1. The listing is expected to show the node number and user
    // number padded to fixed widths, followed by the handle.
    PutControlDat(1, busy, flag);
    find("mnuViewWhosOnline")->trigger();
    QDialog* shown = nullptr;
    for (QDialog* d : window_->findChildren<QDialog*>())
        if (d->windowTitle() == QLatin1String("ZELK - Who's Online")) shown = d;
    ASSERT_NE(shown, nullptr);
    const QString text = shown->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("   1      5 Caller"))) << str(text);
}

TEST_F(ToolsMainWindowTest, HooksRunStartupProgramsTriggersAndTheUpdater) {
    ASSERT_FALSE(board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("main/START.EXE")).isEmpty());
    ASSERT_FALSE(board_.installTool(QStringLiteral("Z32Update.exe"), QStringLiteral("main/Z32Update.exe")).isEmpty());
    // Builds a 354-byte startup record with the program name in the 250 bytes at offset 0 and its
    // arguments in the 80 bytes at offset 250. The single argument "boot" is expected to reach the
    // call unchanged.
    board_.write(QStringLiteral("main/ZELK32ST.DAT"), ByteImage(354).text(0, 250, "START.EXE").text(250, 80, "boot"));
    window_->hooks().RunStartupPrograms();
    ASSERT_TRUE(board_.waitForCalls(1));
    EXPECT_EQ(board_.calls()[0].args, QStringList{QStringLiteral("boot")});

    // A kill file for a node that does not run: gone, and the node list is filled.
    board_.write(QStringLiteral("main/KILLNODE.2"), "");
    window_->nodeList()->clear();
    window_->hooks().RunTriggers();
    EXPECT_FALSE(board_.exists(QStringLiteral("main/KILLNODE.2")));
    EXPECT_GT(window_->nodeList()->count(), 0);

    ServerConfig.updatetype = 2;
    ServerConfig.updatefreq = 1;
    // A check date of "000000" with a frequency of 1 makes the update due on this tick. The /TYPE=
    // argument is expected to carry updatetype.
    ServerConfig.updatecheckdate = QStringLiteral("000000");
    window_->hooks().UpdaterTick();
    ASSERT_TRUE(board_.waitForCalls(2));
    EXPECT_EQ(board_.calls()[1].args, (QStringList{QStringLiteral("/QUIET"), QStringLiteral("/TYPE=2")}));
}

TEST_F(ToolsMainWindowTest, SettingsEditorFollowUpOffersAutomaticNodeSetupExactlyWhenNodesAreNotSetUpAtStart) {
    QAction* setup = find("mnuSettingsAutoNodeSetup");
    ASSERT_NE(setup, nullptr);
    // Before each run, the entry is set to the opposite of the expected result, so only the
    // editor's follow-up can make the check pass. The last 0 also checks that the entry is
    // switched back on after having been off.
    for (const qint16 autoconfig : {0, 1, 0}) {
        SCOPED_TRACE(autoconfig);
        ServerConfig.autoconfig = autoconfig;
        setup->setEnabled(autoconfig != 0);
        {
            ModalWait editor({}, [](QWidget* e) { e->close(); });
            find("mnuSettingsZelk32")->trigger();
        }
        EXPECT_EQ(setup->isEnabled(), autoconfig == 0);
    }
}

// The listing service's one minute count and its label, with the answer
// and the clock given by the test.
class ListingServiceWindowTest : public ToolsMainWindowTest {
protected:
    void SetUp() override {
        ToolsMainWindowTest::SetUp();
        // The fixed clock supplies the time printed in the label, 10:20:30.
        plat::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
        TimedJobs& jobs = TimedJobs::instance();
        jobs.setLodestarTicks(0);
        savedFetch_ = jobs.fetchListing;
        // The stub counts each request and answers "0" with success, so no network is used. The
        // original is saved first and restored in TearDown.
        jobs.fetchListing = [this](const QString&, QString& body, qint32&, QString&) {
            ++requests;
            body = QStringLiteral("0");
            return true;
        };
        // Saved to the configuration because the minute timer rereads the settings instead of
        // using ServerConfig directly.
        ServerConfig.lodestarenable = 0;
        ServerConfig.lodestarusername = QStringLiteral("sysop");
        ServerConfig.lodestarpassword = QStringLiteral("secret");
        SaveCfg();
    }
    void TearDown() override {
        TimedJobs::instance().fetchListing = savedFetch_;
        plat::Clock::reset();
        ToolsMainWindowTest::TearDown();
    }
    // The listing switched on in the settings, as the minute timer rereads them.
    void switchOn() {
        ServerConfig.lodestarenable = 1;
        SaveCfg();
    }
    QString label() const { return window_->findChild<QLabel*>(QStringLiteral("lblLodestar"))->text(); }

    int requests = 0;
    std::function<bool(const QString&, QString&, qint32&, QString&)> savedFetch_;
};

TEST_F(ListingServiceWindowTest, FirstAttemptComesAMinuteAfterSwitchingOnAndTheMenuRestartsTheCount) {
    window_->hooks().UpdateLodestar();  // start-up, listing off
    EXPECT_EQ(label(), QStringLiteral("Lodestar: Disabled"));
    switchOn();
    // The first tick after the listing is switched on makes the first request.
    window_->Timer3_Timer();
    EXPECT_EQ(requests, 1);

    // Two more ticks make no request. The menu command then requests at once and restarts the
    // count, so ticks 1 to 4 after it add nothing and tick 5 brings the third request.
    window_->Timer3_Timer();
    window_->Timer3_Timer();
    find("mnuToolsLodestar")->trigger();  // restarts the five minutes
    EXPECT_EQ(requests, 2);
    for (int minute = 1; minute <= 5; ++minute) {
        window_->Timer3_Timer();
        EXPECT_EQ(requests, minute < 5 ? 2 : 3) << "minute " << minute;
    }
}

TEST_F(ListingServiceWindowTest, LabelShowsTheOutcomeOfF6) {
    switchOn();
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_F6);
    EXPECT_EQ(requests, 1);
    // The label shows the outcome with the fixed clock's time on an indented second line.
    EXPECT_EQ(label(), QStringLiteral("Lodestar: Successful Update\n            (10:20:30)"));
}

// Hooks that note the panel refreshes; the maintenance runs once, as the
// jobs do when the day's stamp cannot be written.
class MaintenanceHooks : public ConsoleHooks {
public:
    explicit MaintenanceHooks(int& refreshes) : refreshes_(refreshes) {}
    // Gives true only on the first call. At first !ran_ holds and the assignment yields true;
    // after that !ran_ is false and the assignment is skipped by short-circuit evaluation.
    bool DoDailyMaintenance() override { return !ran_ && (ran_ = true); }
    void RefreshStatus() override { ++refreshes_; }

private:
    // Refers to the test's own counter, so the test can read the count after handing ownership of
    // the hooks to the window.
    int& refreshes_;
    bool ran_ = false;
};

TEST_F(ToolsMainWindowTest, PanelsAreRefreshedThirtySecondsAfterAMaintenanceWhoseStampFailed) {
    int refreshes = 0;
    window_->setHooks(std::make_unique<MaintenanceHooks>(refreshes));
    // Only daily maintenance is switched on, so the other jobs on this timer cannot trigger
    // refreshes of their own.
    ServerConfig.dailymaint = 1;
    ServerConfig.eventbatch = 0;
    ServerConfig.zelkevents = 0;
    ServerConfig.monitortimezone = 0;
    MainConfig.maintdate = QStringLiteral("000000");  // the stamp never arrives
    // The refresh count must stay 0 through tick 29, become 1 at tick 30, and stay 1 up to tick
    // 90. This shows the refresh is delayed and happens once, even though the stamp is never
    // written.
    for (int tick = 1; tick <= 90; ++tick) {
        window_->Timer4_Timer();
        EXPECT_EQ(refreshes, tick < 30 ? 0 : 1) << "tick " << tick;
    }
}

}  // namespace
