// The Settings menu: the modal editors with DialogOpen set around them and
// their follow-ups in order, the database editor's lock refusal, the
// confirming tasks (no success box after a task that failed), NEWS.LST and
// the text files in Notepad.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>

#include <memory>

#include "server/console/DatabaseWiring.h"
#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/ToolsSupport.h"

namespace {

using toolstest::str;

// Closes the next modal window once it shows, noting its title and whether
// DialogOpen was set while it was open.
struct ModalWatch {
    // Title of the modal window that was caught.
    QString title;
    // DialogOpen's value while that window was showing, read before it is closed.
    bool dialogOpenInside = false;
    std::unique_ptr<ModalWait> wait;
    // Replacing wait drops any earlier watcher. arm must come before the trigger, because the
    // tests read title and dialogOpenInside right after trigger returns.
    void arm() {
        wait = std::make_unique<ModalWait>(QString(), [this](QWidget* w) {
            title = w->windowTitle();
            dialogOpenInside = DialogOpen;
            w->close();
        });
    }
};

class SettingsMenuTest : public ::testing::Test {
protected:
    // DialogOpen is a global the tests inspect, so every test starts with it false.
    void SetUp() override {
        DialogOpen = false;
        // Automatic node configuration off, whatever a test before left:
        // with it on, the channel editor first says so in a box of its own.
        ServerConfig.autoconfig = 0;
    }
    // Clears the database tasks, because EntriesWithoutTheirEditorsArePresentAndDisabled expects
    // their entries disabled when none are installed.
    void TearDown() override {
        settings::setDatabaseTasks({});
    }

    ServerGlobalsGuard globals_;
    toolstest::ToolBoard board_;
    toolstest::DocumentWatch watch_;
};

TEST_F(SettingsMenuTest, ModalEditorsSetDialogOpenAndShortcutsRebuildTheMenuAfter) {
    QMainWindow w;
    QStringList events;
    ConsoleMenuContext ctx = toolstest::menuContext(&w);
    // Each follow-up records DialogOpen at call time. The expected "dialog=0" shows the follow-up
    // runs only after DialogOpen is cleared.
    ctx.loadShortcuts = [&] { events << QStringLiteral("LoadShortcuts dialog=%1").arg(DialogOpen); };
    ctx.refillNodeList = [&] { events << QStringLiteral("RefillNodeList dialog=%1").arg(DialogOpen); };
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), ctx);
    struct Case {
        const char* entry;
        const char* title;
        const char* after;  // the follow-up, once the window has closed
    };
    // Each case gives the entry's object name, the expected window title and the single follow-up
    // event, or nullptr when none is expected.
    const Case cases[] = {
        {"mnuSettingsIPConfig", "ZELK32 - IP Restrictions", nullptr},
        {"mnuSettingsShortcuts", "ZELK32 - Custom Shortcuts", "LoadShortcuts dialog=0"},
        {"mnuSettingsTriggers", "ZELK32 - File Triggers", nullptr},
        {"mnuSettingsStartupEvents", "ZELK32 - Startup Events", nullptr},
        {"mnuSettingsTarn", "TARN - Configuration", nullptr},
        {"mnuSettingsZkconfigMain", "ZELK - Main Configuration", "RefillNodeList dialog=0"},
        {"mnuSettingsZkconfigChannel", "ZELK - Channel Configuration", nullptr},
        {"mnuSettingsZkconfigPaths", "ZELK - Paths Configuration", nullptr},
        {"mnuSettingsZkconfigDownload", "ZELK - Download Protocols", nullptr},
        {"mnuSettingsZkconfigUpload", "ZELK - Upload Protocols", nullptr},
        {"mnuSettingsZkconfigEvents", "ZELK - Events Configuration", nullptr},
        {"mnuSettingsZkconfigDoors", "ZELK - Doors Configuration", nullptr},
        {"mnuSettingsZkconfigTelecon", "ZELK - Teleconference Rooms", nullptr},
        {"mnuSettingsZkconfigActions", "ZELK - Teleconference Actions", nullptr},
        {"mnuSettingsZkconfigIrc", "ZELK - IRC Servers", nullptr},
        {"mnuSettingsZkconfigAutoresp", "ZELK - Autoresponder Configuration", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        events.clear();
        ModalWatch watch;
        watch.arm();
        QAction* a = menu.action(QLatin1String(c.entry));
        ASSERT_NE(a, nullptr);
        // The entry must exist and be enabled, or trigger would open nothing and the watch would
        // stay empty.
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_EQ(str(watch.title), c.title);
        EXPECT_TRUE(watch.dialogOpenInside);
        // Once the window has closed, DialogOpen is false again.
        EXPECT_FALSE(DialogOpen);
        EXPECT_EQ(events, c.after ? QStringList{QLatin1String(c.after)} : QStringList{});
    }
}

