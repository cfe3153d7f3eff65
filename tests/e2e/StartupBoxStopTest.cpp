// A stop that comes while a box of the start-up is open, with a real server
// on a real display (a private Xvfb): with a display the boxes are shown and
// wait for the sysop, and a SIGTERM or SIGHUP must not wait with them. The
// box closes and the server ends as a stop ends it, at once and cleanly.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "tests/common/Sanitizers.h"
#include "tests/e2e/ServerProcess.h"

namespace {

// How long the server may take to end after the signal.
constexpr int kEndMs = 1000;

// The runs of each stop: one. A sanitized server (scripts/sanitize.sh)
// checks its memory for leaks as it ends, which takes the better part of a
// second for a server with its windows on a display, and is the sanitizer's
// time, not the server's: there the stop is made twice, once timed with the
// leak check left out, once with it and not timed.
struct StopRun {
    bool timed;
    bool leaksChecked;
};
const std::vector<StopRun> kRuns = sanitizers::kBuilt ? std::vector<StopRun>{{true, false}, {false, true}}
                                                   : std::vector<StopRun>{{true, true}};

// A private X display: Xvfb on a display number of its own choosing, ended
// with the test.
class PrivateDisplay {
public:
    PrivateDisplay() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        int fds[2];
        if (::pipe2(fds, 0) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        // Xvfb writes its display number there once it takes clients.
        server_.setProgram(xvfb);
        server_.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        server_.start();
        ::close(fds[1]);
        QByteArray number;
        QDeadlineTimer deadline(30000);
        while (!number.contains('\n') && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, n);
        }
        ::close(fds[0]);
        if (number.contains('\n')) name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~PrivateDisplay() {
        if (connection_) xcb_disconnect(connection_);
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000)) {
                server_.kill();
                server_.waitForFinished(5000);
            }
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // ":<number>"; empty when no display could be started.
    QString name() const { return name_; }

    // Whether a top-level window titled `title` is shown.
    bool shows(const QByteArray& title) {
        if (!connection_) connection_ = xcb_connect(name_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_)) return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root), nullptr);
        if (!tree) return false;
        bool found = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable) continue;
            xcb_get_property_reply_t* name = xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr);
            if (name)
                found = QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                   xcb_get_property_value_length(name)) == title;
            free(name);
        }
        free(tree);
        return found;
    }

private:
    QProcess server_;
    QString name_;
    xcb_connection_t* connection_ = nullptr;
};

// The start-up's box of a listen port in use, answered by nobody: a SIGTERM
// or a SIGHUP closes it and ends the server with 0, the event log closing
// with the unload.
TEST(StartupBoxStop, AStopClosesTheStartupsBoxAndEndsTheServer) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed: no display to show the box on";
    PrivateDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    for (const int sig : {SIGTERM, SIGHUP})
    for (const StopRun& run : kRuns) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        SCOPED_TRACE(run.timed ? "timed" : "leaks checked");
        ServerBoard board;
        const Zelk32Cfg cfg = board.prepareForServer();
        QTcpServer holder;
        ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, quint16(cfg.telnetport)));
        ServerProcess server(board);
        QProcessEnvironment env = ServerProcess::environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        if (!run.leaksChecked) env = sanitizers::withOption(env, QStringLiteral("detect_leaks=0"));
        server.process.setProcessEnvironment(env);
        server.process.setWorkingDirectory(board.path(QStringLiteral("main")));
        server.process.start(ServerProcess::program(), {});
        ASSERT_TRUE(server.process.waitForStarted(10000));
        ASSERT_TRUE(pumpUntil([&] { return display.shows("ZELK32 - Error"); }, 30000))
            << server.process.readAllStandardError().toStdString();
        // The box holds the start-up: the server has not logged its start.
        EXPECT_EQ(server.process.state(), QProcess::Running);
        EXPECT_FALSE(ServerProcess::loaded(board));

        QElapsedTimer took;
        took.start();
        ASSERT_EQ(::kill(pid_t(server.process.processId()), sig), 0);
        ASSERT_TRUE(server.process.waitForFinished(30000)) << "the box kept the server from ending";
        if (run.timed) {
            EXPECT_LT(took.elapsed(), kEndMs);
        }
        EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(server.process.exitCode(), 0) << server.process.readAllStandardError().toStdString();
        const QList<QByteArray> log = server.log().toLatin1().trimmed().split('\n');
        EXPECT_TRUE(log.last().trimmed().endsWith("--- ZELK32 Unloaded")) << server.log().toStdString();
        EXPECT_FALSE(server.log().contains(QStringLiteral(" Loaded")));
        EXPECT_FALSE(display.shows("ZELK32 - Error"));
    }
}

}  // namespace
