/*
 * Grafts the status console onto an existing frmMain. It rebuilds the central area around the old
 * content plus a status panel, and adds the View logs, a Window menu, the debug pane's pop-up, the
 * tray icon and default menu keys. install creates at most one console per window, found again by
 * its object name. An event filter routes window-state changes to Form_Resize and debug-pane
 * double-clicks to the pop-up; it is removed when the window signals going. The expand and shrink
 * buttons switch the layout and save the new state through SaveDat.
 */
#include "server/console/StatusConsole.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Process.h"
#include "server/console/Companion.h"
#include "server/console/DrivePanel.h"
#include "server/console/HelpMenu.h"
#include "server/console/OptionalPrograms.h"
#include "server/console/StatusPanel.h"
#include "server/forms/TextDisplay.h"
#include "server/jobs/TimedJobs.h"
#include "server/console/ToolsContext.h"
#include "server/console/ToolsMenu.h"
#include "server/console/TrayIcon.h"
#include "server/core/DebugPane.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/ui/PopupMenus.h"

namespace console {

// Among all actions with this object name, returns the first one that does not carry a submenu.
// Otherwise it returns the first match, or null. A menu and its menuAction can share a name (as
// mnuShortCuts does), and this picks the plain entry.
QAction* findAction(QObject* root, const QString& name) {
    if (!root) return nullptr;
    const QList<QAction*> all = root->findChildren<QAction*>(name);
    for (QAction* a : all)
        if (!a->menu()) return a;
    return all.value(0);
}

// A missing or disabled entry is silently ignored.
void triggerAction(QObject* root, const QString& name) {
    if (QAction* a = findAction(root, name); a && a->isEnabled()) a->trigger();
}

}  // namespace console

namespace {

// of() looks for a direct child with this name, which is what makes install return the existing
// console on a second call.
const QString kObjectName = QStringLiteral("StatusConsole");

// The keys of the menu entries; the Shortcuts menu brings its own.
struct Key {
    const char* entry;
    QKeySequence key;
};

}  // namespace

// Parented to the window, so it is destroyed with it.
StatusConsole::StatusConsole(frmMain* window) : QObject(window), window_(window) { setObjectName(kObjectName); }

// A null window gives null. build and applyShortcuts look entries up by object name, so the
// console menus are installed before build runs.
StatusConsole* StatusConsole::install(frmMain* window) {
    if (!window) return nullptr;
    if (StatusConsole* existing = of(window)) return existing;
    auto* c = new StatusConsole(window);
    c->menus_ = installConsoleMenus(window);
    c->build();
    return c;
}

StatusConsole* StatusConsole::of(const QObject* window) {
    return window ? window->findChild<StatusConsole*>(kObjectName, Qt::FindDirectChildrenOnly) : nullptr;
}

// Only valid once build has created panel_.
DrivePanel& StatusConsole::drives() { return *panel_->drivePanel(); }

