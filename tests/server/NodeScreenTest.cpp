// A node window's screen fed the bytes a board writes: its lines, colours,
// cursor moves and code page 437 characters as the screen shows them, read
// back through the accessibility tree as a screen reader reads them, and
// the keys the sysop types turned into key strings.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>

#include "platform/Windows.h"
#include "server/core/NodeScreen.h"
#include "server/core/NodeWindows.h"

namespace {

const QColor kGrey(0xAA, 0xAA, 0xAA), kBlack(0, 0, 0), kRed(0xAA, 0, 0), kBlue(0, 0, 0xAA),
    kYellow(0xFF, 0xFF, 0x55), kWhite(0xFF, 0xFF, 0xFF), kBrightCyan(0x55, 0xFF, 0xFF);

QString accessibleText(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    if (!a) return QStringLiteral("(no interface)");
    QAccessibleTextInterface* t = a->textInterface();
    if (!t) return QStringLiteral("(no text)");
    // The text interface and the value say the same.
    EXPECT_EQ(t->text(0, t->characterCount()), a->text(QAccessible::Value));
    EXPECT_EQ(a->role(), QAccessible::Terminal);
    return t->text(0, t->characterCount());
}

TEST(NodeScreen, DrawsTheBoardsBytes) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;  // the first rows
        QPoint cursor;
    };
    const Case cases[] = {
        {"lines", "Welcome to Test Board!\r\nYou are on node 1.\r\n", {"Welcome to Test Board!", "You are on node 1.", ""}, {0, 2}},
        {"cursor moves", "\x1b[2J\x1b[3;5HThere\x1b[1;1HHere\x1b[2;10H", {"Here", "", "    There"}, {9, 1}},
        {"backspace and overwrite", "abc\b\bX\r\nline", {"aXc", "line"}, {4, 1}},
        {"erase to end of line", "Goodbye!\r\x1b[KGone", {"Gone"}, {4, 0}},
        {"code page 437", "\xc9\xcd\xbb \x82t\x82 \xb0\xb1\xb2 \x9c", {QString::fromUtf8("╔═╗ été ░▒▓ £")}, {13, 0}},
        {"wraps at column 80", QByteArray(81, 'x'), {QString(80, QLatin1Char('x')), QStringLiteral("x")}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NodeScreen s;
        s.feed(c.bytes);
        const QStringList lines = s.lines();
        ASSERT_EQ(lines.size(), NodeScreen::kRows);
        EXPECT_EQ(lines.mid(0, c.lines.size()), c.lines);
        EXPECT_EQ(s.cursor(), c.cursor);
    }

    // Bytes come as the file grows: an escape cut in two is one escape.
    NodeScreen s;
    s.feed("\x1b[");
    s.feed("31mRed");
    EXPECT_EQ(s.lines().first(), QStringLiteral("Red"));
    EXPECT_EQ(s.foregroundAt(0, 0), kRed);
}

TEST(NodeScreen, ShowsTheDosColours) {
    NodeScreen s;
    s.feed("plain \x1b[1;33myellow\x1b[0m \x1b[44;37mblue\x1b[0m \x1b[1;36mcyan\x1b[7mrev\x1b[0m \x1b[1;37;41mX");
    struct Cell {
        int column;
        QColor fg, bg;
    };
    const Cell cells[] = {
        {0, kGrey, kBlack},         // the DOS screen's default
        {6, kYellow, kBlack},       // bold brown is yellow
        {13, kGrey, kBlue},
        {18, kBrightCyan, kBlack},  // bold is the bright half
        {22, kBlack, kBrightCyan},  // reverse
        {26, kWhite, kRed},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(s.foregroundAt(0, c.column), c.fg);
        EXPECT_EQ(s.backgroundAt(0, c.column), c.bg);
    }
    EXPECT_EQ(s.lines().first(), QStringLiteral("plain yellow blue cyanrev X"));
}

TEST(NodeScreen, ItsLinesAreItsAccessibleText) {
    NodeScreen s;
    s.feed("\x1b[1;32mWelcome!\x1b[0m\r\n\r\nType a line; BYE leaves.\r\n");
    EXPECT_EQ(accessibleText(&s), QStringLiteral("Welcome!\n\nType a line; BYE leaves."));
    s.feed("\x1b[2J\x1b[HCleared");
    EXPECT_EQ(accessibleText(&s), QStringLiteral("Cleared"));
}

TEST(NodeScreen, TypedKeysBecomeKeyStrings) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        QString text;
        QString keys;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::NoModifier, "b", "b"},
        {Qt::Key_B, Qt::ShiftModifier, "B", "B"},
        {Qt::Key_Return, Qt::NoModifier, "\r", "~"},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", "~"},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", "{BS}"},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "{ESC}"},
        {Qt::Key_F10, Qt::NoModifier, "", "{F10}"},
        {Qt::Key_F1, Qt::ShiftModifier, "", "+{F1}"},
        {Qt::Key_Up, Qt::NoModifier, "", "{UP}"},
        {Qt::Key_Plus, Qt::ShiftModifier, "+", "{+}"},
        {Qt::Key_AsciiTilde, Qt::ShiftModifier, "~", "{~}"},
        {Qt::Key_C, Qt::ControlModifier, "\x03", "^c"},
        {Qt::Key_X, Qt::AltModifier, "x", "%x"},
        {Qt::Key_Shift, Qt::ShiftModifier, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " " + c.keys.toStdString());
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(NodeScreen::keyString(&e), c.keys);
    }

    // The screen hands them on as typed.
    NodeScreen s;
    QStringList typed;
    s.onKeys = [&](const QString& k) { typed << k; };
    QTest::keyClicks(&s, QStringLiteral("By"));
    QTest::keyClick(&s, Qt::Key_Tab);
    QTest::keyClick(&s, Qt::Key_Return);
    EXPECT_EQ(typed, (QStringList{"B", "y", "{TAB}", "~"}));
}

// Without a display no node window is made; with one they are.
TEST(NodeScreen, NoWindowsWithoutADisplay) {
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    NodeWindows windows;
    EXPECT_EQ(windows.makeWindows, !offscreen);
    if (!offscreen) return;
    windows.follow(1, 1);
    EXPECT_TRUE(windows.windows().isEmpty());
}

}  // namespace
