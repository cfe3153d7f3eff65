// Test entry point: a QApplication on the offscreen platform (unless a
// display is asked for), so widget tests and event-loop tests run headless.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "platform/CodePage.h"
#include "platform/posix/Settings.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"
#include "shared/ui/LabelNames.h"
#include "shared/ui/Ui.h"
#include "tests/common/RuntimeFolder.h"

namespace {

// The folder of the test process that started this one, when one did.
constexpr const char* kStartersFolder = "ZELK_TEST_RUNTIME";

// The test boards name their folders in SYSPATHS.CFG, whose fields hold
// so many characters: a scratch folder whose boards' folders do not fit
// would cut every path to another folder, and the cases would fail for
// that or wait on the box that tells it. The run is refused instead,
// naming the folder, as the benchmarks refuse theirs.
bool scratchFitsTheBoards() {
    QTemporaryDir probe;  // where and as a test board is made
    if (!probe.isValid()) return true;  // the board itself says why
    const QString longest = probe.path() + QStringLiteral("/control");
    const int width = rec::fieldOf(&SysPathsCfg::control).width;
    if (plat::toCp1252(longest).size() <= width) return true;
    std::fprintf(stderr,
                 "tests: the scratch folder %s is too long: a test board's folder there (%s) is longer than the %d "
                 "characters a directory of SYSPATHS.CFG holds; give the tests a shorter one (TMPDIR)\n",
                 qPrintable(QDir::tempPath()), qPrintable(longest), width);
    return false;
}

// A message box or modal window nobody answers would hold the run for good
// (a case whose check inside the window fails returns before it closes
// it): one that stays open for a minute (ZELK_TEST_BOX_WAIT seconds) fails
// the case that opened it, naming it, and takes its default answer or is
// cancelled.
void watchForUnansweredBoxes(QTimer& timer) {
    static QPointer<QDialog> seen;
    static QElapsedTimer since;
    static const qint64 limitMs = qint64(plat::posix::numberSetting("ZELK_TEST_BOX_WAIT", 1, 60)) * 1000;
    QObject::connect(&timer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box != seen) {
            seen = box;
            since.start();
            return;
        }
        if (!box || since.elapsed() < limitMs) return;
        auto* message = qobject_cast<QMessageBox*>(box);
        ADD_FAILURE() << (message ? "a message box" : "a modal window") << " nobody answered: ["
                      << box->windowTitle().toStdString() << "] "
                      << (message ? message->text() : QString::fromLatin1(box->metaObject()->className()))
                             .toStdString();
        if (QPushButton* b = message ? message->defaultButton() : nullptr)
            b->click();
        else
            box->reject();
        seen = nullptr;
    });
    timer.start(int(std::min<qint64>(1000, limitMs / 4)));
}

// A program on an X display connects to the session bus (Qt's accessibility
// bridge does), and where none is named one is started for it that keeps
// its address in the user's home. This process and every program it
// starts use the private bus a display run gives (tests/display/on-x.sh,
// in ZELK_TEST_SESSION_BUS), and no bus at all otherwise: never the user's.
void useOnlyTheRunsSessionBus() {
    const QByteArray own = qgetenv("ZELK_TEST_SESSION_BUS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", own.isEmpty() ? QByteArray("disabled:") : own);
}

// A test writes only in its scratch folder: the process works in an empty
// folder of its own while no board is made, and a file that appears there
// during a case (a log of a program whose board was gone, say) is named with
// the case, removed, and fails the run.
class StrayFiles : public ::testing::EmptyTestEventListener {
public:
    explicit StrayFiles(QString folder) : folder_(std::move(folder)) {}
    void OnTestEnd(const ::testing::TestInfo& test) override {
        QDir dir(folder_);
        const QStringList found = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (found.isEmpty()) return;
        std::fprintf(stderr, "%s.%s wrote outside its scratch folder, into the process's own folder %s: %s\n",
                     test.test_suite_name(), test.name(), qPrintable(folder_), qPrintable(found.join(QStringLiteral(", "))));
        for (const QString& name : found) {
            QFileInfo fi(dir.filePath(name));
            if (fi.isDir() && !fi.isSymLink())
                QDir(fi.filePath()).removeRecursively();
            else
                QFile::remove(fi.filePath());
        }
        strays_ = true;
    }
    bool strays() const { return strays_; }

private:
    QString folder_;
    bool strays_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The programs a test starts keep their single-copy locks, node windows,
    // registry and Windows directory in a folder of this process: test
    // processes running side by side never meet there, and none touches the
    // user's own. A test or a board sets its own where it needs one. Without
    // that folder no test runs.
    // A test process another one starts (a sweep's helper, which the sweep
    // may kill where it cannot remove its own folder) keeps its folder
    // inside its starter's, and what a killed one leaves goes with that.
    const QString starters = qEnvironmentVariable(kStartersFolder);
    QTemporaryDir runtime = starters.isEmpty() ? QTemporaryDir() : QTemporaryDir(starters + QStringLiteral("/run-XXXXXX"));
    // A starter whose folder is gone (it ended first) leaves the child its own.
    if (!runtime.isValid() && !starters.isEmpty()) runtime = QTemporaryDir();
    if (!runtime.isValid()) {
        std::fprintf(stderr, "no runtime folder: %s\n", qPrintable(runtime.errorString()));
        return 1;
    }
    qputenv(kStartersFolder, QFile::encodeName(runtime.path()));
    const RuntimeFolder ownFolders(runtime.path());
    useOnlyTheRunsSessionBus();
    QApplication app(argc, argv);
    ui::installLabelNames();  // as every program does
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !scratchFitsTheBoards()) return 1;
    QTimer boxWatch;
    watchForUnansweredBoxes(boxWatch);
    // A scripted answer nobody took means a dialog the test expected was
    // never asked.
    ui::Script::setUnusedAnswersHandler(
        [](int count) { ADD_FAILURE() << count << " scripted answer(s) left unused"; });
    QTemporaryDir own;
    if (!own.isValid() || !QDir::setCurrent(own.path())) {
        std::fprintf(stderr, "no working folder of the tests' own: %s\n", qPrintable(own.errorString()));
        return 1;
    }
    auto* strays = new StrayFiles(own.path());
    ::testing::UnitTest::GetInstance()->listeners().Append(strays);  // owned by the listeners
    const int status = RUN_ALL_TESTS();
    return strays->strays() ? 1 : status;
}
