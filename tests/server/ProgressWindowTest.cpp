/*
 * Checks how frmStatusBar turns its steps over Total into the bar value and the label's percent,
 * that it refuses a step while Total is 0, and that closing the window clears Total, its step
 * count, the bar and the label.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <vector>

#include "server/core/ProgressWindow.h"

// The expected values are steps / (Total × passes) × 100 with the fraction dropped, where passes 0
// counts like 1. For Total 4 and passes 2, the third step gives 3/8 × 100 = 37.5, shown as 37.
// Steps past the end stay at 100.
TEST(ProgressWindow, PercentageSteps) {
    struct Case {
        qint16 total, passes;
        std::vector<int> shown;
    } cases[] = {
        {4, 0, {25, 50, 75, 100, 100}},  // a fifth step stays at 100
        {4, 2, {12, 25, 37, 50}},
        {100, 1, {1, 2}},
        {3, 1, {33, 66, 100}},
    };
    for (const Case& k : cases) {
        frmStatusBar w;
        w.setWindowTitle(QStringLiteral("Resetting Nodes"));
        w.Total = k.total;
        for (size_t i = 0; i < k.shown.size(); ++i) {
            ASSERT_TRUE(w.StepProgress(k.passes));
            EXPECT_EQ(w.ProgressBar1->value(), k.shown[i]) << k.total << "/" << k.passes << " step " << i + 1;
            EXPECT_EQ(w.Label1->text(), QStringLiteral("Please wait... (%1% Complete)").arg(k.shown[i]));
        }
    }
}

TEST(ProgressWindow, PrintedValueDecidesTheWholePercent) {
    // 29 / 100 * 100 is 28.999999999999996 in binary; the window shows 29.
    frmStatusBar w;
    w.Total = 100;
    for (int i = 0; i < 29; ++i) w.StepProgress(1);
    EXPECT_EQ(w.ProgressBar1->value(), 29);
}

// With Total 2, one step of passes 0 gives 50, which close must reset.
TEST(ProgressWindow, NoItemsNoStepAndCloseResets) {
    frmStatusBar w;
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Please wait... (0% Complete)"));
    EXPECT_FALSE(w.StepProgress(0));  // Total 0: refused, nothing divided
    EXPECT_EQ(w.steps(), 0);
    w.Total = 2;
    w.show();
    w.StepProgress(0);
    EXPECT_EQ(w.ProgressBar1->value(), 50);
    w.close();
    EXPECT_EQ(w.Total, 0);
    EXPECT_EQ(w.steps(), 0);
    EXPECT_EQ(w.ProgressBar1->value(), 0);
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Please wait... (0% Complete)"));
}
