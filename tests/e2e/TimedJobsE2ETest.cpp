// The timed jobs with real programs: the batch files they write run under
// our CMD.EXE with the real cleaner and the tosser stand-in, and the
// listing-service update talks to an HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/FolderValue.h"
#include "platform/Process.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/DebugPane.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "tests/common/EnvScope.h"
#include "tests/common/RunningJobs.h"
#include "tests/common/TempBoard.h"

namespace {

QDateTime at(int h, int mi, int s) { return QDateTime(QDate(2026, 12, 14), QTime(h, mi, s)); }

// A board whose batch files really run: the server's settings in memory,
// MAIN.CFG on disk, private window and lock folders, and every batch the
// jobs start remembered so the test can wait for it.
struct RunBoard : TempBoard, RunningJobs {
    QTemporaryDir runtime;
    EnvScope runtimeEnv{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())};
    EnvScope windowsEnv{"ZELK_WINDOWS", QFile::encodeName(runtime.path() + QStringLiteral("/windows"))};

    RunBoard() {
        ServerConfig = defaultZelk32Cfg();
        ServerConfig.maxlogsize = 0;
        ServerConfig.showeventwindow = 1;
        MainConfig = rec::freshRecord<MainCfg>();
        MainConfig.bbsname = QStringLiteral("Run Board");
        MainConfig.maintdate = QStringLiteral("261213");
        write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(MainConfig));
        DebugPane::instance().clear();
    }
    ~RunBoard() {
        ServerConfig = Zelk32Cfg{};
        MainConfig = MainCfg{};
        DebugPane::instance().clear();
    }

    // A program of the build, linked into the main directory under its
    // board name (as the board keeps its programs there).
    bool linkProgram(const QString& built, const QString& boardName) const {
        return QFile::link(qEnvironmentVariable("ZELK_BIN") + QLatin1Char('/') + built, path(QStringLiteral("main"), boardName));
    }
};

QByteArray eventRecord(const QByteArray& time, const QByteArray& command) {
    return ByteImage(45).text(0, 5, time).text(5, 6, "261213").i16(11, 1).text(13, 32, command);
}

}  // namespace

TEST(TimedJobsRun, EventBatchRunsTheCommandsInRecordOrderAndDeletesItself) {
    RunBoard b;
    // The first command takes a round through a second batch, so a batch that
    // did not wait for it would let the second command write first.
    b.write(QStringLiteral("main/FIRST.BAT"), "@ECHO OFF\r\nCALL INNER.BAT\r\nECHO first>>ORDER.TXT\r\n");
    b.write(QStringLiteral("main/INNER.BAT"), "@ECHO OFF\r\nECHO inner>>ORDER.TXT\r\n");
    b.write(QStringLiteral("main/SECOND.BAT"), "@ECHO OFF\r\nECHO second %1>>ORDER.TXT\r\n");
    b.write(QStringLiteral("main/EVENTS.CFG"), eventRecord("02:30", "first.bat") + eventRecord("04:00", "never.bat") +
                                                   eventRecord("02:30", "second.bat arg"));
    plat::Clock::setFixed(at(2, 30, 0));

    b.jobs.RunEvents();
    ASSERT_EQ(b.pids.size(), 1u);
    ASSERT_TRUE(b.waitForBatches());

    EXPECT_EQ(b.read(QStringLiteral("main/ORDER.TXT")), QByteArray("inner\r\nfirst\r\nsecond ARG\r\n"));
    EXPECT_FALSE(b.exists(QStringLiteral("main/EVNT0230.BAT")));
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("2 Events Executed")});
}

TEST(TimedJobsRun, AnEventLineTheInterpreterRefusesIsNamedInTheEventLog) {
    RunBoard b;
    b.write(QStringLiteral("main/EVENTS.CFG"),
            eventRecord("02:30", "(ECHO A)>Q6.TXT") + eventRecord("02:30", "ECHO B>B.TXT"));
    plat::Clock::setFixed(at(2, 30, 0));

    b.jobs.RunEvents();
    ASSERT_EQ(b.pids.size(), 1u);
    ASSERT_TRUE(b.waitForBatches());

    // Nothing of the refused line ran; the next event did.
    EXPECT_FALSE(b.exists(QStringLiteral("main/Q6.TXT")));
    EXPECT_EQ(b.read(QStringLiteral("main/B.TXT")), QByteArray("B\r\n"));
    // The report reaches the event log once the batch has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.eventLog().size() >= 2; }, 30000)) << b.eventLog().join(u'\n').toStdString();
    const QStringList log = b.eventLog();
    ASSERT_EQ(log.size(), 2) << log.join(u'\n').toStdString();
    EXPECT_EQ(log[0], QStringLiteral("2 Events Executed"));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("EVNT0230.BAT line 4: This command interpreter does not support a block "
                                               "in parentheses: (ECHO A)>Q6.TXT")))
        << log[1].toStdString();
    EXPECT_FALSE(b.exists(QStringLiteral("main/EVNT0230.RFS")));
}

