/*
 * Adds a pop-up menu's own action, hidden, to a main window's menu bar.
 */
#include "shared/ui/PopupMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace ui {

void listPopupMenu(QMainWindow* window, QMenu* menu) {
    if (!window || !menu) return;
    QAction* entry = menu->menuAction();
    entry->setVisible(false);
    window->menuBar()->addAction(entry);
}

}  // namespace ui
