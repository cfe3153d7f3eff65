#include "server/forms/SingleRecordForm.h"

#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "server/forms/ConfigDialog.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace forms {

SingleRecordBase::SingleRecordBase(const QString& formName, const QString& caption, QWidget* parent)
    : QDialog(parent), formName_(formName) {
    setObjectName(formName);
    setWindowTitle(caption);
    setModal(true);
}

QWidget* SingleRecordBase::makePages(const QStringList& titles) {
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    tbsOptions = new QTabBar(holder);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    // The pages share one place: the window keeps the size of the largest.
    pages_ = new QStackedWidget(holder);
    for (int i = 0; i < titles.size(); ++i) {
        tbsOptions->addTab(titles[i]);
        auto* page = new QWidget(pages_);
        page->setObjectName(QStringLiteral("picOptions%1").arg(i));
        pages_->addWidget(page);
        picOptions.push_back(page);
    }
    column->addWidget(tbsOptions);
    column->addWidget(pages_);
    connect(tbsOptions, &QTabBar::currentChanged, this,
            [this] { forms::guarded(QStringLiteral("tbsOptions_Click"), formName_, [this] { tbsOptions_Click(); }); });
    tbsOptions_Click();
    return holder;
}

void SingleRecordBase::tbsOptions_Click() {
    if (!tbsOptions) return;
    const int selected = tbsOptions->currentIndex();
    pages_->setCurrentIndex(selected);
    for (int i = 0; i < int(picOptions.size()); ++i) picOptions[size_t(i)]->setEnabled(i == selected);
}

void SingleRecordBase::Form_KeyDown(int key, Qt::KeyboardModifiers shift) {
    if (!tbsOptions || key != Qt::Key_Tab || shift != Qt::ControlModifier) return;
    const int last = tbsOptions->count() - 1;
    tbsOptions->setCurrentIndex(tbsOptions->currentIndex() >= last ? 0 : tbsOptions->currentIndex() + 1);
}

void SingleRecordBase::previewKeys() {
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool SingleRecordBase::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (tbsOptions && k->key() == Qt::Key_Tab && k->modifiers() == Qt::ControlModifier) {
            forms::guarded(QStringLiteral("Form_KeyDown"), formName_, [&] { Form_KeyDown(k->key(), k->modifiers()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SingleRecordBase::showPageOf(QWidget* w) {
    if (!tbsOptions) return;
    for (int i = 0; i < int(picOptions.size()); ++i)
        if (picOptions[size_t(i)]->isAncestorOf(w)) tbsOptions->setCurrentIndex(i);
}

void SingleRecordBase::refuse(QWidget* control, const QString& why) {
    showPageOf(control);
    refuseField(this, windowTitle(), why, control);
}

void SingleRecordBase::failAndClose(const QString& procedure, const QString& error) {
    forms::reportClosing(this, procedure, formName_, error);
    requestClose();
}

void SingleRecordBase::requestClose() {
    closeRequested_ = true;
    forms::closeWhenShown(this);
}

void SingleRecordBase::noteUnlisted(const QString& member, const QString& value) const {
    const QString who = recordName();
    ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, formName_,
             (who.isEmpty() ? QString() : who + QStringLiteral(": ")) +
                 QStringLiteral("%1 %2 is not in the list; kept as stored").arg(member, value));
}

void SingleRecordBase::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

}  // namespace forms
