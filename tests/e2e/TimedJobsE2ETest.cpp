// The timed jobs with real programs: the batch files they write run under
// our CMD.EXE with the real cleaner and the tosser stand-in, and the
// listing-service update talks to an HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "platform/Clock.h"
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
