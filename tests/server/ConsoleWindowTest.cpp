// ZELK32's main window on a fixture board, in the test process: caption,
// start label, statistics, indicators and drives after start-up; the menu
// entries of the optional programs; the log views in the text window; the
// narrow layout across a restart; the Window menu and the debug pane.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "platform/Windows.h"
#include "server/console/About.h"
#include "server/console/DrivePanel.h"
#include "server/console/StatusConsole.h"
#include "server/console/StatusPanel.h"
#include "server/forms/TextDisplay.h"
#include "server/console/TrayIcon.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerWindow.h"

namespace {

// One record of UPLOADS.DAT as these tests lay it: ByteImage(582, 3) with the 16-bit field at byte
// 332 set to deleted; one test lays a record with 1 before one with 0, another a single record
// with 0, and after each the new-files indicator is on.
QByteArray header(qint16 deleted) { return ByteImage(582, 3).i16(332, deleted); }

// SetUp lays the server config, idle control records for nodes 0 to 4, ZELK_WINDIR at the board's
// "spare" folder and drive C at the board root, and fills MainConfig and ServerConfig; TearDown
// clears the interceptor, ends every process tree a test started, drops the window, then resets
// ConnectingNode and ZELK_DRIVE_C.
class ConsoleWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        cfg_ = ServerBoard::serverCfg();
        qint16 flag = 0;
        for (qint16 n = 0; n <= 4; ++n) PutControlDat(n, idleNode(0), flag);
        windirEnv_.set(QFile::encodeName(board_.path(QStringLiteral("spare"))));
        // Drive C is taken to be the board root, so a "C" in wfcdrives has a folder behind it for
        // the drive panel.
        qputenv("ZELK_DRIVE_C", QFile::encodeName(board_.root()));
        MainConfig = board_.mainCfg();
        ServerConfig = cfg_;
    }
    void TearDown() override {
        plat::setShellInterceptor({});
        // Each pid in started_ is ended with its children, so a test's programs do not outlive it.
        for (qint64 pid : started_) KillProcessTree(qint32(pid), false);
        window_.reset();
        ConnectingNode = 0;
        qunsetenv("ZELK_DRIVE_C");
    }

    // The whole start-up with the window's own console.
    void load() {
        // cfg_ is written to the board before the window is made, so changes a test makes to cfg_
        // reach start-up.
        board_.writeServerCfg(cfg_);
        window_ = makeServerWindow();
        ASSERT_EQ(window_->Form_Load({}), frmMain::LoadResult::Running);
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
    }
    // The window without start-up: menus and panels as built.
    void build() {
        window_ = makeServerWindow();
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
    }
    StatusConsole* console() const { return StatusConsole::of(window_.get()); }
    QString label(const char* name) const { return window_->findChild<QLabel*>(QLatin1String(name))->text(); }
    QAction* action(const char* name) const { return console::findAction(window_.get(), QLatin1String(name)); }
    // Records the shell's requests instead of opening anything.
    QList<plat::ShellRequest>& watchShell() {
        // Unlike the shell test's watcher this one sets no error text: an empty target just fails.
        plat::setShellInterceptor([this](const plat::ShellRequest& q) {
            shell_ << q;
            plat::ShellResult r;
            r.ok = !q.target.isEmpty();
            r.target = q.target;
            return r;
        });
        return shell_;
    }

    ServerBoard board_;
    EnvScope windirEnv_{"ZELK_WINDIR"};
    Zelk32Cfg cfg_;
    std::unique_ptr<frmMain> window_;
    QList<plat::ShellRequest> shell_;
    QList<qint64> started_;
};

