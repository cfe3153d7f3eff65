// Test entry point: a QApplication on the offscreen platform (unless a
// display is asked for), so widget tests and event-loop tests run headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "shared/ui/LabelNames.h"
#include "shared/ui/Ui.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs a test starts keep their single-copy locks, node windows
    // and registry in a folder of this process: test processes running side
    // by side never meet there, and none touches the user's own. A test or
    // a board sets its own where it needs one.
    QTemporaryDir runtime;
    if (runtime.isValid()) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("ZELK_WINDOWS", QFile::encodeName(runtime.path() + QStringLiteral("/windows")));
        qputenv("ZELK_REGISTRY", QFile::encodeName(runtime.path() + QStringLiteral("/registry.txt")));
    }
    QApplication app(argc, argv);
    ui::installLabelNames();  // as every program does
    ::testing::InitGoogleTest(&argc, argv);
    // A scripted answer nobody took means a dialog the test expected was
    // never asked.
    ui::Script::setUnusedAnswersHandler(
        [](int count) { ADD_FAILURE() << count << " scripted answer(s) left unused"; });
    return RUN_ALL_TESTS();
}
