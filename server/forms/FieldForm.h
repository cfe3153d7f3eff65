#pragma once
// Forms built from a field table: one row per control - the record member
// it shows (also the control's object name), its kind, caption, tool tip,
// typing limit, key filter and case rule. The table makes the widgets (a
// label that is the buddy of its box; a box without a caption gets its
// accessible name from the tool tip), puts a record's values into them and
// collects them back, so an editor with many controls states each one once.
//
//     const std::vector<forms::FieldRow<User>> kRows = {
//         forms::textRow("handle", &User::handle, "Handle:", "The user's handle.", 40),
//         forms::textRow("password", &User::password, "Password:", "...", 8, forms::Keys::Any,
//                        forms::Case::Upper, forms::Control::Password),
//         forms::numberRow("securitylevel", &User::securitylevel, "Security Level:", "...", 3),
//         forms::checkRow("expert", &User::expert, "Expert Mode", "..."),
//     };
//     forms::FieldForm<User> form(kRows);
//     form.build(frame, grid);   // widgets, in table order (also the tab order)
//     form.show(user);           // values into the controls
//     form.collect(user);        // values back, texts trimmed of blanks
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

namespace forms {

enum class Control {
    Text,      // QLineEdit
    Password,  // QLineEdit masked with "*"
    Check,     // QCheckBox, the caption its own text; value "0", "1" (or "2", greyed)
    Choice,    // QComboBox of fixed choices; value the index
};

// Makes a QLineEdit show "*" for every character, whatever the style.
void maskWithStars(QLineEdit* box);

// One control of a table-built form. Values travel as text: a number as its
// decimal digits, a check box as "0" / "1" / "2", a drop-down list as its
// index.
template <class R>
struct FieldRow {
    QString member;  // the control's object name, the record member it shows
    Control kind = Control::Text;
    QString caption;
    QString tooltip;
    int typingLimit = 0;  // 0: none; never the box's maximum length
    Keys keys = Keys::Any;
    Case caseRule = Case::AsTyped;
    std::function<QString(const R&)> get;
    std::function<void(R&, const QString&)> set;
    QStringList choices;  // Control::Choice
    // The message refusing the control's value on OK (a number too large for
    // its member), empty when the value is fine.
    std::function<QString(const QString&)> refuse = {};
};

template <class R>
FieldRow<R> textRow(const QString& member, QString R::*m, const QString& caption, const QString& tip, int limit,
                    Keys keys = Keys::Any, Case c = Case::AsTyped, Control kind = Control::Text) {
    return {member, kind, caption, tip, limit, keys, c, [m](const R& r) { return r.*m; },
            [m](R& r, const QString& v) { r.*m = trimBlanks(v); }, {}};
}

// A number box: shows the value in plain decimal and takes back the number
// its text begins with, rounded half to even; a number too large for the
// member is refused (FieldForm::refusal).
template <class R, class N>
FieldRow<R> numberRow(const QString& member, N R::*m, const QString& caption, const QString& tip, int limit) {
    static_assert(sizeof(N) == 2 || sizeof(N) == 4, "a 16- or 32-bit member");
    constexpr Bits width = sizeof(N) == 2 ? Bits::B16 : Bits::B32;
    return {member, Control::Text, caption, tip, limit, Keys::Digits, Case::AsTyped,
            [m](const R& r) { return QString::number(r.*m); },
            [m](R& r, const QString& v) { r.*m = N(wholeNumber(v, width).value_or(r.*m)); }, {},
            [caption](const QString& v) { return wholeNumber(v, width) ? QString() : tooLargeText(caption, width); }};
}

// A box of a float member: shows floatText, takes back the number its text
// begins with.
template <class R>
FieldRow<R> floatRow(const QString& member, float R::*m, const QString& caption, const QString& tip, int limit) {
    return {member, Control::Text, caption, tip, limit, Keys::Digits, Case::AsTyped,
            [m](const R& r) { return floatText(r.*m); }, [m](R& r, const QString& v) { r.*m = float(ValNumber(v)); },
            {}};
}

// An access-flag mask as a box of letters, typed upper case.
template <class R>
FieldRow<R> flagsRow(const QString& member, qint32 R::*m, const QString& caption, const QString& tip) {
    return {member, Control::Text, caption, tip, 26, Keys::Letters, Case::Upper,
            [m](const R& r) { return flagLetters(r.*m); }, [m](R& r, const QString& v) { r.*m = flagMask(v); }, {}};
}

template <class R, class N>
FieldRow<R> checkRow(const QString& member, N R::*m, const QString& caption, const QString& tip) {
    return {member, Control::Check, caption, tip, 0, Keys::Any, Case::AsTyped,
            [m](const R& r) { return QString::number(r.*m); }, [m](R& r, const QString& v) { r.*m = N(v.toInt()); },
            {}};
}

template <class R, class N>
FieldRow<R> choiceRow(const QString& member, N R::*m, const QString& caption, const QString& tip,
                      const QStringList& choices) {
    return {member, Control::Choice, caption, tip, 0, Keys::Any, Case::AsTyped,
            [m](const R& r) { return QString::number(r.*m); }, [m](R& r, const QString& v) { r.*m = N(v.toInt()); },
            choices};
}

// The widget side of a row, without the record.
QWidget* makeControl(QWidget* parent, const QString& member, Control kind, const QString& caption,
                     const QString& tooltip, int typingLimit, Keys keys, Case caseRule, const QStringList& choices);
// A row of `grid`: the label (buddy of the control) in column 0, the control
// in column 1; a check box spans both.
void placeControl(QGridLayout* grid, QWidget* control, Control kind, const QString& caption);
QString controlValue(const QWidget* control, Control kind);
// The label whose buddy `control` is, or null.
QLabel* labelOf(const QWidget* control);
void setControlValue(QWidget* control, Control kind, const QString& value);

template <class R>
class FieldForm {
public:
    explicit FieldForm(std::vector<FieldRow<R>> rows) : rows_(std::move(rows)) {}

