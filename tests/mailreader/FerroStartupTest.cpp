#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

#include <sys/stat.h>

#include "mailreader/FerroStartup.h"
#include "platform/Activation.h"
#include "shared/ui/Ui.h"
#include "shared/Z32Data.h"
#include "tests/common/Accounts.h"
#include "tests/common/EnvScope.h"
#include "tests/common/Headless.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;

namespace {

// XDG_RUNTIME_DIR pointed at a folder of the test's own, so the single-copy
// locks of other runs never meet ours.
class RuntimeDir {
public:
    RuntimeDir() : old_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit()); }
    ~RuntimeDir() {
        if (old_.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", old_);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray old_;
};

TEST(FerroStartupTest, LoadCfgEndsTheRunWithoutAWholeDirectoryTable) {
    TempBoard board;
    ferrofx::resetFerroState();
    ferrofx::writeMainCfg(board);
    const QByteArray table = board.read("main/SYSPATHS.CFG");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        QString box;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { QFile::remove(board.path("main", "SYSPATHS.CFG")); }, "SYSPATHS.CFG was not found! Exiting..."},
        {"cut short", [&] { board.write("main/SYSPATHS.CFG", table.left(120)); },
         QStringLiteral("Cannot read SYSPATHS.CFG: it ends at byte 120 of its %1-byte record! Exiting...")
             .arg(SysPathsCfg::kLength)},
        {"empty", [&] { board.write("main/SYSPATHS.CFG", QByteArray()); },
         QStringLiteral("Cannot read SYSPATHS.CFG: it ends at byte 0 of its %1-byte record! Exiting...")
             .arg(SysPathsCfg::kLength)},
        {"a folder", [&] {
             QFile::remove(board.path("main", "SYSPATHS.CFG"));
             QDir().mkpath(board.path("main", "SYSPATHS.CFG"));
         },
         "Cannot read SYSPATHS.CFG: Is a directory! Exiting..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().rmdir(board.path("main", "SYSPATHS.CFG"));
        c.prepare();
        SysPaths = SysPathsCfg{};
        ui::Script script;
        EXPECT_FALSE(LoadCfg());
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, "Ferro Error");
        EXPECT_EQ(script.asked[0].text, c.box);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_TRUE(SysPaths.main.isEmpty());  // nothing half-read is kept
    }
    QDir().rmdir(board.path("main", "SYSPATHS.CFG"));
    board.write("main/SYSPATHS.CFG", table);
    ui::Script script;
    EXPECT_TRUE(LoadCfg());
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(SysPaths.db, board.path("db"));
    EXPECT_EQ(MainConfig.bbsname, "Test Board");
}

// A missing MAIN.CFG leaves the board's settings empty as ever; one that is
// there but cannot be read (a folder, or a file shorter than its record:
// empty or cut anywhere) ends the start with a box that says which and why,
// and no blank board name is taken from it.
TEST(FerroStartupTest, AnUnreadableMainConfigurationEndsTheRun) {
    TempBoard board;
    ferrofx::writeMainCfg(board);
    const QByteArray whole = board.read("main/MAIN.CFG");
    ASSERT_EQ(whole.size(), MainCfg::kLength);
    struct Case {
        const char* what;
        int cut;  // -1: missing, -2: a folder; else the bytes kept
        QString why;
    };
    const Case cases[] = {
        {"missing", -1, {}},
        {"a folder", -2, "Is a directory"},
        {"empty", 0, QStringLiteral("it ends at byte 0 of its %1-byte record").arg(MainCfg::kLength)},
        {"cut in its first field", 3, QStringLiteral("it ends at byte 3 of its %1-byte record").arg(MainCfg::kLength)},
        {"one byte short", MainCfg::kLength - 1,
         QStringLiteral("it ends at byte %1 of its %2-byte record").arg(MainCfg::kLength - 1).arg(MainCfg::kLength)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ferrofx::resetFerroState();
        QDir().rmdir(board.path("main", "MAIN.CFG"));
        QFile::remove(board.path("main", "MAIN.CFG"));
        if (c.cut == -2) QDir().mkpath(board.path("main", "MAIN.CFG"));
        if (c.cut >= 0) board.write("main/MAIN.CFG", whole.left(c.cut));
        MainConfig.bbsname = QStringLiteral("untouched");
        ui::Script script;
        EXPECT_EQ(LoadCfg(), c.cut == -1);
        if (c.cut != -1) {
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_EQ(script.asked[0].text, "Cannot read " + board.path("main") + "\\MAIN.CFG: " + c.why + "! Exiting...");
            EXPECT_EQ(MainConfig.bbsname, QStringLiteral("untouched"));
        } else {
            EXPECT_TRUE(script.asked.empty());
        }
    }
    QDir().rmdir(board.path("main", "MAIN.CFG"));
    board.write("main/MAIN.CFG", whole);
    ferrofx::resetFerroState();
    ui::Script script;
    EXPECT_TRUE(LoadCfg());
    EXPECT_EQ(MainConfig.bbsname, "Test Board");
}

// A db folder Ferro may enter but not list (mode 0311 to its account) is
// told at its start: one box and one error-log line, each naming the folder
// in the board's form and the system's reason. A folder it may list, and
// one that is not there, say nothing here. Root lists any folder, so the
// start is made as another account.
TEST(FerroStartupTest, ADbFolderThatCannotBeListedIsToldAtTheStart) {
    TempBoard board;
    ferrofx::resetFerroState();
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(board.root()));
    board.write("db/EMAIL.DAT", QByteArray());
    const QByteArray root = QFile::encodeName(board.root());
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(board.path("main")).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(board.path("db")).constData(), 0311), 0);
    const QString log = board.path("main", "Z32ERROR.LOG");
    // 0 when the start said it as it should, else the step that failed.
    const auto start = [&log] {
        ui::Script script;
        if (CheckDbFolder()) return 1;
        if (script.asked.size() != 1) return 2;
        const QString box = script.asked[0].text;
        if (script.asked[0].title != QStringLiteral("Ferro Error")) return 3;
        if (!box.contains(QStringLiteral("Cannot list C:\\db: Permission denied"))) return 4;
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly)) return 5;
        const QList<QByteArray> lines = f.readAll().split('\n');
        int told = 0;
        for (const QByteArray& l : lines)
            if (l.contains("modFerro CheckDbFolder - Cannot list C:\\db: Permission denied")) ++told;
        return told == 1 ? 0 : 6;
    };
    EXPECT_EQ(accounts::runningAsRoot() ? accounts::runAs(accounts::unprivileged(), start) : start(), 0);
    ::chmod(QFile::encodeName(board.path("db")).constData(), 0755);
    QFile::remove(log);
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "listed" : "not there");
        if (!there) {
            ASSERT_TRUE(QDir(board.path("db")).removeRecursively());
        }
        ui::Script script;
        EXPECT_TRUE(CheckDbFolder());
        EXPECT_TRUE(script.asked.empty());
        EXPECT_FALSE(QFile::exists(log));
    }
}

