// The sort and the compilation as the server runs them: refused while another
// process holds the database files, one run at a time with the menu entries
// greyed meanwhile, and from the main window's Settings menu with the success
// box only after a run that did its work.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <stdexcept>

#include "server/console/DatabaseWiring.h"
#include "server/console/SettingsMenu.h"
#include "server/core/MainWindow.h"
#include "server/core/ProgressWindow.h"
#include "server/databases/DatabaseRun.h"
#include "server/databases/DatabaseSort.h"
#include "server/databases/NetworkCompile.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/HeldFile.h"
#include "tests/server/databases/DatabaseFixture.h"

namespace {

using namespace dbtest;

const QString kOptimizeTitle = QStringLiteral("ZELK - Database Optimization");
const QString kCompileTitle = QStringLiteral("ZELK - Network Compilation");
const QString kInUse = QStringLiteral("Configuration files are in use by another program.");

class DatabaseRunTest : public DatabaseFixture {
protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Unsorted databases with links: both runs have work to do.
        board_.write(QStringLiteral("main/DBGROUP.CFG"), group('M', 'B', "B") + group('M', 'A', "A"));
        board_.write(QStringLiteral("main/DATABASE.CFG"), database("BEE", 'B') + database("AY", 'A'));
        board_.write(QStringLiteral("dat/NETWORKS.LST"), "1,1,Ravel,-\r\n");
        board_.write(QStringLiteral("db/AY.NET"), "1=3\r\n");
        board_.write(QStringLiteral("dat/DBNETCFG.1"), "old");
    }
    void TearDown() override {
        settings::setDatabaseTasks({});
        DatabaseFixture::TearDown();
    }
};

// A run's job as runTrapped answers for it: what it throws, made or
// running, is logged once and answered as a failure with its text; its own
// failure likewise; a refusal of its own is told already; a run that did
// its work is written.
enum class JobEnd { ThrowsWhenMade, ThrowsWhenRun, Fails, Refuses, Works };
template <JobEnd E>
struct TrialJob {
    TrialJob() {
        if (E == JobEnd::ThrowsWhenMade) throw std::runtime_error("no room for the job");
    }
    bool run() {
        if (E == JobEnd::ThrowsWhenRun) throw std::runtime_error("the run broke");
        return E == JobEnd::Works;
    }
    QString failure() const { return E == JobEnd::Fails ? QStringLiteral("DATABASE.CFG not written") : QString(); }
};

TEST_F(DatabaseRunTest, ARunsJobIsAnsweredForWhateverItDoes) {
    const ModuleLog log{QStringLiteral("modTrial"), QStringLiteral("Trial")};
    struct Row {
        const char* what;
        std::function<Written()> run;
        bool ok, told;
        QString why;   // the answer's reason, and the one logged line's end
    } rows[] = {
        {"thrown as it is made", [&] { return dbrun::runTrapped<TrialJob<JobEnd::ThrowsWhenMade>>(log); }, false, false,
         QStringLiteral("no room for the job")},
        {"thrown as it runs", [&] { return dbrun::runTrapped<TrialJob<JobEnd::ThrowsWhenRun>>(log); }, false, false,
         QStringLiteral("the run broke")},
        {"its own failure", [&] { return dbrun::runTrapped<TrialJob<JobEnd::Fails>>(log); }, false, false,
         QStringLiteral("DATABASE.CFG not written")},
        {"refused in its own box", [&] { return dbrun::runTrapped<TrialJob<JobEnd::Refuses>>(log); }, false, true, {}},
        {"done", [&] { return dbrun::runTrapped<TrialJob<JobEnd::Works>>(log); }, true, false, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
        Written w = Written::failed({});
        EXPECT_NO_THROW(w = r.run());
        EXPECT_EQ(w.ok(), r.ok);
        EXPECT_EQ(w.told(), r.told);
        EXPECT_EQ(w.why(), r.why);
        const QList<QByteArray> lines = board_.read(QStringLiteral("main/Z32ERROR.LOG")).split('\n');
        const int logged = int(std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return !l.trimmed().isEmpty(); }));
        if (r.ok || r.told) {
            EXPECT_EQ(logged, 0);
        } else if (r.why != QStringLiteral("DATABASE.CFG not written")) {
            ASSERT_EQ(logged, 1);
            EXPECT_TRUE(lines[0].trimmed().endsWith(r.why.toUtf8())) << lines[0].toStdString();
        }
    }
}

