// The directory table editor on a board whose directories lie on drive C:
// the boxes and their colours, OK's refusals (a missing folder, a new main
// directory without MAIN.CFG), the record written, the picker's board path,
// a failed write, and a running server that follows a moved table through
// its reloads and keeps answering callers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include "server/board/PathsEditor.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/DialogInput.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/ServerWindow.h"

namespace {

const char* const kMembers[] = {"main", "script", "dat", "txt", "control", "temp", "db", "sysop", "fdx"};

// The table on drive C:, as 400 bytes; spare holds a text no box shows.
QByteArray table(const QString& main = QStringLiteral("C:\\MAIN"), const QString& txt = QStringLiteral("C:\\TXT")) {
    ByteImage b(400);
    b.text(0, 40, main.toLatin1()).text(40, 40, "C:\\SCRIPT").text(80, 40, "C:\\DAT").text(120, 40, "SPARE kept as is")
        .text(160, 40, txt.toLatin1()).text(200, 40, "C:\\CONTROL").text(240, 40, "C:\\TEMP").text(280, 40, "C:\\DB")
        .text(320, 40, "C:\\SYSOP").text(360, 40, "C:\\FDX");
    return b;
}

using dlginput::child;
using dlginput::type;

bool lightBlue(QLineEdit* box) { return box->palette().color(QPalette::Base) == forms::kNoFileColour; }

// A board whose table names drive C:, mapped to the board's root.
class PathsBoard {
public:
    explicit PathsBoard(TempBoard& b) : b_(b), drive_("ZELK_DRIVE_C", QFile::encodeName(b.root())) {
        b.write("main/SYSPATHS.CFG", table());
        SysPaths = rec::decodeRecord<SysPathsCfg>(table());
        b.write("main/MAIN.CFG", rec::encodeRecord(rec::freshRecord<MainCfg>()));
    }

private:
    TempBoard& b_;
    EnvScope drive_;
};

class PathsEditorTest : public ::testing::Test {
protected:
    void SetUp() override { ProgramVersion = QStringLiteral("3.0.060711"); }
    std::unique_ptr<board::zelkpaths> open() {
        return std::make_unique<board::zelkpaths>([this] { ++reloads; });
    }
    QByteArray file(const char* folder = "main") const { return b.read(QLatin1String(folder) + "/SYSPATHS.CFG"); }

    ServerGlobalsGuard globals;
    TempBoard b;
    PathsBoard paths{b};
    ui::Script script;
    int reloads = 0;
};

}  // namespace

// The boxes show the table the server holds (not the file), a missing
// folder in light blue until the box names one; typing is upper-cased and
// takes no dot or blank.
TEST_F(PathsEditorTest, BoxesShowTheServersTableAndMarkMissingFolders) {
    SysPaths.db = QStringLiteral("C:\\DAT");  // the file says C:\DB
    QDir(b.root()).rmdir("fdx");
    auto f = open();
    ASSERT_FALSE(f->closeRequested());
    EXPECT_EQ(f->windowTitle(), "ZELK - Paths Configuration");
    EXPECT_EQ(child<QLineEdit>(f.get(), "db")->text(), "C:\\DAT");
    for (const char* m : kMembers)
        EXPECT_EQ(lightBlue(child<QLineEdit>(f.get(), m)), QLatin1String(m) == QLatin1String("fdx")) << m;
    type(f.get(), "fdx", "c:\\d b.x");
    EXPECT_EQ(child<QLineEdit>(f.get(), "fdx")->text(), "C:\\DBX");
    type(f.get(), "fdx", "c:\\db");
    EXPECT_FALSE(lightBlue(child<QLineEdit>(f.get(), "fdx")));
    EXPECT_EQ(dlgcheck::unnamedOrShared(f.get()), QStringList{});
    EXPECT_TRUE(script.asked.empty());
}

// A good OK writes exactly the 400 bytes: upper case, trailing backslashes
// gone (the drive's root "C:\" is saved as "C:"), spare as the server holds
// it; then the reload, once.
TEST_F(PathsEditorTest, OkWritesTheTableAndReloads) {
    SysPaths.spare = QStringLiteral("SPARE of the server");
    auto f = open();
    type(f.get(), "dat", "c:\\dat\\\\");
    type(f.get(), "sysop", "C:\\");
    child<QLineEdit>(f.get(), "temp")->setText(" C:\\temp\\ ");  // pasted
    f->cmdOK->click();
    EXPECT_EQ(f->result(), QDialog::Accepted);
    QByteArray want = table();
    putText(want, 80, 40, "C:\\DAT");
    putText(want, 120, 40, "SPARE of the server");
    putText(want, 240, 40, "C:\\TEMP");
    putText(want, 320, 40, "C:");
    EXPECT_EQ(file(), want);
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(script.asked.empty());
}