TEST_F(ConsoleWindowTest, StartUpShowsTheBoardsFigures) {
    MainCfg m = board_.mainCfg(4);
    // Blanks around the name are there to show the caption trims them, while the node count comes
    // from mainCfg(4).
    m.bbsname = QStringLiteral("  Test Board  ");
    m.wfcdrives = QStringLiteral("C");
    board_.writeMainCfg(m);
    ByteImage stats(88);
    // Twenty-two 32-bit counters at 4-byte steps, valued 1000 upward, so each label shows which
    // slot it read: calls total slot 0 (1000), calls today slot 1 (1001), activity today slot 5
    // (1005), emails total slot 17 (1017).
    for (int k = 0; k < 22; ++k) stats.i32(4 * k, 1000 + k);
    board_.write(QStringLiteral("dat/STATKORB.DAT"), stats);
    board_.write(QStringLiteral("db/UPLOADS.DAT"), header(1) + header(0));
    board_.write(QStringLiteral("dat/VALIDATE.0"), "one message");
    board_.write(QStringLiteral("main/PAGER.FLG"), "On\r\n");
    cfg_.mintotray = 1;  // no tray offscreen: the server runs on without one
    load();

    EXPECT_EQ(window_->windowTitle(), QStringLiteral("ZELK32 - Test Board (4 Nodes)"));
    EXPECT_EQ(label("lblInfo"), QStringLiteral("ZELK32 [3.0.060711] executed @ 05:48:06 12/14/2026\n") +
                                    QStringLiteral("https://www.zelkboard.example/zelk32/"));
    EXPECT_EQ(label("lblStatsCallsTotal"), QStringLiteral("1000"));
    EXPECT_EQ(label("lblStatsCallsToday"), QStringLiteral("1001"));
    EXPECT_EQ(label("lblStatsEmailsTotal"), QStringLiteral("1017"));
    EXPECT_EQ(label("lblStatsActivityToday"), QStringLiteral("1005"));
    EXPECT_EQ(label("lblHdDrive1"), QStringLiteral("C:"));
    EXPECT_TRUE(label("lblHdPct1").endsWith(QLatin1Char('%')));
    StatusPanel& p = console()->panel();
    // Only feedback is off; new files, validation and pager are on from UPLOADS.DAT, VALIDATE.0
    // and PAGER.FLG laid above.
    EXPECT_FALSE(p.feedback().isOn());
    EXPECT_TRUE(p.newFiles().isOn());
    EXPECT_TRUE(p.validation().isOn());
    EXPECT_TRUE(p.pager().isOn());
    // With the pager on, tray item 5 and the Tools entry both offer to turn it off, the menu's
    // text with its accelerator.
    EXPECT_EQ(console()->tray().item(5)->text(), QStringLiteral("Turn Pager Off"));
    EXPECT_EQ(action("mnuToolsPager")->text(), QStringLiteral("Turn &Pager Off"));
    EXPECT_FALSE(console()->tray().backend().shown());
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(ConsoleWindowTest, TheServerHasItsOwnIconInTitleBarAboutBoxAndTray) {
    build();
    // True once any pixel has alpha above zero, so an empty or fully transparent picture fails.
    auto drawn = [](const QPixmap& pm) {
        const QImage img = pm.toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) return true;
        return false;
    };
    EXPECT_TRUE(drawn(window_->windowIcon().pixmap(32, 32)));
    frmAbout about(window_.get());
    EXPECT_TRUE(drawn(about.windowIcon().pixmap(32, 32)));
    auto* picture = about.findChild<QLabel*>(QStringLiteral("imgIcon"));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(drawn(picture->pixmap()));
    // Each of the tray's three states must have a picture of its own.
    for (int state : {101, 102, 103}) EXPECT_TRUE(drawn(trayPicture(state).pixmap(32, 32))) << state;
}

TEST_F(ConsoleWindowTest, CaptionCountsNodes) {
    build();
    const struct {
        qint16 nodes;
        const char* caption;
    } cases[] = {{0, "ZELK32 - Board (0 Node)"}, {1, "ZELK32 - Board (1 Node)"}, {2, "ZELK32 - Board (2 Nodes)"},
                 {100, "ZELK32 - Board (100 Nodes)"}};
    // SetMainCaption reads MainConfig on each call, so one built window serves every case; "Node"
    // stays singular for 0 and 1 and is plural from 2 on.
    for (const auto& c : cases) {
        MainConfig.bbsname = QStringLiteral("Board");
        MainConfig.maxchannelno = c.nodes;
        window_->hooks().SetMainCaption();
        EXPECT_EQ(window_->windowTitle(), QLatin1String(c.caption));
    }
}

