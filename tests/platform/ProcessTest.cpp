// Starting programs, handing over a socket, the process list and ending
// process trees.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Process.h"
#include "platform/Windows.h"

#include "tests/common/LoopbackCall.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ProcessState.h"

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A temporary folder that failed to be made leaves nothing to work in, so the test stops
        // here before anything is made under it.
        ASSERT_TRUE(work_.isValid());
        oldCwd_ = QDir::currentPath();
        // The windows folder is made and ZELK_WINDOWS pointed at it before any start, so the
        // windows that started programs get are recorded inside this test's own folder.
        QDir().mkpath(work_.path() + QStringLiteral("/windows"));
        windowsEnv_.set(QFile::encodeName(work_.path() + QStringLiteral("/windows")));
        // The work folder becomes the current folder: findProgram looks there first, and relative
        // output such as after.txt lands there.
        QDir::setCurrent(work_.path());
    }
    void TearDown() override {
        // Each process that start() recorded is ended with its descendants (nothing spared), so a
        // failed or spared test leaves no sleeper behind.
        for (qint64 pid : started_) KillProcessTree(qint32(pid), false);
        QDir::setCurrent(oldCwd_);
        // One test maps drive Q to the work folder through this variable; clearing it keeps that
        // mapping out of the next test.
        qunsetenv("ZELK_DRIVE_Q");
    }

    // Fills the options from the arguments and records the pid only when the start succeeded, so
    // teardown ends only processes that exist.
    plat::StartedProcess start(const QString& line, const QString& title = {}, int show = plat::SW_SHOWNORMAL) {
        plat::StartOptions o;
        o.commandLine = line;
        o.title = title;
        o.show = show;
        const plat::StartedProcess p = plat::startProcess(o);
        if (p.ok()) started_ << p.pid;
        return p;
    }

    QString path(const QString& name) const { return work_.path() + QLatin1Char('/') + name; }

    // Writes a shell script that exits 0 at the relative name and marks it executable for its
    // owner; the parent folder is made first for names such as sub/Tool.Exe.
    void makeProgram(const QString& rel) const {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }

    // The descriptor numbers a started shell holds, as it lists them itself.
    QSet<int> childDescriptors(plat::StartOptions o) {
        const QString out = path(QStringLiteral("fds.txt"));
        QFile f(out);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // $$ is the shell's own pid; the trailing true keeps the shell from replacing itself with
        // ls, so the listing is the shell's descriptor table and not that of ls with its open
        // directory.
        o.commandLine = QStringLiteral("sh -c \"ls /proc/$$/fd; true\"");
        o.console = plat::ConsoleMode::Shared;  // no window, so no key channel either
        // The file's descriptor becomes the child's standard output, so the listing lands in
        // fds.txt.
        o.stdoutFd = f.handle();
        const plat::StartedProcess p = plat::startProcess(o);
        EXPECT_TRUE(p.ok()) << qPrintable(p.error);
        // The child holds its own copy of the descriptor; closing ours here does not cut off its
        // output.
        f.close();
        EXPECT_EQ(plat::waitProcess(p.pid, 10000), 0);
        QFile r(out);
        EXPECT_TRUE(r.open(QIODevice::ReadOnly));
        QSet<int> fds;
        // One descriptor number per line; blank lines, such as the one after the last newline, are
        // skipped.
        for (const QByteArray& l : r.readAll().split('\n'))
            if (!l.trimmed().isEmpty()) fds.insert(l.trimmed().toInt());
        return fds;
    }

    QTemporaryDir work_;
    EnvScope windowsEnv_{"ZELK_WINDOWS"};
    QString oldCwd_;
    // Pids that start() recorded, and any a test adds itself; TearDown ends each of them.
    QList<qint64> started_;
};