TEST_F(DatabaseRunTest, HeldFilesRefuseAndChangeNothing) {
    struct Case {
        const char* file;
        bool compileRefused;
    };
    for (const Case& c : {Case{"DATABASE.CFG", true}, Case{"DBGROUP.CFG", false}}) {
        SCOPED_TRACE(c.file);
        const auto before = files();
        HeldFile holder(board_.path(QStringLiteral("main"), QLatin1String(c.file)), QStringLiteral("<>"));
        ASSERT_TRUE(holder.ready());
        ui::Script script;
        EXPECT_FALSE(OptimizeDatabases().ok());
        EXPECT_EQ(CompileNetworks().ok(), !c.compileRefused);
        if (c.compileRefused) {
            EXPECT_EQ(files(), before);
        }
        std::vector<std::pair<QString, QString>> boxes;
        for (const ui::Asked& a : script.asked) boxes.emplace_back(a.title, a.text);
        std::vector<std::pair<QString, QString>> want{{kOptimizeTitle, QStringLiteral("Cannot optimize the databases.\r\n") + kInUse}};
        if (c.compileRefused) want.emplace_back(kCompileTitle, QStringLiteral("Cannot compile the network information.\r\n") + kInUse);
        EXPECT_EQ(boxes, want);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        EXPECT_TRUE(board_.errorLogLines().isEmpty());
        EXPECT_EQ(board_.read(QStringLiteral("main/DATABASE.CFG")), before.value(QStringLiteral("main/DATABASE.CFG")));
    }
}

TEST_F(DatabaseRunTest, OneRunAtATimeWithTheEntriesGreyedMeanwhile) {
    installDatabaseRoutines();
    QMainWindow w;
    ConsoleMenuContext ctx;
    ctx.owner = &w;
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), ctx);
    disableDatabaseEntriesWhileRunning(w.menuBar());
    const QStringList entries{QStringLiteral("mnuSettingsZkconfigDbOptimize"), QStringLiteral("mnuSettingsZkconfigDbCompile"),
                              QStringLiteral("mnuSettingsZkconfigDbNewslst")};
    for (const QString& name : entries) ASSERT_TRUE(menu.action(name)->isEnabled()) << str(name);

    for (const char* started : {"mnuSettingsZkconfigDbOptimize", "mnuSettingsZkconfigDbCompile"}) {
        SCOPED_TRACE(started);
        QStringList inside;
        bool nestedOptimize = true, nestedCompile = true;
        QString progressCaption;
        QTimer::singleShot(0, [&] {
            for (const QString& name : entries)
                if (menu.action(name)->isEnabled()) inside << name;
            for (QWidget* t : QApplication::topLevelWidgets())
                if (auto* bar = qobject_cast<frmStatusBar*>(t); bar && bar->isVisible()) progressCaption = bar->windowTitle();
            nestedOptimize = OptimizeDatabases().ok();
            nestedCompile = CompileNetworks().ok();
        });
        ui::Script script;
        menu.action(QLatin1String(started))->trigger();
        EXPECT_TRUE(inside.isEmpty()) << str(inside.join(QLatin1Char(' ')));
        EXPECT_EQ(str(progressCaption), QLatin1String(started).endsWith(QLatin1String("Optimize"))
                                            ? "ZELK - Optimizing Databases"
                                            : "ZELK - Compile Database Network Information");
        EXPECT_FALSE(nestedOptimize);
        EXPECT_FALSE(nestedCompile);
        // The two refusals, then the started run's own success box.
        ASSERT_EQ(script.asked.size(), 3u);
        EXPECT_EQ(script.asked[0].text, QStringLiteral("Cannot optimize the databases.\r\n"
                                                       "The databases are being optimized or compiled already."));
        EXPECT_EQ(script.asked[1].text, QStringLiteral("Cannot compile the network information.\r\n"
                                                       "The databases are being optimized or compiled already."));
        EXPECT_TRUE(script.asked[2].text.endsWith(QLatin1String(" has been optimized.")) ||
                    script.asked[2].text.endsWith(QLatin1String(" has been compiled.")));
        for (const QString& name : entries) EXPECT_TRUE(menu.action(name)->isEnabled()) << str(name);
    }
    EXPECT_EQ(board_.read(QStringLiteral("dat/DBNETCFG.1")), ByteImage(16).text(0, 8, "AY").i32(8, 3).bytes());
}