TEST_F(ConsoleWindowTest, OptionalProgramEntriesAppearExactlyWithTheirFiles) {
    build();
    // The entries in the order of the expected strings below.
    const char* const entries[] = {"mnuSettingsTarn",     "mnuToolsZ32",          "mnuToolsSeperator2",
                                   "mnuSettingsZkconfigIrc", "mnuViewZ32Drone32Log", "mnuToolsZ32Drone32",
                                   "mnuViewZ32Chirp32Log", "mnuToolsZ32Chirp32",   "mnuViewZ32ZelkwebLog",
                                   "mnuViewZ32TandemLog", "mnuToolsZ32Tandem",    "mnuToolsZ32FEDO"};
    const struct {
        const char* name;
        std::vector<const char*> files;  // below the board root; "spare" stands for the Windows directory
        const char* visible;
    } cases[] = {
        {"nothing installed", {}, "000000000111"},
        {"add-on kit's mail server only", {"spare/SMTP.EXE"}, "100000000111"},
        {"chat server only", {"main/CHIRP32.EXE"}, "011100110000"},
        {"chat client only", {"spare/TWEEK.EXE"}, "000100000111"},
        {"mail server and news feed", {"main/DRONE32.EXE", "main/FEDO.EXE"}, "011011000001"},
        {"everything",
         {"spare/NNTP.EXE", "main/CHIRP32.EXE", "main/DRONE32.EXE", "main/TANDEM.EXE", "main/FEDO.EXE", "dat/ZELK-WEB.LOG"},
         "111111111111"},
        {"nothing again", {}, "000000000111"},
    };
    const char* const all[] = {"spare/SMTP.EXE", "spare/NNTP.EXE", "spare/TWEEK.EXE", "main/CHIRP32.EXE", "main/DRONE32.EXE",
                               "main/TANDEM.EXE", "main/FEDO.EXE", "dat/ZELK-WEB.LOG"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every file any case uses is removed first, so each case starts from none and "nothing
        // again" proves entries hide once their files are gone.
        for (const char* f : all) QFile::remove(board_.root() + QLatin1Char('/') + QLatin1String(f));
        for (const char* f : c.files) board_.write(QLatin1String(f), QByteArray());
        window_->hooks().CheckInstalledPrograms();
        QString shown;
        for (const char* e : entries) {
            QAction* a = action(e);
            ASSERT_NE(a, nullptr) << e;
            shown += a->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        }
        EXPECT_EQ(shown, QLatin1String(c.visible));
    }
    EXPECT_TRUE(action("mnuToolsZ32Ferro")->isVisible()) << "never hidden by itself";

    for (const qint16 autoconfig : {1, 0}) {
        ServerConfig.autoconfig = autoconfig;
        window_->hooks().CheckInstalledPrograms();
        // Auto node setup can be chosen only while autoconfig is 0.
        EXPECT_EQ(action("mnuSettingsAutoNodeSetup")->isEnabled(), autoconfig == 0);
    }
}

