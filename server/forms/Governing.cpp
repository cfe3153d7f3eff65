/*
 * Ties the enabled state of controls and their captions to a check box. governs gathers them once,
 * then runs one follow step on every state change and once at once, so they match the box's state
 * from the start.
 */
#include "server/forms/Governing.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include "server/forms/FieldForm.h"
#include "shared/Trap.h"

namespace forms {

void governs(QCheckBox* box, const QList<QWidget*>& controls, std::function<void(bool on)> also) {
    // QPointer lets a follower that has since been destroyed be skipped instead of touched.
    QList<QPointer<QWidget>> followers;
    for (QWidget* w : controls) {
        if (!w) continue;
        followers << w;
        if (QLabel* l = labelOf(w)) followers << l;
    }
    auto follow = [box, followers, also] {
        // Ticked only: the greyed third state governs nothing.
        const bool on = box->checkState() == Qt::Checked;
        for (const QPointer<QWidget>& w : followers)
            if (w) w->setEnabled(on);
        if (also) also(on);
    };
    QObject::connect(box, &QCheckBox::stateChanged, box, [box, follow] {
        trapToLog(box->objectName() + QStringLiteral("_Click"), box->window()->objectName(), follow);
    });
    follow();
}

}  // namespace forms
