#include "server/forms/ListEditForm.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "shared/ErrorLog.h"
#include "shared/Trap.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"

namespace forms {

namespace {

// The 9 by 9 arrow of the move buttons.
QIcon arrowIcon(bool up) {
    QPixmap pm(9, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPolygon tri = up ? QPolygon({QPoint(4, 1), QPoint(8, 7), QPoint(0, 7)})
                            : QPolygon({QPoint(0, 1), QPoint(8, 1), QPoint(4, 7)});
    p.drawPolygon(tri);
    p.end();
    return QIcon(pm);
}

// The controls inside `w` that take the Tab key, in their Tab order.
QList<QWidget*> focusChainOf(QWidget* w) {
    QList<QWidget*> out;
    for (QWidget* c = w->nextInFocusChain(); c != w && w->isAncestorOf(c); c = c->nextInFocusChain())
        if (c->focusPolicy() & Qt::TabFocus) out << c;
    return out;
}

}  // namespace

// Whatever goes wrong inside a step ends in the error box and the log, never
// past the handler.
template <class F>
void ListEditForm::trapped(const char* procedure, F&& step) {
    if (const auto why = caughtError(std::forward<F>(step), QStringLiteral("Unexpected error")))
        failed(QString::fromLatin1(procedure), {QString(), *why, QString()});
}

ListEditForm::ListEditForm(ListFormSetup setup, std::unique_ptr<ListStore> store, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), store_(std::move(store)) {
    setObjectName(setup_.formName);
    setWindowTitle(setup_.caption);
    setModal(true);

    frame_ = new QGroupBox(setup_.title, this);
    frame_->setObjectName(setup_.frameName);
    list_ = new QListWidget(frame_);
    list_->setObjectName(setup_.listName);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every command acts on the selected row, however it was selected.
    ui::currentFollowsSelection(list_);
    // Fixed pitch, so that the padded numbers line up.
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setFixedPitch(true);
    list_->setFont(courier);
    auto* frameLayout = new QVBoxLayout(frame_);
    frameLayout->addWidget(list_);

    const QString& w = setup_.itemWord;
    cmdEdit_ = forms::plainButton(this, QStringLiteral("cmdEdit"), QStringLiteral("Edit"),
                      QStringLiteral("Edit the current %1.").arg(w));
    cmdEdit_->setDefault(true);
    if (setup_.limit > 0)
        cmdInsert_ = forms::plainButton(this, QStringLiteral("cmdInsert"), QStringLiteral("Insert"),
                            QStringLiteral("Insert a new %1.").arg(w));
    if (setup_.removal != ListFormSetup::Removal::None)
        cmdDelete_ = clears() ? forms::plainButton(this, QStringLiteral("cmdClear"), QStringLiteral("Clear"),
                                      QStringLiteral("Delete the current %1.").arg(w))
                             : forms::plainButton(this, QStringLiteral("cmdDelete"), QStringLiteral("Delete"),
                                      QStringLiteral("Delete the current %1.").arg(w));
    if (setup_.move) {
        cmdMoveUp_ = forms::plainButton(this, QStringLiteral("cmdMoveUp"), QString(),
                            QStringLiteral("Move the selected %1 up.").arg(w));
        cmdMoveDown_ = forms::plainButton(this, QStringLiteral("cmdMoveDown"), QString(),
                              QStringLiteral("Move the selected %1 down.").arg(w));
        cmdMoveUp_->setIcon(arrowIcon(true));
        cmdMoveDown_->setIcon(arrowIcon(false));
        // The arrows show no text: assistive technology reads these names.
        cmdMoveUp_->setAccessibleName(QStringLiteral("Move Up"));
        cmdMoveDown_->setAccessibleName(QStringLiteral("Move Down"));
        for (QPushButton* b : {cmdMoveUp_, cmdMoveDown_}) b->setIconSize(QSize(9, 9));
    }
    cmdCancel_ = forms::plainButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Close"),
                        QStringLiteral("Close this window."));
    for (const ListButton& b : setup_.buttons) extra_.push_back(forms::plainButton(this, b.name, b.text, b.tip));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdEdit_);
    if (cmdInsert_) buttons->addWidget(cmdInsert_);
    if (cmdDelete_) buttons->addWidget(cmdDelete_);
    if (setup_.move) {
        auto* moves = new QHBoxLayout;
        moves->addWidget(cmdMoveUp_);
        moves->addWidget(cmdMoveDown_);
        buttons->addLayout(moves);
    }
    for (QPushButton* b : extra_) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdCancel_);
    auto* top = new QHBoxLayout(this);
    QWidget* header = setup_.header ? setup_.header(*this) : nullptr;
    // Tab order: the header's controls, the list, Edit, Insert, Delete, Move
    // Up, Move Down, the own buttons, Close; the focus starts in the first.
    QList<QWidget*> order;
    if (header) {
        auto* left = new QVBoxLayout;
        left->addWidget(header);
        left->addWidget(frame_, 1);
        top->addLayout(left, 1);
        order << focusChainOf(header);
    } else {
        top->addWidget(frame_, 1);
    }
    top->addLayout(buttons);
    resize(560, 320);

    order << list_ << cmdEdit_;
    if (cmdInsert_) order << cmdInsert_;
    if (cmdDelete_) order << cmdDelete_;
    if (setup_.move) order << cmdMoveUp_ << cmdMoveDown_;
    for (QPushButton* b : extra_) order << b;
    order << cmdCancel_;
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
    order.front()->setFocus();

    // The commands on a row follow the selection, however it changes.
    ui::followSelectedRow(list_, [this](int row) { applyRowCommands(row); });
    connect(cmdEdit_, &QPushButton::clicked, this, &ListEditForm::cmdEdit_Click);
    if (setup_.doubleClick)
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
            trapped((setup_.listName + QStringLiteral("_DblClick")).toLatin1().constData(), [this] {
                if (!busy_) setup_.doubleClick(*this);
            });
        });
    else
        connect(list_, &QListWidget::itemDoubleClicked, this, &ListEditForm::cmdEdit_Click);
    const auto rowChosen = [this] {
        if (!busy_) trapped((setup_.listName + QStringLiteral("_Click")).toLatin1().constData(), [this] {
            applyButtonRules();
        });
    };
    connect(list_, &QListWidget::currentRowChanged, this, rowChosen);
    connect(list_, &QListWidget::itemSelectionChanged, this, rowChosen);
    if (cmdInsert_) connect(cmdInsert_, &QPushButton::clicked, this, &ListEditForm::cmdInsert_Click);
    if (cmdDelete_) connect(cmdDelete_, &QPushButton::clicked, this, &ListEditForm::cmdDelete_Click);
    if (setup_.move) {
        connect(cmdMoveUp_, &QPushButton::clicked, this, &ListEditForm::cmdMoveUp_Click);
        connect(cmdMoveDown_, &QPushButton::clicked, this, &ListEditForm::cmdMoveDown_Click);
    }
    connect(cmdCancel_, &QPushButton::clicked, this, &ListEditForm::cmdCancel_Click);
    for (size_t i = 0; i < extra_.size(); ++i) {
        connect(extra_[i], &QPushButton::clicked, this, [this, i] {
            const ListButton& b = setup_.buttons[i];
            trapped((b.name + QStringLiteral("_Click")).toLatin1().constData(), [this, &b] {
                if (busy_ || !b.click) return;
                if (b.may && !b.may(*this)) return;
                const int k = selectedRow();
                busy_ = true;
                b.click(*this);
                if (!loadList()) return;
                if (list_->count() > 0) select(k < 0 ? 0 : qMin(k, list_->count() - 1));
            });
        });
    }

    trapped("Form_Load", [this] { formLoad(); });
}

