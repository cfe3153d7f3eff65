#include "server/forms/FieldForm.h"

#include <QProxyStyle>

namespace forms {
namespace {

// The style of a masked box: "*" for every character, as the board's own
// screens show passwords.
class StarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

}  // namespace

void maskWithStars(QLineEdit* box) {
    auto* style = new StarStyle;
    style->setParent(box);  // goes with the box
    box->setStyle(style);
    box->setEchoMode(QLineEdit::Password);
}

QWidget* makeControl(QWidget* parent, const QString& member, Control kind, const QString& caption,
                     const QString& tooltip, int typingLimit, Keys keys, Case caseRule, const QStringList& choices) {
    QWidget* w = nullptr;
    switch (kind) {
    case Control::Text:
    case Control::Password: {
        auto* box = new QLineEdit(parent);
        setKeyFilter(box, keys, typingLimit, caseRule);
        if (kind == Control::Password) maskWithStars(box);
        w = box;
        break;
    }
    case Control::Check: w = new QCheckBox(caption, parent); break;
    case Control::Choice: {
        auto* box = new QComboBox(parent);
        box->setEditable(false);
        box->addItems(choices);
        w = box;
        break;
    }
    }
    w->setObjectName(member);
    w->setToolTip(tooltip);
    if (caption.isEmpty()) w->setAccessibleName(tooltip);
    return w;
}

void placeControl(QGridLayout* grid, QWidget* control, Control kind, const QString& caption) {
    const int row = grid->rowCount();
    if (kind == Control::Check || caption.isEmpty()) {
        grid->addWidget(control, row, 0, 1, 2);
        return;
    }
    auto* label = new QLabel(caption, control->parentWidget());
    label->setObjectName(QStringLiteral("lbl") + control->objectName());
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
}

QLabel* labelOf(const QWidget* control) {
    if (!control || !control->parentWidget()) return nullptr;
    for (QLabel* l : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == control) return l;
    return nullptr;
}

QString controlValue(const QWidget* control, Control kind) {
    switch (kind) {
    case Control::Text:
    case Control::Password: return static_cast<const QLineEdit*>(control)->text();
    case Control::Check: {
        const auto s = static_cast<const QCheckBox*>(control)->checkState();
        return QString::number(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0);
    }
    case Control::Choice: return QString::number(static_cast<const QComboBox*>(control)->currentIndex());
    }
    return {};
}

void setControlValue(QWidget* control, Control kind, const QString& value) {
    switch (kind) {
    case Control::Text:
    case Control::Password: static_cast<QLineEdit*>(control)->setText(value); break;
    case Control::Check: {
        const int v = value.toInt();
        auto* box = static_cast<QCheckBox*>(control);
        if (v == 2) box->setTristate(true);
        box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
    }
    case Control::Choice: {
        auto* box = static_cast<QComboBox*>(control);
        const int i = value.toInt();
        box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
        break;
    }
    }
}

}  // namespace forms
