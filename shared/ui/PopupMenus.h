#pragma once
// Where assistive technology finds a window's pop-up menus. A pop-up menu is
// a window of its own, which no window counts among its accessible children;
// a screen reader reaches a menu through the window's menu bar. So each
// pop-up menu also stands in its window's menu bar as an entry that is never
// shown: found there with its entries, it pops up where it always did.
class QMainWindow;
class QMenu;

namespace ui {

void listPopupMenu(QMainWindow* window, QMenu* menu);

}  // namespace ui
