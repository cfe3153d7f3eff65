// The windows of started programs: handles, title search, owner, show state,
// the active window and the key channel.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/Windows.h"
#include "tests/common/EnvScope.h"

namespace {

// Each test gets a temporary folder whose windows folder ZELK_WINDOWS names as the registry; every
// recorded process is ended with its descendants at teardown.
class ProcessWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        registry_ = work_.path() + QStringLiteral("/windows");
        // Set before any start, so each window these tests make is recorded under registry_.
        windowsEnv_.set(QFile::encodeName(registry_));
    }
    void TearDown() override {
        for (qint64 pid : started_) KillProcessTree(qint32(pid), false);
    }

    // A failed start is reported here but still returned, so a test can check its window or
    // handle.
    plat::StartedProcess start(const QString& line, const QString& title, int show = plat::SW_SHOWNORMAL,
                               plat::ConsoleMode console = plat::ConsoleMode::Auto, int stdoutFd = -1) {
        plat::StartOptions o;
        o.commandLine = line;
        o.title = title;
        o.show = show;
        o.console = console;
        o.stdoutFd = stdoutFd;
        const plat::StartedProcess p = plat::startProcess(o);
        EXPECT_TRUE(p.ok()) << qPrintable(p.error);
        if (p.ok()) started_ << p.pid;
        return p;
    }

    // A program on a window of its own that writes a line to its screen,
    // started within 5 s whatever stands in the registry (an alarm ends a
    // test whose start hangs).
    plat::StartedProcess startOnScreenAtOnce() {
        ::alarm(30);
        QElapsedTimer took;
        took.start();
        // A new console gives the program a window of its own; what it writes goes to that
        // window's screen, W<handle>.out in the registry.
        const plat::StartedProcess p = start(QStringLiteral("sh -c \"echo on screen; sleep 30\""), QStringLiteral("Screen"),
                                             plat::SW_SHOWNORMAL, plat::ConsoleMode::New);
        EXPECT_LT(took.elapsed(), 5000);
        ::alarm(0);
        return p;
    }

    QTemporaryDir work_;
    QString registry_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
    QList<qint64> started_;
};

TEST_F(ProcessWindowsTest, AWindowLivesExactlyAsLongAsItsProgram) {
    const plat::StartedProcess p = start(QStringLiteral("sleep 30"), QStringLiteral("Node[3] - ZELK32"),
                                         plat::SW_SHOWMINNOACTIVE);
    // A title with the default console gives the program a window.
    ASSERT_NE(p.window, 0u);
    const qint32 h = qint32(p.window);
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[3] - ZELK32")), p.window);
    // Only the case differs from the title given, and no window is found.
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[3] - zelk32")), 0u) << "titles match exactly";
    EXPECT_TRUE(plat::isWindow(p.window));
    EXPECT_EQ(GetWindowProcessId(h), qint32(p.pid));
    EXPECT_EQ(FindProcessWindow(qint32(p.pid)), h);

    ASSERT_EQ(KillProcessTree(qint32(p.pid), false), 1);
    EXPECT_FALSE(plat::isWindow(p.window));
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[3] - ZELK32")), 0u);
    EXPECT_EQ(GetWindowProcessId(h), 0);
    // A window's registry entry is W followed by its handle, e.g. W7 for handle 7.
    EXPECT_FALSE(QFileInfo::exists(registry_ + QStringLiteral("/W%1").arg(p.window))) << "entry removed";

    const plat::StartedProcess next = start(QStringLiteral("sleep 30"), QStringLiteral("Node[3] - ZELK32"));
    // Handles only grow: the new one is above the handle just freed.
    EXPECT_GT(next.window, p.window) << "a handle is never given out twice";
    EXPECT_EQ(GetWindowProcessId(0), 0);
    // This test program started without a window of its own, so none is found for its pid.
    EXPECT_EQ(FindProcessWindow(qint32(plat::currentProcessId())), 0) << "a process without windows";
}

TEST_F(ProcessWindowsTest, ARegisteredWindowCountsOnlyForTheSameProcess) {
    // What a restarted server finds on disk: a window whose owner still runs
    // is there; one whose pid now belongs to another process is not.
    QDir().mkpath(plat::windowRegistryDir());
    const qint64 me = plat::currentProcessId();
    const struct {
        quint32 handle;
        quint64 start;
        bool window;
    } cases[] = {
        {501, plat::processStartTime(me), true},
        {502, plat::processStartTime(me) + 1, false},
    };
    for (const auto& c : cases) {
        // QSaveFile writes the entry whole under its name, so it is never read half-written.
        QSaveFile f(registry_ + QStringLiteral("/W%1").arg(c.handle));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("pid=%1\nstart=%2\ntitle=Node[%3] - ZELK32\nvisible=1\nstate=normal\n")
                    .arg(me)
                    .arg(c.start)
                    .arg(c.handle)
                    .toUtf8());
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(plat::isWindow(c.handle), c.window) << c.handle;
        EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[%1] - ZELK32").arg(c.handle)),
                  c.window ? c.handle : 0u);
    }
}

