// Test entry point: a QApplication on the offscreen platform (unless a
// display is asked for), so widget tests and event-loop tests run headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "shared/ui/LabelNames.h"
#include "shared/ui/Ui.h"
#include "tests/common/RuntimeFolder.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs a test starts keep their single-copy locks, node windows,
    // registry and Windows directory in a folder of this process: test
    // processes running side by side never meet there, and none touches the
    // user's own. A test or a board sets its own where it needs one. Without
    // that folder no test runs.
    QTemporaryDir runtime;
    if (!runtime.isValid()) {
        std::fprintf(stderr, "no runtime folder: %s\n", qPrintable(runtime.errorString()));
        return 1;
    }
    const RuntimeFolder ownFolders(runtime.path());
    QApplication app(argc, argv);
    ui::installLabelNames();  // as every program does
    ::testing::InitGoogleTest(&argc, argv);
    // A scripted answer nobody took means a dialog the test expected was
    // never asked.
    ui::Script::setUnusedAnswersHandler(
        [](int count) { ADD_FAILURE() << count << " scripted answer(s) left unused"; });
    return RUN_ALL_TESTS();
}
