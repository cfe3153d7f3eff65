// The Tools menu: the tool batch files byte for byte with their flag-file
// guard, the cleaner's busy-node question, the pager, the mail server's user
// number, the companion programs and the entries that wait for their editors.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QtEndian>

#include "platform/DosPath.h"
#include "platform/Process.h"
#include "server/console/ToolsMenu.h"
#include "server/core/DebugPane.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "server/core/ServerGlobals.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ToolsSupport.h"

namespace {

// A batch the stand-in starter "starts": this test process, which does not
// end while the case runs, so the cleaning's watch never judges it.
plat::StartedProcess alwaysRunning() {
    // Only the pid is set, to this test process's own pid, so the started batch counts as running
    // for the whole case.
    plat::StartedProcess p;
    p.pid = QCoreApplication::applicationPid();
    return p;
}

// What the batch starter was given: the batch as it lay on disk, and how it
// was to be shown.
struct StartedBatch {
    // File name only, without the board directory, e.g. "ZK32QRX.BAT".
    QString name;
    // Read when the starter is called, so the case compares exactly the bytes the menu code wrote
    // before anything could delete them.
    QByteArray bytes;
    // -1 means the starter was not called for this entry; started cases compare it with a
    // plat::SW_ constant.
    int show = -1;
};

// Copies the shared test context and replaces only its checkPager callback, so a test can count
// pager checks while every other hook stays as toolstest::menuContext set it.
ConsoleMenuContext withPagerCheck(QWidget* owner, std::function<void()> check) {
    ConsoleMenuContext c = toolstest::menuContext(owner);
    c.checkPager = std::move(check);
    return c;
}

class ToolsMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The REM header that batch() expects embeds this exact version string, so the two must
        // agree.
        ProgramVersion = QStringLiteral("3.0.060711");
        // Nothing is executed: the lambda opens the written batch through its host path, records
        // its name, bytes and show mode, and reports a running process.
        tools::setBatchStarter([this](const QString& dosPath, int show) {
            QFile f(plat::hostPath(dosPath));
            // If the open fails, readAll yields an empty array, so the byte comparison fails
            // instead of the case crashing.
            f.open(QIODevice::ReadOnly);
            started_ << StartedBatch{QFileInfo(f.fileName()).fileName(), f.readAll(), show};
            return alwaysRunning();
        });
        // DebugPane is a single shared instance; clearing it lets the pager case compare the
        // pane's whole text from empty.
        DebugPane::instance().clear();
    }
    void TearDown() override {
        // The starter lambda captures this fixture; resetting it keeps later tests from writing
        // into a destroyed started_ list.
        tools::setBatchStarter({});
    }

    // The expected batch: the shared header at the test clock, then the lines.
    QByteArray batch(const QStringList& body) const {
        // The board's main directory, put in place of every "<main>" placeholder in the body.
        const QString m = board_.path(QStringLiteral("main"));
        QStringList lines = {QStringLiteral("@ECHO OFF"),
                             QStringLiteral("REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026")};
        // l is taken by value, so replace changes the copy and leaves the caller's list untouched.
        for (QString l : body) lines << l.replace(QStringLiteral("<main>"), m);
        // Every line ends in CRLF, the last one included, then the text goes to Latin-1; {"EXIT"}
        // gives "@ECHO OFF\r\nREM ...\r\nEXIT\r\n".
        return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    }

    toolstest::ToolBoard board_;
    // Filled by the starter lambda; cases clear it so a size of 1 means exactly one start.
    QList<StartedBatch> started_;
    toolstest::DocumentWatch watch_;
};

