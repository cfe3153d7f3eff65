#pragma once
// Forms built from a field table: one row per control - the record member
// it shows (also the control's object name), its kind, caption, tool tip,
// typing limit, key filter and case rule, and what the field can store (its
// FieldRule: the member's width, the separators of the line it is written
// into, the picker of a path). The table makes the widgets (a label that is
// the buddy of its box; a box without a caption gets its accessible name
// from the tool tip; a path box its "..." button), puts a record's values
// into them, refuses what a field cannot store and collects the values back,
// so an editor with many controls states each one once.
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
//     form.refusal();            // boxes tidied, then what a control cannot give
//     form.collect(user);        // values back, texts trimmed of blanks
//
// A text member of a record with a field table (shared/Record.h) holds its
// member's width: a longer value is refused on OK, however it reached the
// box. A row of a line states its separators (`.separatedBy(",")`), a path
// row its picker (`pathRow`).
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "server/forms/FieldKit.h"
#include "server/forms/FieldRule.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"

namespace forms {

enum class Control {
    Text,      // QLineEdit
    Password,  // QLineEdit masked with "*"
    Check,     // QCheckBox, the caption its own text; value "0", "1" (or "2", greyed)
    Choice,    // QComboBox of fixed choices; value the index
    Radio,     // a row of radio buttons, one per choice, named <member>0, <member>1, ...; value the
               // checked button's index ("-1": none); one Tab stop, the checked button
};

// Makes a QLineEdit show "*" for every character, whatever the style.
void maskWithStars(QLineEdit* box);
// Colours a path box light blue while it names no existing file (or folder).
void pickedBox(QLineEdit* box, Pick pick);
// Widens a box to show `chars` characters at once (fit::showChars).
void showCharacters(QLineEdit* box, int chars);

// The width of member `m` in R's field table; 0 when R has no table or the
// member is not a text of it.
template <class R>
int memberWidth(QString R::*m) {
    if constexpr (requires(R& r, rec::FieldLister& l) { r.fields(l); }) {
        const rec::FieldSpan f = rec::fieldOf(m);
        return f.found() && f.kind == rec::FieldSpan::Text ? f.width : 0;
    } else {
        return 0;
    }
}

// The width of text `k` of the array member `m` in R's field table (the
// user's extra values); 0 when R has no table or the text is not in it.
template <class R, size_t N>
int elementWidth(std::array<QString, N> R::*m, size_t k) {
    if constexpr (requires(R& r, rec::FieldLister& l) { r.fields(l); }) {
        R r;
        if (k >= N) return 0;
        rec::FieldLister l(&(r.*m)[k]);
        r.fields(l);
        return l.match.found() && l.match.kind == rec::FieldSpan::Text ? l.match.width : 0;
    } else {
        return 0;
    }
}

// One control of a table-built form. Values travel as text: a number as its
// decimal digits, a check box as "0" / "1" / "2", a drop-down list as its
// index ("-1": no entry chosen).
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

    // --- what the field can store (FieldRule.h) ---
    int width = 0;             // characters the member holds; 0: no limit
    QString separators = {};   // the separators of the line the value is written into
    Pick pick = Pick::None;    // a "..." button beside the box picks a file or a folder
    PathForm pathForm = PathForm::Board;
    int nameChars = 0;         // a file name without its extension: its characters at most (FieldRule)
    QString browseName = {};   // the button's object name ("cmd<member>Browse" when empty)
    QString labelName = {};    // the label's object name ("lbl<member>" when empty)
    int shown = 0;             // characters a text box shows at once; 0: the box's own width
    QString unit = {};         // the unit shown after the box ("k"), naming it as well
    // A drop-down list showing no entry keeps the member as it was shown.
    std::function<void(R& to, const R& shown)> keep = {};
    // The stored text of a member whose value names no entry of its list
    // (noted when shown), empty when it names one.
    std::function<QString(const R&)> unlisted = {};
    // Runs once on the made control (a time box's normaliser, a path box's
    // colours).
    std::function<void(QWidget*)> setup = {};
    // The text box's text as OK takes it: the box is set to it before its
    // value is judged and collected.
    std::function<QString(const QString&)> tidy = {};