TEST_F(ProcessWindowsTest, ShowCodesSetTheStateAndTheActiveWindow) {
    const plat::StartedProcess a = start(QStringLiteral("sleep 30"), QStringLiteral("A"), plat::SW_SHOWMINNOACTIVE);
    const plat::StartedProcess b = start(QStringLiteral("sleep 30"), QStringLiteral("B"), plat::SW_HIDE);
    plat::WindowInfo w;
    ASSERT_TRUE(plat::windowInfo(a.window, w));
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(w.state, plat::WindowState::Minimized);
    ASSERT_TRUE(plat::windowInfo(b.window, w));
    EXPECT_FALSE(w.visible);
    // SW_SHOWMINNOACTIVE and SW_HIDE both leave no window active.
    EXPECT_EQ(plat::foregroundWindow(), 0u) << "neither start activates";

    const struct {
        int code;
        bool visible;
        plat::WindowState state;
        bool active;
    } steps[] = {
        {plat::SW_SHOWNORMAL, true, plat::WindowState::Normal, true},
        {plat::SW_MINIMIZE, true, plat::WindowState::Minimized, false},
        {plat::SW_RESTORE, true, plat::WindowState::Normal, true},
        {plat::SW_HIDE, false, plat::WindowState::Normal, false},
        {plat::SW_SHOWMINIMIZED, true, plat::WindowState::Minimized, true},
        {plat::SW_SHOWMAXIMIZED, true, plat::WindowState::Maximized, true},
    };
    for (const auto& s : steps) {
        ASSERT_TRUE(plat::showWindow(b.window, s.code)) << s.code;
        ASSERT_TRUE(plat::windowInfo(b.window, w));
        EXPECT_EQ(w.visible, s.visible) << s.code;
        EXPECT_EQ(w.state, s.state) << s.code;
        EXPECT_EQ(plat::foregroundWindow() == b.window, s.active) << s.code;
    }
    // 42 is not one of the show codes, and it is refused.
    EXPECT_FALSE(plat::showWindow(b.window, 42));

    EXPECT_TRUE(plat::activateProcess(a.pid));
    EXPECT_EQ(plat::foregroundWindow(), a.window);
    KillProcessTree(qint32(a.pid), false);
    // Once its program has ended, the active window no longer counts, and showing or activating it
    // fails.
    EXPECT_EQ(plat::foregroundWindow(), 0u) << "an ended window is not active";
    EXPECT_FALSE(plat::showWindow(a.window, plat::SW_SHOWNORMAL));
    EXPECT_FALSE(plat::activateProcess(a.pid));
}

TEST_F(ProcessWindowsTest, MinimizeChildWindowTouchesOnlyChildrenOfThatName) {
    const plat::StartedProcess sleeper = start(QStringLiteral("sleep 30"), QStringLiteral("S"), plat::SW_HIDE);
    const plat::StartedProcess tailer = start(QStringLiteral("tail -f /dev/null"), QStringLiteral("T"), plat::SW_HIDE);
    // Only a child whose program's name matches " SLEEP " once trimmed and compared without case
    // is touched, and one window is counted.
    EXPECT_EQ(MinimizeChildWindow(qint32(plat::currentProcessId()), QStringLiteral(" SLEEP ")), 1);
    plat::WindowInfo w;
    ASSERT_TRUE(plat::windowInfo(sleeper.window, w));
    EXPECT_TRUE(w.visible) << "hidden windows are shown minimised";
    EXPECT_EQ(w.state, plat::WindowState::Minimized);
    ASSERT_TRUE(plat::windowInfo(tailer.window, w));
    EXPECT_FALSE(w.visible);
    // Pid 0 has no children, so nothing is minimised.
    EXPECT_EQ(MinimizeChildWindow(0, QStringLiteral("sleep")), 0);
}