TEST_F(ToolsMenuTest, DosToolBatchesAreExactAndGuardedByTheirFlag) {
    struct Case {
        tools::DosTool tool;
        const char* word;
        const char* program;
    };
    // The word names both the batch (word + ".BAT") and its flag (word + ".FLG"); the program is
    // the one line run between them.
    const Case cases[] = {
        {tools::DosTool::Pluvo, "ZK32PLVO", "PLUVO.EXE"},
        {tools::DosTool::Setmoor, "ZK32SMCF", "SETMOOR.EXE"},
        {tools::DosTool::Qrx, "ZK32QRX", "QRX.EXE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        started_.clear();
        const QString w = QLatin1String(c.word);
        // The first call finds no flag file, so it writes and starts the batch.
        EXPECT_EQ(tools::runDosTool(c.tool), tools::Outcome::Started);
        ASSERT_EQ(started_.size(), 1);
        EXPECT_EQ(started_[0].name, w + QStringLiteral(".BAT"));
        EXPECT_EQ(started_[0].show, plat::SW_SHOWNORMAL);
        // The order is: enter main, create the flag, run the program, return to main, delete the
        // flag, delete the batch itself, exit; for Qrx the second line is "ECHO ZK32QRX >
        // ZK32QRX.FLG".
        EXPECT_EQ(started_[0].bytes, batch({QStringLiteral("CD /D <main>"), QStringLiteral("ECHO %1 > %1.FLG").arg(w),
                                            QLatin1String(c.program), QStringLiteral("CD /D <main>"),
                                            QStringLiteral("DEL %1.FLG > NUL.").arg(w),
                                            QStringLiteral("DEL <main>\\%1.BAT > NUL.").arg(w), QStringLiteral("EXIT")}));

        // While the tool runs its flag exists: a second click does nothing.
        board_.write(QStringLiteral("main/") + w + QStringLiteral(".FLG"), w.toLatin1() + " \r\n");
        // A marker text in the batch shows whether the refused call rewrites it.
        board_.write(QStringLiteral("main/") + w + QStringLiteral(".BAT"), "left as it was");
        // The flag file alone decides: with it present, nothing is written or started.
        EXPECT_EQ(tools::runDosTool(c.tool), tools::Outcome::StillRunning);
        EXPECT_EQ(started_.size(), 1);
        EXPECT_EQ(board_.read(QStringLiteral("main/") + w + QStringLiteral(".BAT")), QByteArray("left as it was"));
    }
}

TEST_F(ToolsMenuTest, CleanerAsksOnlyWhenANodeIsBusyAndYesForcesIt) {
    // A template whose slot at index 2 is empty; expected() fills it with the case's cleaner
    // command line.
    const QStringList around = {QStringLiteral("CD /D <main>"), QStringLiteral("ECHO ZK32MOPR > ZK32MOPR.FLG"),
                                QString(), QStringLiteral("IF ERRORLEVEL 1 ECHO MOPPER %ERRORLEVEL% > <main>\\ZK32MOPR.LVL"),
                                QStringLiteral("CD /D <main>"), QStringLiteral("DEL ZK32MOPR.FLG > NUL."),
                                QStringLiteral("DEL <main>\\ZK32MOPR.BAT > NUL."), QStringLiteral("EXIT")};
    auto expected = [&](const char* line) {
        QStringList body = around;
        body[2] = QLatin1String(line);
        return batch(body);
    };
    struct Case {
        const char* name;
        bool busy;
        ui::Answer answer;
        tools::Outcome outcome;
        const char* line;  // nullptr: nothing written
        // How many questions the case must see: 0 when idle, 1 when busy.
        size_t questions;
    };
    // Idle starts without asking, busy with Yes adds /OVERRIDE, and busy with No declines and
    // starts nothing.
    const Case cases[] = {
        {"idle", false, ui::Answer::No, tools::Outcome::Started, "MOPPER.EXE /SUPERCLEAN", 0},
        {"busy, Yes", true, ui::Answer::Yes, tools::Outcome::Started, "MOPPER.EXE /SUPERCLEAN /OVERRIDE", 1},
        {"busy, No", true, ui::Answer::No, tools::Outcome::Declined, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        started_.clear();
        // Removes the previous case's batch, so the busy-No check that no ZK32MOPR.BAT exists
        // tests this case alone.
        QFile::remove(board_.path(QStringLiteral("main"), QStringLiteral("ZK32MOPR.BAT")));
        ui::Script script;
        // Answers are queued only when a question is expected; the asked list then shows whether
        // one was put.
        if (c.questions) script.answer(c.answer);  // an idle board is asked nothing
        // The busy callback returns the case's flag; a null parent is passed for the question box.
        EXPECT_EQ(tools::runMopper(nullptr, [&] { return c.busy; }), c.outcome);
        ASSERT_EQ(script.asked.size(), c.questions);
        if (c.questions) {
            EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Database Cleaning"));
            EXPECT_EQ(script.asked[0].text, QStringLiteral("The BBS is currently active. Do you want to force this action?"));
            EXPECT_EQ(script.asked[0].buttons, ui::Buttons::YesNo);
            EXPECT_EQ(script.asked[0].icon, ui::Icon::Question);
            // The default button is Yes even though Yes forces the cleaning on a busy board.
            EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::Yes);
        }
        // Declined: neither a start nor a batch on disk.
        if (!c.line) {
            EXPECT_TRUE(started_.isEmpty());
            EXPECT_FALSE(board_.exists(QStringLiteral("main/ZK32MOPR.BAT")));
            continue;
        }
        ASSERT_EQ(started_.size(), 1);
        EXPECT_EQ(started_[0].bytes, expected(c.line));
        // The cleaner's batch always runs minimised without the focus.
        EXPECT_EQ(started_[0].show, plat::SW_SHOWMINNOACTIVE);
    }

    // Its flag blocks it before any question.
    board_.write(QStringLiteral("main/ZK32MOPR.FLG"), "ZK32MOPR \r\n");
    // The busy callback returns true here, yet no question comes, because the flag check runs
    // first.
    ui::Script script;
    EXPECT_EQ(tools::runMopper(nullptr, [] { return true; }), tools::Outcome::StillRunning);
    EXPECT_TRUE(script.asked.empty());
}

// Said in a box naming the program and the reason, and logged.
TEST_F(ToolsMenuTest, ABatchThatCannotBeWrittenIsNotStartedAndLeavesNoFlag) {
    // A directory at the batch's path makes writing the batch fail.
    QDir().mkpath(board_.path(QStringLiteral("main"), QStringLiteral("ZK32QRX.BAT")));  // a folder in the way
    QDir().mkpath(board_.path(QStringLiteral("main"), QStringLiteral("ZK32MOPR.BAT")));
    ui::Script script;
    EXPECT_EQ(tools::runDosTool(tools::DosTool::Qrx), tools::Outcome::Failed);
    EXPECT_EQ(tools::runMopper(nullptr, [] { return false; }), tools::Outcome::Failed);
    // A batch that could not be written is never handed to the starter.
    EXPECT_TRUE(started_.isEmpty());
    // With no flag left behind, the next click is not refused as StillRunning.
    EXPECT_FALSE(board_.exists(QStringLiteral("main/ZK32QRX.FLG")));
    EXPECT_FALSE(board_.exists(QStringLiteral("main/ZK32MOPR.FLG")));
    // One error-log line per failure, in call order, each naming the menu handler it came from.
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].contains(QStringLiteral("frmMain mnuToolsDosQrx_Click - "))) << qPrintable(log[0]);
    EXPECT_TRUE(log[1].contains(QStringLiteral("frmMain mnuToolsMopper_Click - "))) << qPrintable(log[1]);
    ASSERT_EQ(script.asked.size(), 2u);
    for (const ui::Asked& a : script.asked) {
        // Both failures use the critical icon, and the text names the .BAT that could not be
        // written.
        EXPECT_EQ(a.icon, ui::Icon::Critical);
        EXPECT_TRUE(a.text.contains(QStringLiteral(".BAT"))) << qPrintable(a.text);
    }
    // The box text begins with the program's name, then CRLF, then the reason.
    EXPECT_TRUE(script.asked[0].text.startsWith(QStringLiteral("QRX.EXE could not be started.\r\n"))) << qPrintable(script.asked[0].text);
    EXPECT_TRUE(script.asked[1].text.startsWith(QStringLiteral("MOPPER.EXE could not be started.\r\n"))) << qPrintable(script.asked[1].text);
}

