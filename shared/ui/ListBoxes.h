#pragma once
// Filling list and combo boxes the way every window of the three programs
// does. A value that is not a string is turned into text and trimmed; a
// string is added unchanged. AddComboItem stores the item data with the new
// entry.
#include <QVariant>

class QComboBox;
class QListWidget;

void AddComboItem(QComboBox* combo, const QVariant& text, qint32 itemData);
void AddListItem(QListWidget* list, const QVariant& text);
void ClearListBox(QListWidget* list);