TEST(FerroStartupTest, StampVersionWritesOnlyFerrosMember) {
    TempBoard board;
    ProgramVersion = QStringLiteral("1.0.060711");
    ByteImage before(96, 3);
    board.write("main/Z32DATA.DAT", before.bytes());
    StampVersion();
    QByteArray expected = before.bytes();
    expected.replace(66, 15, QByteArray("1.0.060711     "));
    EXPECT_EQ(board.read("main/Z32DATA.DAT"), expected);
}

TEST(FerroStartupTest, AKnockReachesTheRunningCopy) {
    RuntimeDir runtime;
    const QString socket = ferro::activationSocket("FerroKnock");
    EXPECT_FALSE(plat::knockOnRunningCopy(socket));  // nobody listens
    plat::Activation listener;
    ASSERT_TRUE(listener.listen(socket));
    int activated = 0;
    QObject::connect(&listener, &plat::Activation::activated, [&] { ++activated; });
    EXPECT_TRUE(plat::knockOnRunningCopy(socket));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated > 0; }, 30000));
}

QString binDir() {
    const QString env = qEnvironmentVariable("ZELK_BIN");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

// Every file below the folder: its size, time and contents.
QMap<QString, QString> snapshot(const QString& root) {
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        QString entry = QString::number(fi.size()) + QLatin1Char(' ') +
                        QString::number(fi.lastModified().toMSecsSinceEpoch());
        QFile f(path);
        if (fi.isFile() && f.open(QIODevice::ReadOnly))
            entry += QLatin1Char(' ') + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
        out.insert(path, entry);
    }
    return out;
}

// The entries that differ between two snapshots, one a line.
std::string changes(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    std::string out;
    QStringList paths = before.keys() + after.keys();
    paths.removeDuplicates();
    for (const QString& p : paths)
        if (before.value(p) != after.value(p))
            out += (p + QStringLiteral(": ") + before.value(p, QStringLiteral("-")) + QStringLiteral(" -> ") +
                    after.value(p, QStringLiteral("-")) + QLatin1Char('\n'))
                       .toStdString();
    return out;
}