    // Copies of the row with one more property, for tables:
    //     forms::textRow(...).separatedBy(",")
    FieldRow separatedBy(const QString& chars) const {
        FieldRow r = *this;
        r.separators = chars;
        return r;
    }
    FieldRow holding(int characters) const {
        FieldRow r = *this;
        r.width = characters;
        return r;
    }
    FieldRow showing(int characters) const {
        FieldRow r = *this;
        r.shown = characters;
        return r;
    }
    FieldRow measuredIn(const QString& unitText) const {
        FieldRow r = *this;
        r.unit = unitText;
        return r;
    }
    FieldRow labelled(const QString& name) const {
        FieldRow r = *this;
        r.labelName = name;
        return r;
    }
    FieldRow afterMaking(std::function<void(QWidget*)> step) const {
        FieldRow r = *this;
        r.setup = std::move(step);
        return r;
    }
    // The member `m` takes the box's text as it stands, untrimmed and in its
    // case: for a form whose own rules trim and convert the value when it
    // is written.
    FieldRow takenAsTyped(QString R::*m) const {
        FieldRow r = *this;
        r.set = [m](R& to, const QString& v) { to.*m = v; };
        return r;
    }
    // A folder, stored without its trailing backslashes ("C:\BBS\" as
    // "C:\BBS", "C:\" as "C:"): OK puts a box that ends in one so, trimmed,
    // before it takes it; other text stays as typed for the row's own rule.
    FieldRow storedWithoutTrailingBackslashes() const {
        FieldRow r = *this;
        r.tidy = [](const QString& t) {
            return trimBlanks(t).endsWith(QLatin1Char('\\')) ? withoutTrailingBackslashes(t) : t;
        };
        return r;
    }
    // The rule the row's box is given.
    FieldRule rule() const {
        return {fieldName(caption.isEmpty() ? tooltip : caption), width, separators, pick, pathForm, nameChars};
    }
};

// A text member, shown as stored and collected trimmed of blanks; a member
// of a record's field table holds its width, any other (a field of a line)
// the typing limit: the box's limit holds however its text arrived.
template <class R>
FieldRow<R> textRow(const QString& member, QString R::*m, const QString& caption, const QString& tip, int limit,
                    Keys keys = Keys::Any, Case c = Case::AsTyped, Control kind = Control::Text) {
    FieldRow<R> row{member, kind, caption, tip, limit, keys, c, [m](const R& r) { return r.*m; },
                    [m](R& r, const QString& v) { r.*m = trimBlanks(v); }, {}};
    row.width = memberWidth(m);
    if (row.width == 0) row.width = limit;
    return row;
}

// The same, stored upper-cased (typed letters become capitals).
template <class R>
FieldRow<R> upperRow(const QString& member, QString R::*m, const QString& caption, const QString& tip, int limit,
                     Keys keys = Keys::Any, Control kind = Control::Text) {
    FieldRow<R> row = textRow(member, m, caption, tip, limit, keys, Case::Upper, kind);
    row.set = [m](R& r, const QString& v) { r.*m = trimBlanks(v).toUpper(); };
    return row;
}

// A DOS file name given without its extension (a menu's): typed upper case
// with the keys of a file name without the dot; no extension and at most 8
// characters, however the text reached the box.
template <class R>
FieldRow<R> fileNameRow(const QString& member, QString R::*m, const QString& caption, const QString& tip) {
    constexpr int kNameChars = 8;
    FieldRow<R> row = upperRow(member, m, caption, tip, kNameChars, Keys::FileNameNoExt);
    row.nameChars = kNameChars;
    return row;
}

