#pragma once
// Sizing and placing a dialog from what it shows: a text box wide enough for
// the text its member holds, a window wide enough for its title in a title
// bar, a box centred over its window, and the Tab key's order through a list
// of widgets. Shared by the windows of
// ZELK32 and Ferro.
#include <initializer_list>

class QLineEdit;
class QWidget;

namespace fit {

// Room that a title bar's icon and buttons take beside the title.
constexpr int kTitleBarChrome = 112;

// Widens a text box so that `chars` characters of its font show at once
// (a line box's own size shows only a few).
void showChars(QLineEdit* box, int chars);

// The width a window's title needs in a title bar, where it shares the line
// with the window's icon and buttons.
int titleWidth(const QWidget* window);

// Sizes a dialog from its layout, and at least as wide as its title needs.
// Called once the dialog's widgets are laid out. (The message boxes of the
// ui:: layer fit their titles themselves.)
void fitTitle(QWidget* dialog);

// Places a dialog, at its present size, centred over the nearest shown
// window among `owner`'s window and that window's own owners (an editor
// that asks while it loads is not shown yet, but the window that opened it
// is), else over the screen; kept inside the screen's free area. The
// position is the program's own, so it holds without a window manager.
void centreOver(QWidget* dialog, QWidget* owner);

// The Tab key's order through the widgets, in the order given.
void tabOrder(std::initializer_list<QWidget*> widgets);

}  // namespace fit
