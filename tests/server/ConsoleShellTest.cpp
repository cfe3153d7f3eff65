// The shell's "Open" of the platform layer and the companion programs that
// go through it: programs start for real in the folder given, documents go
// to the desktop, notepad falls back to the desktop's editor, and Ferro is
// the board's own FERRO.EXE or else ours from the programs' folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/Process.h"
#include "platform/ShellOpen.h"
#include "server/console/Companion.h"
#include "server/console/StatusConsole.h"
#include "server/console/StatusPanel.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/TempBoard.h"
#include "tests/common/EnvScope.h"

namespace {

// Writes a shell script at the given path, headed by a "#!/bin/sh" line, then adds the owner's
// execute bit so the platform layer can start it as a program; the ASSERT inside returns only from
// this function, so a caller carries on even when the file could not be opened.
void writeProgram(const QString& path, const QByteArray& script) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + script);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// Waits until every program this test started has ended and been collected.
bool childrenGone() {
    // qWaitFor polls the lambda for up to 5000 ms until it returns true; each round first collects
    // ended children, so that finished ones no longer count, then returns false while any process
    // in the snapshot still has this process as its parent.
    return QTest::qWaitFor(
        [] {
            plat::reapChildren();
            QList<plat::ProcessEntry> all;
            plat::processSnapshot(all);
            for (const plat::ProcessEntry& e : all)
                if (e.ppid == plat::currentProcessId()) return false;
            return true;
        },
        5000);
}

// Each test gets a fresh board, an empty programs' folder and an empty folder for PATH; SetUp
// points ZELK_BIN at the first and ZELK_WINDOWS at a "windows" folder below the board root, and
// TearDown clears any interceptor and puts back ZELK_BIN and PATH.
class ConsoleShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        oldBin_ = qgetenv("ZELK_BIN");
        oldPath_ = qgetenv("PATH");
        // Our programs' folder holds a Ferro of its own; nothing else is found along PATH.
        qputenv("ZELK_BIN", QFile::encodeName(bin_.path()));
        windowsEnv_.set(QFile::encodeName(board_.root() + QStringLiteral("/windows")));
        // PATH holds the empty folder and the system's own folders only, so sh can still run the
        // test's scripts while no notepad or Ferro can turn up along it.
        qputenv("PATH", QFile::encodeName(emptyPath_.path()) + ":/bin:/usr/bin");
    }
    void TearDown() override {
        plat::setShellInterceptor({});
        qputenv("ZELK_BIN", oldBin_);
        qputenv("PATH", oldPath_);
    }
    // Installs an interceptor that records each request and answers without opening anything: an
    // empty target fails with "File not found: " and the file asked for, and any other target
    // succeeds as given; the returned list is the fixture's own and fills as requests come.
    QList<plat::ShellRequest>& watch() {
        plat::setShellInterceptor([this](const plat::ShellRequest& q) {
            asked_ << q;
            plat::ShellResult r;
            r.ok = !q.target.isEmpty();
            r.target = q.target;
            if (!r.ok) r.error = QStringLiteral("File not found: ") + q.file;
            return r;
        });
        return asked_;
    }
    // Absolute path of a name in the board's main folder, the form in which the shell's requests
    // name their targets.
    QString main(const QString& name) const { return QFileInfo(board_.path(QStringLiteral("main"), name)).absoluteFilePath(); }

    TempBoard board_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
    QTemporaryDir bin_, emptyPath_;
    QByteArray oldBin_, oldPath_;
    QList<plat::ShellRequest> asked_;
};

TEST_F(ConsoleShellTest, AProgramStartsWithItsParametersInTheFolderGiven) {
    // The script writes its working folder and then its parameters to a file beside itself ($0 is
    // its own path), so the two lines show where and how it was started.
    writeProgram(main(QStringLiteral("TOOL.EXE")), "pwd > \"$0.out\"\necho \"$@\" >> \"$0.out\"\n");
    QDir().mkpath(board_.path(QStringLiteral("temp"), QStringLiteral("work")));
    // The name is lower case and has no folder, yet TOOL.EXE in main must be the program that
    // runs; the third argument is the folder it starts in.
    const plat::ShellResult r = plat::shellOpen(QStringLiteral("tool.exe"), QStringLiteral("/A /B"),
                                                board_.path(QStringLiteral("temp"), QStringLiteral("work")));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GT(r.pid, 0);
    // The program runs apart from the test, so its output is awaited for up to 30 s until both
    // lines are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board_.read(QStringLiteral("main/TOOL.EXE.out")).count('\n') == 2; }, 30000));
    const QList<QByteArray> lines = board_.read(QStringLiteral("main/TOOL.EXE.out")).split('\n');
    // Both sides are made canonical, so symbolic links in the temporary folders cannot make the
    // same folder look different.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(lines[0])).canonicalFilePath(),
              QFileInfo(board_.path(QStringLiteral("temp"), QStringLiteral("work"))).canonicalFilePath());
    EXPECT_EQ(lines[1], QByteArray("/A /B"));
    EXPECT_TRUE(childrenGone());
}

