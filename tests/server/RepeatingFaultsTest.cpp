// A failure the server meets at every tick of its timers or at every call is
// one failure: one error-log line (and at most one event-log line) for as
// long as it stands, and again when it comes back after it was mended. The
// server runs in the test process with its console; minutes of ticks are
// given at once, the clock moved a second with each, and callers come in on
// 127.0.0.1 between them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTcpSocket>

#include <sys/stat.h>

#include "platform/Clock.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/NoReadOverride.h"
#include "tests/common/ServerBoard.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/SystemMark.h"

namespace {

// A running server with its real console on a board of four telnet nodes,
// counting idle minutes and refreshing its panels every minute. The node
// start fails (no LOADBBS.BAT), so a caller is greeted, logged in BBS.LOG
// and let go.
struct Running {
    explicit Running(const std::function<void(ServerBoard&)>& before = {}) {
        // Callers that do not answer the telnet negotiation are let go soon.
        negotiation.set("200");
        board.prepareForServer();
        cfg = ServerBoard::serverCfg();
        cfg.autoload = 0;
        cfg.dailymaint = 1;  // MAIN.CFG's maintenance date is today's: only the idle minutes
        cfg.refreshstatsinterval = 1;
        board.writeServerCfg(cfg);
        board.write(QStringLiteral("dat/STATKORB.DAT"), QByteArray(88, '\0'));
        if (before) before(board);
        window = makeServerWindow();
        loaded = window->Form_Load({}) == frmMain::LoadResult::Running;
        window->Timer1_Timer();
    }
    ~Running() {
        window.reset();
        ConnectingNode = 0;
    }

    // One second of the server's life: the clock moves on and every timer
    // of the second ticks; the minute timer at each full minute.
    void second() {
        plat::Clock::advance(1);
        ++seconds;
        window->Timer1_Timer();
        window->Timer2_Timer();
        window->Timer4_Timer();
        if (seconds % 60 == 0) window->Timer3_Timer();
    }
    // A caller comes in and is let go.
    bool call() {
        QTcpSocket caller;
        bool closed = false;
        QObject::connect(&caller, &QTcpSocket::disconnected, [&closed] { closed = true; });
        caller.connectToHost(QHostAddress::LocalHost, window->listenPort());
        return pumpUntil([&] { return closed; });
    }
    // `minutes` of ticks, with a caller every 30 seconds when `calls`.
    void run(int minutes, bool calls = true) {
        for (int s = 0; s < minutes * 60; ++s) {
            second();
            if (calls && s % 30 == 10) {
                EXPECT_TRUE(call()) << "the server did not let the caller go";
            }
        }
    }

    // The error-log lines that name `file`, and every line written more
    // than once (the date and time left out).
    QStringList linesNaming(const QString& file) const {
        QStringList out;
        for (const QString& l : board.errorLogLines())
            if (l.contains(file)) out << l;
        return out;
    }
    static QStringList repeated(const QStringList& lines, int from = 0) {
        QMap<QString, int> seen;
        for (const QString& l : lines) ++seen[l.mid(from)];
        QStringList out;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value() > 1) out << QString::number(it.value()) + QStringLiteral("x ") + it.key();
        return out;
    }
    // Z32ERROR.LOG lines begin with "Mon 2026-12-14 05:48:06 ".
    QStringList repeatedErrors() const { return repeated(board.errorLogLines(), 24); }
    QStringList eventsWith(const QString& text) const { return board.eventLog().filter(text); }

    EnvScope negotiation{"ZELK_NEGOTIATION_LIMIT"};
    ServerBoard board;
    ui::Script script;
    Zelk32Cfg cfg;
    std::unique_ptr<frmMain> window;
    bool loaded = false;
    int seconds = 0;
};