TEST_F(ProcessWindowsTest, ProgramsInAWindowShareItAndItsKeys) {
    // A shell in its own window reads two key events from the window's
    // keyboard; the test then sends them to the active window.
    QFile out(work_.path() + QStringLiteral("/keys.bin"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const plat::StartedProcess p =
        start(QStringLiteral("sh -c \"head -c 8 <&$ZELK_KEYS\""), QStringLiteral("Keys"), plat::SW_SHOWNORMAL,
              plat::ConsoleMode::New, out.handle());
    out.close();
    ASSERT_NE(p.window, 0u);
    // A new window started with SW_SHOWNORMAL becomes the active one, so keybdEvent below reaches
    // it.
    EXPECT_EQ(plat::foregroundWindow(), p.window);
    // keybdEvent goes to the active window, postKeyEvent to the named one; the events are a press
    // and then a release of the same key.
    EXPECT_TRUE(plat::keybdEvent(plat::VK_F10, 0x44, 0));
    EXPECT_TRUE(plat::postKeyEvent(p.window, plat::KeyEvent{plat::VK_F10, 0x44, plat::KEYEVENTF_KEYUP}));
    EXPECT_EQ(plat::waitProcess(p.pid, 10000), 0);

    QFile in(work_.path() + QStringLiteral("/keys.bin"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // takeKeyEvents decodes whole events from the bytes it is given.
    const QList<plat::KeyEvent> events = plat::takeKeyEvents(bytes);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].vk, plat::VK_F10);
    EXPECT_FALSE(events[0].up());
    EXPECT_EQ(events[1].scan, 0x44);
    EXPECT_TRUE(events[1].up());

    EXPECT_FALSE(plat::postKeyEvent(p.window, plat::KeyEvent{plat::VK_F10, 0, 0})) << "the window has ended";
    // The only active window ended with its program, so a key has nowhere to go.
    EXPECT_FALSE(plat::keybdEvent(plat::VK_F10, 0, 0)) << "no active window";
}

TEST_F(ProcessWindowsTest, AProgramStartedFromAWindowlessOneGetsItsOwnWindow) {
    const plat::StartedProcess own = start(QStringLiteral("sleep 30"), QString());
    EXPECT_NE(own.window, 0u);
    plat::WindowInfo w;
    ASSERT_TRUE(plat::windowInfo(own.window, w));
    // Without a title, the program text is the title.
    EXPECT_EQ(w.title, QStringLiteral("sleep")) << "the program text is the title";
    const plat::StartedProcess shared =
        start(QStringLiteral("sleep 30"), QString(), plat::SW_SHOWNORMAL, plat::ConsoleMode::Shared);
    // A shared console gives no window, and the handle is 0.
    EXPECT_EQ(shared.window, 0u);
}

TEST(KeyEvents, DecodingSkipsBytesThatStartNoEventAndKeepsAPartialOne) {
    // A byte that starts no event comes before one whole event, and part of a second follows it.
    QByteArray buf = "x" + plat::encodeKeyEvent({plat::VK_F1, 0x3B, 0}) + "K\x79";
    const QList<plat::KeyEvent> e = plat::takeKeyEvents(buf);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].vk, plat::VK_F1);
    // The partial event stays in the buffer, unread, for the next call.
    EXPECT_EQ(buf, QByteArray("K\x79"));
    // These two bytes complete the kept ones into one whole event, after which nothing is left.
    buf += QByteArray("\x44\x02", 2);
    const QList<plat::KeyEvent> rest = plat::takeKeyEvents(buf);
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].vk, plat::VK_F10);
    EXPECT_TRUE(rest[0].up());
    EXPECT_TRUE(buf.isEmpty());
}