// Blanks split words and runs of them count once; a quoted part is one word without its quotes, ""
// gives an empty word and an empty line gives no word at all.
TEST(CommandLine, SplitsOnBlanksAndGroupsQuotes) {
    const struct {
        const char* line;
        QStringList words;
    } cases[] = {
        {"NETCOM.EXE /N3 /H1234 BBS.EXE 3", {"NETCOM.EXE", "/N3", "/H1234", "BBS.EXE", "3"}},
        {"  C:\\BBS\\ZK32N3.BAT  ", {"C:\\BBS\\ZK32N3.BAT"}},
        {"\"C:\\My Board\\X.EXE\" a  \"b c\" \"\"", {"C:\\My Board\\X.EXE", "a", "b c", ""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::splitCommandLine(QString::fromLatin1(c.line)), c.words) << c.line;
}

TEST_F(ProcessTest, ProgramsAreFoundInTheCurrentFolderByDosNameAndOnDrives) {
    makeProgram(QStringLiteral("NETFOSS.COM"));
    makeProgram(QStringLiteral("sub/Tool.Exe"));
    // Maps drive Q to the work folder, so Q:\SUB\TOOL is matched part by part without case to
    // sub/Tool.Exe, with .EXE tried for the missing extension.
    qputenv("ZELK_DRIVE_Q", QFile::encodeName(work_.path()));
    const struct {
        const char* name;
        QString expected;
    } cases[] = {
        {"netfoss.com", path(QStringLiteral("NETFOSS.COM"))},
        {"NETFOSS", path(QStringLiteral("NETFOSS.COM"))},       // extension tried
        {"Q:\\NETFOSS.COM", path(QStringLiteral("NETFOSS.COM"))},  // drive path
        {"Q:\\SUB\\TOOL", path(QStringLiteral("sub/Tool.Exe"))},
        {"TOOL.EXE", QString()},  // not in the current folder, not on PATH
        {"R:\\NETFOSS.COM", QString()},  // unmapped drive
    };
    for (const auto& c : cases) EXPECT_EQ(plat::findProgram(QString::fromLatin1(c.name)), c.expected) << c.name;
    // sh is in neither the current folder nor on drive Q, so finding it shows PATH is searched.
    EXPECT_FALSE(plat::findProgram(QStringLiteral("sh")).isEmpty()) << "PATH is searched last";
}

TEST_F(ProcessTest, OnlyTheHandedOverSocketReachesTheChildUnderItsNumber) {
    LoopbackCall call;
    ASSERT_TRUE(call.connect());
    const int sock = call.handle();
    QFile other(path(QStringLiteral("open.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // A dup'd descriptor does not carry close-on-exec, so it would reach the child by plain
    // inheritance; the listings below show it never does.
    const int leaked = ::dup(sock);  // inheritable, but never handed over
    ASSERT_GE(leaked, 0);

    plat::StartOptions same;
    same.inheritHandles = true;
    // A target of -1 keeps the socket's own number in the child.
    same.pass = {plat::FdPass{sock, -1}};
    EXPECT_EQ(childDescriptors(same), (QSet<int>{0, 1, 2, sock}));

    plat::StartOptions moved;
    // A target of 9 gives the child the socket as 9 only; its old number is not open there.
    moved.pass = {plat::FdPass{sock, 9}};
    EXPECT_EQ(childDescriptors(moved), (QSet<int>{0, 1, 2, 9}));

    plat::StartOptions none;
    none.inheritHandles = true;
    // inheritHandles alone hands over nothing beyond the three standard descriptors.
    EXPECT_EQ(childDescriptors(none), (QSet<int>{0, 1, 2}));
    ::close(leaked);
}

// The signal state a started program begins with, as /proc tells it, while
// this program catches one signal, ignores two and blocks another; and this
// program's own state after the start.
TEST_F(ProcessTest, AStartedProgramBeginsWithNoSignalBlockedOrCaughtAndIgnoredOnesKept) {
    struct sigaction caught {}, oldUsr1 {}, ignored {}, oldHup {}, oldPipe {};
    // A lambda that captures nothing converts to the plain handler pointer sigaction takes.
    caught.sa_handler = [](int) {};
    ignored.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGUSR1, &caught, &oldUsr1), 0);
    ASSERT_EQ(::sigaction(SIGHUP, &ignored, &oldHup), 0);
    ASSERT_EQ(::sigaction(SIGPIPE, &ignored, &oldPipe), 0);
    sigset_t usr2, oldMask;
    ::sigemptyset(&usr2);
    ::sigaddset(&usr2, SIGUSR2);
    // Blocks SIGUSR2 for this thread only; the started program is expected to begin with it
    // unblocked.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &oldMask), 0);

    QFile out(path(QStringLiteral("status.txt")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    plat::StartOptions o;
    // /proc/self is cat itself once started, so the masks read are those the started program
    // begins with.
    o.commandLine = QStringLiteral("cat /proc/self/status");
    o.console = plat::ConsoleMode::Shared;
    o.stdoutFd = out.handle();
    const plat::StartedProcess p = plat::startProcess(o);
    out.close();
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    // Read right after the start and before anything is put back: SIGUSR2 still blocked and
    // SIGUSR1 not shows any blocking done while starting was undone.
    const bool usr2Blocked = ::sigismember(&after, SIGUSR2) == 1, usr1Blocked = ::sigismember(&after, SIGUSR1) == 1;
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &oldUsr1, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    // Handlers and mask are restored above before any ASSERT can return early and leave them
    // changed.
    ASSERT_TRUE(p.ok()) << qPrintable(p.error);
    ASSERT_EQ(plat::waitProcess(p.pid, 10000), 0);
    EXPECT_TRUE(usr2Blocked) << "this program's own mask is back";
    EXPECT_FALSE(usr1Blocked);

    QFile r(path(QStringLiteral("status.txt")));
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    QHash<QByteArray, quint64> masks;
    for (const QByteArray& l : r.readAll().split('\n'))
        if (l.startsWith("Sig") && l.contains(':'))
            masks[l.left(l.indexOf(':'))] = l.mid(l.indexOf(':') + 1).trimmed().toULongLong(nullptr, 16);
    // Signal n is bit n-1 of a mask: SIGHUP (1) is bit 0, 0x1.
    auto bit = [](int sig) { return quint64(1) << (sig - 1); };
    // A missing line yields all bits set, so it fails instead of passing as zero.
    EXPECT_EQ(masks.value("SigBlk", ~0ull), 0u);
    EXPECT_EQ(masks.value("SigCgt", ~0ull), 0u);
    EXPECT_TRUE(masks.value("SigIgn") & bit(SIGHUP)) << "an ignored signal stays ignored";
    // SIGHUP stays ignored while the ignored SIGPIPE is put back to its default in the child.
    EXPECT_FALSE(masks.value("SigIgn") & bit(SIGPIPE)) << "a broken pipe ends the program, as it would on its own";
}

TEST_F(ProcessTest, ExitCodesAndFailedStarts) {
    const plat::StartedProcess p = start(QStringLiteral("sh -c \"exit 3\""));
    ASSERT_TRUE(p.ok()) << qPrintable(p.error);
    EXPECT_EQ(plat::waitProcess(p.pid, 10000), 3);
    // The exit code is still known after waitProcess has reaped the child.
    EXPECT_EQ(plat::childExitCode(p.pid), 3);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(p.pid))) << "reaped, no zombie";

    // A title is passed to show that a failed start leaves no window of that title behind.
    const plat::StartedProcess missing = start(QStringLiteral("NOSUCH.EXE /X"), QStringLiteral("Node[9] - ZELK32"));
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(plat::findWindowByTitle(QStringLiteral("Node[9] - ZELK32")), 0u);

    plat::StartOptions badDir;
    badDir.commandLine = QStringLiteral("sh -c true");
    badDir.workDir = path(QStringLiteral("nowhere"));
    // A working folder that does not exist fails the start.
    EXPECT_FALSE(plat::startProcess(badDir).ok());
}

// A batch file or a program started by its path runs whatever its folder's
// name holds: the path goes over quoted, and the command interpreter reads
// a batch's path back exactly, a variable's name between two % included.
TEST_F(ProcessTest, StartedByAPathWhateverItsFolderIsNamed) {
    // Each name holds a character the command interpreter or a shell treats specially: &, |, >, <,
    // ^, a %PATH% variable, a blank or parentheses.
    for (const char* folder : {"A&B", "C|D", "E>F", "G<H", "I^J", "K%PATH%L", "M N", "O (P)"}) {
        SCOPED_TRACE(folder);
        const QString dir = path(QLatin1String(folder));
        QDir().mkpath(dir);
        QFile bat(dir + QStringLiteral("/RUN.BAT"));
        ASSERT_TRUE(bat.open(QIODevice::WriteOnly));
        // With no space between %1 and >, ECHO writes "ran arg" and its CRLF into BAT.TXT in the
        // working folder.
        bat.write("@ECHO OFF\r\nECHO ran %1> BAT.TXT\r\n");
        bat.close();
        QFile program(dir + QStringLiteral("/RUN.EXE"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nprintf '%s' \"$1\" > PROG.TXT\n");
        program.close();
        program.setPermissions(program.permissions() | QFile::ExeOwner);
        for (const char* name : {"/RUN.BAT", "/RUN.EXE"}) {
            plat::StartOptions o;
            // commandLineFor quotes the path, so the folder's name reaches the interpreter or the
            // program unread.
            o.commandLine = plat::commandLineFor(dir + QLatin1String(name), QStringLiteral("arg"));
            o.console = plat::ConsoleMode::Shared;
            o.workDir = dir;
            const plat::StartedProcess p = plat::startProcess(o);
            ASSERT_TRUE(p.ok()) << qPrintable(p.error);
            // Recorded so teardown ends it if it hangs instead of ending.
            started_ << p.pid;
            EXPECT_EQ(plat::waitProcess(p.pid, 10000), 0) << name;
        }
        QFile batOut(dir + QStringLiteral("/BAT.TXT")), programOut(dir + QStringLiteral("/PROG.TXT"));
        EXPECT_TRUE(batOut.open(QIODevice::ReadOnly));
        EXPECT_EQ(batOut.readAll(), QByteArray("ran arg\r\n"));
        EXPECT_TRUE(programOut.open(QIODevice::ReadOnly));
        EXPECT_EQ(programOut.readAll(), QByteArray("arg"));
    }
}

TEST_F(ProcessTest, ChildrenEndingOnTheirOwnAreReapedByTheEventLoop) {
    const plat::StartedProcess p = start(QStringLiteral("sh -c true"));
    ASSERT_TRUE(p.ok());
    // qWaitFor runs the event loop; the /proc entry goes only once the child is reaped, with no
    // waitProcess call here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(p.pid)); }, 10000));
    EXPECT_EQ(plat::childExitCode(p.pid), 0);
}

TEST_F(ProcessTest, IsProcessRunningComparesTrimmedNamesWithoutCase) {
    const plat::StartedProcess p = start(QStringLiteral("sleep 30"));
    ASSERT_TRUE(p.ok());
    // The running program is sleep; upper case and surrounding blanks both still match it, while
    // empty or blank names match nothing.
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("SLEEP")));
    EXPECT_TRUE(IsProcessRunning(QStringLiteral("  sleep ")));
    EXPECT_FALSE(IsProcessRunning(QString()));
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("   ")));
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("NOSUCHPROGRAM.EXE")));
}

