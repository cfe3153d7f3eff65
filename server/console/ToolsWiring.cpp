/*
 * Builds the console's menu context from the main window and adds the View, Settings, Tools and
 * Help menus and the shortcuts menu to the menu bar. The context is a bundle of callbacks that
 * capture the window, so the menu classes reach node commands, the node list, the text display and
 * the server settings through it. Order matters: loadShortcuts is filled in only once the
 * ShortcutsMenu exists, and the Settings, Tools and Help menus get the context after that.
 */
#include "server/console/ToolsWiring.h"

#include <QAction>
#include <QMenuBar>

#include "server/console/DatabaseWiring.h"
#include "server/console/HelpMenu.h"
#include "server/console/SettingsMenu.h"
#include "server/console/ShortcutsMenu.h"
#include "server/console/ToolsMenu.h"
#include "server/console/WhosOnline.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeCommands.h"
#include "server/core/NodeList.h"
#include "server/core/NodeTracking.h"
#include "server/settings/ServerConfigEditor.h"
#include "shared/WinHelpers.h"
#include "shared/ui/ListBoxes.h"

ConsoleMenus installConsoleMenus(frmMain* w) {
    ConsoleMenus m;
    ConsoleMenuContext ctx;
    ctx.owner = w;
    ctx.showText = [w](const QString& caption, const QString& text) { w->hooks().ShowTextDisplay(caption, text); };
    ctx.refreshNodeList = [w] { PutNodesInList(w->nodeList()); };
    // Refill empties the list box before putting the nodes in; refresh puts them in without
    // clearing first.
    ctx.refillNodeList = [w] {
        ClearListBox(w->nodeList());
        PutNodesInList(w->nodeList());
    };
    // NodeCommands::of can give null, and the click then does nothing; the same holds for the two
    // callbacks below.
    ctx.localLogin = [w] { if (NodeCommands* c = NodeCommands::of(w)) c->mnuToolsLogin_Click(); };
    ctx.hardReset = [w] { if (NodeCommands* c = NodeCommands::of(w)) c->mnuToolsResetControl_Click(); };
    ctx.autoNodeSetup = [w] { if (NodeCommands* c = NodeCommands::of(w)) c->mnuSettingsAutoNodeSetup_Click(); };
    ctx.zelk32Config = [w] {
        Zelk32ConfigHooks hooks;
        // The lock the start-up holds until its first tick is no node in use.
        hooks.anyNodeBusy = [] { return NodesInUse(); };
        ShowZelk32Config(w, hooks);
        // Called once ShowZelk32Config returns, so the window picks up whatever the sysop changed
        // there.
        w->afterServerSettings();
    };

    QMenuBar* bar = w->menuBar();
    m.view = bar->addMenu(QStringLiteral("&View"));
    m.view->setObjectName(QStringLiteral("mnuView"));
    // The View actions capture their own copy of the callback, because ctx is a local that ends
    // when this function returns.
    const auto showText = ctx.showText;
    QAction* whos = m.view->addAction(QStringLiteral("&Who's Online"), w, [showText] { mnuViewWhosOnline_Click(showText); });
    whos->setObjectName(QStringLiteral("mnuViewWhosOnline"));
    QAction* callers = m.view->addAction(QStringLiteral("Today's &Callers"), w, [showText] { mnuViewCallers_Click(showText); });
    callers->setObjectName(QStringLiteral("mnuViewCallers"));

    QMenu* settings = bar->addMenu(QStringLiteral("&Settings"));
    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    // Help's menu action is passed to ShortcutsMenu, so Help must already be on the bar at this
    // point.
    m.shortcuts = new ShortcutsMenu(bar, help->menuAction(), w);
    // Set before the three menus below are built, so the context they receive already carries it.
    ctx.loadShortcuts = [s = m.shortcuts] { s->LoadShortcuts(); };
    m.settings = new SettingsMenu(settings, ctx);
    m.tools = new ToolsMenu(tools, ctx);
    m.help = new HelpMenu(help, ctx);
    // Runs last, once every menu and action is on the bar.
    disableDatabaseEntriesWhileRunning(bar);
    return m;
}
