#pragma once
// The main window's "Sh&ortcuts" menu: nine entries, Shift+F1 to Shift+F9,
// for the sysop's shortcuts of ZELK32SH.DAT. LoadShortcuts gives each
// shortcut in use (a command and a description) its description as caption
// and hides the others; the whole menu is hidden while none is in use.
// RunShortcut reads its record again and opens the command through the shell.
#include <QObject>
#include <QPointer>
#include <array>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

class ShortcutsMenu : public QObject {
    Q_OBJECT
public:
    // The menu is inserted into the menu bar before `before` (appended when
    // null). `keyHost` (the main window) carries the entries' keys, so that
    // Shift+F<k> works while the menu is closed.
    ShortcutsMenu(QMenuBar* bar, QAction* before, QWidget* keyHost);

    QMenu* menu() const { return mnuShortCuts_; }
    QAction* entry(int index) const { return entries_[size_t(index)]; }
    bool menuVisible() const;

    void LoadShortcuts();
    // Record k (1 to 9); false when nothing was opened.
    bool RunShortcut(int k);

private:
    QPointer<QMenu> mnuShortCuts_;
    std::array<QAction*, 9> entries_{};
};
