#pragma once
// A throw-away board for the server's tests: the board of TempBoard with
// MAIN.CFG and ZELK32.CFG, the stand-in programs linked into its main
// directory, and a private window registry and lock folder so that tests
// running side by side never see each other's node windows or server copy.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <random>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "server/core/ConsoleHooks.h"
#include "server/core/ServerConfig.h"
#include "shared/RecordsStatus.h"
#include "shared/RecordsCore.h"
#include "tests/common/RuntimeFolder.h"
#include "tests/common/TempBoard.h"

// The six option commands the server sends every caller, in order.
inline const QByteArray kNegotiation("\xFF\xFD\x03\xFF\xFB\x03\xFF\xFE\x01\xFF\xFB\x01\xFF\xFC\x22\xFF\xFC\x24", 18);

class ServerBoard : public TempBoard {
public:
    ServerBoard() { writeMainCfg(); }
    // The board's programs end before the runtime folder goes, which they
    // write as well.
    ~ServerBoard() {
        endProcesses();
        endProcessesIn(runtime_.path());
    }
    ServerBoard(const ServerBoard&) = delete;
    ServerBoard& operator=(const ServerBoard&) = delete;

    QString runtimeDir() const { return runtime_.path(); }

    MainCfg mainCfg(qint16 nodes = 4) const {
        MainCfg m = rec::freshRecord<MainCfg>();
        m.bbsname = QStringLiteral("Test Board");
        m.sysopname = QStringLiteral("Sysop");
        m.maxchannelno = nodes;
        m.netlowtime = QStringLiteral("00:00");
        m.nethightime = QStringLiteral("00:00");
        m.maintdate = QStringLiteral("261214");
        return m;
    }
    void writeMainCfg(const MainCfg& m) const { write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(m)); }
    void writeMainCfg() const { writeMainCfg(mainCfg()); }

    // Server settings for tests: four telnet nodes from 1 on a free port,
    // node windows shown normally, no scheduled jobs.
    static Zelk32Cfg serverCfg() {
        Zelk32Cfg c = defaultZelk32Cfg();
        c.telnetport = qint16(freePort());
        c.maxconnections = 4;
        c.runminimized = 0;
        c.dailymaint = 0;
        c.networktossing = 0;
        c.updatetype = 0;
        c.monitortimezone = 0;
        c.pathchecked = 1;
        c.maxlogsize = 0;
        return c;
    }
    void writeServerCfg(const Zelk32Cfg& c) const {
        write(QStringLiteral("main/ZELK32.CFG"), rec::encodeRecord(c));
    }

    // Links the stand-ins of the build into the main directory, where the
    // node batch file names them.
    void linkStandins() const {
        const QString bin = binDir();
        for (const char* name : {"CMD.EXE", "NETFOSS.COM", "NETCOM.EXE", "PCANSI.COM", "BBS.EXE"})
            QFile::link(bin + QLatin1Char('/') + QLatin1String(name), path(QStringLiteral("main"), QLatin1String(name)));
    }

    // A board ready for a real server: the stand-ins linked, an empty timed
    // events file (start-up reads it), the server settings written and nodes
    // 0 to 4 idle. Returns the settings written.
    Zelk32Cfg prepareForServer() const {
        linkStandins();
        write(QStringLiteral("main/EVENTS.CFG"), QByteArray());
        const Zelk32Cfg c = serverCfg();
        writeServerCfg(c);
        for (qint16 n = 0; n <= 4; ++n) {
            qint16 flag = 0;
            PutControlDat(n, idleNode(0), flag);
        }
        return c;
    }

    // The folder of the built programs: ZELK_BIN, else this test's own
    // folder, where the build puts every program.
    static QString binDir() {
        const QString bin = qEnvironmentVariable("ZELK_BIN");
        return bin.isEmpty() ? QCoreApplication::applicationDirPath() : bin;
    }

    // A port for a server a test starts: one the system never hands out by
    // itself (below its range for outgoing connections and for port 0), so
    // that no caller's socket of a test running beside this one takes it
    // between this probe and the server's listen; drawn at random among
    // them, the first free one that no other test process has claimed.
    // A test's server comes and goes on its port (a row of a table each, a
    // restart), and between two of them the port is free: another test
    // process drawing it then would take it, and its callers would reach the
    // other's server. So each port handed out is claimed for the rest of
    // this process's life, by a name of the system's abstract socket
    // namespace ("zelk-test-port-<n>"): nothing on disk, let go when the
    // process ends however it ends.
    static quint16 freePort() {
        int systemLow = 32768;
        QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        if (range.open(QIODevice::ReadOnly)) systemLow = range.readAll().simplified().split(' ').value(0).toInt();
        const int from = 10000, to = std::min(systemLow, 32768) - 1;
        thread_local std::mt19937 draw{std::random_device{}()};
        for (int i = 0; i < 400 && to > from; ++i) {
            const quint16 port = quint16(std::uniform_int_distribution<int>(from, to)(draw));
            const int claim = claimPort(port);
            if (claim == -1) continue;
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port)) return port;  // the claim stays with the process
            if (claim >= 0) ::close(claim);
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Claims `port` for this process (see freePort): the claim's descriptor,
    // -1 when another test process, or this one, claimed it already, -2 when
    // no claim can be made here (the probe alone decides).
    static int claimPort(quint16 port) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -2;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = "zelk-test-port-" + QByteArray::number(port);
        std::memcpy(a.sun_path + 1, name.constData(), size_t(name.size()));
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0) return fd;
        const int why = errno;
        ::close(fd);
        return why == EADDRINUSE ? -1 : -2;
    }

