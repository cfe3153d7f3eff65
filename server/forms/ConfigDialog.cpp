#include "server/forms/ConfigDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPushButton>

#include "shared/ui/Ui.h"

namespace cfg {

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

void reportClosing(QWidget* owner, const QString& procedure, const QString& module, const QString& error) {
    ui::message(owner, QStringLiteral("ZELK32 - Error"), QStringLiteral("An error occurred; closing configuration."),
                ui::Icon::Critical);
    ErrorLog(procedure, ProgramVersion, module, error);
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

}  // namespace cfg