TEST_F(SettingsMenuTest, DatabaseEditorRefusedWhileItsFilesAreHeldElsewhere) {
    QStringList order;
    // The editor, optimize and compile tasks each append to order. This records their sequence,
    // DialogParameter and DialogOpen as each one sees them.
    settings::setDatabaseTasks({[&](QWidget*) { order << QStringLiteral("editor %1 %2").arg(DialogParameter).arg(DialogOpen); },
                                [&] { order << QStringLiteral("optimize %1").arg(DialogOpen); return Written::from(true); },
                                [&] { order << QStringLiteral("compile"); return Written::from(true); }});
    // Both database configuration files exist, so only the lock below can refuse the editor.
    board_.write(QStringLiteral("main/DATABASE.CFG"), QByteArray(10, 'x'));
    board_.write(QStringLiteral("main/DBGROUP.CFG"), QByteArray(10, 'x'));

    // Free: the editor with its kind, then sorting, then the links.
    ui::Script script;
    DialogParameter = QStringLiteral("before");
    // "editor file 1" shows the editor receives the kind in DialogParameter with DialogOpen set.
    // Optimize then runs with DialogOpen cleared, and compile runs last.
    EXPECT_TRUE(settings::openDatabaseEditor(nullptr, QStringLiteral("file")));
    EXPECT_EQ(order, (QStringList{QStringLiteral("editor file 1"), QStringLiteral("optimize 0"), QStringLiteral("compile")}));
    EXPECT_TRUE(script.asked.empty());

    // DBGROUP.CFG held by another process: the two-line box and nothing else.
    QProcess holder;
    // The shell opens DBGROUP.CFG read-write on descriptor 3, prints ready and then blocks in cat.
    // Waiting for that output means the file is held before the editor is tried.
    holder.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<>\"$1\"; echo ready; exec cat"),
                                             QStringLiteral("sh"), board_.path(QStringLiteral("main"), QStringLiteral("DBGROUP.CFG"))});
    ASSERT_TRUE(holder.waitForReadyRead(30000));
    order.clear();
    DialogParameter = QStringLiteral("before");
    // The refusal returns false, runs no task, leaves DialogParameter at "before" and shows
    // exactly one box.
    EXPECT_FALSE(settings::openDatabaseEditor(nullptr, QStringLiteral("message")));
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(DialogParameter, QStringLiteral("before"));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Database Configuration"));
    EXPECT_EQ(script.asked[0].text, QStringLiteral("Cannot load the database forms.\r\n"
                                                   "Another program is currently using the database configuration forms."));
    // Closing stdin ends cat, so the shell exits and the file is released.
    holder.closeWriteChannel();
    holder.waitForFinished(30000);
}

TEST_F(SettingsMenuTest, SuccessBoxOnlyAfterATaskThatRanToItsEnd) {
    struct Case {
        const char* name;
        Written answer;
        QStringList texts;  // of the two entries' boxes, optimize then compile
    };
    // from(true) gives both success boxes, and toldAlready gives no box. failed gives a box with a
    // fixed first line followed by the task's own message.
    const Case cases[] = {
        {"done", Written::from(true),
         {QStringLiteral("Database structure has been optimized."), QStringLiteral("Network information has been compiled.")}},
        {"refused in its own box", Written::toldAlready(), {}},
        {"an error it logged", Written::failed(QStringLiteral("Cannot read C:\\DB\\AY.NET (Is a directory)")),
         {QStringLiteral("The databases could not be optimized.\r\nCannot read C:\\DB\\AY.NET (Is a directory)"),
          QStringLiteral("The network information could not be compiled.\r\nCannot read C:\\DB\\AY.NET (Is a directory)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings::setDatabaseTasks({{}, [&c] { return c.answer; }, [&c] { return c.answer; }});
        ui::Script script;
        settings::optimizeDatabasesEntry(nullptr);
        settings::compileNetworksEntry(nullptr);
        EXPECT_EQ(script.messages(), c.texts);
        // Titles and icon are checked only when both boxes appeared, so the toldAlready case skips
        // this part.
        if (script.asked.size() != 2u) continue;
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Database Optimization"));
        EXPECT_EQ(script.asked[1].title, QStringLiteral("ZELK - Network Compilation"));
        EXPECT_EQ(script.asked[1].icon, c.answer.ok() ? ui::Icon::Information : ui::Icon::Critical);
    }
}

TEST_F(SettingsMenuTest, QwkNumberingConfirmsOnlyWhatItDid) {
    // No DATABASE.CFG: both passes have nothing to do and confirm.
    ui::Script script;
    // With no DATABASE.CFG, both passes still show their confirming box, in call order.
    settings::setQwkNumbersEntry(nullptr);
    settings::resetQwkNumbersEntry(nullptr);
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Database QWK numbers have been automatically set."),
                                              QStringLiteral("All database QWK numbers have been reset.")}));
}

// A DBNETCFG record of the text kind: file name, network id, a Long.
QByteArray linkRecord(const char* file, const char* id) { return ByteImage(92).text(0, 8, file).text(8, 80, id).i32(88, 1); }