TEST_F(ToolsMenuTest, PagerEntrySwitchesTheFlagFileAndItsCaption) {
    QMainWindow w;
    // This menu has no pager check; the second menu, withCheck, carries a counting one.
    ToolsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&w));
    int checks = 0;
    // The QMenu is parented to w, which owns and deletes it.
    ToolsMenu withCheck(new QMenu(&w), withPagerCheck(&w, [&] { ++checks; }));
    QAction* pager = withCheck.action(QStringLiteral("mnuToolsPager"));
    ASSERT_NE(pager, nullptr);
    // No PAGER.FLG exists yet, so the caption offers to turn the pager on.
    EXPECT_EQ(pager->text(), QStringLiteral("Turn &Pager On"));

    pager->trigger();
    // Turning it on writes "On" plus CRLF into PAGER.FLG, flips the caption and calls the check
    // once.
    EXPECT_EQ(board_.read(QStringLiteral("main/PAGER.FLG")), QByteArray("On\r\n"));
    EXPECT_EQ(pager->text(), QStringLiteral("Turn &Pager Off"));
    EXPECT_EQ(checks, 1);
    // The pane line carries the test clock's time before the message.
    EXPECT_EQ(DebugPane::instance().text(), QStringLiteral("05:48:06 : SysOp is Available\r\n"));

    pager->trigger();
    // Turning it off deletes the file rather than emptying it.
    EXPECT_FALSE(board_.exists(QStringLiteral("main/PAGER.FLG")));
    EXPECT_EQ(pager->text(), QStringLiteral("Turn &Pager On"));
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(DebugPane::instance().text().endsWith(QStringLiteral("05:48:06 : SysOp is Not Available\r\n")));

    // A new menu takes its caption from the file.
    board_.write(QStringLiteral("main/PAGER.FLG"), "On\r\n");
    // A new menu reads PAGER.FLG when it is built, so the caption follows the file, not the
    // earlier menus.
    ToolsMenu fresh(new QMenu(&w), toolstest::menuContext(&w));
    EXPECT_EQ(fresh.action(QStringLiteral("mnuToolsPager"))->text(), QStringLiteral("Turn &Pager Off"));
}