// A missing folder or an empty box refuses the whole save; so does a new
// main directory without MAIN.CFG. Nothing is written, the window stays
// open, no reload.
TEST_F(PathsEditorTest, OkRefusedWhileAPathIsMissing) {
    QDir(b.root()).mkdir("main2");
    struct Case {
        const char* box;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"script", "C:\\NOWHERE", "A path is invalid or missing! Paths will not be saved."},
        {"control", "", "A path is invalid or missing! Paths will not be saved."},
        {"main", "C:\\MAIN2",
         "Cannot find C:\\MAIN2\\MAIN.CFG! The main directory must hold the board's MAIN.CFG. Paths will not be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        ui::Script s;
        auto f = open();
        type(f.get(), c.box, QLatin1String(c.typed));
        f->cmdOK->click();
        ASSERT_EQ(s.messages(), QStringList{QLatin1String(c.message)});
        EXPECT_EQ(s.asked[0].title, "ZELK32 - Error");
        EXPECT_EQ(s.asked[0].icon, ui::Icon::Information);
        EXPECT_NE(f->result(), QDialog::Accepted);
        EXPECT_EQ(child<QLineEdit>(f.get(), c.box)->text(), QLatin1String(c.typed));
        EXPECT_EQ(file(), table());
        EXPECT_FALSE(b.exists("main2/SYSPATHS.CFG"));
        EXPECT_EQ(reloads, 0);
    }
}

// A main directory whose name holds a double quote or a control character
// is refused, picked or pasted, with a message naming the field and the
// folder: no batch file could name it. Nothing is written.
TEST_F(PathsEditorTest, MainDirectoryTheBatchesCannotNameRefused) {
    const struct {
        const char* folder;  // as the host names it
        const char* pasted;
        const char* says;
        const char* shown;
    } cases[] = {
        {"ma\"in", "C:\\MA\"IN", "\"Main Directory\" cannot hold a double quote", "C:\\MA\"IN"},
        {"ma\x0b" "in", "C:\\MA\x0b" "IN", "\"Main Directory\" cannot hold a control character (0x0B)",
         "C:\\MA<0x0B>IN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        script.asked.clear();
        b.write(QString(c.folder) + "/MAIN.CFG", b.read("main/MAIN.CFG"));
        auto f = open();
        script.answerText(b.path(c.folder));
        f->browseButton("main")->click();
        EXPECT_EQ(child<QLineEdit>(f.get(), "main")->text(), "C:\\MAIN");
        child<QLineEdit>(f.get(), "main")->setText(c.pasted);
        f->cmdOK->click();
        ASSERT_EQ(script.messages().size(), 2) << script.messages().join('|').toStdString();
        for (const QString& m : script.messages()) {
            EXPECT_TRUE(m.contains(c.says)) << m.toStdString();
            EXPECT_TRUE(m.contains(c.shown)) << m.toStdString();
        }
        EXPECT_NE(f->result(), QDialog::Accepted);
        EXPECT_EQ(file(), table());
        EXPECT_FALSE(b.exists(QString(c.folder) + "/SYSPATHS.CFG"));
        EXPECT_EQ(reloads, 0);
    }
}

// The picker starts at the box's folder and gives the chosen folder as the
// board names it; cancelled, it leaves the box alone.
TEST_F(PathsEditorTest, BrowseGivesTheBoardsPathForm) {
    QDir(b.root()).mkpath("files/New Uploads");
    auto f = open();
    script.answerText(b.path("files/New Uploads"));
    f->browseButton("sysop")->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "Please select a folder.");
    EXPECT_EQ(QDir(script.asked[0].text).canonicalPath(), QDir(b.path("sysop")).canonicalPath());
    EXPECT_EQ(child<QLineEdit>(f.get(), "sysop")->text(), "C:\\FILES\\NEW UPLOADS");
    EXPECT_FALSE(lightBlue(child<QLineEdit>(f.get(), "sysop")));
    script.cancel();
    f->browseButton("sysop")->click();
    EXPECT_EQ(child<QLineEdit>(f.get(), "sysop")->text(), "C:\\FILES\\NEW UPLOADS");
}

