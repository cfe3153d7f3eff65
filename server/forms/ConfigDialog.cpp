#include "server/forms/ConfigDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/forms/FieldForm.h"
#include "shared/ui/Ui.h"

namespace forms {

QHBoxLayout* okCancelRow(QWidget* owner, const QString& okName, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QStringLiteral("OK"), owner);
    ok->setObjectName(okName);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), owner);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

QPushButton* plainButton(QWidget* owner, const QString& name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    if (!tip.isEmpty()) b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

namespace {
// The one value of a choice window: the row chosen, -1 for none.
struct Chosen {
    int row = -1;
};
}  // namespace

ChoiceWindow choiceWindow(QDialog* window, const ChoiceRow& row) {
    ChoiceWindow w;
    w.frame = new QGroupBox(row.frameCaption, window);
    w.frame->setObjectName(row.frameName);
    auto* grid = new QGridLayout(w.frame);
    forms::FieldForm<Chosen> form({forms::choiceRow(row.listName, &Chosen::row, row.caption, row.tip, {})
                                       .labelled(row.labelName)});
    form.build(w.frame, grid);
    grid->setColumnStretch(1, 1);
    w.list = form.control<QComboBox>(row.listName);
    auto* all = new QVBoxLayout(window);
    all->addWidget(w.frame);
    all->addLayout(okCancelRow(window, QStringLiteral("cmdOk"), w.ok, w.cancel));
    return w;
}

void reportClosing(QWidget* owner, const QString& procedure, const QString& module, const QString& error,
                   const QString& outcome) {
    QString text = QStringLiteral("An error occurred; closing configuration.");
    if (!error.isEmpty()) text += QStringLiteral("\n\n") + error;
    if (!outcome.isEmpty()) text += QStringLiteral("\n\n") + outcome;
    ui::message(owner, QStringLiteral("ZELK32 - Error"), text, ui::Icon::Critical);
    ErrorLog(procedure, ProgramVersion, module, error);
}

void reportSaveFailed(QWidget* owner, const QString& procedure, const QString& module, const QString& error,
                      const QString& headline, const QString& after, const QString& title) {
    ErrorLog(procedure, ProgramVersion, module, error);
    showSaveFailed(owner, error, headline, after, title);
}

void showSaveFailed(QWidget* owner, const QString& error, const QString& headline, const QString& after,
                    const QString& title) {
    QString text = headline;
    for (const QString& part : {error, after})
        if (!part.isEmpty()) text += QStringLiteral("\r\n") + part;
    ui::message(owner, title, text, ui::Icon::Critical);
}

void closeWhenShown(QDialog* window) {
    if (!window->isVisible()) return;
    QMetaObject::invokeMethod(
        window,
        [window] {
            if (window->isVisible()) window->done(QDialog::Rejected);
        },
        Qt::QueuedConnection);
}

}  // namespace forms