// The window's previous central widget is kept and placed in the left column with stretch 1, so it
// takes the spare height above the label row.
void StatusConsole::build() {
    frmMain* w = window_;

    // Left: what the window had (node list, debug pane) over the start label
    // and the layout buttons. Right: the status panels, cut off by the
    // narrow layout.
    QWidget* old = w->takeCentralWidget();
    auto* central = new QWidget(w);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    auto* left = new QVBoxLayout;
    if (old) left->addWidget(old, 1);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(6, 0, 6, 4);
    lblInfo_ = new QLabel(central);
    lblInfo_->setObjectName(QStringLiteral("lblInfo"));
    lblInfo_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(lblInfo_, 1);
    picExpand_ = new QToolButton(central);
    picExpand_->setObjectName(QStringLiteral("picExpand"));
    picExpand_->setArrowType(Qt::RightArrow);
    picExpand_->setToolTip(QStringLiteral("Show BBS statistics."));
    picShrink_ = new QToolButton(central);
    picShrink_->setObjectName(QStringLiteral("picShrink"));
    picShrink_->setArrowType(Qt::LeftArrow);
    picShrink_->setToolTip(QStringLiteral("Hide BBS statistics."));
    bottom->addWidget(picExpand_, 0, Qt::AlignBottom);
    bottom->addWidget(picShrink_, 0, Qt::AlignBottom);
    // Starts in the full layout, where only the shrink button shows; applyLayout swaps the two
    // buttons.
    picExpand_->hide();
    left->addLayout(bottom);
    row->addLayout(left, 1);
    panel_ = new StatusPanel(central);
    panel_->setFixedWidth(240);
    row->addWidget(panel_);
    w->setCentralWidget(central);
    connect(picExpand_, &QToolButton::clicked, this,
            [this] { console::trapped(QStringLiteral("picExpand_Click"), [this] { picExpand_Click(); }); });
    connect(picShrink_, &QToolButton::clicked, this,
            [this] { console::trapped(QStringLiteral("picShrink_Click"), [this] { picShrink_Click(); }); });
    panel_->onMailDblClick = [] { companion::openMailReader(QStringLiteral("mnuToolsZ32Ferro_Click")); };
    panel_->onPagerDblClick = [this] { mnuToolsPager(); };
    // The listing service's outcome, from start-up, the minute timer and
    // the Tools menu alike.
    TimedJobs& jobs = TimedJobs::instance();
    panel_->setLodestarText(jobs.lodestarLabel());
    // Held through a QPointer, so a label update arriving after the panel is gone is dropped.
    jobs.onLodestarLabel = [panel = QPointer<StatusPanel>(panel_)](const QString& text) {
        if (panel) panel->setLodestarText(text);
    };

    // View: the log views after who's online and today's callers.
    QMenuBar* bar = w->menuBar();
    // An existing View menu is reused. Otherwise one is inserted before the bar's second top-level
    // menu, or appended when the bar has fewer than two, since value(1) then yields null.
    QMenu* view = bar->findChild<QMenu*>(QStringLiteral("mnuView"));
    if (!view) {
        view = new QMenu(QStringLiteral("&View"), bar);
        view->setObjectName(QStringLiteral("mnuView"));
        const QList<QAction*> top = bar->actions();
        bar->insertMenu(top.value(1), view);
    }
    optprog::addLogMenus(view, [this](const QString& caption, const QString& text) { showText(caption, text); });

    // Window, in front of Help.
    mnuWindow_ = new QMenu(QStringLiteral("&Window"), bar);
    mnuWindow_->setObjectName(QStringLiteral("mnuWindow"));
    const QMenu* help = bar->findChild<QMenu*>(QStringLiteral("mnuHelp"));
    // Inserted before Help when it exists, otherwise appended at the end.
    bar->insertMenu(help ? help->menuAction() : nullptr, mnuWindow_);
    // Each entry gets its object name, a trap name of the name plus _Click, and its member handler
    // run inside console::trapped.
    auto entry = [this](const char* name, const char* caption, void (StatusConsole::*handler)()) {
        QAction* a = mnuWindow_->addAction(QLatin1String(caption));
        a->setObjectName(QLatin1String(name));
        const QString trap = QLatin1String(name) + QStringLiteral("_Click");
        connect(a, &QAction::triggered, this, [this, trap, handler] { console::trapped(trap, [this, handler] { (this->*handler)(); }); });
    };
    entry("mnuWindowAlertIcons", "Refresh Alert Icons", &StatusConsole::mnuWindowAlertIcons_Click);
    entry("mnuWindowRefresh", "Refresh BBS Statistics", &StatusConsole::mnuWindowRefresh_Click);
    entry("mnuWindowHdList", "Refresh Hard Drive List", &StatusConsole::mnuWindowHdList_Click);
    mnuWindow_->addSeparator();
    entry("mnuWindowShowWindows", "Show All Hidden Windows", &StatusConsole::mnuWindowShowWindows_Click);

    // The debug pane's pop-up menu.
    mnuDebug_ = new QMenu(QStringLiteral("Debug Options"), w);
    mnuDebug_->setObjectName(QStringLiteral("mnuDebug"));
    ui::listPopupMenu(w, mnuDebug_);
    QAction* clear = mnuDebug_->addAction(QStringLiteral("Clear Window"));
    clear->setObjectName(QStringLiteral("mnuDebugClear"));
    connect(clear, &QAction::triggered, this,
            [this] { console::trapped(QStringLiteral("mnuDebugClear_Click"), [this] { mnuDebugClear_Click(); }); });
    // Mouse events of a plain-text edit arrive at its viewport, so the filter goes there rather
    // than on the pane.
    if (QPlainTextEdit* pane = w->debugPane()) {
        watchedPane_ = pane->viewport();
        watchedPane_->installEventFilter(this);
    }

    tray_ = new TrayIcon(w);
    // The Tools menu's pager entry toggles the flag; the indicator and the
    // captions follow it here.
    if (QAction* pager = console::findAction(w, QStringLiteral("mnuToolsPager")))
        connect(pager, &QAction::triggered, this, [this] { console::trapped(QStringLiteral("CheckPager"), [this] { CheckPager(); }); });

    applyShortcuts();
    // Held as a QPointer and compared in eventFilter, so events are matched only while the window
    // is still watched.
    watchedWindow_ = static_cast<QObject*>(w);
    watchedWindow_->installEventFilter(this);
    // The filter lets go before the window is torn down: events its
    // destruction sends never reach a window that is no frmMain any more.
    connect(w, &frmMain::going, this, [this] {
        for (QObject* o : {watchedWindow_.data(), watchedPane_.data()})
            if (o) o->removeEventFilter(this);
        watchedWindow_ = nullptr;
        watchedPane_ = nullptr;
    });
}