TEST(TimedJobsRun, DailyMaintenanceRunsTheCleanerAndClearsTheIndexFiles) {
    RunBoard b;
    ASSERT_TRUE(b.linkProgram(QStringLiteral("Mopper"), QStringLiteral("MOPPER.EXE")));
    b.write(QStringLiteral("dat/BBS.LOG"), "yesterday's calls\r\n");
    b.write(QStringLiteral("dat/STATKORB.DAT"), rec::encodeRecord(StatKorbDat{}));
    b.write(QStringLiteral("fdx/BASE1.FDX"), "index");
    b.write(QStringLiteral("fdx/BASE2.FDX"), "index");
    EnvScope clock("ZELK_CLOCK", "2026-12-14T00:00:05");
    plat::Clock::setFixed(at(0, 0, 5));

    ASSERT_TRUE(b.jobs.secondJobs());
    clock.restore();
    ASSERT_EQ(b.pids.size(), 1u);
    ASSERT_TRUE(b.waitForBatches());
    // The next tick sees the batch ended with the day closed.
    plat::Clock::setFixed(at(0, 0, 6));
    EXPECT_FALSE(b.jobs.secondJobs());

    EXPECT_TRUE(b.read(QStringLiteral("dat/BBSLOG.1")).startsWith("yesterday's calls\r\n"));
    EXPECT_EQ(b.read(QStringLiteral("dat/BBS.LOG")), QByteArray());
    EXPECT_TRUE(b.exists(QStringLiteral("dat/DAYSTATS.LOG")));
    EXPECT_FALSE(b.exists(QStringLiteral("fdx/BASE1.FDX")));
    EXPECT_FALSE(b.exists(QStringLiteral("fdx/BASE2.FDX")));
    EXPECT_FALSE(b.exists(QStringLiteral("main/ZK32DMNT.BAT")));
    EXPECT_EQ(rec::decodeRecord<MainCfg>(b.read(QStringLiteral("main/MAIN.CFG"))).maintdate, QStringLiteral("261214"));
    EXPECT_EQ(b.eventLog(), QStringList{QStringLiteral("Daily Maintenance Performed")});
}

TEST(TimedJobsRun, SpooledMailIsTossedAndThePollSnippetsRun) {
    RunBoard b;
    b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
    b.write(QStringLiteral("dat/LOCAL.NET"), "");
    b.write(QStringLiteral("main/POLL1.NET"), "ECHO poll one>>POLLED.TXT\r\n");
    b.write(QStringLiteral("main/POLL2.NET"), "ECHO poll two>>POLLED.TXT\r\n");

    b.jobs.TossNetworkMail();
    ASSERT_EQ(b.pids.size(), 1u);
    ASSERT_TRUE(b.waitForBatches());

    const QString m = b.path(QStringLiteral("main"));
    EXPECT_EQ(QString::fromLocal8Bit(b.read(QStringLiteral("main/WEXCALLS.TXT"))),
              QStringLiteral("WEX.EXE 0 /TOSS | ") + m + QStringLiteral(" | DSZLOG=") + m + QStringLiteral("\\DSZ1.LOG\r\n"));
    EXPECT_FALSE(b.exists(QStringLiteral("dat/SPOOL.NET")));  // the tosser took it
    EXPECT_FALSE(b.exists(QStringLiteral("dat/LOCAL.NET")));  // empty: deleted before
    EXPECT_EQ(b.read(QStringLiteral("main/POLLED.TXT")), QByteArray("poll one\r\npoll two\r\n"));
    for (const char* gone : {"main/POLL1.NET", "main/POLL2.NET", "main/POLL.BAT", "main/ZK32TOSS.BAT"})
        EXPECT_FALSE(b.exists(QString::fromLatin1(gone))) << gone;

    b.jobs.TossNetworkMail();  // nothing left to toss
    EXPECT_EQ(b.pids.size(), 1u);
}

