// Every batch file the server generates, written by the server's own code,
// started the way the server starts it and run by our CMD.EXE, in main
// directories whose names hold the command interpreter's special characters.
// Programs named after the pieces such a name would split into lie on PATH
// as traps; the board's outside programs note where they ran. Each batch
// must reach its program in the main directory, run no trap, leave the main
// directory file by file as the batch leaves it on Windows (the poll batch
// with packets to pack and an archive waiting, the toss with snippets to
// join), nothing anywhere else, and delete itself where it is meant to.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <vector>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/FolderValue.h"
#include "platform/Process.h"
#include "server/console/ToolsMenu.h"
#include "server/core/BatchFile.h"
#include "server/core/DebugPane.h"
#include "server/core/NodeStart.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/jobs/TimedJobs.h"
#include "server/networks/NodelistCompile.h"
#include "server/networks/PollBatch.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/ui/Ui.h"
#include "shared/RecordsStatus.h"
#include "tests/common/EnvScope.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/LoopbackCall.h"
#include "tests/common/RunningJobs.h"
#include "tests/common/TempBoard.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(2, 30, 0));

// The pieces the main directories' names would split into, and the host's
// find, which the poll batch's find must never reach.
const char* const kTraps[] = {"B", "D", "F", "H", "J", "L", "N", "PATH", "find", "FIND"};

QByteArray script(const QByteArray& body) { return "#!/bin/sh\n" + body + "\n"; }

// Every file below `dir` with its bytes (a link as its target).
void snapshot(const QString& dir, const QString& label, std::map<QString, QByteArray>& out) {
    QDirIterator it(dir, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString key = label + QLatin1Char('/') + QDir(dir).relativeFilePath(f.filePath());
        if (f.isSymLink()) {
            out[key] = QFile::encodeName(f.symLinkTarget());
        } else {
            QFile file(f.filePath());
            out[key] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
        }
    }
}

std::string difference(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after) {
    std::string d;
    for (const auto& [k, v] : before)
        if (!after.count(k))
            d += "gone: " + plat::shownControls(k).toStdString() + "\n";
        else if (after.at(k) != v)
            d += "changed: " + plat::shownControls(k).toStdString() + "\n";
    for (const auto& [k, v] : after)
        if (!before.count(k)) d += "new: " + plat::shownControls(k).toStdString() + "\n";
    return d;
}


