#pragma once
// The console's menus on the main window: "&View" (who's online and today's
// callers), "&Settings", "&Tools", "Sh&ortcuts" and "&Help", added to the
// menu bar after the File menu.
class QMenu;
class frmMain;
class HelpMenu;
class SettingsMenu;
class ShortcutsMenu;
class ToolsMenu;

struct ConsoleMenus {
    QMenu* view = nullptr;
    SettingsMenu* settings = nullptr;
    ToolsMenu* tools = nullptr;
    ShortcutsMenu* shortcuts = nullptr;
    HelpMenu* help = nullptr;
};

ConsoleMenus installConsoleMenus(frmMain* window);