private:
    QTemporaryDir runtime_;
    // The programs started meanwhile keep their runtime files in the
    // board's folder. The variables are put back when the board goes, so
    // that a later test of the same process never starts a program on a
    // folder that is gone (which the program would make again, and leave).
    RuntimeFolder runtimeEnv_{runtime_.path()};
};

// Lets events run until the condition holds or `ms` have passed. The
// default is generous: a busy machine may take long, and a condition that
// holds ends the wait at once.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Reads a caller's socket until the server's negotiation has arrived (true)
// or the server has hung up without taking the call (false). A call that is
// taken can be answered late on a busy machine: it is not given up before
// `ms` have passed.
inline bool readNegotiation(QTcpSocket& s, QByteArray& got, int ms = 30000) {
    QDeadlineTimer deadline(ms);
    while (!got.contains(kNegotiation) && !deadline.hasExpired()) {
        if (!s.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
            s.state() != QAbstractSocket::ConnectedState)
            break;
        got += s.readAll();
    }
    got += s.readAll();
    return got.contains(kNegotiation);
}

// Console hooks that note each call by name, in order.
class RecordingHooks : public ConsoleHooks {
public:
    explicit RecordingHooks(QStringList* calls) : calls_(calls) {}
    void LoadShortcuts() override { note("LoadShortcuts"); }
    void CheckInstalledPrograms() override { note("CheckInstalledPrograms"); }
    void SetMainCaption() override { note("SetMainCaption"); }
    void SetStartLabel() override { note("SetStartLabel"); }
    void RefreshStatus() override { note("RefreshStatus"); }
    int AddIcon(const QString& tip, int icon) override { note("AddIcon " + tip + " " + QString::number(icon)); return 1; }
    int ModifyIcon(const QString& tip, int icon) override { note("ModifyIcon " + tip + " " + QString::number(icon)); return 1; }
    int RemoveIcon() override { note("RemoveIcon"); return 1; }
    void SetTrayStateEntries(bool a, bool b, bool c) override {
        note(QStringLiteral("Tray %1%2%3").arg(int(a)).arg(int(b)).arg(int(c)));
    }
    void CheckStats() override { note("CheckStats"); }
    void TossNetworkMail() override { note("TossNetworkMail"); }
    void UpdateLodestar() override { note("UpdateLodestar"); }
    void RunStartupPrograms() override { note("RunStartupPrograms"); }
    void RunEvents() override { note("RunEvents"); }
    void CheckTimeZone() override { note("CheckTimeZone"); }
    bool ShowTextDisplay(const QString& caption, const QString&) override {
        note("ShowTextDisplay " + caption);
        return true;
    }

private:
    void note(const QString& s) { calls_->append(s); }
    QStringList* calls_;
};