std::string shown(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// A board file the server may not read, over two minutes of ticks and four
// calls: one line names it, and no line of either log repeats. Readable
// again for a minute, then unreadable again: said once more.
TEST(RepeatingFaults, AnUnreadableFileIsOneLineOverMinutesOfTicksAndCalls) {
    const struct {
        const char* file;  // below the board's root
        const char* named;
    } rows[] = {
        {"dat/BBS.LOG", "BBS.LOG"},
        {"control/CONTROL.DAT", "CONTROL.DAT"},
        {"dat/STATKORB.DAT", "STATKORB.DAT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        Running server;
        ASSERT_TRUE(server.loaded);
        const QString host = server.board.root() + QLatin1Char('/') + QLatin1String(row.file);
        if (!QFile::exists(host)) server.board.write(QLatin1String(row.file), QByteArray());
        const QByteArray native = QFile::encodeName(host);
        const auto unreadableFor = [&](int minutes) {
            ::chmod(native.constData(), 0);
            {
                NoReadOverride unprivileged;
                if (!unprivileged.ok()) {
                    ::chmod(native.constData(), 0644);
                    return unprivileged.why();
                }
                server.run(minutes);
            }
            ::chmod(native.constData(), 0644);
            return QString();
        };
        if (const QString why = unreadableFor(2); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        EXPECT_EQ(server.linesNaming(QLatin1String(row.named)).size(), 1) << shown(server.board.errorLogLines());
        EXPECT_TRUE(server.repeatedErrors().isEmpty()) << shown(server.repeatedErrors());
        EXPECT_TRUE(Running::repeated(server.eventsWith(QStringLiteral("Error"))).isEmpty())
            << shown(server.board.eventLog());

        server.run(1);
        EXPECT_EQ(server.linesNaming(QLatin1String(row.named)).size(), 1) << shown(server.board.errorLogLines());
        unreadableFor(1);
        EXPECT_EQ(server.linesNaming(QLatin1String(row.named)).size(), 2)
            << "said again when it failed again\n" << shown(server.board.errorLogLines());
    }
}

// A tracking file that cannot be removed (immutable), of a node that never
// had a call: the start-up's purge says so once; the watcher frees the node
// once, says nothing more however often it ticks, and never tells a closed
// connection. When the file can go, it goes; made immutable again, the
// failure is said again. A node that had a caller is told closed once.
TEST(RepeatingFaults, ATrackingFileThatCannotGoIsOneFailureAndNoCall) {
    std::unique_ptr<SystemMark> mark;
    Running server([&mark](ServerBoard& b) {
        b.write(QStringLiteral("temp/ZELK32.1"), "0\r\n0\r\n0\r\n0\r\n");
        mark = std::make_unique<SystemMark>(b.path(QStringLiteral("temp"), QStringLiteral("ZELK32.1")), SystemMark::Immutable);
    });
    // The mark goes before the board does, so the board can be removed.
    const auto unmark = qScopeGuard([&mark] { mark.reset(); });
    if (!mark->ok()) GTEST_SKIP() << mark->why().toStdString();
    ASSERT_TRUE(server.loaded);
    server.run(1);
    // The purge at the start says it once; the node is then out of service,
    // said once too.
    const QStringList naming = server.linesNaming(QStringLiteral("ZELK32.1"));
    EXPECT_LE(naming.size(), 2) << shown(server.board.errorLogLines());
    EXPECT_EQ(naming.filter(QStringLiteral("out of service")).size(), 1) << shown(server.board.errorLogLines());
    EXPECT_TRUE(server.repeatedErrors().isEmpty()) << shown(server.repeatedErrors());
    EXPECT_TRUE(server.eventsWith(QStringLiteral("Connection Closed")).isEmpty()) << shown(server.board.eventLog());
    EXPECT_LE(server.eventsWith(QStringLiteral("Purging")).size(), 1) << shown(server.board.eventLog());
    EXPECT_TRUE(server.board.exists(QStringLiteral("temp/ZELK32.1")));

    // Mended: the next tick removes it.
    mark->release();
    server.second();
    EXPECT_FALSE(server.board.exists(QStringLiteral("temp/ZELK32.1")));

    // The same failure again: said again, once.
    const int before = int(server.linesNaming(QStringLiteral("ZELK32.1")).size());
    server.board.write(QStringLiteral("temp/ZELK32.1"), "0\r\n0\r\n0\r\n0\r\n");
    mark = std::make_unique<SystemMark>(server.board.path(QStringLiteral("temp"), QStringLiteral("ZELK32.1")),
                                        SystemMark::Immutable);
    ASSERT_TRUE(mark->ok()) << mark->why().toStdString();
    for (int s = 0; s < 30; ++s) server.second();
    EXPECT_EQ(server.linesNaming(QStringLiteral("ZELK32.1")).size(), before + 1) << shown(server.board.errorLogLines());
    EXPECT_TRUE(server.eventsWith(QStringLiteral("Connection Closed")).isEmpty()) << shown(server.board.eventLog());

    // A node whose record shows a caller, its window gone and its tracking
    // file stuck: its connection is closed once, its failure told once.
    Node on = idleNode(0);
    on.status = QStringLiteral("On Line");
    qint16 flag = 0;
    PutControlDat(2, on, flag);
    server.board.write(QStringLiteral("temp/ZELK32.2"), "999999\r\n999999\r\n0\r\n7\r\n");
    SystemMark second(server.board.path(QStringLiteral("temp"), QStringLiteral("ZELK32.2")), SystemMark::Immutable);
    ASSERT_TRUE(second.ok()) << second.why().toStdString();
    for (int s = 0; s < 30; ++s) server.second();
    EXPECT_EQ(server.eventsWith(QStringLiteral("(2) Connection Closed")).size(), 1) << shown(server.board.eventLog());
    EXPECT_EQ(server.linesNaming(QStringLiteral("ZELK32.2")).size(), 1) << shown(server.board.errorLogLines());
    EXPECT_EQ(GetNode(2, flag).status, QStringLiteral("Waiting..."));
    EXPECT_TRUE(server.repeatedErrors().isEmpty()) << shown(server.repeatedErrors());
}

// A board without STATKORB.DAT has counted nothing: no error line, the
// start-up and the panels read zeros, and the idle minutes are counted into
// a file of zeros.
TEST(RepeatingFaults, MissingStatisticsAreZerosNotAnError) {
    Running server([](ServerBoard& b) { QFile::remove(b.path(QStringLiteral("dat"), QStringLiteral("STATKORB.DAT"))); });
    ASSERT_TRUE(server.loaded);
    server.run(2, false);
    EXPECT_TRUE(server.board.errorLogLines().isEmpty()) << shown(server.board.errorLogLines());
    const QByteArray stats = server.board.read(QStringLiteral("dat/STATKORB.DAT"));
    ASSERT_EQ(stats.size(), 88);
    const StatKorbDat s = rec::decodeRecord<StatKorbDat>(stats);
    for (int k = 0; k < 22; ++k)
        EXPECT_EQ(s.c[size_t(k)], k == 6 || k == 7 ? 2 : 0) << "counter " << k;
}

}  // namespace
