// NETCOM.EXE: runs the board for a telnet caller.
//   NETCOM.EXE /N<node> /H<socket> /S<sleep> /B<buffer> /W<delay> <board command>
// The caller's socket is inherited as descriptor <socket>. The board runs as
// our child and gets its end of a local connection under that same number,
// so the handle written in TCPIP.CFG is the board's line to the caller.
// Between the two: telnet commands from the caller are dropped (a caller
// whose sub-negotiation never ends is hung up), the byte 255 from the board
// is doubled. When the caller goes, the board's line closes
// and the board ends; when the board ends, the caller is hung up for real
// (shutdown), whoever else still holds a copy of the socket.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "platform/posix/Telnet.h"
#include "standins/core/Io.h"
#include "standins/core/Switches.h"

namespace {

// How long the board may take to end after its caller has gone.
constexpr int kBoardGraceMs = 5000;
// How long a side may refuse the bytes waiting for it before the call is
// given up.
constexpr int kGiveUpMs = 30000;
// The most kept for a side that does not take its bytes yet: beyond it the
// other side is not read until this side has taken some.
constexpr size_t kHeldMax = 256 * 1024;

// Milliseconds since the last restart.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() { start_ = std::chrono::steady_clock::now(); }
    long long elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    std::chrono::steady_clock::time_point start_;
};

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes what it can of `held` without waiting; false when the descriptor failed.
bool writeSome(int fd, std::string& held, Stopwatch& stuck) {
    while (!held.empty()) {
        const ssize_t n = ::send(fd, held.data(), held.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            held.erase(0, size_t(n));
            stuck.restart();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    stuck.restart();
    return true;
}

// Moves bytes between the caller and the board, both ways at once, until
// the caller or the board goes. Never waits on one side while the other has
// something: what a side cannot take yet is kept for it, and a side that has
// much waiting for the other is not read until the other has taken some.
// True when the call ended on the caller's side.
bool bridge(int sock, int line, int boardEnd, int chunk) {
    setNonBlocking(sock);
    setNonBlocking(line);
    plat::posix::TelnetFilter telnet;
    std::string toBoard, toCaller;
    Stopwatch boardStuck, callerStuck;
    bool callerClosing = false;  // the caller has sent its last byte
    bool boardGone = false;
    std::string buf(size_t(chunk), '\0');

    for (;;) {
        // A side that is gone is no longer watched.
        pollfd fds[3] = {{sock, 0, 0}, {boardGone ? -1 : line, 0, 0}, {boardGone ? -1 : boardEnd, POLLIN, 0}};
        fds[0].events = POLLRDHUP;
        if (toBoard.size() < kHeldMax || callerClosing) fds[0].events |= POLLIN;
        if (!toCaller.empty()) fds[0].events |= POLLOUT;
        if (!boardGone && toCaller.size() < kHeldMax) fds[1].events |= POLLIN;
        if (!toBoard.empty()) fds[1].events |= POLLOUT;
        // The give-up timer runs while a side holds bytes it does not take.
        int wait = -1;
        if (!toCaller.empty()) wait = int(std::max<long long>(0, kGiveUpMs - callerStuck.elapsed()));
        if (!toBoard.empty()) {
            const int w = int(std::max<long long>(0, kGiveUpMs - boardStuck.elapsed()));
            wait = wait < 0 ? w : std::min(wait, w);
        }
        const int n = ::poll(fds, boardEnd >= 0 ? 3 : 2, wait);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }

        // From the caller. After its hang-up what it sent before is still
        // read to the end (the system holds at most its buffer of it).
        if (fds[0].revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) {
            if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) callerClosing = true;
            const ssize_t got = ::recv(sock, buf.data(), size_t(chunk), MSG_DONTWAIT);
            if (got > 0) {
                toBoard += telnet.fromCaller(std::string_view(buf).substr(0, size_t(got)));
                // A sub-negotiation without end is no telnet client: the
                // caller is hung up, and nothing more of it is read.
                if (telnet.broken()) {
                    Stopwatch t;
                    writeSome(line, toBoard, t);
                    return true;
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // The caller has gone; what it typed last still reaches the
                // board only if the board takes it at once.
                Stopwatch t;
                writeSome(line, toBoard, t);
                return true;
            }
        }
        // From the board.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(line, buf.data(), size_t(chunk), MSG_DONTWAIT);
            if (got > 0)
                toCaller += plat::posix::TelnetFilter::toCaller(std::string_view(buf).substr(0, size_t(got)));
            else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                boardGone = true;
        }
        if (boardEnd >= 0 && (fds[2].revents & POLLIN)) {
            // The board has ended: what it left on its line still goes out.
            while (toCaller.size() < kHeldMax) {
                const ssize_t got = ::recv(line, buf.data(), size_t(chunk), MSG_DONTWAIT);
                if (got <= 0) break;
                toCaller += plat::posix::TelnetFilter::toCaller(std::string_view(buf).substr(0, size_t(got)));
            }
            boardGone = true;
        }
        if (!writeSome(sock, toCaller, callerStuck)) return true;
        if (!boardGone && !writeSome(line, toBoard, boardStuck)) boardGone = true;
        if (boardGone) {
            toBoard.clear();
            if (toCaller.empty()) return false;
        }
        if (!toCaller.empty() && callerStuck.elapsed() >= kGiveUpMs) return true;   // the caller takes nothing
        if (!toBoard.empty() && boardStuck.elapsed() >= kGiveUpMs) return false;    // the board takes nothing
    }
}

}  // namespace