void StatusConsole::applyShortcuts() {
    // Only entries without a key of their own get these; keys set elsewhere stay, and entries that
    // are not found are skipped.
    const Key keys[] = {
        {"mnuViewCallers", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"mnuViewWhosOnline", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"mnuToolsLogin", QKeySequence(Qt::CTRL | Qt::Key_L)},
        {"mnuToolsPager", QKeySequence(Qt::CTRL | Qt::Key_P)},
        {"mnuToolsUserEditor", QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"mnuToolsFbEditor", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"mnuToolsScriptEditor", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mnuToolsNetworkToss", QKeySequence(Qt::Key_F9)},
        {"mnuToolsEventBat", QKeySequence(Qt::Key_F5)},
        {"mnuToolsLodestar", QKeySequence(Qt::Key_F6)},
    };
    for (const Key& k : keys)
        if (QAction* a = console::findAction(window_, QLatin1String(k.entry)); a && a->shortcut().isEmpty())
            a->setShortcut(k.key);
}

// ---- hooks ------------------------------------------------------------------------

void StatusConsole::CheckInstalledPrograms() { optprog::CheckInstalledPrograms(window_); }

void StatusConsole::SetMainCaption() {
    const qint16 nodes = MainConfig.maxchannelno;
    // Example: with maxchannelno 1 the title ends in "(1 Node)", and with 4 it ends in "(4
    // Nodes)". Any value below 2 takes the singular.
    window_->setWindowTitle(QStringLiteral("ZELK32 - ") + MainConfig.bbsname.trimmed() + QStringLiteral(" (") +
                            QString::number(nodes) + (nodes >= 2 ? QStringLiteral(" Nodes)") : QStringLiteral(" Node)")));
}

void StatusConsole::SetStartLabel() {
    // The C locale keeps the time as HH:mm:ss and the date month-first, whatever the user's locale
    // settings are.
    const QLocale c = QLocale::c();
    lblInfo_->setText(QStringLiteral("ZELK32 [") + ProgramVersion + QStringLiteral("] executed @ ") +
                      c.toString(StartTime.time(), QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') +
                      c.toString(StartTime.date(), QStringLiteral("MM/dd/yyyy")) + QLatin1Char('\n') +
                      QLatin1String(help::kHomePage));
}

void StatusConsole::RefreshStatus() {
    // Statistics, disk space, the three alert icons, then the pager indicator and captions.
    panel_->ShowStats();
    drives().ShowDiskSpace();
    panel_->CheckFeedbackIcon();
    panel_->CheckNewFileIcon();
    panel_->CheckNewMessageIcon();
    CheckPager();
}

bool StatusConsole::ShowTextDisplay(const QString& caption, const QString& text) {
    // True when the text form gave back a window.
    return forms::frmTextDisplay::display(window_, caption, text) != nullptr;
}

void StatusConsole::CheckPager() {
    // The panel decides the pager state; the tray caption and the Tools entry's caption follow it,
    // showing "Turn Pager Off" while it is on.
    const bool on = panel_->CheckPager();
    tray_->setPagerCaption(on);
    if (QAction* a = console::findAction(window_, QStringLiteral("mnuToolsPager")))
        a->setText(on ? QStringLiteral("Turn &Pager Off") : QStringLiteral("Turn &Pager On"));
}

void StatusConsole::mnuToolsPager() {
    // Prefers triggering the Tools entry, whose connection from build then runs CheckPager.
    // Without an enabled entry, the flag is toggled here directly and the indicators are refreshed
    // by hand.
    if (QAction* a = console::findAction(window_, QStringLiteral("mnuToolsPager")); a && a->isEnabled()) {
        a->trigger();
        return;
    }
    tools::togglePager(tools::pagerCaption());
    CheckPager();
}

// ---- layout -----------------------------------------------------------------------

std::function<void(bool)> StatusConsole::layoutButtons() {
    // The callback holds only a QPointer, so calling it after the console is destroyed does
    // nothing.
    QPointer<StatusConsole> self(this);
    return [self](bool shrunk) {
        if (self) self->applyLayout(shrunk);
    };
}

std::function<void(bool)> StatusConsole::layoutFor(const QObject* window) {
    StatusConsole* c = of(window);
    // An empty function when the window has no console.
    return c ? c->layoutButtons() : std::function<void(bool)>();
}

void StatusConsole::applyLayout(bool shrunk) {
    panel_->setVisible(!shrunk);
    picExpand_->setVisible(shrunk);
    picShrink_->setVisible(!shrunk);
    // The narrower minimum must hold before the window can take the width.
    if (QLayout* l = window_->layout()) l->activate();
    // The saved width is in twips and is divided by the window's twips per pixel. For instance, at
    // 15 twips per pixel, 4800 twips give 320 pixels.
    const int width = qRound((shrunk ? kShrunkWidthTwips : kFullWidthTwips) / twipsPerPixelX(window_));
    window_->resize(width, window_->height());
}

void StatusConsole::picExpand_Click() {
    applyLayout(false);
    // Shrunk is set before SaveDat so that the saved record carries the new layout.
    WindowData.Shrunk = 0;
    WidgetWindowFrame frame(window_, layoutButtons());
    SaveDat(frame);
}

void StatusConsole::picShrink_Click() {
    applyLayout(true);
    // Set before SaveDat, the same way as in picExpand_Click.
    WindowData.Shrunk = 1;
    WidgetWindowFrame frame(window_, layoutButtons());
    SaveDat(frame);
}

// ---- Window menu and debug pane ---------------------------------------------------

void StatusConsole::mnuWindowAlertIcons_Click() {
    // The pager is not refreshed here.
    panel_->CheckFeedbackIcon();
    panel_->CheckNewFileIcon();
    panel_->CheckNewMessageIcon();
}

void StatusConsole::mnuWindowRefresh_Click() { panel_->ShowStats(); }

void StatusConsole::mnuWindowHdList_Click() { drives().ShowDiskSpace(); }

void StatusConsole::mnuWindowShowWindows_Click() {
    // Passes this process's id and the name cmd.exe.
    MinimizeChildWindow(qint32(plat::currentProcessId()), QStringLiteral("cmd.exe"));
}

void StatusConsole::txtDebug_DblClick() {
    QPlainTextEdit* pane = window_->debugPane();
    if (!pane) return;
    // The pane is moved to its end before the pop-up opens at the mouse position.
    pane->moveCursor(QTextCursor::End);
    mnuDebug_->popup(QCursor::pos());
}

void StatusConsole::mnuDebugClear_Click() { DebugPane::instance().clear(); }

void StatusConsole::Form_Resize() {
    // Ignored while ServerState is negative.
    if (ServerState < 0) return;
    const bool minimized = window_->isMinimized();
    // Hidden only while the tray icon is there to bring it back. The state
    // change is not over yet (a minimise may still show the window), so the
    // window goes once it has settled.
    if (minimized && ServerConfig.mintotray == 1 && tray_->backend().shown()) {
        // Checks again once the timer fires, since the window may have been restored in the
        // meantime.
        QTimer::singleShot(0, window_, [w = window_] {
            if (w && w->isMinimized()) w->hide();
        });
    }
    // Recorded on every state change, whether or not the window was hidden.
    WindowData.Minimized = minimized ? 1 : 0;
}

bool StatusConsole::eventFilter(QObject* watched, QEvent* event) {
    // Window-state changes are passed on. Double-clicks on the pane are consumed by returning
    // true, so the pane itself never sees them.
    if (watched == watchedWindow_.data() && event->type() == QEvent::WindowStateChange) {
        console::trapped(QStringLiteral("Form_Resize"), [this] { Form_Resize(); });
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == watchedPane_.data()) {
        console::trapped(QStringLiteral("txtDebug_DblClick"), [this] { txtDebug_DblClick(); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}