// A path box with its "..." button (`button`, "cmd<member>Browse" when
// empty): the picker gives the path in `form`, upper-cased unless the form is
// the host's. The box is light blue while its path names no existing file
// (or folder).
template <class R>
FieldRow<R> pathRow(const QString& member, QString R::*m, const QString& caption, const QString& tip, int limit,
                    Pick pick, Keys keys, PathForm form = PathForm::Board, const QString& button = {}) {
    FieldRow<R> row = form == PathForm::Host ? textRow(member, m, caption, tip, limit, keys)
                                             : upperRow(member, m, caption, tip, limit, keys);
    row.pick = pick;
    row.pathForm = form;
    row.browseName = button;
    row.setup = [pick](QWidget* w) { pickedBox(static_cast<QLineEdit*>(w), pick); };
    return row;
}

// "hh:mm": shown so, the box rewritten so when it loses the focus or Enter
// is pressed in it, and the value saved so (NormaliseTime).
template <class R>
FieldRow<R> timeRow(const QString& member, QString R::*m, const QString& caption, const QString& tip, int limit = 0) {
    FieldRow<R> row = textRow(member, m, caption, tip, limit);
    row.width = 0;  // what is stored is the normalised "hh:mm"
    row.get = [m](const R& r) { return NormaliseTime(r.*m); };
    row.set = [m](R& r, const QString& v) { r.*m = NormaliseTime(v); };
    row.setup = [](QWidget* w) { timeBox(static_cast<QLineEdit*>(w)); };
    return row;
}

// What a number box does with a number its member cannot hold.
enum class OutOfRange {
    Refused,  // refused on OK (FieldForm::refusal)
    Clamped,  // stored as the nearest the board's readers give (ValInteger / ValLong: -32767..32767,
              // -2147483647..2147483647), for a form that stores what it is given
};