TEST_F(ToolsMenuTest, AddressListsTakeTheMailServersUserNumber) {
    // The networks the lists are made for: without them no list is made, and
    // the box says so.
    board_.write(QStringLiteral("dat/NET.4"), dosLines({QStringLiteral("NETDIR=") + board_.path(QStringLiteral("fido"))}));
    board_.write(QStringLiteral("dat/NET.9"), dosLines({QStringLiteral("NAME=Internet")}));
    QDir(board_.root()).mkpath(QStringLiteral("fido"));
    board_.write(QStringLiteral("dat/USERFILE.DAT"), userImage("Sysop", 255));
    // Fails the case with the returned error text when droneUserNumber reports failure; otherwise
    // returns the number.
    const auto userNumber = [] {
        qint32 user = 0;
        QString error;
        EXPECT_TRUE(tools::droneUserNumber(user, error)) << qPrintable(error);
        return user;
    };
    // With no DRONE32.CFG the number is 1.
    EXPECT_EQ(userNumber(), 1);  // no DRONE32.CFG
    // 500 bytes make two 250-byte records; only the first record's value at byte 232, 4711, is
    // taken.
    QByteArray cfg(500, 'x');
    qToLittleEndian<qint32>(4711, cfg.data() + 232);
    qToLittleEndian<qint32>(99, cfg.data() + 250 + 232);  // record 2 is never read
    board_.write(QStringLiteral("main/DRONE32.CFG"), cfg);
    EXPECT_EQ(userNumber(), 4711);

    // false runs HANDLES.UIP, true runs HANDLES.FID.
    for (bool fid : {false, true}) {
        const QString name = fid ? QStringLiteral("HANDLES.FID") : QStringLiteral("HANDLES.UIP");
        SCOPED_TRACE(qPrintable(name));
        {
            ui::Script script;
            script.answer(ui::Answer::No);
            // Answering No returns false after the one confirmation question.
            EXPECT_FALSE(tools::createHandles(nullptr, fid));
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK - Create ") + name);
            EXPECT_EQ(script.asked[0].text, QStringLiteral("Are you sure you want to create a new %1?").arg(name));
            EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::Yes);
        }
        ui::Script script;
        script.answer(ui::Answer::Yes);
        // Answering Yes returns true and adds a second, informational box reporting the file as
        // created.
        EXPECT_TRUE(tools::createHandles(nullptr, fid));
        ASSERT_EQ(script.asked.size(), 2u);
        EXPECT_EQ(script.asked[1].title, QStringLiteral("ZELK - Create ") + name);
        EXPECT_EQ(script.asked[1].text, name + QStringLiteral(" has been created.")) << script.asked[1].text.toStdString();
        EXPECT_EQ(script.asked[1].icon, ui::Icon::Information);
    }
}