TEST_F(ConsoleWindowTest, LogViewsOpenTheLogOrSayItIsMissing) {
    build();
    QTemporaryDir emptyPath;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyPath.path()));  // no notepad anywhere
    QList<plat::ShellRequest>& asked = watchShell();

    action("mnuViewBbsUucpLog")->trigger();
    // With no UUCP log the text window opens as a non-modal child of the main window and says
    // "File Not Found." read-only.
    forms::frmTextDisplay* text = forms::frmTextDisplay::current();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->parent(), window_.get());
    EXPECT_FALSE(text->isModal());
    EXPECT_EQ(text->windowTitle(), QStringLiteral("UUCP - Log"));
    EXPECT_EQ(text->txtDisplay->toPlainText(), QStringLiteral("File Not Found."));
    EXPECT_TRUE(text->txtDisplay->isReadOnly());

    action("mnuViewBbsDaystatsLog")->trigger();
    // The second view does not open another window but retitles the one already open.
    EXPECT_EQ(forms::frmTextDisplay::current(), text) << "the open window is used again";
    EXPECT_EQ(text->windowTitle(), QStringLiteral("DayStats - Log"));

    // A log that is there opens in the editor, from the menu, its key and the tray.
    board_.write(QStringLiteral("dat/BBS.LOG"), "a call\r\n");
    board_.write(QStringLiteral("main/ZELK32.LOG"), "");
    action("mnuViewBbsBbsLog")->trigger();
    // Tray item 10 opens ZELK32.LOG, the second request recorded below.
    console()->tray().item(10)->trigger();
    EXPECT_EQ(action("mnuViewBbsBbsLog")->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(action("mnuViewZ32Zelk32Log")->shortcut(), QKeySequence(Qt::Key_F2));
    // PATH is put back only after all triggers, since notepad is looked for when an entry fires.
    qputenv("PATH", oldPath);
    ASSERT_EQ(asked.size(), 2);
    // File and target are the same: the log is opened as a document and not handed to a notepad.
    EXPECT_EQ(asked[0].file, asked[0].target) << "the log itself, no notepad";
    EXPECT_TRUE(asked[0].document);
    EXPECT_EQ(asked[0].target, QFileInfo(board_.path(QStringLiteral("dat"), QStringLiteral("BBS.LOG"))).absoluteFilePath());
    EXPECT_EQ(asked[1].target, QFileInfo(board_.path(QStringLiteral("main"), QStringLiteral("ZELK32.LOG"))).absoluteFilePath());
    // Opening logs in the editor leaves the text window as it was.
    EXPECT_EQ(text->windowTitle(), QStringLiteral("DayStats - Log"));

    text->Close->click();
    // The closed window goes by deferred deletion, so posted deletions are run before current() is
    // asked again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(forms::frmTextDisplay::current(), nullptr);
}

TEST_F(ConsoleWindowTest, NarrowLayoutSurvivesARestartWhenPositionsAreSaved) {
    cfg_.savewindowpos = 1;
    load();
    QWidget* panel = &console()->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(console()->expandButton()->isHidden());
    console()->shrinkButton()->click();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(console()->expandButton()->isHidden());
    EXPECT_TRUE(console()->shrinkButton()->isHidden());
    EXPECT_EQ(WindowData.Shrunk, 1);
    // Bytes 10 and 11 of ZELK32.DAT hold Shrunk as a little-endian 16-bit value: 1 is written as
    // 01 00.
    EXPECT_EQ(board_.read(QStringLiteral("main/ZELK32.DAT")).mid(10, 2), QByteArray("\x01\x00", 2));
    // The width is set in twips and turned into pixels, so a pixel of rounding is allowed.
    EXPECT_NEAR(window_->width(), kShrunkWidthTwips / twipsPerPixelX(window_.get()), 1);

    window_.reset();
    // A fresh start reads the saved shrunk state back, so the narrow layout returns without a
    // click.
    load();
    EXPECT_TRUE(console()->panel().isHidden());
    EXPECT_FALSE(console()->expandButton()->isHidden());
    console()->expandButton()->click();
    EXPECT_TRUE(console()->panel().isVisible());
    EXPECT_EQ(WindowData.Shrunk, 0);
    EXPECT_NEAR(window_->width(), kFullWidthTwips / twipsPerPixelX(window_.get()), 1);
    EXPECT_EQ(board_.read(QStringLiteral("main/ZELK32.DAT")).mid(10, 2), QByteArray("\x00\x00", 2));

    // Without position saving the file goes and the next start is full width.
    console()->shrinkButton()->click();
    window_.reset();
    cfg_.savewindowpos = 0;
    load();
    EXPECT_FALSE(board_.exists(QStringLiteral("main/ZELK32.DAT")));
    EXPECT_TRUE(console()->panel().isVisible());
}