// Waits until pid has at least `count` live descendants; returns them.
QList<qint64> waitForDescendants(qint64 pid, int count) {
    QList<qint64> found;
    (void)QTest::qWaitFor(
        [&] {
            found.clear();
            QList<plat::ProcessEntry> snap;
            plat::processSnapshot(snap);
            QList<qint64> level{pid};
            while (!level.isEmpty()) {
                const qint64 p = level.takeFirst();
                for (const plat::ProcessEntry& e : snap)
                    if (e.ppid == p && plat::isProcessAlive(e.pid)) {
                        found << e.pid;
                        level << e.pid;
                    }
            }
            return found.size() >= count;
        },
        10000);
    return found;
}

TEST_F(ProcessTest, KillProcessTreeEndsDescendantsAndTheRootUnlessSpared) {
    for (const bool spare : {false, true}) {
        // Three children, one of them with a child of its own; the root
        // outlives its children.
        const plat::StartedProcess root = start(
            QStringLiteral("sh -c \"sleep 60 & sleep 60 & sh -c 'sleep 60; true' & exec tail -f /dev/null\""));
        ASSERT_TRUE(root.ok());
        const QList<qint64> tree = waitForDescendants(root.pid, 4);
        ASSERT_EQ(tree.size(), 4);
        // 1 means the tree was ended; with spare true the root is left running and teardown ends
        // it.
        EXPECT_EQ(KillProcessTree(qint32(root.pid), spare), 1) << "spare " << spare;
        for (qint64 d : tree) EXPECT_FALSE(plat::isProcessAlive(d)) << d;
        EXPECT_EQ(plat::isProcessAlive(root.pid), spare);
        if (!spare) {
            // A root that was ended is reaped as well, leaving no zombie in /proc.
            EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/%1").arg(root.pid))) << "reaped";
        }
    }
}

