// NETCOM.EXE: runs the board for a telnet caller.
//   NETCOM.EXE /N<node> /H<socket> /S<sleep> /B<buffer> /W<delay> <board command>
// The caller's socket is inherited as descriptor <socket>. The board runs as
// our child and gets its end of a local connection under that same number,
// so the handle written in TCPIP.CFG is the board's line to the caller.
// Between the two: telnet commands from the caller are dropped, the byte 255
// from the board is doubled. When the caller goes, the board's line closes
// and the board ends; when the board ends, the caller is hung up for real
// (shutdown), whoever else still holds a copy of the socket.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/Process.h"
#include "standins/common/Standin.h"
#include "standins/common/Telnet.h"

namespace {

// How long the board may take to end after its caller has gone.
constexpr int kBoardGraceMs = 5000;

enum class Read { Data, Nothing, Closed };

Read readSome(int fd, QByteArray& into, int max) {
    QByteArray buf(max, '\0');
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), size_t(max));
        if (n > 0) {
            into = buf.left(n);
            return Read::Data;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Read::Nothing;
        return Read::Closed;
    }
}

}  // namespace

int main(int argc, char** argv) {
    standin::prepareProcess();
    const QStringList args = standin::arguments(argc, argv);
    QCoreApplication app(argc, argv);

    QString node, handle, buffer;
    int i = 0;
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!a.startsWith(QLatin1Char('/'))) break;
        QString v;
        if (standin::switchValue(a, QLatin1Char('N'), v)) node = v;
        else if (standin::switchValue(a, QLatin1Char('H'), v)) handle = v;
        else if (standin::switchValue(a, QLatin1Char('B'), v)) buffer = v;
        // /S and /W tune the DOS driver's timing; nothing to tune here.
    }
    const QString board = args.mid(i).join(QLatin1Char(' '));
    bool ok = false;
    const int sock = handle.toInt(&ok);
    struct stat st;
    if (!ok || sock < 0 || ::fstat(sock, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "NETCOM: /H%s is not the caller's socket.\r\n", qPrintable(handle));
        return 1;
    }
    if (board.isEmpty()) {
        std::fprintf(stderr, "NETCOM: no board command.\r\n");
        ::shutdown(sock, SHUT_RDWR);
        return 1;
    }
    int chunk = buffer.toInt();
    if (chunk < 64) chunk = 4096;
    if (chunk > 65536) chunk = 65536;

    // The board gets its own line, never the caller's socket itself.
    ::fcntl(sock, F_SETFD, FD_CLOEXEC);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "NETCOM: no line for the board.\r\n");
        ::shutdown(sock, SHUT_RDWR);
        return 1;
    }
    plat::StartOptions o;
    o.commandLine = board;
    o.console = plat::ConsoleMode::Shared;
    o.inheritHandles = true;
    o.pass = {plat::FdPass{pair[1], sock}};
    const plat::StartedProcess started = plat::startProcess(o);
    ::close(pair[1]);
    if (!started.ok()) {
        std::fprintf(stderr, "NETCOM: %s\r\n", qPrintable(started.error));
        ::close(pair[0]);
        ::shutdown(sock, SHUT_RDWR);
        return 1;
    }
    const int line = pair[0];
    const int boardEnd = int(::syscall(SYS_pidfd_open, pid_t(started.pid), 0));

    standin::TelnetFilter telnet;
    bool callerGone = false;
    for (;;) {
        pollfd fds[3] = {{sock, POLLIN, 0}, {line, POLLIN, 0}, {boardEnd, POLLIN, 0}};
        const int n = ::poll(fds, boardEnd >= 0 ? 3 : 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) {
            QByteArray data;
            const Read r = readSome(line, data, chunk);
            if (r == Read::Closed) break;  // the board has hung up
            if (r == Read::Data && !standin::writeAll(sock, standin::TelnetFilter::toCaller(data))) {
                callerGone = true;
                break;
            }
        }
        if (fds[0].revents) {
            QByteArray data;
            const Read r = readSome(sock, data, chunk);
            if (r == Read::Closed) {
                callerGone = true;
                break;
            }
            if (r == Read::Data) {
                const QByteArray clean = telnet.fromCaller(data);
                if (!clean.isEmpty() && !standin::writeAll(line, clean)) break;
            }
        }
        if (boardEnd >= 0 && fds[2].revents) {
            // The board has ended: pass on what it left on its line, then hang up.
            ::fcntl(line, F_SETFL, ::fcntl(line, F_GETFL) | O_NONBLOCK);
            QByteArray data;
            while (readSome(line, data, chunk) == Read::Data)
                if (!standin::writeAll(sock, standin::TelnetFilter::toCaller(data))) break;
            break;
        }
    }

    // Hang up the caller, and take the board's line away so it notices.
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    ::shutdown(line, SHUT_RDWR);
    int code = plat::waitProcess(started.pid, kBoardGraceMs);
    if (code < 0 && plat::isProcessAlive(started.pid)) {
        KillProcessTree(qint32(started.pid), false);
        code = plat::waitProcess(started.pid, kBoardGraceMs);
    }
    ::close(line);
    if (boardEnd >= 0) ::close(boardEnd);
    return callerGone ? 0 : (code < 0 ? 0 : code);
}
