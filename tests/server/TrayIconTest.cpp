// The tray icon through a recording tray: pictures and tips that follow the
// server state, the tip field's 64 bytes, the throttled extended tooltip,
// double-click and right-click with and without an open editor, the tray
// menu, and hiding the minimised window.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "platform/Clock.h"
#include "server/console/StatusConsole.h"
#include "server/console/StatusPanel.h"
#include "server/console/TrayIcon.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/TempBoard.h"

namespace {

// A tray that refuses as the shell does and notes every call.
class RecordingTray : public TrayBackend {
public:
    struct Call {
        QString op;
        int icon;
        QString tip;
    };
    bool add(const TrayIconData& d) override { return note(QStringLiteral("add"), d, !shown_, true); }
    bool modify(const TrayIconData& d) override { return note(QStringLiteral("modify"), d, shown_, true); }
    bool remove(const TrayIconData& d) override { return note(QStringLiteral("remove"), d, shown_, false); }
    bool shown() const override { return shown_; }
    void lose() { shown_ = false; }  // the desktop's tray restarted

    QList<Call> calls;
    TrayIconData last;

private:
    bool note(const QString& op, const TrayIconData& d, bool accepted, bool shownAfter) {
        calls << Call{op, d.hIcon, d.tip()};
        last = d;
        if (accepted) shown_ = shownAfter;
        return accepted;
    }
    bool shown_ = false;
};

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        MainConfig = rec::freshRecord<MainCfg>();
        MainConfig.maxchannelno = 2;
        ServerConfig.mintotray = 1;
        ServerState = StateOnline;
        DialogOpen = false;
        StartTime = testNow().addSecs(-(2 * 86400 + 3 * 3600 + 4 * 60 + 5));
        qint16 flag = 0;
        for (qint16 n = 0; n <= 2; ++n) PutControlDat(n, idleNode(0), flag);
        window_ = makeServerWindow();
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
        auto t = std::make_unique<RecordingTray>();
        tray_ = t.get();
        console()->tray().setBackend(std::move(t));
    }
    void TearDown() override {
        window_.reset();
        DialogOpen = false;
    }
    StatusConsole* console() const { return StatusConsole::of(window_.get()); }
    TrayIcon& icon() const { return console()->tray(); }
    void notify(int code) const { tray_->notify(code); }

    TempBoard board_;
    std::unique_ptr<frmMain> window_;
    RecordingTray* tray_ = nullptr;
};

TEST_F(TrayIconTest, CheckIconShowsTheStateAndBringsALostIconBack) {
    const struct {
        int state;
        int icon;
        const char* tip;
    } cases[] = {{StateStopped, 102, "ZELK32 - Stopped"}, {StateOnline, 101, "ZELK32 - Online"}, {StateOffline, 103, "ZELK32 - Offline"}};
    for (const auto& c : cases) {
        ServerState = c.state;
        tray_->calls.clear();
        EXPECT_EQ(icon().CheckIcon(), 1);
        // The first add puts the icon there; after that add is refused and the icon is modified.
        const RecordingTray::Call& last = tray_->calls.last();
        EXPECT_EQ(last.icon, c.icon);
        EXPECT_EQ(last.tip, QLatin1String(c.tip));
        EXPECT_EQ(last.op, c.state == StateStopped ? QStringLiteral("add") : QStringLiteral("modify"));
    }
    tray_->lose();
    tray_->calls.clear();
    EXPECT_EQ(icon().CheckIcon(), 1);
    ASSERT_EQ(tray_->calls.size(), 1);
    EXPECT_EQ(tray_->calls[0].op, QStringLiteral("add"));

    for (const int state : {StateLoading, StateUnloading}) {
        ServerState = state;
        tray_->calls.clear();
        EXPECT_EQ(icon().CheckIcon(), 0);
        EXPECT_TRUE(tray_->calls.isEmpty());
    }
}