void ListEditForm::formLoad() {
    busy_ = true;
    StoreError err;
    if (!store_->prepare(err)) {
        failed(QStringLiteral("Form_Load"), err);
        return;
    }
    if (!loadList()) return;
    if (list_->count() > 0) select(0);
}

bool ListEditForm::loadList() {
    QStringList lines;
    StoreError err;
    if (!store_->load(lines, err)) {
        failed(setup_.loaderName, {QString(), err.description, err.outcome});
        return false;
    }
    showLines(lines);
    return true;
}

void ListEditForm::showLines(const QStringList& lines) {
    list_->clear();
    if (setup_.rows) {
        list_->addItems(setup_.rows(lines));
    } else {
        const int count = setup_.numberWidthCount ? setup_.numberWidthCount(int(lines.size())) : int(lines.size());
        const int width = int(QString::number(count).size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            list_->addItem(QString::number(i + 1).rightJustified(width, QLatin1Char(' ')) + QStringLiteral(": ") +
                           lines[i]);
    }
    const int n = list_->count();
    frame_->setTitle(setup_.frameCaption
                         ? setup_.frameCaption(n)
                         : setup_.title + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')'));
    applyRowCommands(selectedRow());
    if (cmdInsert_) cmdInsert_->setEnabled(n < setup_.limit);
    applyButtonRules();
    if (setup_.afterLoad) setup_.afterLoad(*this);
    busy_ = false;
}

void ListEditForm::applyButtonRules() {
    for (size_t i = 0; i < extra_.size(); ++i)
        extra_[i]->setEnabled(!setup_.buttons[i].enabled || setup_.buttons[i].enabled(*this));
    applyDefaultButton();
}

void ListEditForm::applyRowCommands(int row) {
    const bool chosen = row >= 0;
    cmdEdit_->setEnabled(chosen);
    if (cmdDelete_) cmdDelete_->setEnabled(chosen);
    if (setup_.move) {
        cmdMoveUp_->setEnabled(chosen && list_->count() > 1);
        cmdMoveDown_->setEnabled(chosen && list_->count() > 1);
    }
}

void ListEditForm::press(const QString& buttonName) {
    if (auto* b = findChild<QPushButton*>(buttonName)) b->click();
}

void ListEditForm::applyDefaultButton() {
    const QString name = setup_.defaultButton ? setup_.defaultButton(*this) : QString();
    const QString wanted = name.isEmpty() ? QStringLiteral("cmdEdit") : name;
    for (QPushButton* b : findChildren<QPushButton*>()) b->setDefault(b->objectName() == wanted);
}

