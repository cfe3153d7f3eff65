/*
 * Helpers that build, lay out, read and write the controls of field-table forms. makeControl
 * creates a line edit, check box, combo or row of radio buttons for a field. placeControlAt and
 * placeUnit put controls into a grid of three-column groups, and lineUpCaptions evens out caption
 * widths across grids. controlValue and setControlValue convert each kind to and from a string:
 * text as is, a check state as 0/1/2, a choice or radio as the item's position. finishWindow sets
 * Tab order and first focus over the inputs and buttons.
 */
#include "server/forms/FieldForm.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProxyStyle>
#include <algorithm>
#include <map>

#include "server/forms/ConfigDialog.h"
#include "server/forms/EditBoxes.h"
#include "shared/ui/DialogFit.h"
#include "shared/ui/Ui.h"

namespace forms {
namespace {

// The style of a masked box: "*" for every character, as the board's own
// screens show passwords.
class StarStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* ret) const override {
        // Returning 0 for the mask delay shows the star at once, instead of briefly showing the
        // typed character.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// Space and Enter on a focused link label.
class LinkKeys : public QObject {
public:
    LinkKeys(QLabel* label, std::function<void()> activate) : QObject(label), activate_(std::move(activate)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Only Space, Return and Enter are consumed, and they run the same action as clicking a
        // link; every other event passes through.
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        activate_();
        return true;
    }

private:
    std::function<void()> activate_;
};

}  // namespace

void linkLabel(QLabel* label, std::function<void()> activate) {
    // Keyboard access to the links inside the label would add a Tab stop of
    // their own.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // StrongFocus gives the whole label a single Tab stop, so LinkKeys receives the keys.
    label->setFocusPolicy(Qt::StrongFocus);
    // The filter is parented to the label and is deleted with it.
    label->installEventFilter(new LinkKeys(label, activate));
    // The link's target string is ignored, so any link in the label runs activate.
    QObject::connect(label, &QLabel::linkActivated, label, [activate] { activate(); });
}

void radioTabStop(const QList<QRadioButton*>& group) {
    // follow leaves one Tab stop in a non-empty group: the checked button, or the first button
    // when none is checked. For example, with three buttons and the second checked, only the
    // second keeps StrongFocus.
    const auto follow = [group] {
        QRadioButton* stop = group.isEmpty() ? nullptr : group.front();
        for (QRadioButton* r : group)
            if (r->isChecked()) stop = r;
        for (QRadioButton* r : group) r->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // Re-run on every toggle, so the Tab stop follows the checked button.
    for (QRadioButton* r : group) QObject::connect(r, &QRadioButton::toggled, r, follow);
    follow();
}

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
        // The allowed keys, typing limit and case rule apply to plain and masked boxes alike.
        setKeyFilter(box, keys, typingLimit, caseRule);
        if (kind == Control::Password) maskWithStars(box);
        w = box;
        break;
    }
    case Control::Check: w = new QCheckBox(caption, parent); break;
    case Control::Choice: {
        auto* box = new QComboBox(parent);
        box->setEditable(false);
        for (int i = 0; i < choices.size(); ++i) box->addItem(choices[i], i);  // item data: the position
        w = box;
        break;
    }
    case Control::Radio: {
        // The row itself takes no focus; its label's buddy, it hands the
        // focus to the button that takes Tab.
        w = new QWidget(parent);
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(w);
        QList<QRadioButton*> buttons;
        for (int i = 0; i < choices.size(); ++i) {
            auto* b = new QRadioButton(choices[i], w);
            b->setObjectName(member + QString::number(i));
            // A tooltip holding %1 gets each button's own caption; for example, "Use %1" on a
            // button "Fast" reads "Use Fast". Otherwise every button shares the same tooltip.
            b->setToolTip(tooltip.contains(QLatin1String("%1")) ? tooltip.arg(choices[i]) : tooltip);
            group->addButton(b, i);
            row->addWidget(b);
            buttons << b;
        }
        row->addStretch(1);
        w->setFocusPolicy(Qt::NoFocus);
        radioTabStop(buttons);
        // These connections are made after radioTabStop's, so on each toggle the focus policies
        // are already updated when the proxy is chosen.
        const auto proxy = [w, buttons] {
            for (QRadioButton* b : buttons)
                if (b->focusPolicy() & Qt::TabFocus) w->setFocusProxy(b);
        };
        for (QRadioButton* b : buttons) QObject::connect(b, &QRadioButton::toggled, w, proxy);
        proxy();
        w->setObjectName(member);
        w->setAccessibleName(caption);
        // A per-button tooltip is kept off the row, which would otherwise show the unfilled %1.
        if (!tooltip.contains(QLatin1String("%1"))) w->setToolTip(tooltip);
        return w;
    }
    }
    w->setObjectName(member);
    w->setToolTip(tooltip);
    // Without a caption, the tooltip is the only accessible name the control gets.
    if (caption.isEmpty()) w->setAccessibleName(tooltip);
    return w;
}