TEST_F(ConsoleWindowTest, WindowMenuRefreshesItsPartsAndShowsHiddenWindows) {
    build();
    QStringList bar;
    for (QAction* a : window_->menuBar()->actions()) bar << a->text();
    // The Window menu stands directly before Help in the menu bar.
    EXPECT_EQ(bar.indexOf(QStringLiteral("&Window")) + 1, bar.indexOf(QStringLiteral("&Help")));

    StatusPanel& p = console()->panel();
    board_.write(QStringLiteral("db/UPLOADS.DAT"), header(0));
    board_.write(QStringLiteral("main/PAGER.FLG"), "On\r\n");
    board_.write(QStringLiteral("dat/STATKORB.DAT"), ByteImage(88).i32(0, 77));
    // Alert icons reads the uploads again but not the pager, and the statistics stay at 0 until
    // Refresh reads STATKORB.DAT.
    action("mnuWindowAlertIcons")->trigger();
    EXPECT_TRUE(p.newFiles().isOn());
    EXPECT_FALSE(p.pager().isOn()) << "the pager is not refreshed here";
    EXPECT_EQ(label("lblStatsCallsTotal"), QStringLiteral("0"));
    action("mnuWindowRefresh")->trigger();
    EXPECT_EQ(label("lblStatsCallsTotal"), QStringLiteral("77"));
    MainConfig.wfcdrives = QStringLiteral("C");
    // The drive list is taken from MainConfig.wfcdrives at the moment it is triggered.
    action("mnuWindowHdList")->trigger();
    EXPECT_EQ(label("lblHdDrive1"), QStringLiteral("C:"));

    // A hidden window of a "cmd.exe" child of the server is shown minimised.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    const QString cmd = board_.path(QStringLiteral("temp"), QStringLiteral("CMD.EXE"));
    ASSERT_TRUE(QFile::copy(sleep, cmd));
    plat::StartOptions o;
    o.commandLine = QLatin1Char('"') + cmd + QStringLiteral("\" 30");
    o.title = QStringLiteral("Node[1] - ZELK32");
    // Started hidden with a console of its own and a node's title, the kind of window the Window
    // menu is to bring back.
    o.show = plat::SW_HIDE;
    o.console = plat::ConsoleMode::New;
    const plat::StartedProcess child = plat::startProcess(o);
    ASSERT_TRUE(child.ok()) << child.error.toStdString();
    // Kept for TearDown, which ends it even when the test fails before its end.
    started_ << child.pid;
    // This child by its name (another run's CMD.EXE may run beside it).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QList<plat::ProcessEntry> snap;
            plat::processSnapshot(snap);
            return std::any_of(snap.begin(), snap.end(), [&](const plat::ProcessEntry& e) {
                return e.pid == child.pid && e.exeName == QLatin1String("CMD.EXE");
            });
        },
        30000));
    plat::WindowInfo before;
    // The window found at start must be hidden before the menu is used, or the later check would
    // prove nothing.
    ASSERT_TRUE(plat::windowInfo(child.window, before));
    EXPECT_FALSE(before.visible);
    action("mnuWindowShowWindows")->trigger();
    plat::WindowInfo after;
    ASSERT_TRUE(plat::windowInfo(child.window, after));
    EXPECT_TRUE(after.visible);
    // The window is shown, but minimised rather than restored.
    EXPECT_EQ(after.state, plat::WindowState::Minimized);
}

TEST_F(ConsoleWindowTest, DebugPanePopUpClearsThePane) {
    build();
    window_->show();
    DebugPane::instance().append(QStringLiteral("05:48:06 : something"));
    QPlainTextEdit* pane = window_->debugPane();
    // The cursor is moved to the start, so ending at the end shows the double click moved it.
    pane->moveCursor(QTextCursor::Start);
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton);
    EXPECT_TRUE(pane->textCursor().atEnd());
    ASSERT_TRUE(console()->debugMenu()->isVisible());
    EXPECT_EQ(console()->debugMenu()->title(), QStringLiteral("Debug Options"));
    console()->debugMenu()->hide();
    action("mnuDebugClear")->trigger();
    EXPECT_EQ(pane->toPlainText(), QString());
    // Clear empties both the widget and the pane's own store of text.
    EXPECT_EQ(DebugPane::instance().text(), QString());
}

}  // namespace
