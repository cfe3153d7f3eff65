#pragma once
// How the dialog tests reach a dialog's widgets and work them as a sysop
// would: a named child or a field's control (its absence is a failure), a
// click, a box retyped.
#include <QLatin1String>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace dlginput {

template <class W = QPushButton>
W* child(QWidget* w, const char* name) {
    W* c = w->findChild<W*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The control of a window's field, found through the window's form by the
// field's name (its absence is a failure).
template <class W = QLineEdit, class D>
W* field(D& window, const char* name) {
    W* c = window.form().template control<W>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

inline void click(QWidget* w, const char* name) {
    if (auto* b = child(w, name)) b->click();
}

// Clears the box with the keyboard and types text into it.
inline void type(QWidget* d, const char* box, const QString& text) {
    auto* b = child<QLineEdit>(d, box);
    b->selectAll();
    QTest::keyClick(b, Qt::Key_Delete);
    QTest::keyClicks(b, text);
}

}  // namespace dlginput