TEST_F(DatabaseRunTest, MainWindowSettingsEntriesConfirmOnlyWhatTheyDid) {
    ProgramVersion = QStringLiteral("3.0.060711");
    setIdleServerGlobals();
    installDatabaseRoutines();
    const auto made = makeServerWindow();
    frmMain& window = *made;
    for (int t = 1; t <= 5; ++t) window.timer(t).stop();
    auto entry = [&](const char* name) -> QAction* {
        for (QAction* a : window.menuBar()->findChildren<QAction*>(QLatin1String(name)))
            if (!a->menu()) return a;
        return nullptr;
    };
    QAction* optimize = entry("mnuSettingsZkconfigDbOptimize");
    QAction* compile = entry("mnuSettingsZkconfigDbCompile");
    ASSERT_TRUE(optimize && compile);
    ASSERT_TRUE(optimize->isEnabled() && compile->isEnabled());

    // Held by another program: the refusals alone, nothing changed.
    {
        const auto before = files();
        HeldFile holder(board_.path(QStringLiteral("main"), QStringLiteral("DATABASE.CFG")), QStringLiteral("<>"));
        ASSERT_TRUE(holder.ready());
        ui::Script script;
        optimize->trigger();
        compile->trigger();
        EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Cannot optimize the databases.\r\n") + kInUse,
                                                  QStringLiteral("Cannot compile the network information.\r\n") + kInUse}));
        EXPECT_EQ(files(), before);
    }
    // An error of the run's own: logged, and shown with its reason; nothing changed.
    {
        const QByteArray databases = board_.read(QStringLiteral("main/DATABASE.CFG"));
        QByteArray tooMany;
        for (int i = 0; i < 32768; ++i) tooMany += database("AY", 'A');
        board_.write(QStringLiteral("main/DATABASE.CFG"), tooMany);
        const auto before = files();
        ui::Script script;
        optimize->trigger();
        compile->trigger();
        const QString why = QStringLiteral("DATABASE.CFG holds 32768 records; at most 32767 are allowed");
        ASSERT_EQ(script.asked.size(), 2u);
        EXPECT_EQ(script.asked[0].title, kOptimizeTitle);
        EXPECT_EQ(script.asked[0].text, QStringLiteral("The databases could not be optimized.\r\n") + why);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_EQ(script.asked[1].title, kCompileTitle);
        EXPECT_EQ(script.asked[1].text, QStringLiteral("The network information could not be compiled.\r\n") + why);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(board_.errorLogLines().size(), 2);
        board_.write(QStringLiteral("main/DATABASE.CFG"), databases);
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("Z32ERROR.LOG")));
    }
    // Free: sorted and compiled, each confirmed.
    ui::Script script;
    optimize->trigger();
    compile->trigger();
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].title, kOptimizeTitle);
    EXPECT_EQ(script.asked[0].text, QStringLiteral("Database structure has been optimized."));
    EXPECT_EQ(script.asked[1].title, kCompileTitle);
    EXPECT_EQ(script.asked[1].text, QStringLiteral("Network information has been compiled."));
    EXPECT_EQ(board_.read(QStringLiteral("main/DATABASE.CFG")), database("AY", 'A') + database("BEE", 'B'));
    EXPECT_EQ(board_.read(QStringLiteral("dat/DBNETCFG.1")), ByteImage(16).text(0, 8, "AY").i32(8, 3).bytes());
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
}

}  // namespace