// A table that cannot be written is reported; the window stays open and the
// server does not reload.
TEST_F(PathsEditorTest, FailedWriteKeepsTheWindowOpen) {
    auto f = open();
    type(f.get(), "dat", "C:\\DB");
    QDir(b.path("main")).remove("SYSPATHS.CFG");
    QDir(b.path("main")).mkdir("SYSPATHS.CFG");
    f->cmdOK->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
    // The file in the board's form and the system's reason.
    EXPECT_TRUE(script.asked[0].text.startsWith("The paths have not been saved.\r\n")) << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[0].text.contains("SYSPATHS.CFG: Is a directory")) << script.asked[0].text.toStdString();
    EXPECT_FALSE(script.asked[0].text.contains(b.root())) << script.asked[0].text.toStdString();
    EXPECT_NE(f->result(), QDialog::Accepted);
    EXPECT_EQ(child<QLineEdit>(f.get(), "dat")->text(), "C:\\DB");
    EXPECT_EQ(reloads, 0);
}

// The real server, offline, on the drive-C board: the main and text
// directories move; the save writes the table into both main directories,
// the reload makes the new main directory current and the callers get the
// new text directory's OFFLINE.TXT; the minute timer's reload reads the
// table in the new main directory and the server keeps answering.
TEST(PathsEditorServer, ServerFollowsAMovedTableAndKeepsServingCallers) {
    ServerGlobalsGuard globals;
    ServerBoard board;
    EnvScope drive("ZELK_DRIVE_C", QFile::encodeName(board.root()));
    Zelk32Cfg cfg = ServerBoard::serverCfg();
    cfg.autoload = 0;
    board.writeServerCfg(cfg);
    board.write("main/SYSPATHS.CFG", table());
    for (qint16 n = 0; n <= 4; ++n) {
        qint16 flag = 0;
        PutControlDat(n, idleNode(0), flag);
    }
    board.write("txt/OFFLINE.TXT", "Old text.");
    board.write("txt2/OFFLINE.TXT", "New text.");
    for (const char* name : {"MAIN.CFG", "ZELK32.CFG"}) board.write(QStringLiteral("main2/") + name, board.read(QStringLiteral("main/") + name));

    ui::Script script;
    QStringList calls;
    auto window = makeServerWindow();
    window->setHooks(std::make_unique<RecordingHooks>(&calls));
    ASSERT_EQ(window->Form_Load({}), frmMain::LoadResult::Running);
    window->Timer1_Timer();
    window->mnuFileServerOffline_Click();
    auto call = [&] {
        QTcpSocket caller;
        QByteArray got;
        bool closed = false;
        QObject::connect(&caller, &QTcpSocket::readyRead, [&] { got += caller.readAll(); });
        QObject::connect(&caller, &QTcpSocket::disconnected, [&] { closed = true; });
        caller.connectToHost(QHostAddress::LocalHost, window->listenPort());
        EXPECT_TRUE(pumpUntil([&] { return closed; })) << "the server did not hang up";
        return got;
    };
    EXPECT_TRUE(call().endsWith("Old text.\r\n"));

    {
        board::zelkpaths f;
        type(&f, "main", "C:\\MAIN2");
        type(&f, "txt", "C:\\TXT2");
        f.cmdOK->click();
        EXPECT_EQ(f.result(), QDialog::Accepted);
    }
    EXPECT_EQ(board.read("main/SYSPATHS.CFG"), table("C:\\MAIN2", "C:\\TXT2"));
    EXPECT_EQ(board.read("main2/SYSPATHS.CFG"), table("C:\\MAIN2", "C:\\TXT2"));
    EXPECT_EQ(SysPaths.main, "C:\\MAIN2");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(board.path("main2")).canonicalPath());
    EXPECT_TRUE(call().endsWith("New text.\r\n"));

    window->Timer3_Timer();  // the minute timer's reload
    EXPECT_EQ(SysPaths.txt, "C:\\TXT2");
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(board.path("main2")).canonicalPath());
    EXPECT_TRUE(call().endsWith("New text.\r\n"));
    EXPECT_TRUE(script.asked.empty());
    EXPECT_FALSE(board.read("main/Z32ERROR.LOG").contains("LoadCfg"));
    EXPECT_FALSE(board.read("main2/Z32ERROR.LOG").contains("LoadCfg"));
}