TEST_F(TrayIconTest, RecordAndTipField) {
    EXPECT_EQ(icon().AddIcon(QStringLiteral("ZELK32 - Online"), 101), 1);
    const TrayIconData& d = tray_->last;
    EXPECT_EQ(d.cbSize, 88);
    EXPECT_EQ(d.uID, 1);
    EXPECT_EQ(d.uFlags, 7);
    EXPECT_EQ(d.uCallbackMessage, 512);
    EXPECT_EQ(d.szTip, QByteArray("ZELK32 - Online") + '\0' + QByteArray(64 - 16, ' '));
    EXPECT_EQ(icon().AddIcon(QStringLiteral("again"), 101), 0) << "the icon is already there";

    // -1 keeps the picture; a long tip is cut at 64 bytes.
    const QString longTip = QString(70, QLatin1Char('x'));
    EXPECT_EQ(icon().ModifyIcon(longTip, -1), 1);
    EXPECT_EQ(tray_->last.hIcon, 101);
    EXPECT_EQ(tray_->last.szTip, QByteArray(64, 'x'));
    EXPECT_EQ(tray_->last.tip(), QString(64, QLatin1Char('x')));

    EXPECT_EQ(icon().RemoveIcon(), 1);
    EXPECT_EQ(icon().RemoveIcon(), 0);
    EXPECT_EQ(icon().ModifyIcon(QString(), 102), 0);
}

TEST_F(TrayIconTest, MouseOverRebuildsTheTipAtMostOnceASecond) {
    icon().AddIcon(QStringLiteral("ZELK32 - Online"), 101);
    window_->tipTicks() = 0;
    tray_->calls.clear();
    notify(TrayMouseOver);
    EXPECT_TRUE(tray_->calls.isEmpty()) << "TipTicks 0: unchanged";

    window_->Timer1_Timer();
    notify(TrayMouseOver);
    ASSERT_EQ(tray_->calls.size(), 1);
    EXPECT_EQ(tray_->calls[0].op, QStringLiteral("modify"));
    EXPECT_EQ(tray_->calls[0].icon, 101);
    EXPECT_EQ(tray_->calls[0].tip, QStringLiteral("ZELK32 - Online\r\nSysOp Pager: Off\r\nUptime: 2d 3h 4m 5s"));
    EXPECT_EQ(window_->tipTicks(), 0);

    // 0, 1 ... 10, then 0 again for one tick.
    for (int i = 0; i < 11; ++i) window_->Timer1_Timer();
    EXPECT_EQ(window_->tipTicks(), 0);
    tray_->calls.clear();
    notify(TrayMouseOver);
    EXPECT_TRUE(tray_->calls.isEmpty());

    board_.write(QStringLiteral("main/PAGER.FLG"), "On\r\n");
    ServerState = StateOffline;
    window_->Timer1_Timer();
    notify(TrayMouseOver);
    ASSERT_EQ(tray_->calls.size(), 1);
    EXPECT_TRUE(tray_->calls[0].tip.startsWith(QStringLiteral("ZELK32 - Offline\r\nSysOp Pager: On\r\n")));

    // Only the tray's own notices count: a mouse move with a vertical position is ignored.
    window_->Timer1_Timer();
    tray_->calls.clear();
    icon().Form_MouseMove(0, 0, 512 * twipsPerPixelX(window_.get()), 15);
    EXPECT_TRUE(tray_->calls.isEmpty());
    icon().Form_MouseMove(0, 0, 512 * twipsPerPixelX(window_.get()), 0);
    EXPECT_EQ(tray_->calls.size(), 1);
}

TEST_F(TrayIconTest, DoubleClickTogglesTheWindow) {
    window_->show();
    DebugPane::instance().append(QStringLiteral("first line"));
    DebugPane::instance().append(QStringLiteral("last line"));
    window_->debugPane()->moveCursor(QTextCursor::Start);

    notify(TrayLeftDoubleClick);
    EXPECT_TRUE(window_->isMinimized());
    EXPECT_TRUE(window_->isHidden());

    notify(TrayLeftDoubleClick);
    EXPECT_FALSE(window_->isMinimized());
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->debugPane()->textCursor().atEnd());
}