void ListEditForm::reload() {
    if (busy_) return;
    const int k = selectedRow();
    busy_ = true;
    if (!loadList()) return;
    if (list_->count() > 0) select(k < 0 ? 0 : qMin(k, list_->count() - 1));
}

void ListEditForm::failed(const QString& procedure, const StoreError& error) {
    const QString step = error.procedure.isEmpty() ? procedure : error.procedure;
    if (setup_.onFailure == ListFailure::ReportAndReload) {
        const int k = selectedRow();
        // The editor's text, then the file and the reason, then what a
        // change of several files did.
        forms::showSaveFailed(this, error.description, setup_.failureText, error.outcome,
                              setup_.failureTitle.isEmpty() ? QStringLiteral("ZELK32 - Error") : setup_.failureTitle);
        ErrorLog(step, ProgramVersion, setup_.formName, error.description);
        // Show what the file holds now; a file that cannot be read lists as
        // empty (every change reads it afresh, so nothing is written from
        // the empty list) and the form stays open.
        QStringList lines;
        StoreError again;
        if (procedure != setup_.loaderName && !store_->load(lines, again)) {
            ErrorLog(setup_.loaderName, ProgramVersion, setup_.formName, again.description);
            lines.clear();
        }
        showLines(lines);
        if (k >= 0 && list_->count() > 0) select(qMin(k, list_->count() - 1));
        return;
    }
    closeRequested_ = true;
    forms::reportClosing(this, error.procedure.isEmpty() ? procedure : error.procedure, setup_.formName,
                       error.description, error.outcome);
    busy_ = false;
    forms::closeWhenShown(this);
}

void ListEditForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

void ListEditForm::closeEvent(QCloseEvent* e) {
    if (busy_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void ListEditForm::done(int r) {
    if (busy_) return;
    store_->finish();
    QDialog::done(r);
}

int ListEditForm::selectedRow() const { return ui::selectedRow(list_); }

void ListEditForm::select(int row) {
    if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
}

void ListEditForm::cmdEdit_Click() {
    trapped("cmdEdit_Click", [this] {
        if (busy_) return;
        const int k = selectedRow();
        if (k < 0) return;
        busy_ = true;
        {
            HandOverScope keep;
            const int entry = store_->entryNumber(k);
            RecordNumber = qint16(entry);
            if (setup_.openEditor) setup_.openEditor(this, entry);
        }
        if (!loadList()) return;
        if (k < list_->count())
            select(k);
        else if (setup_.selectLastAfterEdit)
            select(list_->count() - 1);
    });
}

void ListEditForm::cmdInsert_Click() {
    trapped("cmdInsert_Click", [this] {
        if (busy_ || setup_.limit <= 0) return;
        if (list_->count() >= setup_.limit) return;
        if (setup_.mayInsert && !setup_.mayInsert(*this)) return;
        busy_ = true;
        StoreError err;
        if (!store_->insert(err)) {
            failed(QStringLiteral("cmdInsert_Click"), err);
            return;
        }
        if (!loadList()) return;
        if (list_->count() > 0) select(list_->count() - 1);
    });
}

void ListEditForm::cmdDelete_Click() {
    const char* procedure = clears() ? "cmdClear_Click" : "cmdDelete_Click";
    trapped(procedure, [this, procedure] {
        if (busy_ || setup_.removal == ListFormSetup::Removal::None) return;
        const int k = selectedRow();
        if (k < 0) return;
        if (setup_.mayDelete && !setup_.mayDelete(*this, k)) return;
        busy_ = true;
        StoreError err;
        if (!store_->remove(k, err)) {
            failed(QString::fromLatin1(procedure), err);
            return;
        }
        if (!loadList()) return;
        // The entry that took its place, or the new last one.
        const int n = list_->count();
        if (n > 0 && setup_.selectAfterDelete) select(k < n ? k : n - 1);
    });
}

void ListEditForm::moveBy(int delta, const char* procedure) {
    trapped(procedure, [this, delta, procedure] {
        if (busy_ || !setup_.move) return;
        const int k = selectedRow();
        const int n = list_->count();
        if (n < 2 || k < 0) return;
        if (delta < 0 && k == 0) return;
        if (delta > 0 && k >= n - 1) return;
        busy_ = true;
        StoreError err;
        if (!store_->swapWithNext(delta < 0 ? k - 1 : k, err)) {
            failed(QString::fromLatin1(procedure), err);
            return;
        }
        if (!loadList()) return;
        select(k + delta);  // the selection follows the moved entry
    });
}

void ListEditForm::cmdMoveUp_Click() { moveBy(-1, "cmdMoveUp_Click"); }
void ListEditForm::cmdMoveDown_Click() { moveBy(1, "cmdMoveDown_Click"); }

void ListEditForm::cmdCancel_Click() { reject(); }

int showConfigWindow(QDialog& window) {
    DialogOpenScope open;
    return window.exec();
}

}  // namespace forms