// Snippet names with every character that means something to the command
// interpreter, and those no batch line can carry: each through the real
// toss batch (a packet waiting too, so that the toss runs whatever the
// name). A name that can be tossed runs once and goes; one that cannot
// stays as it was, said once in the error log. No name becomes a command
// (a spy ".NET" waits on PATH), and the look-alikes beside it stay.
TEST(TimedJobsRun, NoSnippetNameBecomesACommandOrAnotherFile) {
    struct Name {
        QByteArray bytes;  // the name on the host
        bool tossed;
    };
    const Name names[] = {
        {"POLL&.NET", true},  {"POLL|.NET", true},  {"POLL .NET", true},    {"POLL\t.NET", false},
        {"POLL>.NET", true},  {"POLL^.NET", true},  {"POLL\".NET", false},  {"POLL+.NET", true},
        {"POLL<.NET", true},  {"POLL%.NET", true},  {"POLL!.NET", true},    {"POLL(.NET", true},
        {"POLL).NET", true},  {"POLL,.NET", true},  {"POLL;.NET", true},    {"POLL=.NET", true},
        {"POLL@.NET", true},  {"POLL'.NET", true},  {"POLL`.NET", true},    {"POLL*.NET", false},
        {"POLL?.NET", false}, {"POLL\\.NET", false}, {"POLL:.NET", false},  {"POLL\n.NET", false},
        {"POLL\r.NET", false}, {"POLL\x01.NET", false}, {"POLL\xc3\xa9.NET", true}, {"POLL\xe2\x82\xac.NET", false},
        {"poll1.net", true},  {"POLL~.NET", true},  {"POLL[.NET", true},    {"POLL$.NET", true},
    };
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString spyLog = bin.path() + QStringLiteral("/spy.log");
    {
        QFile spy(bin.path() + QStringLiteral("/.NET"));
        ASSERT_TRUE(spy.open(QIODevice::WriteOnly));
        spy.write("#!/bin/sh\necho \"$0 $*\" >> '" + QFile::encodeName(spyLog) + "'\n");
        spy.close();
        spy.setPermissions(spy.permissions() | QFileDevice::ExeOwner);
    }
    EnvScope pathEnv{"PATH", QFile::encodeName(bin.path()) + ':' + qgetenv("PATH")};
    for (const Name& n : names) {
        SCOPED_TRACE(plat::shownControls(QFile::decodeName(n.bytes)).toStdString());
        RunBoard b;
        b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
        b.write(QStringLiteral("main/POLL"), "ECHO bystander>>BYSTANDER.TXT\r\n");
        b.write(QStringLiteral("main/POLL.NET.BAK"), "ECHO copy>>BYSTANDER.TXT\r\n");
        const QByteArray host = QFile::encodeName(b.path(QStringLiteral("main"))) + '/' + n.bytes;
        {
            QFile f(QFile::decodeName(host));
            const int fd = ::open(host.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            f.write("ECHO ran>>RAN.TXT\r\n");
        }
        for (int toss = 0; toss < 2; ++toss) {
            b.jobs.TossNetworkMail();
            ASSERT_TRUE(b.waitForBatches());
            b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
        }
        struct stat st {};
        const bool left = ::lstat(host.constData(), &st) == 0;
        EXPECT_EQ(left, !n.tossed);
        EXPECT_EQ(b.read(QStringLiteral("main/RAN.TXT")), n.tossed ? QByteArray("ran\r\n") : QByteArray());
        int said = 0;
        for (const QString& line : b.errorLogLines()) said += line.contains(QStringLiteral("left untossed")) ? 1 : 0;
        EXPECT_EQ(said, n.tossed ? 0 : 1) << b.errorLogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(b.read(QStringLiteral("main/POLL")), QByteArray("ECHO bystander>>BYSTANDER.TXT\r\n"));
        EXPECT_EQ(b.read(QStringLiteral("main/POLL.NET.BAK")), QByteArray("ECHO copy>>BYSTANDER.TXT\r\n"));
        EXPECT_FALSE(b.exists(QStringLiteral("main/BYSTANDER.TXT")));
        for (const char* gone : {"main/POLL.BAT", "main/POLLJOIN.TMP", "main/ZK32TOSS.BAT"})
            EXPECT_FALSE(b.exists(QString::fromLatin1(gone))) << gone;
        QFile spied(spyLog);
        EXPECT_FALSE(spied.exists()) << (spied.open(QIODevice::ReadOnly) ? spied.readAll().toStdString() : std::string());
        QFile::remove(spyLog);
    }
}

namespace {

// How often each mark stands in the board's RAN.TXT (one word to a line).
QMap<QString, int> marks(const TempBoard& b) {
    QMap<QString, int> out;
    for (const QByteArray& line : b.read(QStringLiteral("main/RAN.TXT")).split('\n'))
        if (!line.trimmed().isEmpty()) ++out[QString::fromLatin1(line.trimmed())];
    return out;
}

int linesWith(const TempBoard& b, const QString& text) {
    int n = 0;
    for (const QString& line : b.errorLogLines()) n += line.contains(text) ? 1 : 0;
    return n;
}

// The toss's own files and the snippets: none is left once it is done.
QStringList tossLeftovers(const TempBoard& b) {
    QStringList out;
    for (const QString& n : QDir(b.path(QStringLiteral("main"))).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QRegularExpression(QStringLiteral("^(POLL.\\.NET|ZK32T...\\.TSS|POLL\\.BAT|POLLAGN\\.BAT|POLLJOIN\\.TMP|POLLEND\\.TMP|ZK32TOSS\\.BAT)$"),
                               QRegularExpression::CaseInsensitiveOption).match(n).hasMatch())
            out << n;
    return out;
}

}  // namespace

// Snippets that end the poll batch early, rewrite a snippet, lack a last
// line end, or find a link, a second name or a folder at one of the toss's
// names, each through three real tosses: every snippet runs at least once
// and at most twice, none is left, nothing outside the board changes, and
// each early end and each name set aside is told once.
TEST(TimedJobsRun, EverySnippetRunsOnceAndEachEarlyEndIsToldOnce) {
    enum Stand { None, Link, SecondName, Folder };
    struct Case {
        const char* what;
        QByteArray poll1, poll2;
        QStringList want;             // the marks that must run
        int early = 0;                // early ends told
        const char* ownName = nullptr;  // the toss's name something stands at
        Stand stand = None;
        bool rewrite = false;         // another program writes POLL2.NET anew during the toss
    };
    const QByteArray two = "ECHO b>>RAN.TXT\r\n";
    std::vector<Case> cases = {
        {"plain EXIT", "ECHO a>>RAN.TXT\r\nEXIT\r\nECHO never>>RAN.TXT\r\n", two, {"a", "b"}, 1},
        {"EXIT /B", "ECHO a>>RAN.TXT\r\nEXIT /B 0\r\nECHO never>>RAN.TXT\r\n", two, {"a", "b"}, 1},
        {"GOTO :EOF", "ECHO a>>RAN.TXT\r\nGOTO :EOF\r\nECHO never>>RAN.TXT\r\n", two, {"a", "b"}, 1},
        {"a GOTO to a missing label", "ECHO a>>RAN.TXT\r\nGOTO NOWHERE\r\nECHO never>>RAN.TXT\r\n", two, {"a", "b"}, 1},
        {"a chain without CALL", "ECHO a>>RAN.TXT\r\nCHAIN.BAT\r\nECHO never>>RAN.TXT\r\n", two, {"a", "chained", "b"}, 1},
        {"a CALL of a batch that exits", "ECHO a>>RAN.TXT\r\nCALL EXITS.BAT\r\nECHO never>>RAN.TXT\r\n", two,
         {"a", "exits", "b"}, 1},
        {"no line end after the last line", "ECHO a>>RAN.TXT", two, {"a", "b"}},
        {"a snippet writes the next one anew", "ECHO a>>RAN.TXT\r\nECHO ECHO b2^>^>RAN.TXT> POLL2.NET\r\n", two,
         {"a", "b", "b2"}},
        {"another program writes a snippet anew", "ECHO a>>RAN.TXT\r\n", two, {"a", "b", "b2"}, 0, nullptr, None, true},
    };
    for (const char* name : {"ZK32TOSS.BAT", "POLLJOIN.TMP", "POLL.BAT", "POLLAGN.BAT", "POLLEND.TMP", "ZK32TOSS.LCK"})
        for (const Stand stand : {Link, SecondName, Folder})
            cases.push_back({"a name of the toss's", "ECHO a>>RAN.TXT\r\n", two, {"a", "b"}, 0, name, stand});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + (c.ownName ? c.ownName : "") + " " + std::to_string(int(c.stand)));
        RunBoard b;
        b.write(QStringLiteral("main/CHAIN.BAT"), "@ECHO OFF\r\nECHO chained>>RAN.TXT\r\n");
        b.write(QStringLiteral("main/EXITS.BAT"), "@ECHO OFF\r\nECHO exits>>RAN.TXT\r\nEXIT\r\n");
        b.write(QStringLiteral("main/POLL1.NET"), c.poll1);
        b.write(QStringLiteral("main/POLL2.NET"), c.poll2);
        b.write(QStringLiteral("main/POLL.NET.BAK"), "ECHO copy>>RAN.TXT\r\n");  // a sysop's look-alike
        const QString outside = b.root() + QStringLiteral("/outside.txt");
        {
            QFile f(outside);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("outside\r\n") == 9);
        }
        if (c.ownName) {
            const QString at = b.path(QStringLiteral("main"), QString::fromLatin1(c.ownName));
            const bool made = c.stand == Link         ? QFile::link(outside, at)
                              : c.stand == SecondName ? ::link(QFile::encodeName(outside), QFile::encodeName(at)) == 0
                                                      : QDir().mkdir(at);
            ASSERT_TRUE(made);
        }
        for (int toss = 0; toss < 3; ++toss) {
            b.write(QStringLiteral("dat/SPOOL.NET"), "a packet");
            b.jobs.TossNetworkMail();
            if (toss == 0 && c.rewrite) b.write(QStringLiteral("main/POLL2.NET"), "ECHO b2>>RAN.TXT\r\n");
            ASSERT_TRUE(b.waitForBatches());
        }
        const QMap<QString, int> ran = marks(b);
        for (const QString& m : c.want) {
            EXPECT_GE(ran.value(m), 1) << m.toStdString();
            EXPECT_LE(ran.value(m), 2) << m.toStdString();
        }
        EXPECT_EQ(ran.value(QStringLiteral("never")), 0);
        EXPECT_EQ(ran.value(QStringLiteral("copy")), 0);
        EXPECT_EQ(tossLeftovers(b), QStringList());
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("outside\r\n"));
        EXPECT_EQ(linesWith(b, QStringLiteral("ended before its last line")), c.early)
            << b.errorLogLines().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(linesWith(b, QStringLiteral("POLL1.NET")), c.early);
        EXPECT_EQ(linesWith(b, QStringLiteral("set aside")), c.ownName ? 1 : 0)
            << b.errorLogLines().join(QLatin1Char('\n')).toStdString();
    }
}