int main(int argc, char** argv) {
    standin::prepareProcess();

    std::string node, handle, buffer;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '/') break;
        std::string v;
        if (standin::switchValue(a, 'N', v)) node = v;
        else if (standin::switchValue(a, 'H', v)) handle = v;
        else if (standin::switchValue(a, 'B', v)) buffer = v;
        // /S and /W tune the DOS driver's timing; nothing to tune here.
    }
    std::string board;
    for (; i < argc; ++i) board += (board.empty() ? "" : " ") + std::string(argv[i]);
    long sock = -1;
    const bool ok = plat::posix::toInt(handle, sock);
    struct stat st;
    if (!ok || sock < 0 || ::fstat(int(sock), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr, "NETCOM: /H%s is not the caller's socket.\r\n", handle.c_str());
        return 1;
    }
    if (board.empty()) {
        std::fprintf(stderr, "NETCOM: no board command.\r\n");
        ::shutdown(int(sock), SHUT_RDWR);
        return 1;
    }
    long chunk = 0;
    if (!plat::posix::toInt(buffer, chunk) || chunk < 64) chunk = 4096;
    if (chunk > 65536) chunk = 65536;

    // The board gets its own line, never the caller's socket itself.
    ::fcntl(int(sock), F_SETFD, FD_CLOEXEC);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::fprintf(stderr, "NETCOM: no line for the board.\r\n");
        ::shutdown(int(sock), SHUT_RDWR);
        return 1;
    }
    plat::posix::StartOptions o;
    o.commandLine = board;
    o.inheritHandles = true;
    o.pass = {plat::posix::FdPass{pair[1], int(sock)}};
    const plat::posix::Started started = plat::posix::startProcess(o);
    ::close(pair[1]);
    if (!started.ok()) {
        std::fprintf(stderr, "NETCOM: %s\r\n", started.error.c_str());
        ::close(pair[0]);
        ::shutdown(int(sock), SHUT_RDWR);
        return 1;
    }
    const int line = pair[0];
    const int boardEnd = int(::syscall(SYS_pidfd_open, pid_t(started.pid), 0));
    const bool callerGone = bridge(int(sock), line, boardEnd, int(chunk));

    // Hang up the caller, and take the board's line away so it notices.
    ::shutdown(int(sock), SHUT_RDWR);
    ::close(int(sock));
    ::shutdown(line, SHUT_RDWR);
    int code = plat::posix::waitProcess(started.pid, kBoardGraceMs);
    if (code < 0 && plat::posix::isProcessAlive(started.pid)) {
        plat::posix::killProcessTree(started.pid, false);
        code = plat::posix::waitProcess(started.pid, kBoardGraceMs);
    }
    ::close(line);
    if (boardEnd >= 0) ::close(boardEnd);
    return callerGone ? 0 : (code < 0 ? 0 : code);
}