TEST_F(ConsoleShellTest, DocumentsNotepadAndMissingFiles) {
    QList<plat::ShellRequest>& asked = watch();
    board_.write(QStringLiteral("main/README.TXT"), "text");
    // document says whether the request goes to the desktop rather than being started; target is
    // the path or address resolved, empty when nothing was found.
    const struct {
        const char* name;
        QString file, parameters;
        bool ok, document;
        QString target;
    } cases[] = {
        {"a document goes to the desktop", QStringLiteral("README.TXT"), QStringLiteral("ignored"), true, true,
         main(QStringLiteral("README.TXT"))},
        {"notepad without a notepad", QStringLiteral("notepad.exe"), QLatin1Char('"') + main(QStringLiteral("README.TXT")) + QLatin1Char('"'),
         true, true, main(QStringLiteral("README.TXT"))},
        {"notepad on a file that is not there", QStringLiteral("notepad.exe"), QStringLiteral("NOPE.LOG"), false, false, QString()},
        {"a web address goes to the browser", QStringLiteral(" https://example.org/a?b=1 "), QStringLiteral("ignored"), true,
         true, QStringLiteral("https://example.org/a?b=1")},
        {"a program that is not there", QStringLiteral("MISSING.EXE"), QString(), false, false, QString()},
        {"a board path with a folder is not looked for elsewhere", QStringLiteral("C:\\NOWHERE\\FERRO.EXE"), QString(), false,
         false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const plat::ShellResult r = plat::shellOpen(c.file, c.parameters);
        EXPECT_EQ(r.ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error, QStringLiteral("File not found: ") + c.file);
        }
        // Even an open that fails makes exactly one request, with an empty target, which the
        // interceptor turns into the error checked above.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].document, c.document);
        EXPECT_EQ(asked[0].target, c.target);
        if (c.document) {
            // A document carries no parameters, so the "ignored" of the first and fourth cases is
            // dropped.
            EXPECT_EQ(asked[0].parameters, QString());
        }
    }
}

TEST_F(ConsoleShellTest, FerroIsTheBoardsOwnElseOurs) {
    QList<plat::ShellRequest>& asked = watch();
    EXPECT_EQ(companion::ferroProgram(), QString());
    EXPECT_FALSE(companion::openMailReader(QStringLiteral("imgMailIcon_DblClick")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(board_.errorLogLines().isEmpty()) << "no Ferro at all is no error";

    writeProgram(bin_.path() + QStringLiteral("/Ferro"), "exit 0\n");
    // The board's name FERRO.EXE is looked up as "Ferro" in our programs' folder.
    EXPECT_EQ(plat::findOwnProgram(QStringLiteral("FERRO.EXE")), bin_.path() + QStringLiteral("/Ferro"));
    EXPECT_EQ(QFileInfo(companion::ferroProgram()).absoluteFilePath(), bin_.path() + QStringLiteral("/Ferro"));

    writeProgram(main(QStringLiteral("FERRO.EXE")), "exit 0\n");
    // The board's own copy wins over ours and is given in DOS form: SysPaths.main trimmed, a
    // backslash, then FERRO.EXE.
    EXPECT_EQ(companion::ferroProgram(), SysPaths.main.trimmed() + QStringLiteral("\\FERRO.EXE"));
}

TEST_F(ConsoleShellTest, MailIndicatorStartsFerroInTheMainDirectory) {
    MainConfig = rec::freshRecord<MainCfg>();
    qint16 flag = 0;
    for (qint16 n = 0; n <= 2; ++n) PutControlDat(n, idleNode(0), flag);
    auto window = makeServerWindow();
    // Timers 1 to 5 are stopped, so none of them runs while the test clicks and waits.
    for (int t = 1; t <= 5; ++t) window->timer(t).stop();
    StatusPanel& panel = StatusConsole::of(window.get())->panel();
    window->show();

    // Ours from the programs' folder, started for real in the current (main) directory.
    writeProgram(bin_.path() + QStringLiteral("/Ferro"), "pwd > FERRO.RAN\necho \"$#\" >> FERRO.RAN\n");
    // A double click on the inactive picture, the indicator being off, is what starts the mail
    // reader here.
    QTest::mouseDClick(panel.feedback().inactive, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board_.read(QStringLiteral("main/FERRO.RAN")).count('\n') == 2; }, 30000));
    const QList<QByteArray> lines = board_.read(QStringLiteral("main/FERRO.RAN")).split('\n');
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(lines[0])).canonicalFilePath(),
              QFileInfo(board_.path(QStringLiteral("main"))).canonicalFilePath());
    // The script wrote "$#", the count of its arguments, as the second line.
    EXPECT_EQ(lines[1], QByteArray("0")) << "no arguments";
    EXPECT_TRUE(childrenGone());

    // The board's own copy wins, from the active picture too.
    QList<plat::ShellRequest>& asked = watch();
    writeProgram(main(QStringLiteral("FERRO.EXE")), "exit 0\n");
    // Turning the indicator on shows the active picture, and a double click there must reach Ferro
    // the same way.
    panel.feedback().set(true);
    QTest::mouseDClick(panel.feedback().active, Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].target, main(QStringLiteral("FERRO.EXE")));
    EXPECT_EQ(asked[0].parameters, QString());
    // An empty workDir: the board's copy is handed to the shell without a folder of its own.
    EXPECT_EQ(asked[0].workDir, QString());
}

}  // namespace