// A snippet that never ends: its toss is told once, with its running time,
// and no second toss starts beside it, in this run of the server or the
// next (which knows nothing of the toss it did not start).
TEST(TimedJobsRun, ATossThatHangsIsToldOnceAndNoSecondStartsBesideIt) {
    RunBoard b;
    b.write(QStringLiteral("main/POLL1.NET"), "ECHO hung>>RAN.TXT\r\nTIMEOUT /T 600 /NOBREAK > NUL\r\n");
    b.jobs.TossNetworkMail();
    ASSERT_EQ(b.pids.size(), 1u);
    QElapsedTimer waited;
    waited.start();
    while (marks(b).value(QStringLiteral("hung")) == 0 && waited.elapsed() < 30000) QTest::qWait(20);
    ASSERT_EQ(marks(b).value(QStringLiteral("hung")), 1);

    b.write(QStringLiteral("main/POLL2.NET"), "ECHO second>>RAN.TXT\r\n");
    const QDateTime start = plat::Clock::now();
    for (const int minutes : {1, 9, 11, 12, 30}) {
        plat::Clock::setFixed(start.addSecs(minutes * 60));
        b.jobs.TossNetworkMail();
        TimedJobs next;  // a server started again meanwhile
        next.startBatch = b.jobs.startBatch;
        next.TossNetworkMail();
    }
    EXPECT_EQ(b.pids.size(), 1u);
    EXPECT_TRUE(b.exists(QStringLiteral("main/POLL2.NET")));  // left for a toss of its own
    EXPECT_EQ(linesWith(b, QStringLiteral("still runs after")), 1) << b.errorLogLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(linesWith(b, QStringLiteral("still runs after 11 minutes")), 1);

    // Cut short by a kill: the next toss runs its poll batch once more
    // (it hangs again, and is cut short again); the toss after that sets it
    // aside, said once, and runs what waited.
    auto cutAndToss = [&b](int hung) {
        KillProcessTree(qint32(b.pids.back()), false);
        ASSERT_TRUE(b.waitForBatches());
        // The killed interpreters let go of the lock as they end.
        const size_t before = b.pids.size();
        QElapsedTimer tried;
        tried.start();
        while (b.pids.size() == before && tried.elapsed() < 30000) {
            b.jobs.TossNetworkMail();
            if (b.pids.size() == before) QTest::qWait(50);
        }
        ASSERT_EQ(b.pids.size(), before + 1);
        while (marks(b).value(QStringLiteral("hung")) < hung && tried.elapsed() < 30000) QTest::qWait(20);
    };
    cutAndToss(2);
    EXPECT_EQ(marks(b).value(QStringLiteral("hung")), 2);
    cutAndToss(2);
    ASSERT_TRUE(b.waitForBatches());
    EXPECT_EQ(marks(b).value(QStringLiteral("hung")), 2);
    EXPECT_EQ(marks(b).value(QStringLiteral("second")), 1);
    EXPECT_EQ(linesWith(b, QStringLiteral("does not run a third time")), 1);
    EXPECT_TRUE(b.exists(QStringLiteral("main/POLLAGN.BAT.BAD")));
    EXPECT_EQ(tossLeftovers(b), QStringList());
}