    // Makes every control in `parent`, placed in `grid` from its next row,
    // and chains their tab order in table order.
    void build(QWidget* parent, QGridLayout* grid) {
        QWidget* previous = nullptr;
        for (const FieldRow<R>& f : rows_) {
            QWidget* w = makeControl(parent, f.member, f.kind, f.caption, f.tooltip, f.typingLimit, f.keys,
                                     f.caseRule, f.choices);
            placeControl(grid, w, f.kind, f.caption);
            if (previous) QWidget::setTabOrder(previous, w);
            previous = w;
            controls_[f.member] = w;
        }
    }
    void show(const R& r) {
        for (const FieldRow<R>& f : rows_) setControlValue(controls_.at(f.member), f.kind, f.get(r));
    }
    // The first refusal of a control's value, with the control; {} when
    // every value can be taken.
    std::pair<QString, QWidget*> refusal() const {
        for (const FieldRow<R>& f : rows_) {
            if (!f.refuse) continue;
            QWidget* w = controls_.at(f.member);
            const QString why = f.refuse(controlValue(w, f.kind));
            if (!why.isEmpty()) return {why, w};
        }
        return {};
    }
    void collect(R& r) const {
        for (const FieldRow<R>& f : rows_) f.set(r, controlValue(controls_.at(f.member), f.kind));
    }
    QWidget* control(const QString& member) const {
        const auto it = controls_.find(member);
        return it == controls_.end() ? nullptr : it->second;
    }
    QLabel* label(const QString& member) const { return labelOf(control(member)); }
    QWidget* first() const { return rows_.empty() ? nullptr : control(rows_.front().member); }
    QWidget* last() const { return rows_.empty() ? nullptr : control(rows_.back().member); }
    const std::vector<FieldRow<R>>& rows() const { return rows_; }

private:
    std::vector<FieldRow<R>> rows_;
    std::map<QString, QWidget*> controls_;
};

// The field forms of one window, one per frame, in tab order: shown and
// collected together, their controls found by member.
template <class R>
class FormSet {
public:
    // A form of `rows` built into `grid` of `parent` from the grid's next row.
    FieldForm<R>& add(std::vector<FieldRow<R>> rows, QWidget* parent, QGridLayout* grid) {
        forms_.push_back(std::make_unique<FieldForm<R>>(std::move(rows)));
        forms_.back()->build(parent, grid);
        return *forms_.back();
    }
    void show(const R& r) {
        for (const auto& f : forms_) f->show(r);
    }
    void collect(R& r) const {
        for (const auto& f : forms_) f->collect(r);
    }
    template <class W = QWidget>
    W* control(const QString& member) const {
        for (const auto& f : forms_)
            if (QWidget* w = f->control(member)) return qobject_cast<W*>(w);
        return nullptr;
    }
    // The label of a member's box, renamed to `name` when one is given.
    QLabel* label(const QString& member, const QString& name = {}) const {
        QLabel* l = labelOf(control(member));
        if (l && !name.isEmpty()) l->setObjectName(name);
        return l;
    }
    // Tab order: every form's controls in table order, then `after`.
    void chainTabs(std::initializer_list<QWidget*> after = {}) const {
        QWidget* previous = nullptr;
        auto link = [&previous](QWidget* w) {
            if (previous && w) QWidget::setTabOrder(previous, w);
            if (w) previous = w;
        };
        for (const auto& f : forms_)
            for (const FieldRow<R>& row : f->rows()) link(f->control(row.member));
        for (QWidget* w : after) link(w);
    }

private:
    std::vector<std::unique_ptr<FieldForm<R>>> forms_;
};

}  // namespace forms
