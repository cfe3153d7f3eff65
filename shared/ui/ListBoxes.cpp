#include "shared/ui/ListBoxes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPointer>
#include <memory>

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

namespace ui {

void currentFollowsSelection(QAbstractItemView* view) {
    if (!view || !view->selectionModel()) return;
    QItemSelectionModel* model = view->selectionModel();
    QObject::connect(model, &QItemSelectionModel::selectionChanged, view, [model](const QItemSelection& selected) {
        // Only a row that has just been selected moves the current row; a
        // row taken out of the selection leaves it where it is (selectedRow
        // then reports none).
        const QModelIndexList now = selected.indexes();
        if (now.isEmpty()) return;
        const QModelIndex current = model->currentIndex();
        if (current.isValid() && model->isSelected(current)) return;
        model->setCurrentIndex(now.first(), QItemSelectionModel::NoUpdate);
    });
}

int selectedRow(const QAbstractItemView* view) {
    const QItemSelectionModel* model = view ? view->selectionModel() : nullptr;
    if (!model) return -1;
    const QModelIndex current = model->currentIndex();
    if (current.isValid() && model->isSelected(current)) return current.row();
    const QModelIndexList rows = model->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void followSelectedRow(QAbstractItemView* view, std::function<void(int row)> follow) {
    if (!view || !view->selectionModel() || !follow) return;
    auto again = [view, follow = std::make_shared<std::function<void(int)>>(std::move(follow))] {
        (*follow)(selectedRow(view));
    };
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, again);
    // A model that empties itself says so when its view is already half
    // destroyed (the view's children go before the view): the rows are
    // looked at again once the change is over, and not at all once the view
    // is gone.
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, view, again, Qt::QueuedConnection);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, again, Qt::QueuedConnection);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, again, Qt::QueuedConnection);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, again, Qt::QueuedConnection);
    again();
}

void enableWhileSelected(QAbstractItemView* view, const QList<QWidget*>& commands) {
    QList<QPointer<QWidget>> held;
    for (QWidget* w : commands)
        if (w) held << w;
    followSelectedRow(view, [held](int row) {
        for (const QPointer<QWidget>& w : held)
            if (w) w->setEnabled(row >= 0);
    });
}

}  // namespace ui