// ---- listing service ------------------------------------------------------------------------

namespace {

// An HTTP server on 127.0.0.1 in this process; it answers while the request
// waits (the wait runs the event loop).
class ListingService {
public:
    ListingService(int status, QByteArray body) : status_(status), body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    buffer_ += s->readAll();
                    if (!buffer_.contains("\r\n\r\n")) return;
                    requestLines.push_back(buffer_.left(buffer_.indexOf("\r\n")));
                    buffer_.clear();
                    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Length: " +
                             QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/"; }
    std::vector<QByteArray> requestLines;

private:
    QTcpServer server_;
    int status_;
    QByteArray body_;
    QByteArray buffer_;
};

}  // namespace

TEST(TimedJobsRun, ListingServiceGetsOneEncodedRequestAndTheLabelTellsTheAnswer) {
    const QString stamp = QStringLiteral("            (05:48:06)");
    struct Case {
        int status;
        QByteArray body;
        QString label;
    };
    const Case cases[] = {
        {200, "0", QStringLiteral("Lodestar: Successful Update\r\n") + stamp},
        {200, "0\r\n", QStringLiteral("Lodestar: Successful Update\r\n") + stamp},
        {200, "1", QStringLiteral("Lodestar: Invalid Username\r\n            or Password")},
        {200, "<html>Server Error</html>", QStringLiteral("Lodestar: Unknown Response\r\n") + stamp},
        {404, "0", QStringLiteral("Lodestar: No Response\r\n") + stamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        RunBoard b;
        ListingService service(c.status, c.body);
        EnvScope url("ZELK_LODESTAR_URL", service.base());
        ServerConfig.lodestarenable = 1;
        ServerConfig.lodestarusername = QStringLiteral("Joe Sysop");
        ServerConfig.lodestarpassword = QStringLiteral("p&ss=w0rd");
        QStringList labels;
        b.jobs.onLodestarLabel = [&labels](const QString& l) { labels << l; };
        b.jobs.setLodestarTicks(5);

        b.jobs.UpdateLodestar();
        url.restore();

        ASSERT_EQ(service.requestLines.size(), 1u);
        EXPECT_EQ(service.requestLines[0], QByteArray("GET /update.asp?un=Joe%20Sysop&pw=p%26ss%3Dw0rd HTTP/1.1"));
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Lodestar: Updating..."), c.label}));
        EXPECT_EQ(b.jobs.lodestarTicks(), 0);
    }
}

TEST(TimedJobsRun, NoConnectionLogsTheErrorWithoutThePassword) {
    RunBoard b;
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    EnvScope url("ZELK_LODESTAR_URL", "http://127.0.0.1:" + QByteArray::number(closedPort) + "/");
    ServerConfig.lodestarenable = 1;
    ServerConfig.lodestarusername = QStringLiteral("sysop");
    ServerConfig.lodestarpassword = QStringLiteral("Zq9secret");
    b.jobs.UpdateLodestar();
    url.restore();

    EXPECT_EQ(b.jobs.lodestarLabel(), QStringLiteral("Lodestar: No Response\r\n            (05:48:06)"));
    const QStringList errors = b.errorLogLines();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("UpdateLodestar")));
    const QString everything = errors.join(QLatin1Char('\n')) + DebugPane::instance().text() +
                               QString::fromLatin1(b.read(QStringLiteral("main/ZELK32.LOG")));
    EXPECT_FALSE(everything.contains(QLatin1String("Zq9secret")));
}
