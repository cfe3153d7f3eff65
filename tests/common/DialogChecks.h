#pragma once
// What every dialog on screen is checked for: where the Tab key takes the
// focus, what assistive technology calls its boxes, and whether a box shows
// the text it is meant to.
#include <QAccessible>
#include <QApplication>
#include <QStyle>
#include <QComboBox>
#include <QGroupBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace dlgcheck {

// The names of the widgets the focus visits, from the one that has it now,
// pressing Tab `steps - 1` times.
inline QStringList tabWalk(int steps) {
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget* w = QApplication::focusWidget();
        names << (w ? w->objectName() : QStringLiteral("(no focus)"));
        if (!w) break;
        if (i + 1 < steps) QTest::keyClick(w, Qt::Key_Tab);
    }
    return names;
}

// The name assistive technology reads for a widget. A drop-down list's own
// name is its current entry: assistive technology names it by the label
// it is the buddy of, when it has one.
inline QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) return {};
    if (qobject_cast<QComboBox*>(w) && w->accessibleName().isEmpty())
        for (const auto& [other, relation] : a->relations(QAccessible::Label))
            if (other) return other->text(QAccessible::Name);
    return a->text(QAccessible::Name);
}

// Every text box and drop-down list of `window` with its accessible name,
// as "object: name" - an empty name, one shared with another box of the
// same frame, or the frame's title, is a box nobody can find by what it is. (Boxes of two frames
// may share a name: a screen reader says the frame's title on entering it.)
inline QStringList unnamedOrShared(QWidget* window) {
    QList<QWidget*> boxes;
    for (QLineEdit* e : window->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget())) boxes << e;
    for (QComboBox* c : window->findChildren<QComboBox*>()) boxes << c;
    auto frameOf = [window](QWidget* w) -> QWidget* {
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QGroupBox*>(p)) return p;
        return window;
    };
    // A box with no name of its own is read out by its frame's title.
    auto frameTitle = [](QWidget* w) {
        const auto* g = qobject_cast<QGroupBox*>(w->parentWidget());
        return g ? QString(g->title()).remove(QLatin1Char('&')) : QString();
    };
    QStringList bad;
    QStringList names;
    for (QWidget* w : boxes) names << accessibleName(w);
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        bool shared = false;
        for (qsizetype j = 0; j < boxes.size(); ++j)
            if (j != i && names[j] == names[i] && frameOf(boxes[j]) == frameOf(boxes[i])) shared = true;
        if (names[i].isEmpty() || shared || names[i] == frameTitle(boxes[i]))
            bad << boxes[i]->objectName() + QStringLiteral(": \"") + names[i] + QLatin1Char('"');
    }
    return bad;
}

// The characters of average width a laid-out box shows at once.
inline int charsShown(const QLineEdit* box) {
    const QFontMetrics fm(box->font());
    const int frame = QLineEdit().sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    return (box->width() - frame) / fm.horizontalAdvance(QLatin1Char('x'));
}

// The character a password box shows for each typed one.
inline QChar maskOf(const QLineEdit* box) {
    if (box->echoMode() != QLineEdit::Password) return {};
    return QChar(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box));
}

}  // namespace dlgcheck