// The window registry's lock and a new window's screen are names of ours:
// a link at either (to a file outside, to a folder outside, to nothing) or
// a second name of a file outside is never followed. It goes as itself, the
// window is made, and what its program writes lands in the window's own
// screen. The file outside is locked by another holder all along: were the
// registry's lock that file, the window would wait for it.
TEST_F(ProcessWindowsTest, ALinkAtARegistrysNameIsNeverWrittenThrough) {
    enum class Link { ToFile, ToFolder, Dangling, SecondName };
    // Both names, the lock and the screen of the window about to be made, are tried with every
    // kind of link.
    for (const char* name : {"lock", "W42.out"})
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling, Link::SecondName}) {
        SCOPED_TRACE(name);
        SCOPED_TRACE(link == Link::ToFile       ? "a link to a file outside"
                     : link == Link::ToFolder   ? "a link to a folder outside"
                     : link == Link::SecondName ? "a second name of a file outside"
                                                : "a dangling link");
        const QString outside = work_.path() + QStringLiteral("/outside");
        // A fresh registry and outside folder each round, so no round sees another's links.
        ASSERT_TRUE(QDir(registry_).removeRecursively() && QDir(outside).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(registry_) && QDir().mkpath(outside + "/FOLDER"));
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        ASSERT_TRUE(put(outside + "/VICTIM", "a file outside"));
        ASSERT_TRUE(put(registry_ + "/next", "41"));  // the next window is W42
        const QString target = link == Link::ToFile ? outside + "/VICTIM" : link == Link::ToFolder ? outside + "/FOLDER" : outside + "/NOTHING";
        // A second name is a hard link to the file outside; the other three kinds are symbolic
        // links made by QFile::link.
        if (link == Link::SecondName)
            ASSERT_EQ(::link(QFile::encodeName(outside + "/VICTIM").constData(),
                             QFile::encodeName(registry_ + "/" + name).constData()), 0);
        else
            ASSERT_TRUE(QFile::link(target, registry_ + "/" + name));
        QFile held(outside + "/VICTIM");
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        // A nonblocking exclusive lock held for the whole round: a registry lock that opened this
        // file would have to wait, and the 5 s bound of the start would catch it.
        ASSERT_EQ(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);

        const plat::StartedProcess p = startOnScreenAtOnce();
        ASSERT_EQ(p.window, 42u);
        const QString screen = registry_ + "/W42.out";
        QElapsedTimer waited;
        waited.start();
        QByteArray shown;
        // The program writes its line soon after it starts, but not at once; the screen is read
        // again until the line is there or 20 s pass.
        while (waited.elapsed() < 20000) {
            QFile f(screen);
            if (f.open(QIODevice::ReadOnly)) shown = f.readAll();
            if (shown.contains("on screen")) break;
            QTest::qWait(20);
        }
        // Exactly the program's line, with nothing of the file outside mixed in.
        EXPECT_EQ(shown, QByteArray("on screen\n"));
        EXPECT_FALSE(QFileInfo(screen).isSymLink());
        EXPECT_FALSE(QFileInfo(registry_ + "/lock").isSymLink());
        for (const QString& own : {screen, registry_ + "/lock"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0) << qPrintable(own);
            // One link count each: neither name is still a second name of the file outside.
            EXPECT_EQ(st.st_nlink, 1u) << qPrintable(own);
        }
        KillProcessTree(qint32(p.pid), false);

        QFile victim(outside + "/VICTIM");
        ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
        EXPECT_EQ(victim.readAll(), QByteArray("a file outside"));
        EXPECT_TRUE(QDir(outside + "/FOLDER").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside + "/NOTHING"));
        // The outside folder still holds only what the round put there: VICTIM unchanged, FOLDER
        // empty, NOTHING never made.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM"}));
    }
}

// A channel or a folder at one of the registry's names holds up no window:
// a channel is never waited on (the next handle, the lock) and goes as
// itself; a folder at a window's own names (its keys, its entry, its
// screen) passes that handle over, so the program still gets a window; the
// folder stays as it was.
TEST_F(ProcessWindowsTest, AChannelOrFolderAtARegistrysNameHoldsUpNoWindow) {
    enum class Kind { Channel, Folder };
    const struct {
        const char* name;
        Kind kind;
        quint32 window;  // the handle the program gets
    } cases[] = {
        {"next", Kind::Channel, 1},  {"lock", Kind::Channel, 42},  {"K42", Kind::Channel, 42},
        {"W42", Kind::Channel, 42},  {"W42.out", Kind::Channel, 42}, {"lock", Kind::Folder, 42},
        {"K42", Kind::Folder, 43},   {"W42", Kind::Folder, 43},   {"W42.out", Kind::Folder, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.kind == Kind::Channel ? "a channel" : "a folder");
        ASSERT_TRUE(QDir(registry_).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(registry_));
        QFile next(registry_ + "/next");
        // When the case is next itself, the channel takes that name and no count is written.
        if (std::string(c.name) != "next") {
            ASSERT_TRUE(next.open(QIODevice::WriteOnly) && next.write("41") == 2);  // the next window is W42
            next.close();
        }
        const QString at = registry_ + "/" + c.name;
        // Opening a channel blocks until its other end is opened, which is why a start that waited
        // on one would run into the alarm.
        if (c.kind == Kind::Channel)
            ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkpath(at + "/inside"));
        const plat::StartedProcess p = startOnScreenAtOnce();
        EXPECT_EQ(p.window, c.window);
        EXPECT_TRUE(plat::isWindow(p.window));
        if (c.kind == Kind::Folder) {
            EXPECT_TRUE(QFileInfo::exists(at + "/inside"));
        }
        // A start that failed left no process to end.
        if (p.ok()) KillProcessTree(qint32(p.pid), false);
    }
}

}  // namespace
