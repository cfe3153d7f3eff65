#pragma once
// A real ZELK32 process on a ServerBoard, headless, with raw callers on
// 127.0.0.1 for the tests that drive it from outside.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shared/RecordsStatus.h"
#include "tests/common/ServerBoard.h"

struct ServerProcess {
    explicit ServerProcess(ServerBoard& b) : board(b) {}
    ~ServerProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // The environment of a headless server a test starts: offscreen, no
    // display, the test's programs, callers taken a moment after the start
    // rather than a second, and the clock and scripted answers the test
    // gives (none by default).
    static QProcessEnvironment environment(const QString& answers = {}, const QString& clock = {}) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        e.remove(QStringLiteral("ZELK_CLOCK"));
        e.remove(QStringLiteral("ZELK_TEST_ANSWERS"));
        e.insert(QStringLiteral("ZELK_BIN"), ServerBoard::binDir());
        e.insert(QStringLiteral("ZELK_FIRST_TICK"), QStringLiteral("50"));
        if (!answers.isEmpty()) e.insert(QStringLiteral("ZELK_TEST_ANSWERS"), answers);
        if (!clock.isEmpty()) e.insert(QStringLiteral("ZELK_CLOCK"), clock);
        return e;
    }
    static QString program() { return ServerBoard::binDir() + QStringLiteral("/ZELK32"); }
    static bool loaded(const ServerBoard& board) {
        return board.read(QStringLiteral("main/ZELK32.LOG")).contains("--- ZELK32 v3.0.060711 Loaded");
    }

    // Starts `process` as the server of `board`; true once the server has
    // logged its start.
    static bool startIn(QProcess& process, ServerBoard& board, const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(board.path(QStringLiteral("main")));
        process.start(program(), {});
        return process.waitForStarted(10000) && pumpUntil([&] { return loaded(board); }, 15000);
    }

    // Starts the server; true once it has logged its start.
    bool start(const QString& answers = {}) { return startIn(process, board, environment(answers)); }
    QString log() const { return QString::fromLatin1(board.read(QStringLiteral("main/ZELK32.LOG"))); }
    // The server's resident memory in kilobytes; 0 when it cannot be read.
    qint64 residentKB() const {
        QFile f(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }
    QString nodeStatus(qint16 node) const {
        qint16 flag = 0;
        return GetNode(node, flag).status;
    }

    ServerBoard& board;
    QProcess process;
};

// A caller on a plain non-blocking socket, driven by the test's own loop.
struct RawCaller {
    int fd = -1;
    QByteArray got;
    bool closed = false;

    explicit RawCaller(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    ~RawCaller() { hangUp(); }
    RawCaller(const RawCaller&) = delete;
    RawCaller& operator=(const RawCaller&) = delete;

    // Reads what has arrived; `keep` false drops it (counting only).
    qint64 read(bool keep = true) {
        qint64 total = 0;
        char buf[65536];
        while (fd >= 0 && !closed) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                if (keep) got.append(buf, n);
                total += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            break;
        }
        return total;
    }
    // Sends what the connection takes now; the count sent.
    qint64 sendSome(const char* data, qint64 size) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_DONTWAIT | MSG_NOSIGNAL);
        return n > 0 ? n : 0;
    }
    // Waits up to `ms` for something to read.
    void waitReadable(int ms) const {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, ms);
    }
    // Reads until `text` has arrived, the line closes or `ms` have passed.
    bool readUntil(const QByteArray& text, int ms) {
        QDeadlineTimer deadline(ms);
        while (!got.contains(text) && !closed && !deadline.hasExpired()) {
            waitReadable(int(qMin<qint64>(50, deadline.remainingTime())));
            read();
        }
        return got.contains(text);
    }
    void hangUp() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};