// The live processes of the session that `leader` leads.
QList<qint64> sessionMembers(qint64 leader) {
    QList<qint64> out;
    for (const QString& n : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QList<QByteArray> fields = processStatFields(n.toLongLong());
        // Entries whose field 3 is the leader and whose field 0 is not "Z" count, so processes
        // that ended but were not reaped are left out.
        if (fields.size() > 3 && fields[3].toLongLong() == leader && fields[0] != "Z") out << n.toLongLong();
    }
    return out;
}

// A parent that goes on when its child ends, as an interpreter runs the next
// line of its batch file: however often the tree is ended, it never does.
TEST_F(ProcessTest, KillProcessTreeLeavesNoParentToRunOn) {
    // Twenty rounds, since the parent running on depends on which of the two ends first.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const plat::StartedProcess root = start(QStringLiteral("sh -c \"sleep 60; echo ran > after.txt\""));
        ASSERT_TRUE(root.ok());
        const QList<qint64> tree = waitForDescendants(root.pid, 1);
        ASSERT_EQ(tree.size(), 1);
        EXPECT_EQ(KillProcessTree(qint32(root.pid), false), 1);
        EXPECT_FALSE(plat::isProcessAlive(root.pid));
        EXPECT_FALSE(plat::isProcessAlive(tree[0]));
        // Had the sleep ended while its shell still lived, the shell would have gone on to write
        // after.txt.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("after.txt")))) << "the parent ran on";
        // One failed round is enough; the rest would only repeat it.
        if (HasFailure()) break;
    }
}

