#include "shared/ui/ListBoxes.h"

#include <QComboBox>
#include <QListWidget>

namespace {

QString itemText(const QVariant& v) {
    if (v.typeId() == QMetaType::QString) return v.toString();
    return v.toString().trimmed();
}

}  // namespace

void AddComboItem(QComboBox* combo, const QVariant& text, qint32 itemData) {
    if (!combo) return;
    const int before = combo->count();
    combo->addItem(itemText(text));
    if (combo->count() > before) combo->setItemData(combo->count() - 1, itemData);
}

void AddListItem(QListWidget* list, const QVariant& text) {
    if (!list) return;
    list->addItem(itemText(text));
}

void ClearListBox(QListWidget* list) {
    if (list) list->clear();
}
