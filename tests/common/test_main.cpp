// Test entry point: a QApplication on the offscreen platform (unless a
// display is asked for), so widget tests and event-loop tests run headless.
#include <gtest/gtest.h>

#include <QApplication>

#include "shared/ui/Ui.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // A scripted answer nobody took means a dialog the test expected was
    // never asked.
    ui::Script::setUnusedAnswersHandler(
        [](int count) { ADD_FAILURE() << count << " scripted answer(s) left unused"; });
    return RUN_ALL_TESTS();
}