// A program started with a window of its own leads a session: a process of
// it whose parent has ended (so it is no descendant any more) ends with it.
TEST_F(ProcessTest, KillProcessTreeEndsTheOrphansOfTheSession) {
    // The inner sh starts a sleep and ends at once, so the sleep loses its parent and is no
    // descendant of the root, yet stays in the session the root leads; the root becomes tail to
    // keep that session's leader alive.
    const plat::StartedProcess root =
        start(QStringLiteral("sh -c \"sh -c 'sleep 60 &'; exec tail -f /dev/null\""));
    ASSERT_TRUE(root.ok());
    QList<qint64> orphans;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            orphans.clear();
            for (qint64 pid : sessionMembers(root.pid))
                if (pid != root.pid && !waitForDescendants(root.pid, 0).contains(pid) &&
                    plat::processStartTime(pid) != 0)
                    orphans << pid;
            return !orphans.isEmpty();
        },
        30000));
    EXPECT_EQ(KillProcessTree(qint32(root.pid), false), 1);
    EXPECT_FALSE(plat::isProcessAlive(root.pid));
    for (qint64 pid : orphans) EXPECT_FALSE(plat::isProcessAlive(pid)) << pid;
}

TEST_F(ProcessTest, KillProcessTreeOfNothing) {
    // Pid 0 is no process, so nothing is ended and 0 comes back.
    EXPECT_EQ(KillProcessTree(0, false), 0);
    const plat::StartedProcess gone = start(QStringLiteral("sh -c true"));
    ASSERT_TRUE(gone.ok());
    // The process is reaped here, so the tree given to KillProcessTree has already gone.
    plat::waitProcess(gone.pid, 10000);
    EXPECT_EQ(KillProcessTree(qint32(gone.pid), false), 1) << "an ended process counts as ended";
}

TEST_F(ProcessTest, MemoryFiguresOfThisProgram) {
    EXPECT_GT(GetWorkingSetKB(), 0.0);
    EXPECT_GT(GetPageFileKB(), 0.0);
}

}  // namespace