void writeExecutable(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// A board whose main directory is C:\<folder>, its other folders where
// TempBoard keeps them, with the outside programs noting their calls.
struct SpecialBoard : TempBoard, RunningJobs {
    QTemporaryDir outside;  // traps, outside programs, their notes, runtime files
    QString folder, main, mainDos;
    EnvScope driveEnv{"ZELK_DRIVE_C", QFile::encodeName(root())};
    EnvScope runtimeEnv{"XDG_RUNTIME_DIR", QFile::encodeName(outside.path() + QStringLiteral("/runtime"))};
    EnvScope windowsEnv{"ZELK_WINDOWS", QFile::encodeName(outside.path() + QStringLiteral("/windows"))};
    EnvScope callsEnv{"ZELK_CALLS", QFile::encodeName(outside.path() + QStringLiteral("/calls.log"))};
    EnvScope wexEnv{"ZELK_WEX_RECORD", QFile::encodeName(outside.path() + QStringLiteral("/wex.log"))};
    EnvScope trapEnv{"TRAP_LOG", QFile::encodeName(outside.path() + QStringLiteral("/traps.log"))};
    EnvScope pathEnv{"PATH", QFile::encodeName(outside.path() + QStringLiteral("/bin:")) + qgetenv("PATH")};

    explicit SpecialBoard(const QString& f) : folder(f) {
        QDir().mkpath(outside.path() + QStringLiteral("/runtime"));
        QDir().mkpath(outside.path() + QStringLiteral("/bin"));
        main = root() + QLatin1Char('/') + folder;
        mainDos = QStringLiteral("C:\\") + folder;
        QDir().mkpath(main);
        SysPaths.main = mainDos;
        write(folder + QStringLiteral("/SYSPATHS.CFG"), rec::encodeRecord(SysPaths));
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.maxlogsize = 0;
        ServerConfig.autoload = 1;
        ServerConfig.runminimized = 0;
        MainConfig = rec::freshRecord<MainCfg>();
        MainConfig.bbsname = QStringLiteral("Special Board");
        MainConfig.maintdate = QStringLiteral("261213");
        write(folder + QStringLiteral("/MAIN.CFG"), rec::encodeRecord(MainConfig));
        write(folder + QStringLiteral("/ZELK32.LOG"), "");
        for (qint16 n = 0; n <= 1; ++n) {
            qint16 flag = 0;
            PutControlDat(n, idleNode(0), flag);
        }
        plat::Clock::setFixed(kNow);
        DebugPane::instance().clear();
        const QString bin = outside.path() + QStringLiteral("/bin/");
        for (const char* trap : kTraps)
            writeExecutable(bin + QLatin1String(trap), script("echo \"$0 $*\" >> \"$TRAP_LOG\""));
        // Outside programs the batches name that are no stand-ins of ours:
        // each notes program, folder and arguments as the stand-ins do.
        for (const char* name : {"MOPPER.EXE", "PKZIP.EXE"})
            writeExecutable(bin + QLatin1String(name),
                            script(QByteArray("printf '%s\\t%s\\t-\\t%s\\n' ") + name +
                                   " \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\""));
        // FTP's output: the upload reported, unless FTP_FAILS is set.
        writeExecutable(bin + QStringLiteral("FTP.EXE"),
                        script("printf 'FTP.EXE\\t%s\\t-\\t%s\\n' \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\"\n"
                               "echo 'Connected to 192.0.2.1.'\n"
                               "if [ -n \"$FTP_FAILS\" ]; then echo '530 Login incorrect.'; echo 'Not connected.';\n"
                               "else echo '200 Type set to I.'; echo '226 Transfer complete: 20 bytes sent'; fi"));
        // The node's programs lie in the main directory, where its batch names them.
        for (const char* name : {"NETFOSS.COM", "NETCOM.EXE"})
            QFile::link(plat::findProgram(QLatin1String(name)), main + QLatin1Char('/') + QLatin1String(name));
    }
    ~SpecialBoard() {
        ServerConfig = Zelk32Cfg{};
        MainConfig = MainCfg{};
        DebugPane::instance().clear();
    }

    QString outsideFile(const char* name) const {
        QFile f(outside.path() + QLatin1Char('/') + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }
    // "program|folder|arguments" of every outside program's call so far.
    QStringList calls() const {
        QStringList out;
        for (const QString& line : outsideFile("calls.log").split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            out << f.value(0) + QLatin1Char('|') + QDir(f.value(1)).canonicalPath() + QLatin1Char('|') +
                       f.mid(3).join(QLatin1Char(' '));
        }
        return out;
    }
    QString call(const QString& program, const QString& args) const {
        return program + QLatin1Char('|') + QDir(main).canonicalPath() + QLatin1Char('|') + args;
    }
    // A call in a folder below the main directory.
    QString callIn(const QString& below, const QString& program, const QString& args) const {
        return program + QLatin1Char('|') + QDir(main + QLatin1Char('/') + below).canonicalPath() + QLatin1Char('|') + args;
    }

    // The files where a command split by a folder's name would leave one:
    // the board's root, the main directory (and below) and the folder the
    // tests run in.
    QSet<QString> files() const {
        QSet<QString> out;
        for (const QString& n : QDir(root()).entryList(QDir::Files | QDir::System)) out << n;
        for (const QString& n : QDir::current().entryList(QDir::Files | QDir::System))
            out << QStringLiteral("cwd/") + n;
        QDirIterator it(main, QDir::Files | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(root()).relativeFilePath(it.next());
        return out;
    }

    // What the programs wrote to their windows, for a failure's report.
    QString screens() const {
        QString out;
        QDirIterator it(outside.path() + QStringLiteral("/windows"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                out += QLatin1Char('\n') + f.fileName() + QStringLiteral(":\n") + QString::fromLocal8Bit(f.readAll());
        }
        return out;
    }

    bool waitUntilGone(const QString& relPath) const {
        return QTest::qWaitFor([&] { return !exists(relPath); }, 30000);
    }
};

// The poll batch of network 3 made as the network settings make it and run
// through our CMD.EXE, waited for to its end.
void runPollBatch(SpecialBoard& b) {
    const net::PollBatchValues v{b.mainDos, "3", b.mainDos + "\\NET3", "5", "7", "192.0.2.1", "me", "secret"};
    const QString batch = net::pollBatchPath(b.mainDos, "3");
    ASSERT_EQ(net::writePollBatch(v, kNow).why().toStdString(), "");
    const jobs::BatchStart s = jobs::startBackgroundBatch(batch);
    ASSERT_TRUE(s.ok()) << s.error.toStdString();
    b.pids.push_back(s.pid);
    ASSERT_TRUE(b.waitForBatches());
}

QByteArray eventRecord(const QByteArray& time, const QByteArray& command) {
    return ByteImage(45).text(0, 5, time).text(5, 6, "261213").i16(11, 1).text(13, 32, command);
}

// A caller on a loopback connection, a node started for it by the server's
// node start, and its greeting; the caller then leaves.
void runNode(SpecialBoard& b) {
    LoopbackCall call;
    ASSERT_TRUE(call.connect());
    QTcpSocket& caller = *call.caller;
    const int handle = call.handle();
    b.write(QStringLiteral("temp/N1/TCPIP.CFG"),
            QStringLiteral("%1\r\n127.0.0.1\r\nUnknown\r\n0 Days, 0 Hours, 0 Minutes, 5 Seconds\r\n")
                .arg(handle)
                .toLatin1());
    QString error;
    ASSERT_TRUE(RunBbs(1, handle, error)) << error.toStdString();
    call.letGo();
    const QByteArray pid = b.read(QStringLiteral("temp/ZELK32.1")).split('\r').value(0);
    b.pids.push_back(pid.toLongLong());
    QByteArray received;
    QElapsedTimer t;
    t.start();
    while (!received.contains("You are on node 1") && caller.state() == QAbstractSocket::ConnectedState &&
           t.elapsed() < 30000) {
        caller.waitForReadyRead(500);
        received += caller.readAll();
    }
    received += caller.readAll();
    ASSERT_TRUE(received.contains("Welcome to Special Board!")) << received.toStdString() << b.screens().toStdString();
    caller.write("bye\r\n");
    caller.waitForBytesWritten(5000);
    ASSERT_TRUE(b.waitForBatches());
    QFile::remove(b.path(QStringLiteral("temp"), QStringLiteral("ZELK32.1")));
}

struct BatchRun {
    const char* name;
    std::function<void(SpecialBoard&)> prepare;  // may be empty
    std::function<void(SpecialBoard&)> run;      // writes the batch, starts it and waits for it
    std::function<QStringList(const SpecialBoard&)> calls;  // the outside programs' calls, in order
    // What the run leaves in the main directory (and below it), file by
    // file: the files it makes or changes with their bytes, and the ones
    // it takes away. Every other file stays as it was.
    std::vector<std::pair<QString, QByteArray>> made;
    QStringList gone;
    const char* batch;  // the batch file in the main directory
    bool stays;         // the batch is not meant to delete itself
};

// The packets of network 3's host (node 7: 0000000.007) in its folder, and
// what waits in its OUT folder, for the poll batch.
const QString kNet = QStringLiteral("NET3/");
const QString kOut = QStringLiteral("NET3/OUT/");
const QString kHost = QStringLiteral("0000000.007");

// The poll batch's calls: RAVL's export, PKZIP in OUT\PACK when it packed,
// FTP with the script in the sysops' folder.
QStringList pollCalls(const SpecialBoard& b, bool packed) {
    QStringList out{b.call("RAVL.EXE", "0 /U NETWORKID=3")};
    if (packed) out << b.callIn(kOut + QStringLiteral("PACK"), "PKZIP.EXE", "-ex ..\\PACKED.ZIP *" + kHost);
    out << b.call("FTP.EXE", "-s:" + b.mainDos + "\\QPOLL3\\QPOLL3.FTP");
    return out;
}

const BatchRun kRuns[] = {
    {"node start", {}, runNode, [](const SpecialBoard&) { return QStringList(); }, {}, {}, "ZK32N1.BAT", false},
    {"daily maintenance",
     [](SpecialBoard& b) { b.write(QStringLiteral("fdx/BASE1.FDX"), "index"); },
     [](SpecialBoard& b) {
         b.jobs.DoDailyMaintenance();
         ASSERT_TRUE(b.waitForBatches());
         EXPECT_FALSE(b.exists(QStringLiteral("fdx/BASE1.FDX")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("MOPPER.EXE", "/DAILY")}; },
     {{"MAIN.CFG", {}}},
     {},
     "ZK32DMNT.BAT",
     false},
    {"events",
     [](SpecialBoard& b) {
         b.write(b.folder + QStringLiteral("/EVENTS.CFG"),
                 eventRecord("02:30", "ECHO RAN > EVTRAN.TXT") + eventRecord("02:30", "ECHO A& ECHO B>AB.TXT"));
     },
     [](SpecialBoard& b) {
         b.jobs.RunEvents();
         ASSERT_TRUE(b.waitForBatches());
     },
     [](const SpecialBoard&) { return QStringList(); },
     {{"EVTRAN.TXT", "RAN \r\n"}, {"AB.TXT", "B\r\n"}, {"EVENTS.CFG", {}}},
     {},
     "EVNT0230.BAT",
     false},
    {"mail toss",
     // Two snippets, the first ending in an end-of-file mark as DOS tools
     // and COPY CON leave it: each runs once, in the order they are listed.
     [](SpecialBoard& b) {
         b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
         b.write(b.folder + QStringLiteral("/POLL1.NET"), "ECHO polled>POLLED.TXT\r\n\x1a");
         b.write(b.folder + QStringLiteral("/POLL2.NET"), "ECHO second>>POLLED.TXT\r\n");
     },
     [](SpecialBoard& b) {
         b.jobs.TossNetworkMail();
         ASSERT_TRUE(b.waitForBatches());
         EXPECT_EQ(b.outsideFile("wex.log"), QStringLiteral("WEX.EXE 0 /TOSS | ") + b.main +
                                                 QStringLiteral(" | DSZLOG=") + b.mainDos +
                                                 QStringLiteral("\\DSZ1.LOG\r\n"));
     },
     [](const SpecialBoard&) { return QStringList(); },
     {{"POLLED.TXT", "polled\r\nsecond\r\n"}, {"ZK32TOSS.LCK", {}}},
     {"POLL1.NET", "POLL2.NET"},
     "ZK32TOSS.BAT",
     false},
    {"pluvo tool",
     {},
     [](SpecialBoard& b) {
         ASSERT_EQ(tools::runDosTool(tools::DosTool::Pluvo), tools::Outcome::Started);
         ASSERT_TRUE(b.waitUntilGone(b.folder + QStringLiteral("/ZK32PLVO.BAT")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("PLUVO.EXE", "")}; }, {}, {}, "ZK32PLVO.BAT", false},
    {"setmoor tool",
     {},
     [](SpecialBoard& b) {
         ASSERT_EQ(tools::runDosTool(tools::DosTool::Setmoor), tools::Outcome::Started);
         ASSERT_TRUE(b.waitUntilGone(b.folder + QStringLiteral("/ZK32SMCF.BAT")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("SETMOOR.EXE", "")}; }, {}, {}, "ZK32SMCF.BAT", false},
    {"qrx tool",
     {},
     [](SpecialBoard& b) {
         ASSERT_EQ(tools::runDosTool(tools::DosTool::Qrx), tools::Outcome::Started);
         ASSERT_TRUE(b.waitUntilGone(b.folder + QStringLiteral("/ZK32QRX.BAT")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("QRX.EXE", "")}; }, {}, {}, "ZK32QRX.BAT", false},
    {"database cleanup",
     {},
     [](SpecialBoard& b) {
         ASSERT_EQ(tools::runMopper(nullptr, [] { return false; }), tools::Outcome::Started);
         ASSERT_TRUE(b.waitUntilGone(b.folder + QStringLiteral("/ZK32MOPR.BAT")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("MOPPER.EXE", "/SUPERCLEAN")}; }, {}, {}, "ZK32MOPR.BAT",
     false},
    {"nodelist compile",
     {},
     [](SpecialBoard& b) {
         QString error;
         ASSERT_EQ(net::startCompile({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("Net")}, error),
                   net::CompileStart::Started)
             << error.toStdString();
         ASSERT_TRUE(b.waitUntilGone(b.folder + QStringLiteral("/CMP2.BAT")));
     },
     [](const SpecialBoard& b) { return QStringList{b.call("RAVL.EXE", "/A NETWORKID=2")}; }, {}, {}, "CMP2.BAT", false},
    {"poll, an archive waiting",
     // The archive in OUT is sent and deleted when FTP's output, read
     // through our find, says so; nothing new is packed while it waits, and
     // what else lies in OUT is not the batch's to remove.
     [](SpecialBoard& b) {
         b.write(b.folder + QLatin1Char('/') + kOut + QLatin1Char('Z') + kHost, "archive");
         b.write(b.folder + QLatin1Char('/') + kOut + QLatin1Char('P') + kHost, "left over");
         b.write(b.folder + QLatin1Char('/') + kNet + QLatin1Char('Z') + kHost, "next packet");
     },
     [](SpecialBoard& b) { runPollBatch(b); },
     [](const SpecialBoard& b) { return pollCalls(b, false); },
     {{"QPOLL3.BAT", {}}},
     {kOut + QLatin1Char('Z') + kHost},
     "QPOLL3.BAT",
     true},
    {"poll, packets to pack",
     // The host's packets but the reply (Y) go into OUT\PACK, where PKZIP
     // packs them; an archive that did not come (this PKZIP only notes its
     // call) sends nothing, and they wait there. A sysop's file stays, and
     // so does a file in OUT that is not the batch's.
     [](SpecialBoard& b) {
         const QString net = b.folder + QLatin1Char('/') + kNet;
         b.write(net + QLatin1Char('Z') + kHost, "packet Z");
         b.write(net + QLatin1Char('P') + kHost, "packet P");
         b.write(net + QLatin1Char('Y') + kHost, "packet Y");
         b.write(net + QStringLiteral("NOTES.TXT"), "the sysop's");
         b.write(b.folder + QLatin1Char('/') + kOut + QLatin1Char('X') + kHost, "stale");
     },
     [](SpecialBoard& b) { runPollBatch(b); },
     [](const SpecialBoard& b) { return pollCalls(b, true); },
     {{"QPOLL3.BAT", {}},
      {kOut + QStringLiteral("PACK/Z") + kHost, "packet Z"},
      {kOut + QStringLiteral("PACK/P") + kHost, "packet P"}},
     {kNet + QLatin1Char('Z') + kHost, kNet + QLatin1Char('P') + kHost},
     "QPOLL3.BAT",
     true},
};

struct MainCase {
    const char* name;
    const char* folder;
};

const MainCase kMains[] = {
    {"Ampersand", "A&B"}, {"Bar", "C|D"},       {"Greater", "E>F"}, {"Less", "G<H"},
    {"Caret", "I^J"},     {"Percent", "K%PATH%L"}, {"Blank", "M N"}, {"Plain", "PLAIN"},
    {"Brackets", "O(P) [Q]"}, {"Mixed", "R & S%1(T)"},
};

class GeneratedBatchRuns : public ::testing::TestWithParam<MainCase> {};

TEST_P(GeneratedBatchRuns, EachLeavesWhatWindowsLeaves) {
    SpecialBoard b(QLatin1String(GetParam().folder));
    for (const BatchRun& r : kRuns) {
        SCOPED_TRACE(r.name);
        QFile::remove(b.outside.path() + QStringLiteral("/calls.log"));
        b.pids.clear();
        if (r.prepare) r.prepare(b);
        const QSet<QString> before = b.files();
        std::map<QString, QByteArray> tree, after;
        snapshot(b.main, QString(), tree);
        r.run(b);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(b.calls(), r.calls(b));
        EXPECT_EQ(b.outsideFile("traps.log"), QString());
        EXPECT_EQ(b.exists(b.folder + QLatin1Char('/') + QLatin1String(r.batch)), r.stays);
        // The main directory file by file: what was there, less what the
        // run takes, with what it makes (bytes the run does not decide are
        // taken as they are); the server's event log is its own.
        snapshot(b.main, QString(), after);
        for (const QString& g : r.gone) tree.erase(QLatin1Char('/') + g);
        for (const auto& [file, bytes] : r.made) {
            const QString key = QLatin1Char('/') + file;
            tree[key] = bytes.isNull() ? after[key] : bytes;
        }
        for (auto* t : {&tree, &after}) t->erase(QStringLiteral("/ZELK32.LOG"));
        EXPECT_TRUE(tree == after) << difference(tree, after) << b.screens().toStdString();
        // Nothing strays to the drive's root or the folder the tests run in.
        QSet<QString> outside = b.files() - before;
        for (auto it = outside.begin(); it != outside.end();)
            it = it->startsWith(b.folder + QLatin1Char('/')) ? outside.erase(it) : std::next(it);
        EXPECT_EQ(outside, QSet<QString>()) << "stray files";
        // What the run made goes before the next (the board's own files stay).
        for (const auto& [file, bytes] : r.made)
            if (!bytes.isNull()) QFile::remove(b.main + QLatin1Char('/') + file);
        if (r.stays) QFile::remove(b.main + QLatin1Char('/') + QLatin1String(r.batch));
    }
}

INSTANTIATE_TEST_SUITE_P(MainDirectories, GeneratedBatchRuns, ::testing::ValuesIn(kMains),
                         [](const ::testing::TestParamInfo<MainCase>& i) { return std::string(i.param.name); });

}  // namespace

// A folder value that holds a control byte, which the command interpreter
// reads as the end of a word (or of a line): every generated batch that
// would name it is refused by the value's name before a line is written,
// and nothing runs. Bait files lie where the split words would lead - the
// drive's root, the folder the value is cut to, a folder beside the drive,
// named in the value after the byte - and with them every other file of
// the board and of the folder beside stays as it was.
namespace {

enum class Entry { Main, Fdx, NetDir };

struct Use {
    const char* name;
    Entry entry;
    // Makes the batch; `error` is the refusal as the caller gets it (the
    // error log holds the others'). A batch that was started is added to
    // the board's processes.
    std::function<void(SpecialBoard&, const QString& value, QString& error)> run;
    bool readsMain = false;  // reads its work from the main directory before it writes a batch
    std::function<void(SpecialBoard&)> prepare = {};  // the work it finds, put there first
};

const QString kBeside = QStringLiteral("beside");

// The files the split words would reach, in each bait folder.
const char* const kBaits[] = {"ZK32N1.BAT", "ZK32DMNT.BAT", "EVNT0230.BAT", "ZK32TOSS.BAT", "QPOLL3.BAT",
                              "QPOLL3.FTP",  "ZK32PLVO.BAT", "CMP2.BAT",     "ROOT.FDX",     "INCOMING.PKT",
                              "Z0000000.007"};

void runNodeStart(SpecialBoard& b, const QString&, QString& error) {
    LoopbackCall call;
    ASSERT_TRUE(call.connect());
    b.write(QStringLiteral("temp/N1/TCPIP.CFG"),
            QStringLiteral("%1\r\n127.0.0.1\r\nUnknown\r\n0 Days, 0 Hours, 0 Minutes, 5 Seconds\r\n")
                .arg(call.handle())
                .toLatin1());
    if (RunBbs(1, call.handle(), error)) {
        b.pids.push_back(b.read(QStringLiteral("temp/ZELK32.1")).split('\r').value(0).toLongLong());
        call.caller->close();
    }
}

const Use kUses[] = {
    {"NodeMain", Entry::Main, runNodeStart},
    {"DailyMain", Entry::Main, [](SpecialBoard& b, const QString&, QString&) { b.jobs.DoDailyMaintenance(); }},
    {"DailyFdx", Entry::Fdx, [](SpecialBoard& b, const QString&, QString&) { b.jobs.DoDailyMaintenance(); }},
    {"EventMain", Entry::Main, [](SpecialBoard& b, const QString&, QString&) { b.jobs.RunEvents(); }, true,
     [](SpecialBoard& b) {
         b.write(b.folder + QStringLiteral("/EVENTS.CFG"), eventRecord("02:30", "ECHO RAN > EVTRAN.TXT"));
     }},
    {"TossMain", Entry::Main, [](SpecialBoard& b, const QString&, QString&) { b.jobs.TossNetworkMail(); }, false,
     [](SpecialBoard& b) { b.write(QStringLiteral("dat/SPOOL.NET"), "a packet"); }},
    {"ToolMain", Entry::Main,
     [](SpecialBoard&, const QString&, QString&) { tools::runDosTool(tools::DosTool::Pluvo); }},
    {"CompileMain", Entry::Main,
     [](SpecialBoard&, const QString&, QString& error) {
         net::startCompile({QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("Net")}, error);
     }},
    {"PollMain", Entry::Main,
     [](SpecialBoard& b, const QString& value, QString& error) {
         const net::PollBatchValues v{value, "3", b.path(QStringLiteral("txt")), "5", "7", "192.0.2.1", "me", "secret"};
         const Written written = net::writePollBatch(v, kNow);
         // A refusal of the values is no failure to write.
         if (!written.ok()) {
             if (written.why() != net::pollRefusalReason()) error = written.why();
             return;
         }
         const jobs::BatchStart s = jobs::startBackgroundBatch(net::pollBatchPath(value, "3"));
         if (s.ok()) b.pids.push_back(s.pid);
     }},
    {"PollNetDir", Entry::NetDir,
     [](SpecialBoard& b, const QString& value, QString& error) {
         const net::PollBatchValues v{b.mainDos, "3", value, "5", "7", "192.0.2.1", "me", "secret"};
         const Written written = net::writePollBatch(v, kNow);
         // A refusal of the values is no failure to write.
         if (!written.ok()) {
             if (written.why() != net::pollRefusalReason()) error = written.why();
             return;
         }
         const jobs::BatchStart s = jobs::startBackgroundBatch(net::pollBatchPath(b.mainDos, "3"));
         if (s.ok()) b.pids.push_back(s.pid);
     }},
};

struct Case {
    Use use;
    bool outward;  // the value goes on after the byte with the folder beside the drive
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.use.name << (c.outward ? " outward" : ""); }

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Use& u : kUses)
        for (const bool outward : {false, true}) out.push_back({u, outward});
    return out;
}

class BatchFolderControlBytes : public ::testing::TestWithParam<Case> {};

TEST_P(BatchFolderControlBytes, RefusedByNameAndNothingRuns) {
    const Case& c = GetParam();
    for (int byte = 0; byte <= 0x7F; byte = byte == 0x1F ? 0x7F : byte + 1) {
        // A zero byte at a value's end is the padding of its field.
        if (byte == 0 && !c.outward) continue;
        SCOPED_TRACE("byte " + std::to_string(byte));
        QTemporaryDir beside;  // a folder beside the drive's
        ASSERT_TRUE(beside.isValid());
        const char* const names[] = {"MAIN", "FDX", "NET3"};
        const QString name = QLatin1String(names[int(c.use.entry)]);
        // The value, and the folder it names as the host has it (none for a
        // zero byte).
        const QString rest = QString(QChar(byte)) + (c.outward ? beside.path() : QString());
        const QString folder = byte == 0 ? name : name + rest;
        const QString value = QStringLiteral("C:\\") + name + rest;
        SpecialBoard b(c.use.entry == Entry::Main ? folder : QStringLiteral("PLAIN"));
        if (c.use.entry == Entry::Main) SysPaths.main = value;
        if (c.use.entry == Entry::Fdx) {
            SysPaths.fdx = value;
            b.write(folder + QStringLiteral("/IN.FDX"), "index");
        }
        if (c.use.entry == Entry::NetDir) b.write(folder + QStringLiteral("/OUT/Z0000000.007"), "packet");
        if (c.use.prepare) c.use.prepare(b);
        for (const char* bait : kBaits) {
            b.write(QLatin1String(bait), "bait");
            b.write(name + QLatin1Char('/') + QLatin1String(bait), "bait");
            QFile f(beside.path() + QLatin1Char('/') + QLatin1String(bait));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("bait");
        }
        std::map<QString, QByteArray> before, after;
        snapshot(b.root(), QStringLiteral("drive"), before);
        snapshot(beside.path(), kBeside, before);

        QString error;
        {
            // A tool the menu cannot start says so in a box as well.
            ui::Script boxes;
            c.use.run(b, value, error);
        }
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(b.waitForBatches());

        // Refused by the value's name: in the error the caller got, else in
        // the log. A main directory with a zero byte holds no events to run.
        const QString logged = error + b.errorLogLines().join(QLatin1Char('\n'));
        if (byte != 0 || c.use.entry != Entry::Main || !c.use.readsMain) {
            EXPECT_TRUE(logged.contains(plat::shownControls(value)) && logged.contains(QStringLiteral(" holds ")))
                << logged.toStdString() << b.screens().toStdString();
        }
        EXPECT_EQ(b.calls(), QStringList());
        EXPECT_EQ(b.outsideFile("traps.log"), QString());
        snapshot(b.root(), QStringLiteral("drive"), after);
        snapshot(beside.path(), kBeside, after);
        // What may change: the error log, the day's stamp, the event log, the
        // spool's lock file the toss takes and the node's hand-off the test
        // wrote.
        for (const QString& allowed :
             {QStringLiteral("drive/main/Z32ERROR.LOG"), QStringLiteral("drive/%1/MAIN.CFG").arg(b.folder),
              QStringLiteral("drive/%1/ZELK32.LOG").arg(b.folder), QStringLiteral("drive/dat/SPOOL.LCK"),
              QStringLiteral("drive/temp/N1/TCPIP.CFG")}) {
            before.erase(allowed);
            after.erase(allowed);
        }
        EXPECT_TRUE(before == after) << difference(before, after);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBatch, BatchFolderControlBytes, ::testing::ValuesIn(cases()), [](const auto& i) {
    return std::string(i.param.use.name) + (i.param.outward ? "_Outward" : "");
});

}  // namespace

// The poll batch as written, run by our CMD.EXE: FTP's output piped into the
// interpreter's find (the host's find, first on PATH, never runs), and the
// archive waiting in OUT deleted only when FTP reported the upload.
namespace {

class PollUpload : public ::testing::TestWithParam<bool> {};

TEST_P(PollUpload, ArchiveDeletedOnlyAfterTheUpload) {
    const bool sent = GetParam();
    SpecialBoard b(QStringLiteral("PLAIN"));
    const EnvScope fails("FTP_FAILS", sent ? QByteArray() : QByteArray("1"));
    b.write(b.folder + QStringLiteral("/NET3/OUT/Z0000000.007"), "packet");
    runPollBatch(b);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(b.calls(), (QStringList{b.call("RAVL.EXE", "0 /U NETWORKID=3"),
                                      b.call("FTP.EXE", "-s:" + b.mainDos + "\\QPOLL3\\QPOLL3.FTP")}));
    EXPECT_EQ(b.outsideFile("traps.log"), QString());
    EXPECT_EQ(b.exists(b.folder + QStringLiteral("/NET3/OUT/Z0000000.007")), !sent) << b.screens().toStdString();
    EXPECT_FALSE(b.exists(b.folder + QStringLiteral("/QPOLL3/QPOLL3.FTP")));
    EXPECT_FALSE(b.exists(b.folder + QStringLiteral("/QPOLL3.FTP")));
}

INSTANTIATE_TEST_SUITE_P(Ftp, PollUpload, ::testing::Bool(),
                         [](const auto& i) { return std::string(i.param ? "Reported" : "NotReported"); });

// The commands and Windows' programs the interpreter does not run, and a
// mistyped IF, as the sysop's event commands: each reported into ZELK32.LOG
// with the event batch's name and line, and no host program of the name
// runs. The pauses of an unseen batch (TIMEOUT -1, PING's) go on.
TEST(EventBatchReports, ReachTheEventLog) {
    SpecialBoard b(QStringLiteral("PLAIN"));
    const char* const commands[] = {"ASSOC",       "BREAK ON",  "COLOR 1F", "DATE /T", "DIR ..\\..",   "FTYPE",
                                    "MKLINK A B",  "PATH ..\\..", "POPD",     "PROMPT $P", "PUSHD ..",  "TIME /T",
                                    "VER",         "VERIFY ON", "VOL",      "IF a EQ a ECHO x>IFRAN.TXT",
                                    "XCOPY A B",   "SHUTDOWN /S", "CHOICE /C YN", "PING -t 127.0.0.1"};
    QByteArray events = eventRecord("02:30", "TIMEOUT /T -1 > NUL") + eventRecord("02:30", "PING -n 2 127.0.0.1 > NUL") +
                        eventRecord("02:30", "ECHO went> PAUSED.TXT");
    for (const char* c : commands) {
        events += eventRecord("02:30", c);
        // A host program by the command's name, first on PATH, would leave a mark.
        const QByteArray name = QByteArray(c).split(' ').value(0);
        for (const QByteArray& n : {name, name.toLower()})
            writeExecutable(b.outside.path() + QStringLiteral("/bin/") + QString::fromLatin1(n),
                            script("echo \"$0 $*\" >> \"$TRAP_LOG\""));
    }
    for (const char* n : {"TIMEOUT", "timeout"})
        writeExecutable(b.outside.path() + QStringLiteral("/bin/") + QLatin1String(n), script("echo \"$0 $*\" >> \"$TRAP_LOG\""));
    b.write(b.folder + QStringLiteral("/EVENTS.CFG"), events);
    b.jobs.RunEvents();
    ASSERT_TRUE(b.waitForBatches());
    // The server moves the batch's reports into its log once it sees the batch end.
    QString log;
    (void)QTest::qWaitFor(
        [&] {
            log = QString::fromLatin1(b.read(b.folder + QStringLiteral("/ZELK32.LOG")));
            return log.count(QStringLiteral("This command interpreter does not support")) >= int(std::size(commands));
        },
        30000);
    for (const char* c : commands) {
        const QString name = QString::fromLatin1(c).section(QLatin1Char(' '), 0, 0);
        const bool program = QStringList{"XCOPY", "SHUTDOWN", "CHOICE"}.contains(name);
        const QString what = name == QLatin1String("IF")     ? QStringLiteral("does not support an IF without")
                             : name == QLatin1String("PING") ? QStringLiteral("does not support PING other than")
                             : program ? QStringLiteral("does not support the program ") + name + QLatin1Char(':')
                                       : QStringLiteral("does not support the command ") + name + QLatin1Char(':');
        EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("EVNT0230\\.BAT line \\d+: This command interpreter ") +
                                                    QRegularExpression::escape(what))))
            << c << "\n" << log.toStdString();
    }
    EXPECT_EQ(b.outsideFile("traps.log"), QString());
    EXPECT_FALSE(b.exists(b.folder + QStringLiteral("/IFRAN.TXT")));
    EXPECT_EQ(b.read(b.folder + QStringLiteral("/PAUSED.TXT")), QByteArray("WENT\r\n"));  // the event command is read in capitals
}

}  // namespace

// Every generated batch with its inputs in place, run by our CMD.EXE with a
// failure at each of its steps: a full disk at each write the interpreter
// makes on the drive, a reader that has gone at each write to its output,
// and each outside program the batch runs ending at error level 1. After
// each, every input has done its work or is still there; and where the
// batch runs again (the next toss, the sysop's next poll, the next start's
// maintenance) that run does the work of every input, once.
namespace {

// The poll batch's archiver: adds every file of the folder to the archive
// (each as "[name]bytes" on a line) where it stands, as it goes.
const QByteArray kPackingZip = script(
    "printf 'PKZIP.EXE\\t%s\\t-\\t%s\\n' \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\"\n"
    "arch=$(printf '%s' \"$2\" | sed -e 's|\\\\|/|g')\n"
    "for f in *; do [ -f \"$f\" ] || continue; printf '[%s]%s\\n' \"$f\" \"$(cat \"$f\")\" >> \"$arch\" || exit 1; done");

// Its unpacker: the archive's bytes over UNPACKED.TXT (-o: files replaced).
const QByteArray kUnzip = script(
    "printf 'PKUNZIP.EXE\\t%s\\t-\\t%s\\n' \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\"\n"
    "cat \"$2\" > UNPACKED.TXT");

// FTP.EXE with a host in the folder FTP_HOST: the script's commands as FTP
// takes them. Logged on only when the script opens the host and gives the
// user and password; without BINARY a file goes as text (line ends
// changed); PUT keeps each upload on the host, GET fetches, DEL deletes.
const QByteArray kHostFtp = script(
    "printf 'FTP.EXE\\t%s\\t-\\t%s\\n' \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\"\n"
    "host() { printf '%s' \"$1\" | sed -e \"s|^[Cc]:|$ZELK_DRIVE_C|\" -e 's|\\\\|/|g'; }\n"
    "f=$(host \"${1#-s:}\")\n"
    "n=0; on=; bin=\n"
    "tr -d '\\r' < \"$f\" | sed -e 's/ *$//' | while read -r c a b; do\n"
    "  n=$((n+1))\n"
    "  case \"$n:$c:$a\" in 1:OPEN:*) continue;; 2:me:) continue;; 3:secret:) on=1; continue;; esac\n"
    "  [ -n \"$on\" ] || { echo 'Not connected.'; continue; }\n"
    "  case \"$c\" in\n"
    "  BINARY) bin=1;;\n"
    "  PUT) s=$(host \"$a\"); [ -f \"$s\" ] || { echo \"$a: File not found\"; continue; }\n"
    "       t=$(mktemp \"$FTP_HOST/sent.XXXXXX\")\n"
    "       if [ -n \"$bin\" ]; then cat \"$s\" > \"$t\"; else sed -e 's/$/\\r/' \"$s\" > \"$t\"; fi\n"
    "       echo \"ftp: $(wc -c < \"$s\") bytes sent\";;\n"
    "  GET) [ -f \"$FTP_HOST/$a\" ] || { echo \"550 $a: not found\"; continue; }\n"
    "       if [ -n \"$bin\" ]; then cat \"$FTP_HOST/$a\" > \"$(host \"$b\")\"; else sed -e 's/$/\\r/' \"$FTP_HOST/$a\" > \"$(host \"$b\")\"; fi\n"
    "       echo 'ftp: bytes received';;\n"
    "  DEL) rm -f \"$FTP_HOST/$a\";;\n"
    "  esac\n"
    "done");

// A program that fails: notes its call and ends at error level 1, its work
// not done.
QByteArray failing(const QString& name) {
    return script("printf '%s\\tfailed\\t-\\t%s\\n' " + name.toLatin1() + " \"$*\" >> \"$ZELK_CALLS\"\nexit 1");
}

// What the programs noted, one call a line.
QStringList noted(const SpecialBoard& b) {
    return b.outsideFile("calls.log").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
// The calls with these arguments that did not fail.
int ran(const SpecialBoard& b, const QString& args) {
    int n = 0;
    for (const QString& c : noted(b)) {
        const QStringList f = c.split(QLatin1Char('\t'));
        if (f.value(1) != QLatin1String("failed") && f.mid(3).join(QLatin1Char(' ')) == args) ++n;
    }
    return n;
}

// Whether RAVL imported a packet of these bytes (ZELK_RAVL_IMPORTS).
bool imported(const SpecialBoard& b, const QByteArray& bytes) { return b.outsideFile("imports.log").split(QLatin1Char('\n')).contains(QString::fromLatin1(bytes)); }

// Where the files of a folder tree hold `bytes`.
bool held(const QString& dir, const QByteArray& bytes) {
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
    }
    return false;
}

// The server's start of a batch, taken down: the test runs it itself.
jobs::BatchStart notStarted(const QString&) {
    jobs::BatchStart s;
    s.pid = plat::currentProcessId();
    s.startTime = plat::processStartTime(s.pid) + 1;  // never the same process again
    return s;
}

// Whether the poll snippet POLL<d>.NET waits still: under its name, or
// claimed by the toss (the first two claimed as ZK32T001.TSS and
// ZK32T002.TSS), or in the poll batch a toss left.
bool snippetThere(const SpecialBoard& b, const char* d) {
    const QByteArray mark = QByteArray("/SNIPPET=") + d;
    return b.exists(b.folder + QStringLiteral("/POLL%1.NET").arg(QLatin1String(d))) ||
           b.exists(b.folder + QStringLiteral("/ZK32T00%1.TSS").arg(QLatin1String(d))) ||
           b.read(b.folder + QStringLiteral("/POLL.BAT")).contains(mark) ||
           b.read(b.folder + QStringLiteral("/POLLAGN.BAT")).contains(mark);
}

struct Subject {
    const char* name;
    // Puts the inputs in place and writes the batch by the server's code;
    // the batch's DOS path.
    std::function<QString(SpecialBoard&)> make;
    QStringList programs;  // the outside programs it runs, each failed in turn
    // The inputs that neither did their work nor are still there.
    std::function<QStringList(const SpecialBoard&)> lost;
    // After the run that follows: the inputs whose work is not done once;
    // empty for a batch that is not run again.
    std::function<QStringList(const SpecialBoard&)> undone;
};

// Network 1's poll (its update lines too): host node 7, this board node 5.
const QString kPollNet = QStringLiteral("NET1/");
const char* const kPackets[][2] = {{"Z0000000.007", "mail-Z"}, {"P0000000.007", "mail-P"}, {"Y0000000.007", "mail-Y"}};

QString hostDir(const SpecialBoard& b) { return b.outside.path() + QStringLiteral("/host"); }

const Subject kSubjects[] = {
    {"Toss",
     [](SpecialBoard& b) {
         b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
         b.write(b.folder + QStringLiteral("/POLL1.NET"), "RAVL.EXE /SNIPPET=1\r\n\x1a");
         b.write(b.folder + QStringLiteral("/POLL2.NET"), "RAVL.EXE /SNIPPET=2\r\n");
         b.write(b.folder + QStringLiteral("/POLL12.NET"), "a sysop's");
         b.jobs.startBatch = notStarted;
         b.jobs.TossNetworkMail();
         return b.mainDos + QStringLiteral("\\ZK32TOSS.BAT");
     },
     {"WEX.EXE"},
     [](const SpecialBoard& b) {
         QStringList out;
         for (const char* d : {"1", "2"}) {
             const QString snippet = b.folder + QStringLiteral("/POLL%1.NET").arg(QLatin1String(d));
             if (!snippetThere(b, d) && ran(b, QStringLiteral("/SNIPPET=") + QLatin1String(d)) == 0) out << snippet;
         }
         if (!b.exists(QStringLiteral("dat/SPOOL.NET")) && b.outsideFile("wex.log").isEmpty()) out << "SPOOL.NET";
         if (b.read(b.folder + QStringLiteral("/POLL12.NET")) != "a sysop's") out << "POLL12.NET";
         return out;
     },
     [](const SpecialBoard& b) {
         QStringList out;
         for (const char* d : {"1", "2"}) {
             const QString snippet = b.folder + QStringLiteral("/POLL%1.NET").arg(QLatin1String(d));
             const int n = ran(b, QStringLiteral("/SNIPPET=") + QLatin1String(d));
             if (snippetThere(b, d) || n != 1) out << snippet + QStringLiteral(" ran %1 times").arg(n);
         }
         if (b.exists(QStringLiteral("dat/SPOOL.NET"))) out << "SPOOL.NET";
         if (b.read(b.folder + QStringLiteral("/POLL12.NET")) != "a sysop's") out << "POLL12.NET";
         return out;
     }},
    {"Poll",
     [](SpecialBoard& b) {
         const QString net = b.folder + QLatin1Char('/') + kPollNet;
         for (const auto& p : kPackets) b.write(net + QLatin1String(p[0]), p[1]);
         b.write(net + QStringLiteral("BBS.LOG.261214"), "a sysop's");
         QDir().mkpath(hostDir(b));
         for (const auto& [name, bytes] : {std::pair<const char*, QByteArray>{"Z0000000.005", "mail-in"}, {"RAVLUPD.ZIP", "update"}}) {
             QFile f(hostDir(b) + QLatin1Char('/') + QLatin1String(name));
             if (f.open(QIODevice::WriteOnly)) f.write(bytes);
         }
         const QString bin = b.outside.path() + QStringLiteral("/bin/");
         writeExecutable(bin + QStringLiteral("PKZIP.EXE"), kPackingZip);
         writeExecutable(bin + QStringLiteral("PKUNZIP.EXE"), kUnzip);
         writeExecutable(bin + QStringLiteral("FTP.EXE"), kHostFtp);
         const net::PollBatchValues v{b.mainDos, "1", b.mainDos + "\\NET1", "5", "7", "192.0.2.1", "me", "secret"};
         QString error;
         EXPECT_EQ(net::writePollBatch(v, kNow).why().toStdString(), "");
         return net::pollBatchPath(b.mainDos, "1");
     },
     {"RAVL.EXE", "PKZIP.EXE", "FTP.EXE", "PKUNZIP.EXE"},
     [](const SpecialBoard& b) {
         QStringList out;
         const QString net = b.main + QLatin1Char('/') + kPollNet;
         for (const auto& p : kPackets) {
             // Whole where it was, in OUT, or packed in an archive waiting
             // there or sent; the reply packet is never sent.
             const bool sent = p[0][0] != 'Y' && held(hostDir(b), '[' + QByteArray(p[0]) + ']' + p[1] + '\n');
             if (!held(net, p[1]) && !sent) out << QLatin1String(p[0]);
         }
         QDirIterator it(hostDir(b), QDir::Files);
         while (it.hasNext())
             if (QFile f(it.next()); f.open(QIODevice::ReadOnly) && f.readAll().contains('\r')) out << "sent as text";
         if (!QFile::exists(hostDir(b) + QStringLiteral("/Z0000000.005")) && !held(net, "mail-in") && !imported(b, "mail-in"))
             out << "Z0000000.005 of the host";
         if (!QFile::exists(hostDir(b) + QStringLiteral("/RAVLUPD.ZIP")) && b.read(b.folder + '/' + kPollNet + "RAVLUPD.ZIP") != "update" &&
             b.read(b.folder + '/' + kPollNet + "UNPACKED.TXT") != "update")
             out << "RAVLUPD.ZIP of the host";
         if (b.read(b.folder + '/' + kPollNet + "BBS.LOG.261214") != "a sysop's") out << "BBS.LOG.261214";
         return out;
     },
     [](const SpecialBoard& b) {
         QStringList out;
         for (const auto& p : kPackets) {
             const bool sent = held(hostDir(b), '[' + QByteArray(p[0]) + ']' + p[1] + '\n');
             if (p[0][0] == 'Y' ? b.read(b.folder + '/' + kPollNet + p[0]) != p[1] : !sent) out << QLatin1String(p[0]);
         }
         if (!imported(b, "mail-in") || b.exists(b.folder + '/' + kPollNet + "INCOMING.PKT") ||
             QFile::exists(hostDir(b) + QStringLiteral("/Z0000000.005")))
             out << "Z0000000.005 not imported";
         if (b.read(b.folder + '/' + kPollNet + "UNPACKED.TXT") != "update" || b.exists(b.folder + '/' + kPollNet + "RAVLUPD.ZIP"))
             out << "RAVLUPD.ZIP not applied";
         if (b.read(b.folder + '/' + kPollNet + "BBS.LOG.261214") != "a sysop's") out << "BBS.LOG.261214";
         return out;
     }},
    {"Daily",
     [](SpecialBoard& b) {
         b.write(QStringLiteral("fdx/BASE1.FDX"), "index");
         b.jobs.startBatch = notStarted;
         b.jobs.DoDailyMaintenance();
         return b.mainDos + QStringLiteral("\\ZK32DMNT.BAT");
     },
     {"MOPPER.EXE"},
     // The indexes go only after the cleaner has been run.
     [](const SpecialBoard& b) {
         QStringList out;
         if (!b.exists(QStringLiteral("fdx/BASE1.FDX")) && !b.outsideFile("calls.log").contains(QStringLiteral("/DAILY")))
             out << "BASE1.FDX";
         return out;
     },
     [](const SpecialBoard& b) {
         QStringList out;
         if (ran(b, QStringLiteral("/DAILY")) == 0) out << "the day not cleaned";
         if (b.exists(b.folder + QStringLiteral("/ZK32DMNT.BAT"))) out << "ZK32DMNT.BAT left";
         return out;
     }},
    {"Events",
     [](SpecialBoard& b) {
         b.write(b.folder + QStringLiteral("/EVENTS.CFG"),
                 eventRecord("02:30", "RAVL.EXE /EVENT=1") + eventRecord("02:30", "RAVL.EXE /EVENT=2"));
         b.jobs.startBatch = notStarted;
         b.jobs.RunEvents();
         return b.mainDos + QStringLiteral("\\EVNT0230.BAT");
     },
     {"RAVL.EXE"},
     // Each event's command is run, whatever the one before it did.
     [](const SpecialBoard& b) {
         QStringList out;
         for (const char* e : {"/EVENT=1", "/EVENT=2"})
             if (!b.outsideFile("calls.log").contains(QLatin1String(e))) out << QLatin1String(e);
         return out;
     },
     {}},
    {"Node",
     [](SpecialBoard& b) {
         // The node's programs note their calls (no caller's connection here).
         for (const char* name : {"NETFOSS.COM", "NETCOM.EXE"}) {
             QFile::remove(b.main + QLatin1Char('/') + QLatin1String(name));
             writeExecutable(b.main + QLatin1Char('/') + QLatin1String(name),
                             script(QByteArray("printf '%s\\t%s\\t-\\t%s\\n' ") + name + " \"$(pwd)\" \"$*\" >> \"$ZELK_CALLS\""));
         }
         QString error;
         EXPECT_TRUE(jobs::writeBatchFile(b.mainDos + QStringLiteral("\\ZK32N1.BAT"), nodeBatchLines(1, "7", kNow), error))
             << error.toStdString();
         return b.mainDos + QStringLiteral("\\ZK32N1.BAT");
     },
     {"PCANSI.COM", "NETFOSS.COM", "NETCOM.EXE"},
     // A driver loaded for the caller is unloaded again.
     [](const SpecialBoard& b) {
         QStringList out;
         if (ran(b, QStringLiteral("/N1")) > 0 && ran(b, QStringLiteral("/U")) == 0) out << "the driver left loaded";
         return out;
     },
     {}},
};

faults::Job batchJob(const SpecialBoard& b, const QString& batch, const QString& failing = {}) {
    faults::Job j;
    j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
    j.args = {QStringLiteral("/C"), batch};
    j.workDir = b.main;
    j.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
    j.env.insert(QStringLiteral("FTP_HOST"), hostDir(b));
    j.env.insert(QStringLiteral("ZELK_RAVL_IMPORTS"), b.outside.path() + QStringLiteral("/imports.log"));
    if (!failing.isEmpty()) j.env.insert(QStringLiteral("PATH"), failing + QLatin1Char(':') + j.env.value(QStringLiteral("PATH")));
    j.timeoutMs = 60000;
    return j;
}

// The batch run with its output and error output going into a pipe whose
// reader has ended before it starts: every program it runs meets it too.
faults::Job readerGone(faults::Job j) {
    j.args.prepend(j.program);
    j.args = QStringList{QStringLiteral("-c"), QStringLiteral("{ sleep 0.2; exec \"$0\" \"$@\"; } 2>&1 | true")} + j.args;
    j.program = QStringLiteral("/bin/sh");
    return j;
}

// One failure of the table: at a step of the interpreter's, a program, or
// the reader gone from the start.
struct Failure {
    faults::Step step;  // call empty: none there
    QString program;    // empty: none
    bool noReader = false;
    QString describe() const {
        if (noReader) return QStringLiteral("no reader from the start");
        return program.isEmpty() ? (step.call.isEmpty() ? QStringLiteral("no failure") : step.describe())
                                 : program + QStringLiteral(" ends at level 1");
    }
};

void PrintTo(const Subject& s, std::ostream* os) { *os << s.name; }

class BatchFailures : public ::testing::TestWithParam<Subject> {};

TEST_P(BatchFailures, EveryInputDoesItsWorkOrStays) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const Subject& s = GetParam();
    // The steps, counted on a board of their own.
    QList<Failure> table{{}};
    {
        SpecialBoard b(QStringLiteral("PLAIN"));
        const QString batch = s.make(b);
        if (::testing::Test::HasFailure()) return;
        QString why;
        for (const faults::Step& step : faults::withFaults(faults::tracedSteps(batchJob(b, batch), {"write"}, b.root(), &why),
                                                          {faults::Fault::NoSpace}))
            table.append({step, {}});
        for (const faults::Step& step : faults::outputSteps(batchJob(b, batch), &why)) table.append({step, {}});
    }
    for (const QString& p : s.programs) table.append({{}, p});
    table.append({{}, {}, true});

    QStringList failures;
    for (const Failure& f : table) {
        SpecialBoard b(QStringLiteral("PLAIN"));
        const QString batch = s.make(b);
        const QString host = plat::hostPath(batch);
        QFile file(host);
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        QString failingDir;
        if (!f.program.isEmpty()) {
            // First where the batch looks: its folder and the front of PATH.
            failingDir = b.outside.path() + QStringLiteral("/failing");
            QDir().mkpath(failingDir);
            for (const QString& dir : {failingDir, b.main}) {
                QFile::remove(dir + QLatin1Char('/') + f.program);
                writeExecutable(dir + QLatin1Char('/') + f.program, failing(f.program));
            }
        }
        const faults::Job job = f.noReader ? readerGone(batchJob(b, batch)) : batchJob(b, batch, failingDir);
        const faults::Result r = f.step.call.isEmpty() ? faults::run(job) : faults::runWith(job, f.step);
        const QString head = f.describe() + QStringLiteral(": ");
        if (r.timedOut) {
            failures << head + QStringLiteral("did not end");
            continue;
        }
        if (const QStringList l = s.lost(b); !l.isEmpty()) {
            failures << head + QStringLiteral("lost ") + l.join(QStringLiteral(", ")) + QLatin1Char('\n') +
                            QString::fromLocal8Bit(r.output);
            continue;
        }
        if (!s.undone) continue;
        // The next run: the same batch, every program doing its work.
        if (!f.program.isEmpty()) QFile::remove(b.main + QLatin1Char('/') + f.program);
        QFile again(host);
        if (!again.open(QIODevice::WriteOnly) || again.write(text) != text.size() || !again.flush()) {
            failures << head + QStringLiteral("the batch cannot be put back");
            continue;
        }
        again.close();
        const faults::Result next = faults::run(batchJob(b, batch));
        if (const QStringList l = s.undone(b); !l.isEmpty())
            failures << head + QStringLiteral("after the next run: ") + l.join(QStringLiteral(", ")) + QLatin1Char('\n') +
                            QString::fromLocal8Bit(next.output);
    }
    ::testing::Test::RecordProperty("rows", int(table.size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << table.size() << " failures:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(GeneratedBatches, BatchFailures, ::testing::ValuesIn(kSubjects),
                         [](const ::testing::TestParamInfo<Subject>& i) { return std::string(i.param.name); });

}  // namespace
