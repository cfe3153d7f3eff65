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
// chose.
#include <QVariant>

class QAbstractItemView;
class QComboBox;
class QListWidget;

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

}  // namespace ui