// A number box: shows the value in plain decimal and takes back the number
// its text begins with, rounded half to even; a number too large for the
// member is refused, or clamped where the form's rule says so.
template <class R, class N>
FieldRow<R> numberRow(const QString& member, N R::*m, const QString& caption, const QString& tip, int limit,
                      OutOfRange outside = OutOfRange::Refused) {
    static_assert(sizeof(N) == 2 || sizeof(N) == 4, "a 16- or 32-bit member");
    constexpr Bits width = sizeof(N) == 2 ? Bits::B16 : Bits::B32;
    FieldRow<R> row{
        member,
        Control::Text,
        caption,
        tip,
        limit,
        Keys::Digits,
        Case::AsTyped,
        [m](const R& r) { return QString::number(r.*m); },
        [m](R& r, const QString& v) { r.*m = N(wholeNumber(v, width).value_or(r.*m)); },
        {},
        [caption](const QString& v) { return wholeNumber(v, width) ? QString() : tooLargeText(caption, width); }};
    if (outside == OutOfRange::Clamped) {
        row.refuse = {};
        row.set = [m](R& r, const QString& v) {
            if constexpr (sizeof(N) == 2)
                r.*m = ValInteger(v);
            else
                r.*m = ValLong(v);
        };
    }
    return row;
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

// One choice of a few shown as a row of radio buttons; a tool tip with "%1"
// is each button's, the choice put in. A stored value that names no button
// checks none, and none checked collects -1.
template <class R, class N>
FieldRow<R> radioRow(const QString& member, N R::*m, const QString& caption, const QString& tip,
                     const QStringList& choices) {
    FieldRow<R> row = choiceRow(member, m, caption, tip, choices);
    row.kind = Control::Radio;
    return row;
}

// A drop-down list whose stored value may name none of its entries: such a
// value is shown without a selection, noted, and kept unless an entry is
// picked.
template <class R, class N>
FieldRow<R> listRow(const QString& member, N R::*m, const QString& caption, const QString& tip,
                    const QStringList& choices) {
    FieldRow<R> row = choiceRow(member, m, caption, tip, choices);
    row.set = [m](R& r, const QString& v) {
        const int i = v.toInt();
        if (i >= 0) r.*m = N(i);
    };
    row.keep = [m](R& r, const R& shown) { r.*m = shown.*m; };
    const qsizetype n = choices.size();
    // -1 is the list's own "nothing chosen".
    row.unlisted = [m, n](const R& r) {
        const qint64 v = r.*m;
        return v != -1 && (v < 0 || v >= n) ? QString::number(v) : QString();
    };
    return row;
}

// A switch: checked for any stored value but 0, saved as 1 or 0.
template <class R, class N>
FieldRow<R> switchRow(const QString& member, N R::*m, const QString& caption, const QString& tip) {
    FieldRow<R> row = checkRow(member, m, caption, tip);
    row.get = [m](const R& r) { return QString::number(r.*m != 0 ? 1 : 0); };
    return row;
}

// An access flag stored as one letter (a blank for none) in the list "None",
// "A" .. "Z"; a stored character that is no flag is noted and kept unless an
// entry is picked.
template <class R>
FieldRow<R> flagLetterRow(const QString& member, QString R::*m, const QString& caption, const QString& tip) {
    auto letter = [m](const R& r) { return (r.*m).isEmpty() ? QChar(QLatin1Char(' ')) : (r.*m).at(0); };
    FieldRow<R> row{member, Control::Choice, caption, tip, 0, Keys::Any, Case::AsTyped,
                    [letter](const R& r) { return QString::number(flagEntry(letter(r)).value_or(-1)); },
                    [m](R& r, const QString& v) {
                        if (v.toInt() >= 0) r.*m = QString(flagOfEntry(v.toInt()));
                    },
                    flagChoices()};
    row.keep = [m](R& r, const R& shown) { r.*m = shown.*m; };
    row.unlisted = [letter](const R& r) { return flagEntry(letter(r)) ? QString() : QString(letter(r)); };
    return row;
}


// The widget side of a row, without the record.
QWidget* makeControl(QWidget* parent, const QString& member, Control kind, const QString& caption,
                     const QString& tooltip, int typingLimit, Keys keys, Case caseRule, const QStringList& choices);
// The radio buttons of a Control::Radio control, in the order of its choices.
QList<QRadioButton*> radioButtons(const QWidget* control);
// The controls Tab steps through for `control`: a row of radio buttons'
// buttons (only the checked one takes Tab), else the control itself.
QList<QWidget*> tabSteps(QWidget* control, Control kind);
// The "..." button of a path box, named `name`, its accessible name made
// from the field's; a click runs the one picker (forms::browse) on the box.
QPushButton* makeBrowseButton(QLineEdit* box, const QString& name, const QString& fieldName);
// The unit after a control placed in `grid` ("lbl<control>Unit"), its buddy
// the control; the control is still named by its caption.
QLabel* placeUnit(QGridLayout* grid, QWidget* control, const QString& unit);
// A control at `row` of column group `group` of `grid` (three grid columns
// each: the label, buddy of the control; the control; and `trailer` - a path
// box's button - when there is one); a check box spans the label's column
// too. The label is named `labelName` ("lbl<control>" when empty).
void placeControlAt(QGridLayout* grid, int row, int group, QWidget* control, Control kind, const QString& caption,
                    QWidget* trailer = nullptr, const QString& labelName = {});
// The grid row a form placed in `grid` starts at.
int nextGridRow(const QGridLayout* grid);
QString controlValue(const QWidget* control, Control kind);
// The label whose buddy `control` is, or null.
QLabel* labelOf(const QWidget* control);
void setControlValue(QWidget* control, Control kind, const QString& value);
// Why the control's value cannot be stored: its field rule's refusal for a
// text box, else empty.
QString ruleRefusal(const QWidget* control, Control kind);

// What every window built from field tables gets once its controls exist:
// the Tab order - `inputs` in order (the tables' controls, each path box
// followed by its button), then `buttons` (OK and Cancel, or the window's
// own); the first focus in the first of the inputs that can take it (the
// first input of the first page, never a button); and a size from its
// layout, as wide as its title needs (fit::fitTitle). Windows are laid out
// to fit a 1024 by 768 screen: a long frame puts its rows in columns.
void finishWindow(QWidget* window, const QList<QWidget*>& inputs, const QList<QWidget*>& buttons);

// Gives the caption column of every column group the same width in each of
// `grids` (the frames of one window, stacked one above the other), so the
// boxes of every frame start at one x.
void lineUpCaptions(const QList<QGridLayout*>& grids);

template <class R>
class FieldForm {
public:
    explicit FieldForm(std::vector<FieldRow<R>> rows) : rows_(std::move(rows)) {}

    // Makes every control in `parent`, placed in `grid` from its next row in
    // `columns` columns (filled one after the other), and chains their tab
    // order in table order, each path box followed by its button.
    void build(QWidget* parent, QGridLayout* grid, int columns = 1) {
        const int start = nextGridRow(grid);
        const int perColumn = columns <= 1 ? int(rows_.size()) : int((rows_.size() + columns - 1) / columns);
        QWidget* previous = nullptr;
        int i = 0;
        for (const FieldRow<R>& f : rows_) {
            QWidget* w = makeControl(parent, f.member, f.kind, f.caption, f.tooltip, f.typingLimit, f.keys,
                                     f.caseRule, f.choices);
            QPushButton* browse = nullptr;
            if (auto* box = qobject_cast<QLineEdit*>(w)) {
                setFieldRule(box, f.rule());
                if (f.shown > 0) showCharacters(box, f.shown);
                if (f.pick != Pick::None)
                    browse = makeBrowseButton(
                        box, f.browseName.isEmpty() ? QStringLiteral("cmd") + f.member + QStringLiteral("Browse")
                                                    : f.browseName,
                        f.rule().name);
            }
            if (f.setup) f.setup(w);
            placeControlAt(grid, start + (perColumn > 0 ? i % perColumn : 0), perColumn > 0 ? i / perColumn : 0,
                           w, f.kind, f.caption, browse, f.labelName);
            if (!browse && !f.unit.isEmpty()) placeUnit(grid, w, f.unit);
            QList<QWidget*> steps = tabSteps(w, f.kind);
            steps << browse;
            for (QWidget* step : steps) {
                if (!step) continue;
                if (previous) QWidget::setTabOrder(previous, step);
                previous = step;
                inputs_ << step;
            }
            controls_[f.member] = w;
            ++i;
        }
    }
    void show(const R& r) {
        shown_ = r;
        unlisted_.clear();
        for (const FieldRow<R>& f : rows_) {
            setControlValue(controls_.at(f.member), f.kind, f.get(r));
            if (f.unlisted)
                if (const QString v = f.unlisted(r); !v.isEmpty()) unlisted_.push_back({f.member, v});
        }
    }
    // Members shown whose stored value names no entry of their list, with
    // that value, from the last show.
    const std::vector<std::pair<QString, QString>>& unlisted() const { return unlisted_; }
    // OK's first step: the boxes of rows with a tidy rule are put in the
    // form OK takes; then the first refusal of a control's value, with the
    // control; {} when every value can be taken. A value as it was shown
    // is not judged by the rule of its kind: the file holds it already (a
    // line longer than the box's limit is kept as it is).
    std::pair<QString, QWidget*> refusal() const {
        for (const FieldRow<R>& f : rows_) {
            QWidget* w = controls_.at(f.member);
            if (auto* box = qobject_cast<QLineEdit*>(w); box && f.tidy)
                if (const QString t = f.tidy(box->text()); t != box->text()) box->setText(t);
            const QString value = controlValue(w, f.kind);
            QString why = shown_ && value == f.get(*shown_) ? QString() : ruleRefusal(w, f.kind);
            if (why.isEmpty() && f.refuse) why = f.refuse(value);
            if (!why.isEmpty()) return {why, w};
        }
        return {};
    }
    void collect(R& r) const {
        for (const FieldRow<R>& f : rows_) {
            const QString v = controlValue(controls_.at(f.member), f.kind);
            if (f.keep && shown_ && f.kind == Control::Choice && v.toInt() < 0)
                f.keep(r, *shown_);
            else
                f.set(r, v);
        }
    }
    QWidget* control(const QString& member) const {
        const auto it = controls_.find(member);
        return it == controls_.end() ? nullptr : it->second;
    }
    template <class W>
    W* control(const QString& member) const {
        return qobject_cast<W*>(control(member));
    }
    QLabel* label(const QString& member) const { return labelOf(control(member)); }
    QWidget* first() const { return rows_.empty() ? nullptr : control(rows_.front().member); }
    QWidget* last() const { return inputs_.isEmpty() ? nullptr : inputs_.back(); }
    // The controls in tab order: the table's, each path box followed by its
    // button.
    const QList<QWidget*>& inputs() const { return inputs_; }
    const std::vector<FieldRow<R>>& rows() const { return rows_; }

private:
    std::vector<FieldRow<R>> rows_;
    std::map<QString, QWidget*> controls_;
    QList<QWidget*> inputs_;
    std::optional<R> shown_;
    std::vector<std::pair<QString, QString>> unlisted_;
};

// Radio buttons of one choice take one Tab stop, the checked button (the
// first while none is): Tab never lands on a choice that Space would switch
// to. Follows every change of the choice.
void radioTabStop(const QList<QRadioButton*>& group);

// A link label that takes one Tab stop: a click on its link, or Space or
// Enter while it has the focus, runs `activate`.
void linkLabel(QLabel* label, std::function<void()> activate);

// The refusal of a control's value on OK: a warning titled `title` with the
// reason, the focus in the control, its text selected.
void refuseField(QWidget* owner, const QString& title, const QString& why, QWidget* control);

// OK's step over a form: a value a field cannot store is refused
// (refuseField) and false returned; else the values go into `r`.
template <class Form, class R>
bool takeFields(QWidget* owner, const QString& title, const Form& form, R& r) {
    const auto [why, control] = form.refusal();
    if (!why.isEmpty()) {
        refuseField(owner, title, why, control);
        return false;
    }
    form.collect(r);
    return true;
}

// The field forms of one window, one per frame, in tab order: shown and
// collected together, their controls found by member.
template <class R>
class FormSet {
public:
    // A form of `rows` built into `grid` of `parent` from the grid's next row.
    FieldForm<R>& add(std::vector<FieldRow<R>> rows, QWidget* parent, QGridLayout* grid, int columns = 1) {
        forms_.push_back(std::make_unique<FieldForm<R>>(std::move(rows)));
        forms_.back()->build(parent, grid, columns);
        if (!grids_.contains(grid)) grids_ << grid;
        return *forms_.back();
    }
    // The boxes of every form's frame start at one x (lineUpCaptions).
    void lineUpCaptions() const { forms::lineUpCaptions(grids_); }
    void show(const R& r) {
        for (const auto& f : forms_) f->show(r);
    }
    void collect(R& r) const {
        for (const auto& f : forms_) f->collect(r);
    }
    // The first refusal of any form's control, with the control.
    std::pair<QString, QWidget*> refusal() const {
        for (const auto& f : forms_)
            if (auto r = f->refusal(); !r.first.isEmpty()) return r;
        return {};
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
    // Every form's controls in tab order.
    QList<QWidget*> inputs() const {
        QList<QWidget*> all;
        for (const auto& f : forms_) all << f->inputs();
        return all;
    }
    const std::vector<std::unique_ptr<FieldForm<R>>>& forms() const { return forms_; }
    // Tab order: every form's controls in table order, then `after`.
    void chainTabs(std::initializer_list<QWidget*> after = {}) const {
        QWidget* previous = nullptr;
        auto link = [&previous](QWidget* w) {
            if (previous && w) QWidget::setTabOrder(previous, w);
            if (w) previous = w;
        };
        for (QWidget* w : inputs()) link(w);
        for (QWidget* w : after) link(w);
    }

private:
    std::vector<std::unique_ptr<FieldForm<R>>> forms_;
    QList<QGridLayout*> grids_;
};

}  // namespace forms