TEST_F(TrayIconTest, AnOpenEditorKeepsTheTrayFromActing) {
    window_->show();
    DialogOpen = true;
    notify(TrayLeftDoubleClick);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(window_->isMinimized());
    notify(TrayRightButtonUp);
    EXPECT_FALSE(icon().menu()->isVisible());

    DialogOpen = false;
    notify(TrayRightButtonUp);
    EXPECT_TRUE(icon().menu()->isVisible());
    icon().menu()->hide();
}

TEST_F(TrayIconTest, StateCommandsChangeThePictureAndTheMenu) {
    const QStringList expected = {"Server Start", "Server Stop", "Server Offline", "", "Local Login", "Turn Pager On", "",
                                  "Today's Callers", "Who's Online", "View BBS Log", "View ZELK32 Log", "", "Exit"};
    QStringList captions;
    for (QAction* a : icon().menu()->actions()) captions << (a->isSeparator() ? QString() : a->text());
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(icon().menu()->title(), QStringLiteral("Tray Options"));

    icon().AddIcon(QStringLiteral("ZELK32 - Online"), 101);
    const struct {
        int item;
        int icon;
        int state;
        bool start, stop, offline;
    } cases[] = {{2, 103, StateOffline, true, true, false}, {1, 102, StateStopped, true, false, true}, {0, 101, StateOnline, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        tray_->calls.clear();
        icon().item(c.item)->trigger();
        EXPECT_EQ(ServerState, c.state);
        ASSERT_EQ(tray_->calls.size(), 1);
        EXPECT_EQ(tray_->calls[0].op, QStringLiteral("modify"));
        EXPECT_EQ(tray_->calls[0].icon, c.icon);
        EXPECT_EQ(tray_->calls[0].tip, QString()) << "the state commands leave the tip empty";
        EXPECT_EQ(icon().item(0)->isEnabled(), c.start);
        EXPECT_EQ(icon().item(1)->isEnabled(), c.stop);
        EXPECT_EQ(icon().item(2)->isEnabled(), c.offline);
    }

    // The pager item follows the flag with the Tools entry.
    icon().item(5)->trigger();
    EXPECT_TRUE(board_.exists(QStringLiteral("main/PAGER.FLG")));
    EXPECT_EQ(icon().item(5)->text(), QStringLiteral("Turn Pager Off"));
    EXPECT_EQ(console::findAction(window_.get(), QStringLiteral("mnuToolsPager"))->text(), QStringLiteral("Turn &Pager Off"));
    EXPECT_TRUE(console()->panel().pager().isOn());
    icon().item(5)->trigger();
    EXPECT_FALSE(board_.exists(QStringLiteral("main/PAGER.FLG")));
    EXPECT_EQ(icon().item(5)->text(), QStringLiteral("Turn Pager On"));
}

TEST_F(TrayIconTest, MinimisedWindowHidesOnlyWithAnIconToComeBackBy) {
    const struct {
        const char* name;
        qint16 mintotray;
        bool icon;
        bool hidden;
    } cases[] = {
        {"tray icon", 1, true, true},
        {"no tray setting", 0, false, false},
        {"tray setting but no tray on this desktop", 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConfig.mintotray = c.mintotray;
        if (c.icon)
            icon().AddIcon(QStringLiteral("ZELK32 - Online"), 101);
        else
            icon().RemoveIcon();
        WindowData.Minimized = 0;
        window_->showNormal();
        window_->showMinimized();
        QCoreApplication::processEvents();
        EXPECT_EQ(WindowData.Minimized, 1);
        EXPECT_EQ(window_->isHidden(), c.hidden);
        window_->showNormal();
        EXPECT_EQ(WindowData.Minimized, 0);
    }

    // While loading nothing is recorded.
    ServerState = StateLoading;
    window_->showMinimized();
    EXPECT_EQ(WindowData.Minimized, 0);
}

TEST_F(TrayIconTest, ExitFromTheTrayShutsTheServerDown) {
    QSignalSpy ended(window_.get(), &frmMain::ended);
    icon().item(12)->trigger();
    EXPECT_EQ(ended.count(), 1);
}

}  // namespace