void pickedBox(QLineEdit* box, Pick pick) {
    if (pick == Pick::File) forms::fileBox(box);
    if (pick == Pick::Folder) forms::folderBox(box);
}

void showCharacters(QLineEdit* box, int chars) { fit::showChars(box, chars); }

QPushButton* makeBrowseButton(QLineEdit* box, const QString& name, const QString& fieldName) {
    // The button shares the box's parent so the grid can place it beside the box; autoDefault off
    // keeps it from becoming the dialog's default button when it has focus.
    auto* b = new QPushButton(QStringLiteral("..."), box->parentWidget());
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setAccessibleName(QStringLiteral("Browse for the ") + fieldName);
    // The box's window owns the picker and any refusal message.
    forms::onClick(b, box, [box] { forms::browse(box->window(), box); });
    return b;
}

QLabel* placeUnit(QGridLayout* grid, QWidget* control, const QString& unit) {
    // The caption names the control: a second label whose buddy it is
    // would otherwise lend it its text.
    if (control->accessibleName().isEmpty())
        if (const QLabel* caption = labelOf(control)) control->setAccessibleName(caption->text());
    auto* l = new QLabel(unit, control->parentWidget());
    l->setObjectName(QStringLiteral("lbl") + control->objectName() + QStringLiteral("Unit"));
    l->setBuddy(control);
    int row = 0, column = 0, rows = 0, columns = 0;
    // The unit label goes in the column right after the control's span; for example, a control at
    // column 1 spanning 1 puts its unit at column 2.
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rows, &columns);
    grid->addWidget(l, row, column + columns);
    return l;
}

int nextGridRow(const QGridLayout* grid) { return grid->count() == 0 ? 0 : grid->rowCount(); }

void placeControlAt(QGridLayout* grid, int row, int group, QWidget* control, Control kind, const QString& caption,
                    QWidget* trailer, const QString& labelName) {
    // Column group k uses columns 3k for the caption, 3k+1 for the control and 3k+2 for the
    // trailer; for example, group 1 uses columns 3, 4 and 5.
    const int column = group * 3;
    if (trailer) grid->addWidget(trailer, row, column + 2);
    // A check box carries its own caption, so it, like any uncaptioned control, spans the caption
    // and control columns.
    if (kind == Control::Check || caption.isEmpty()) {
        grid->addWidget(control, row, column, 1, 2);
        return;
    }
    auto* label = new QLabel(caption, control->parentWidget());
    // The default label name is "lbl" plus the control's name; for example, a control "SysopName"
    // gets "lblSysopName".
    label->setObjectName(labelName.isEmpty() ? QStringLiteral("lbl") + control->objectName() : labelName);
    label->setBuddy(control);
    grid->addWidget(label, row, column);
    grid->addWidget(control, row, column + 1);
}

void finishWindow(QWidget* window, const QList<QWidget*>& inputs, const QList<QWidget*>& buttons) {
    QWidget* previous = nullptr;
    // Null entries are skipped without breaking the chain, so the Tab order links the widgets on
    // either side of them.
    for (QWidget* w : inputs + buttons) {
        if (!w) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    for (QWidget* w : inputs) {
        // First focus goes to the first input that takes Tab and is enabled and visible within the
        // window, even before the window is shown.
        if (w && (w->focusPolicy() & Qt::TabFocus) && w->isEnabledTo(window) && w->isVisibleTo(window)) {
            w->setFocus();
            break;
        }
    }
    fit::fitTitle(window);
}

void lineUpCaptions(const QList<QGridLayout*>& grids) {
    // Column 3k holds the captions of column group k (placeControlAt).
    std::map<int, int> widest;
    for (const QGridLayout* grid : grids)
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            const auto* label = qobject_cast<const QLabel*>(grid->itemAt(i)->widget());
            // Only single-column labels in a caption column count; a unit label in column 3k+2, or
            // a widget spanning columns, is skipped.
            if (!label || column % 3 != 0 || columns != 1) continue;
            widest[column] = std::max(widest[column], label->sizeHint().width());
        }
    for (QGridLayout* grid : grids)
        for (const auto& [column, width] : widest) grid->setColumnMinimumWidth(column, width);
}

