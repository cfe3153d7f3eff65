/*
 * Tests the DebugPane singleton: each DebugText call adds a line ending in CR LF to the pane's
 * text, and an attached QPlainTextEdit mirrors it with plain newlines and its cursor at the end.
 * The pane is shared by every test, so each one clears it at its start and end and detaches any
 * view it attached. A fixed clock drives the daily reset.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "platform/Clock.h"
#include "server/core/DebugPane.h"

TEST(DebugPane, LinesEndWithCrLfAndTheViewFollows) {
    DebugPane& pane = DebugPane::instance();
    pane.clear();
    QPlainTextEdit view;
    pane.attach(&view);
    DebugText(QStringLiteral("05:48:06 : Server has Resumed Normal Operation"));
    DebugText(QStringLiteral("Error: Error While Loading ZELK32.CFG"));
    EXPECT_EQ(pane.text(), QStringLiteral("05:48:06 : Server has Resumed Normal Operation\r\n"
                                          "Error: Error While Loading ZELK32.CFG\r\n"));
    EXPECT_EQ(view.toPlainText(), QStringLiteral("05:48:06 : Server has Resumed Normal Operation\n"
                                                 "Error: Error While Loading ZELK32.CFG\n"));
    EXPECT_TRUE(view.textCursor().atEnd());
    pane.clear();
    EXPECT_TRUE(view.toPlainText().isEmpty());
    // Once detached, the pane still collects lines in its own text.
    pane.attach(nullptr);
    DebugText(QStringLiteral("after the window"));
    EXPECT_EQ(pane.text(), QStringLiteral("after the window\r\n"));
    pane.clear();
}

TEST(DebugPane, EmptiedWhenTheDayChanges) {
    DebugPane& pane = DebugPane::instance();
    pane.clear();
    // One second before midnight, so advancing two seconds crosses into the 15th at 00:00:01, the
    // time the reset line carries.
    plat::Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    pane.setDisplayDate(plat::Clock::today());
    DebugText(QStringLiteral("23:59:58 : yesterday's line"));
    // The clock is still on the display date, so the line stays.
    EXPECT_FALSE(pane.resetOnNewDay());
    plat::Clock::advance(2);
    EXPECT_TRUE(pane.resetOnNewDay());
    EXPECT_EQ(pane.text(), QStringLiteral("00:00:01 : 12/15/2026 : Daily Display Reset.\r\n"));
    EXPECT_EQ(pane.displayDate(), QDate(2026, 12, 15));
    // The reset moved the display date on, so a second check on the same day does nothing.
    EXPECT_FALSE(pane.resetOnNewDay());
    plat::Clock::reset();
    pane.clear();
}

// The pane keeps the last lines only, as a terminal's scroll-back does, in
// its text and in its box; a box attached later shows the same lines.
TEST(DebugPane, KeepsTheLastLinesOnly) {
    DebugPane& pane = DebugPane::instance();
    pane.clear();
    QPlainTextEdit view;
    pane.attach(&view);
    const int total = DebugPane::kMaxLines + 250;
    for (int i = 1; i <= total; ++i) DebugText(QStringLiteral("line %1").arg(i));
    const QString first = QStringLiteral("line %1").arg(total - DebugPane::kMaxLines + 1);
    const QString last = QStringLiteral("line %1").arg(total);
    EXPECT_EQ(pane.text().count(QStringLiteral("\r\n")), DebugPane::kMaxLines);
    EXPECT_TRUE(pane.text().startsWith(first + QStringLiteral("\r\n")));
    EXPECT_TRUE(pane.text().endsWith(last + QStringLiteral("\r\n")));
    // The null pass attaches a new box, which must be filled from the pane's kept lines alone.
    for (QPlainTextEdit* box : {&view, static_cast<QPlainTextEdit*>(nullptr)}) {
        QPlainTextEdit later;
        if (!box) pane.attach(box = &later);
        EXPECT_EQ(box->toPlainText().count(QLatin1Char('\n')), DebugPane::kMaxLines);
        EXPECT_TRUE(box->toPlainText().startsWith(first + QLatin1Char('\n')));
        EXPECT_TRUE(box->toPlainText().endsWith(last + QLatin1Char('\n')));
        EXPECT_FALSE(box->document()->isUndoRedoEnabled());
        pane.attach(nullptr);
    }
    pane.clear();
}