TEST_F(ToolsMenuTest, CompanionProgramsOpenFromTheMainDirectoryFerroOnlyWhenPresent) {
    QMainWindow w;
    ToolsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&w));
    board_.write(QStringLiteral("main/TANDEM.TXT"), "not a program");
    // Our programs' folder: empty at first, later with a Ferro of its own.
    const QString ownFerro = board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("bin/Ferro"));
    ASSERT_FALSE(ownFerro.isEmpty());
    ASSERT_TRUE(QFile::rename(ownFerro, board_.root() + QStringLiteral("/bin.Ferro")));
    // The board's FERRO.EXE is installed but not yet in main; it is moved there at the end.
    const QString boardFerro = board_.installTool(QStringLiteral("SETMOOR.EXE"), QStringLiteral("FERRO.EXE"));
    ASSERT_FALSE(boardFerro.isEmpty());
    const QByteArray oldBin = qgetenv("ZELK_BIN");
    // ZELK_BIN points at the board's bin folder; BinBack restores the old value when the scope
    // ends, including after a failed ASSERT.
    qputenv("ZELK_BIN", QFile::encodeName(board_.root() + QStringLiteral("/bin")));
    struct BinBack {
        QByteArray old;
        ~BinBack() { qputenv("ZELK_BIN", old); }
    } binBack{oldBin};

    // No FERRO.EXE and none of ours: nothing happens, nothing is logged.
    menu.action(QStringLiteral("mnuToolsZ32Ferro"))->trigger();
    // With no Ferro in either place, the entry records no call and logs nothing.
    EXPECT_TRUE(board_.calls().isEmpty());
    EXPECT_TRUE(board_.errorLogLines().isEmpty());

    // The other entries open their file unchecked; one that is missing is
    // only noted in the error log under the entry's name.
    menu.action(QStringLiteral("mnuToolsZ32Chirp32"))->trigger();
    const QStringList log = board_.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    // A missing companion program only adds a log line under its handler's name; no box is shown
    // here.
    EXPECT_TRUE(log[0].contains(QStringLiteral("frmMain mnuToolsZ32Chirp32_Click - "))) << qPrintable(log[0]);

    // Without a board copy our own Ferro starts, in the main directory
    // without arguments.
    ASSERT_TRUE(QFile::rename(board_.root() + QStringLiteral("/bin.Ferro"), ownFerro));
    menu.action(QStringLiteral("mnuToolsZ32Ferro"))->trigger();
    // Waits for the first recorded call before reading its program, directory and window mode.
    ASSERT_TRUE(board_.waitForCalls(1));
    toolstest::Call c = board_.calls()[0];
    // The name is compared upper-cased, so the case of our own Ferro's file name does not matter.
    EXPECT_EQ(c.program.toUpper(), QStringLiteral("FERRO"));
    EXPECT_EQ(c.cwd, board_.path(QStringLiteral("main")));
    EXPECT_EQ(c.window, QStringLiteral("normal"));
    EXPECT_TRUE(c.args.isEmpty());

    // The board's own FERRO.EXE comes first.
    ASSERT_TRUE(QFile::rename(boardFerro, board_.path(QStringLiteral("main"), QStringLiteral("FERRO.EXE"))));
    menu.action(QStringLiteral("mnuToolsZ32Ferro"))->trigger();
    ASSERT_TRUE(board_.waitForCalls(2));
    c = board_.calls()[1];
    // Once main holds FERRO.EXE, the board's copy is started ahead of ours, by that exact name.
    EXPECT_EQ(c.program, QStringLiteral("FERRO.EXE"));
    EXPECT_EQ(c.cwd, board_.path(QStringLiteral("main")));
    EXPECT_EQ(c.window, QStringLiteral("normal"));
    EXPECT_TRUE(c.args.isEmpty());
    // Neither Ferro start adds a log line.
    EXPECT_EQ(board_.errorLogLines().size(), 1) << "only the missing CHIRP32.EXE is noted";
}