TEST_F(SettingsMenuTest, NewsListHoldsTheNewsgroupsOfTheInternetNetwork) {
    int compiles = 0;
    // Only the compile task is installed; makeNewsLst must call it exactly once per run.
    settings::setDatabaseTasks({{}, {}, [&] { ++compiles; return Written::from(true); }});
    struct Case {
        const char* name;
        QByteArray links;  // empty: no DBNETCFG.9
        QByteArray news;
    };
    // With no DBNETCFG.9, NEWS.LST ends up empty. Of three records, only the newsgroup id is
    // written, not the address or the blank one. A last record cut to 50 of its 92 bytes is
    // ignored.
    const Case cases[] = {
        {"no links", QByteArray(), QByteArray()},
        {"group, list, blank", linkRecord("GENERAL", "comp.bbs.misc") + linkRecord("LIST", "list@example.org") +
                                   linkRecord("EMPTY", ""),
         "comp.bbs.misc\r\n"},
        {"trailing part", linkRecord("A", "alt.one") + linkRecord("B", "alt.two").left(50), "alt.one\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        compiles = 0;
        // NEWS.LST is filled with old contents first, so the check proves it is rewritten, even to
        // empty.
        board_.write(QStringLiteral("main/NEWS.LST"), "old contents\r\n");
        QFile::remove(board_.path(QStringLiteral("dat"), QStringLiteral("DBNETCFG.9")));
        if (!c.links.isEmpty()) board_.write(QStringLiteral("dat/DBNETCFG.9"), c.links);
        ui::Script script;
        EXPECT_TRUE(settings::makeNewsLst(nullptr));
        EXPECT_EQ(compiles, 1);
        EXPECT_EQ(str(board_.read(QStringLiteral("main/NEWS.LST"))), str(c.news));
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - NEWS.LST Creation"));
        EXPECT_EQ(script.asked[0].text, QStringLiteral("NEWS.LST has been created in the ZELK directory."));
    }
}

TEST_F(SettingsMenuTest, TextFilesOpenInTheEditorAndAMissingOneIsOfferedForCreation) {
    QMainWindow w;
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
    board_.write(QStringLiteral("txt/BUSY.TXT"), "All nodes are busy.\r\n");
    ui::Script script;
    // Replies are consumed in order. BUSY.TXT exists and asks nothing. The first FREEDL.TXT
    // trigger gets No, so no file and no editor; the second gets Yes, so an empty file is created
    // and opened.
    script.answer(ui::Answer::No);   // FREEDL.TXT: not now
    script.answer(ui::Answer::Yes);  // FREEDL.TXT again: create it
    menu.action(QStringLiteral("mnuSettingsZkconfigTextBusy"))->trigger();
    menu.action(QStringLiteral("mnuSettingsZkconfigTextFreedl"))->trigger();
    EXPECT_FALSE(board_.exists(QStringLiteral("txt/FREEDL.TXT")));
    menu.action(QStringLiteral("mnuSettingsZkconfigTextFreedl"))->trigger();
    // Without an editor setting the desktop's application gets each file.
    EXPECT_EQ(watch_.targets(), QStringList({board_.path(QStringLiteral("txt"), QStringLiteral("BUSY.TXT")),
                                             board_.path(QStringLiteral("txt"), QStringLiteral("FREEDL.TXT"))}));
    EXPECT_EQ(board_.read(QStringLiteral("txt/FREEDL.TXT")), QByteArray());
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_TRUE(script.asked[0].text.contains(QStringLiteral("FREEDL.TXT"))) << str(script.asked[0].text);
    EXPECT_TRUE(board_.errorLogLines().isEmpty());
}

TEST_F(SettingsMenuTest, EntriesWithoutTheirEditorsArePresentAndDisabled) {
    QMainWindow w;
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
    // With no database tasks installed, each listed entry still exists but is disabled.
    for (const char* name :
         {"mnuSettingsZelk32", "mnuSettingsZkconfigDbMessage",
          "mnuSettingsZkconfigDbFile", "mnuSettingsZkconfigDbCustom", "mnuSettingsZkconfigDbOptimize",
          "mnuSettingsZkconfigDbCompile", "mnuSettingsAutoNodeSetup"}) {
        QAction* a = menu.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    // Installed database tasks enable their entries.
    settings::setDatabaseTasks({[](QWidget*) {}, [] { return Written::from(true); }, [] { return Written::from(true); }});
    // The menu is parented to w, so it is destroyed along with the window at the end of the test.
    SettingsMenu withTasks(new QMenu(&w), toolstest::menuContext(&w));
    for (const char* name : {"mnuSettingsZkconfigDbMessage", "mnuSettingsZkconfigDbOptimize", "mnuSettingsZkconfigDbCompile"})
        EXPECT_TRUE(withTasks.action(QLatin1String(name))->isEnabled()) << name;
    // The server's own database editors and tasks enable all five entries.
    installDatabaseRoutines();
    SettingsMenu installed(new QMenu(&w), toolstest::menuContext(&w));
    for (const char* name : {"mnuSettingsZkconfigDbMessage", "mnuSettingsZkconfigDbFile", "mnuSettingsZkconfigDbCustom",
                             "mnuSettingsZkconfigDbOptimize", "mnuSettingsZkconfigDbCompile"})
        EXPECT_TRUE(installed.action(QLatin1String(name))->isEnabled()) << name;
}

}  // namespace