void refuseField(QWidget* owner, const QString& title, const QString& why, QWidget* control) {
    ui::message(owner, title, why, ui::Icon::Warning);
    if (!control) return;
    control->setFocus();
    // The text is selected so the sysop can type the corrected value straight over it.
    if (auto* box = qobject_cast<QLineEdit*>(control)) box->selectAll();
}

QString ruleRefusal(const QWidget* control, Control kind) {
    // Only line edits are checked against a rule; other kinds return an empty string.
    if (kind != Control::Text && kind != Control::Password) return {};
    return refusalOf(static_cast<const QLineEdit*>(control));
}

QLabel* labelOf(const QWidget* control) {
    if (!control || !control->parentWidget()) return nullptr;
    // Only direct children of the parent are searched, so a label inside another container is not
    // found.
    for (QLabel* l : control->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == control) return l;
    return nullptr;
}

QList<QRadioButton*> radioButtons(const QWidget* control) {
    const auto* group = control ? control->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    QList<QRadioButton*> out;
    if (group)
        for (QAbstractButton* b : group->buttons()) out << static_cast<QRadioButton*>(b);
    return out;
}

QList<QWidget*> tabSteps(QWidget* control, Control kind) {
    // A radio row contributes its buttons rather than the row, since the row itself takes no
    // focus.
    if (kind != Control::Radio) return {control};
    QList<QWidget*> out;
    for (QRadioButton* b : radioButtons(control)) out << b;
    return out;
}

QString controlValue(const QWidget* control, Control kind) {
    switch (kind) {
    case Control::Text:
    case Control::Password: return static_cast<const QLineEdit*>(control)->text();
    case Control::Check: {
        const auto s = static_cast<const QCheckBox*>(control)->checkState();
        // A partially checked box stores 2, so a tristate value survives the round trip.
        return QString::number(s == Qt::Checked ? 1 : s == Qt::PartiallyChecked ? 2 : 0);
    }
    // The stored number is the position, matching the item data set in makeControl; it is -1 when
    // nothing is selected.
    case Control::Choice: return QString::number(static_cast<const QComboBox*>(control)->currentIndex());
    case Control::Radio: {
        const QList<QRadioButton*> buttons = radioButtons(control);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked()) return QString::number(i);
        return QStringLiteral("-1");
    }
    }
    return {};
}

void setControlValue(QWidget* control, Control kind, const QString& value) {
    switch (kind) {
    case Control::Text:
    case Control::Password: static_cast<QLineEdit*>(control)->setText(value); break;
    case Control::Check: {
        // Non-numeric text reads as 0, which is unchecked.
        const int v = value.toInt();
        auto* box = static_cast<QCheckBox*>(control);
        // Tristate is switched on only for a stored 2, so a plain box stays two-state otherwise.
        if (v == 2) box->setTristate(true);
        box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
        break;
    }
    case Control::Choice: {
        auto* box = static_cast<QComboBox*>(control);
        const int i = value.toInt();
        // An out-of-range position leaves the combo with no selection rather than a wrong item.
        box->setCurrentIndex(i >= 0 && i < box->count() ? i : -1);
        break;
    }
    case Control::Radio: {
        const QList<QRadioButton*> buttons = radioButtons(control);
        const int i = value.toInt();
        // An out-of-range or non-numeric value unchecks every button, so the row then reads back
        // as -1.
        if (i >= 0 && i < buttons.size()) {
            buttons[i]->setChecked(true);
            break;
        }
        // No button checked: an exclusive group would keep the one that is.
        auto* group = control->findChild<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
        group->setExclusive(false);
        for (QRadioButton* b : buttons) b->setChecked(false);
        group->setExclusive(true);
        break;
    }
    }
}

}  // namespace forms