TEST_F(ToolsMenuTest, EntriesWithoutTheirEditorsArePresentAndDisabled) {
    QMainWindow w;
    ToolsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&w));
    // These entries exist but stay disabled while the context lacks their commands.
    for (const char* name :
         {"mnuToolsLogin", "mnuToolsResetControl"}) {
        QAction* a = menu.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->isEnabled()) << name;
    }
    // Every other entry is present and enabled.
    for (const char* name : {"mnuToolsNetworkEdit", "mnuToolsNetworkInetTwit", "mnuToolsNetworkMailingLists", "mnuToolsPager", "mnuToolsUserEditor", "mnuToolsZ32Chirp32", "mnuToolsDosSetmoor", "mnuToolsDosQrx",
                             "mnuToolsDosStringEditor", "mnuToolsDatabaseMopper", "mnuToolsNetworkToss", "mnuToolsNetworkCompile",
                             "mnuToolsNetworkHandlesfid", "mnuToolsNetworkHandles", "mnuToolsEventBat", "mnuToolsLodestar",
                             "mnuToolsFbEditor", "mnuToolsScriptEditor"}) {
        QAction* a = menu.action(QLatin1String(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    // The main window's node commands, once given, enable their entries.
    int logins = 0;
    ConsoleMenuContext ctx = toolstest::menuContext(&w);
    // Giving the context a localLogin makes the login entry call it.
    ctx.localLogin = [&] { ++logins; };
    ToolsMenu withLogin(new QMenu(&w), ctx);
    withLogin.action(QStringLiteral("mnuToolsLogin"))->trigger();
    EXPECT_EQ(logins, 1);
    // The separator and the submenu can also be found by name.
    EXPECT_NE(menu.action(QStringLiteral("mnuToolsSeperator2")), nullptr);
    EXPECT_NE(menu.action(QStringLiteral("mnuToolsZ32")), nullptr);
}

}  // namespace

// Tools > Compile Nodelist shows the compile window modally, DialogOpen set
// while it is open.
TEST_F(ToolsMenuTest, CompileNodelistShowsItsWindowModally) {
    QMainWindow w;
    ToolsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&w));
    bool openWhileShown = false;
    // Waits for a widget with this object name, records DialogOpen while it is shown, then rejects
    // it to end the modal loop.
    ModalWait wait(QStringLiteral("zelknetcompile"), [&](QWidget* d) {
        openWhileShown = DialogOpen;
        static_cast<QDialog*>(d)->reject();
    });
    menu.action(QStringLiteral("mnuToolsNetworkCompile"))->trigger();
    EXPECT_TRUE(wait.seen());
    EXPECT_TRUE(openWhileShown);
    // DialogOpen is cleared once the modal window has closed.
    EXPECT_FALSE(DialogOpen);
}

TEST_F(ToolsMenuTest, FunctionBlockAndScriptEntriesShowTheirFileListsModally) {
    QMainWindow w;
    ToolsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&w));
    // Each entry is paired with the object name of the window it must open.
    for (auto [entry, window] : {std::pair{"mnuToolsFbEditor", "zelkfbeditor"},
                                 std::pair{"mnuToolsScriptEditor", "zelkscripteditor"}}) {
        SCOPED_TRACE(entry);
        bool openWhileShown = false;
        ModalWait wait(QLatin1String(window), [&](QWidget* d) {
            openWhileShown = DialogOpen;
            static_cast<QDialog*>(d)->reject();
        });
        menu.action(QLatin1String(entry))->trigger();
        EXPECT_TRUE(wait.seen());
        EXPECT_TRUE(openWhileShown);
        EXPECT_FALSE(DialogOpen);
    }
}