bool waitFor(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(FerroStartupTest, ASecondStartEndsAtOnceAndChangesNoFile) {
    const QString ferro = binDir() + QStringLiteral("/Ferro");
    if (!QFileInfo::exists(ferro)) GTEST_SKIP() << "Ferro is not built";
    TempBoard board;
    RuntimeDir runtime;
    ferrofx::writeUsers(board, 2);
    ferrofx::writeMainCfg(board);
    ferrofx::writeBase(board, "EMAIL", {ferrofx::Mail()});
    QProcessEnvironment env = headlessEnvironment(runtime.path());

    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(board.path("main"));
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer firstClock;
    firstClock.start();
    first.start(ferro, {});
    ASSERT_TRUE(first.waitForStarted(60000));
    const QString socket = runtime.path() + "/Ferro.activate";
    // The socket is made in a hidden folder of its own and moved into place,
    // and the folder is removed after: the copy is ready once the socket is
    // there and the folder gone.
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList entries =
                QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            return QFileInfo::exists(socket) &&
                   std::none_of(entries.begin(), entries.end(), [](const QString& e) { return e.startsWith('.'); });
        },
        60000));
    const qint64 firstReadyMs = firstClock.elapsed();
    EXPECT_TRUE(board.exists("main/FERRO.DAT"));
    EXPECT_EQ(board.read("main/Z32DATA.DAT").mid(66, 15), QByteArray("1.0.060711     "));

    const auto boardBefore = snapshot(board.root());
    const auto runtimeBefore = snapshot(runtime.path());
    QProcess second;
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(board.path("main"));
    QElapsedTimer clock;
    clock.start();
    second.start(ferro, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    // At once: the second start does a part of what the first did before it
    // listened (no window, no base), so it takes less than that on the same
    // machine - within 5 s on an idle one, within twice the first's time on
    // a busy one whose load changes from moment to moment.
    EXPECT_LT(clock.elapsed(), qMax<qint64>(5000, 2 * firstReadyMs)) << "the first came up in " << firstReadyMs << " ms";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(snapshot(board.root()), boardBefore) << changes(boardBefore, snapshot(board.root()));
    EXPECT_EQ(snapshot(runtime.path()), runtimeBefore) << changes(runtimeBefore, snapshot(runtime.path()));
    EXPECT_EQ(first.state(), QProcess::Running);

    first.kill();
    first.waitForFinished(60000);
}


// Without a display nobody can answer Ferro's box: it goes to the terminal,
// takes its default answer, and the start ends as it must.
TEST(FerroStartupTest, WithoutADisplayAStartThatMustEndEndsAndSaysWhy) {
    const QString ferro = binDir() + QStringLiteral("/Ferro");
    if (!QFileInfo::exists(ferro)) GTEST_SKIP() << "Ferro is not built";
    TempBoard board;
    RuntimeDir runtime;
    ferrofx::writeMainCfg(board);
    const QByteArray table = board.read("main/SYSPATHS.CFG");
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"unreadable", [&] { board.write("main/SYSPATHS.CFG", table.left(120)); },
         "Ferro: [Ferro Error] Cannot read SYSPATHS.CFG: it ends at byte 120 of its 400-byte record! Exiting..."},
        {"missing", [&] { QFile::remove(board.path("main", "SYSPATHS.CFG")); },
         "Ferro: [Ferro Error] SYSPATHS.CFG was not found! Exiting..."},
    };
    QProcessEnvironment env = headlessEnvironment(runtime.path());
    env.remove("ZELK_TEST_ANSWERS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        QProcess run;
        run.setProcessEnvironment(env);
        run.setWorkingDirectory(board.path("main"));
        QElapsedTimer clock;
        clock.start();
        run.start(ferro, {});
        ASSERT_TRUE(run.waitForStarted(60000));
        // Generous for a busy machine; a box waiting for an answer never ends.
        const bool ended = endsWithin(run, 60000);
        ASSERT_TRUE(ended) << "still running after " << clock.elapsed() << " ms";
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        const QByteArray err = run.readAllStandardError();
        EXPECT_TRUE(err.contains(QByteArray(c.line) + '\n')) << err.toStdString();
        EXPECT_FALSE(board.exists("main/FERRO.DAT"));  // no window was opened
    }
}

// A clock setting that cannot be read is said on the error output, as every
// program says it, also by a start that ends at once.
TEST(FerroStartupTest, AClockSettingThatCannotBeReadIsSaid) {
    const QString ferro = binDir() + QStringLiteral("/Ferro");
    if (!QFileInfo::exists(ferro)) GTEST_SKIP() << "Ferro is not built";
    TempBoard board;
    RuntimeDir runtime;
    QFile::remove(board.path("main", "SYSPATHS.CFG"));
    QProcessEnvironment env = headlessEnvironment(runtime.path());
    env.remove("ZELK_TEST_ANSWERS");
    env.insert("ZELK_CLOCK", "garbage");
    QProcess run;
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(board.path("main"));
    run.start(ferro, {});
    ASSERT_TRUE(run.waitForStarted(60000));
    ASSERT_TRUE(endsWithin(run, 60000));
    const QByteArray err = run.readAllStandardError();
    EXPECT_TRUE(err.contains("Ferro: ZELK_CLOCK=\"garbage\" is no time of the form yyyy-MM-ddTHH:mm:ss; the system "
                             "clock is used.\n"))
        << err.toStdString();
}

}  // namespace
