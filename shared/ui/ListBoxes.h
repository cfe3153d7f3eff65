#pragma once
// Filling list and combo boxes the way every window of the three programs
// does. A value that is not a string is turned into text and trimmed; a
// string is added unchanged. AddComboItem stores the item data with the new
// entry.
//
// A list whose commands act on "the selected row" keeps its current row on
// the selection (ui::currentFollowsSelection) and asks ui::selectedRow for
// it: a row chosen by the mouse or the keyboard is both current and
// selected, but one selected through the accessibility interface (a screen
// reader's select action on the item) is only selected, and a command that
// read the current row would act on another entry than the one the sysop
// chose. Its buttons follow the selection too (ui::followSelectedRow): a row
// taken out of it by a Ctrl-click keeps its focus frame, and nothing acts on
// it.
#include <QList>
#include <QVariant>
#include <functional>

class QAbstractItemView;
class QComboBox;
class QListWidget;
class QWidget;

void AddComboItem(QComboBox* combo, const QVariant& text, qint32 itemData);
void AddListItem(QListWidget* list, const QVariant& text);
void ClearListBox(QListWidget* list);

namespace ui {

// From now on, whatever selects a row of `view` makes it the current row
// as well. Called once the view has its model (a new model brings a new
// selection model).
void currentFollowsSelection(QAbstractItemView* view);

// The selected row of a single-selection view: the current row when it is
// selected, else the first selected row; -1 when no row is selected.
int selectedRow(const QAbstractItemView* view);

// Calls `follow` with the selected row (selectedRow) now and after every
// change of what `view` has selected, whatever made it: the mouse, the
// keyboard, a Ctrl-click that takes the row out of the selection, assistive
// technology, rows added, removed or reloaded. The current row alone (the
// focus frame) is no choice. Called once the view has its model.
void followSelectedRow(QAbstractItemView* view, std::function<void(int row)> follow);

// The commands that act on the selected row are enabled exactly while a row
// is selected (followSelectedRow).
void enableWhileSelected(QAbstractItemView* view, const QList<QWidget*>& commands);

}  // namespace ui
