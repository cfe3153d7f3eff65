// The road of one telnet connection: from the listening socket's request to
// a started node, or to one of the refusals.
#include <QApplication>
#include <QLocale>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <exception>
#include <memory>

#include <unistd.h>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/core/AcceptedSocket.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/IpCheck.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeSetup.h"
#include "server/core/NodeStart.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "server/core/TelnetNegotiation.h"
#include "shared/CommonFunctions.h"
#include "shared/ReadableFiles.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/HostName.h"
#include "shared/NetLookup.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace {

const QString kForm = QStringLiteral("frmMain");
constexpr char ESC = 27;

QString clockText() { return QLocale::c().toString(plat::Clock::time(), QStringLiteral("HH:mm:ss")); }

void yield() { QCoreApplication::processEvents(); }

QByteArray banner() {
    const char line = char(0xC4);  // a horizontal line in code page 437
    QByteArray b;
    b += ESC;
    b += "[2J";
    b += ESC;
    b += "[1;1H";
    b += ESC;
    b += "[0;1m";
    b += QByteArray(2, line);
    b += ESC;
    b += "[0m";
    b += QByteArray(2, line);
    b += ESC;
    b += "[1;30m";
    b += line;
    b += ESC;
    b += "[36mZELK32 ";
    b += ESC;
    b += "[0;36mv";
    b += plat::toCp1252(ProgramVersion);
    b += " - The Zelkboard telnet server";
    b += ESC;
    b += "[0m\r\n";
    return b;
}

// Seconds since midnight of an "HH:MM" text (normalised on reading).
int secondsOf(const QString& hhmm) {
    const QStringList p = hhmm.trimmed().split(QLatin1Char(':'));
    return p.value(0).toInt() * 3600 + p.value(1).toInt() * 60;
}

bool inNetworkOnlyTime() {
    const QString low = MainConfig.netlowtime.trimmed(), high = MainConfig.nethightime.trimmed();
    if (low == QLatin1String("00:00") || high == QLatin1String("00:00")) return false;
    const QTime t = plat::Clock::time();
    const int now = t.hour() * 3600 + t.minute() * 60 + t.second();
    return secondsOf(low) <= now && now < secondsOf(high);
}

// The refusal text: the text directory's file when it holds more than
// blanks, else the built-in text with the board's name.
QByteArray refusalText(const QString& file, const QString& sentence) {
    const QString text = ReadFileApi(dataFile(BoardDir::Txt, file));
    if (!text.trimmed().isEmpty()) return plat::toCp1252(text) + "\r\n";
    return plat::toCp1252(QStringLiteral("You have reached ") + MainConfig.bbsname.trimmed() +
                          QStringLiteral(".\r\n") + sentence + QStringLiteral("\r\n"));
}

// The reasons of the refusals told since a node last started. Each caller's
// refusal is an event of its own (the debug pane, the event log); its reason,
// the same at every call while the fault stands, goes to the error log
// once, and again after a node has started.
QSet<QString>& refusalsTold() {
    static QSet<QString> told;
    return told;
}

void tellRefusal(const QString& procedure, const QString& error) {
    const QString key = QStringLiteral("refuse a call: ") + error;
    if (tellOnce(false, key, procedure, kForm, error)) refusalsTold().insert(key);
}

void nodeStarted() {
    for (const QString& key : std::as_const(refusalsTold())) tellOnce(true, key, QString(), QString(), QString());
    refusalsTold().clear();
}

const QString kOutOfService = QStringLiteral("serve callers with");

// Whether node `n`'s own files let it take a caller. A node whose files are
// damaged is out of service: said once (the error log, the debug pane and
// the event log, naming the file), until its files serve again.
bool nodeInService(qint16 n) {
    const NodeDamage damage = judgeNodeFiles(n);
    if (damage.none()) {
        if (faultsTold())
            for (const QString& file : nodeFiles(n)) tellFileOnce(true, kOutOfService, file, {}, {}, {});
        return true;
    }
    if (tellFileOnce(false, kOutOfService, damage.file, QStringLiteral("GetFreeSocket"), kForm,
                     QStringLiteral("Node %1 is out of service: ").arg(n) + damage.reason)) {
        DebugText(clockText() + QStringLiteral(" : Node %1 Out Of Service: ").arg(n) + damage.reason);
        Zelk32Log(QStringLiteral("(%1) Node Out Of Service: ").arg(n) + damage.reason);
    }
    return false;
}

void invalidSession(qint16 n, AcceptedSocket& sock, const QString& error) {
    DebugText(clockText() + QStringLiteral(" : Connection Refused (Invalid Session) [%1]").arg(n));
    Zelk32Log(QStringLiteral("(%1) Connection Refused (Invalid Session) [").arg(n) + sock.remoteAddress() +
              QStringLiteral("]"));
    tellRefusal(QStringLiteral("sckListen_ConnectionRequest"), error);
    sock.close();
}

// Frees the accept lock when the path for one caller is done, whichever way
// it ends: the next caller waiting in the listen queue is taken at once.
struct LockRelease {
    ~LockRelease() { ConnectingNode = 0; }
};

// A caller whose host name is being looked up. The node stays the caller's
// meanwhile; should the call never be handed on (the window closing first),
// the node is given back and the connection closed.
struct PendingCall {
    PendingCall(int fd, qint16 node) : sock(fd), node(node) { NegotiatingNodes.insert(node); }
    ~PendingCall() {
        if (!handedOn) NegotiatingNodes.remove(node);
    }
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    AcceptedSocket sock;
    qint16 node;
    bool handedOn = false;
};

}  // namespace

bool frmMain::OpenListenPort() {
    sckListen->close();
    const quint16 port = quint16(ServerConfig.telnetport);
    if (sckListen->listen(QHostAddress::AnyIPv4, port)) return true;
    ui::error(this, QStringLiteral("ZELK32 - Error"), listenFailureText(sckListen->errorNumber(), port));
    ErrorLog(QStringLiteral("OpenListenPort"), ProgramVersion, kForm,
             QStringLiteral("Port %1: ").arg(port) + sckListen->errorString());
    // Nobody can see a server without a display: one that takes no callers
    // ends, so that whoever started it sees that it did not run. Outside the
    // start-up (which ends itself) the shut-down follows this handler.
    if (endsWithoutListener_) {
        exitStatus_ = ExitNoListener;
        refusal_ = QStringLiteral("without its listen port the server takes no callers; it ends.");
        if (!loading_)
            QTimer::singleShot(0, this, [this] {
                trapToLog(QStringLiteral("OpenListenPort"), kForm, [this] {
                    if (!unloaded_ && Form_QueryUnload(CloseFrom::NoListener)) Form_Unload();
                });
            });
    }
    return false;
}

quint16 frmMain::listenPort() const { return sckListen->isListening() ? sckListen->serverPort() : 0; }

qint16 frmMain::GetFreeSocket() {
    const int first = ServerConfig.startnode;
    const int last = int(ServerConfig.startnode) + int(ServerConfig.maxconnections) - 1;
    qint16 failedBefore = 0;
    for (int n = first; n <= last; ++n) {
        if (NegotiatingNodes.contains(qint16(n)) || NodeWindowHandle(qint16(n)) != 0) continue;
        // A node is free only when its tracking file is missing: one that is
        // there runs; one that cannot be looked at, read or removed may, and
        // is damage.
        QString unreadable;
        const BoardFile tracked = boardFileState(trackingFile(n), unreadable);
        if (tracked == BoardFile::Present && judgeTrackingFile(qint16(n)).none()) continue;
        if (!nodeInService(qint16(n))) continue;
        // One whose last start failed serves when no other is free.
        if (failedStarts_.contains(qint16(n))) {
            if (failedBefore == 0) failedBefore = qint16(n);
            continue;
        }
        return qint16(n);
    }
    return failedBefore;
}

void frmMain::greetCaller(AcceptedSocket& sock, qint16 n, const QString& handle, const QString& address,
                          const QString& host) {
    const QString rule(40, QLatin1Char('-'));
    BbsLog(rule);
    BbsLog(QStringLiteral("ZELK32 Telnet Connection"));
    BbsLog(QStringLiteral("CH %1 ").arg(n) + clockText() + QStringLiteral(" - Telnet Login IP: ") +
           sock.remoteAddress() + QStringLiteral(" Hostname: ") + host);
    BbsLog(rule);
    if (ServerConfig.autoconfig == 1) ConfigureNode(n);
    NegotiateTelnet(sock, n, handle, address, host);
}

void frmMain::lookUpHostName(AcceptedSocket& sock, qint16 n, const QString& handle, const QString& address) {
    // The name server may be slow or never answer: the lookup runs beside
    // the loop, and the next caller is taken meanwhile.
    auto call = std::make_shared<PendingCall>(sock.release(), n);
    HostNameLookup::start(address, HostLookupLimitMs, this, [this, call, handle, address](const QString& name) {
        const qint16 node = call->node;
        AcceptedSocket& line = call->sock;
        try {
            if (ServerState == StateUnloading) return line.close();
            QString host = name.trimmed();
            if (host.isEmpty()) host = QStringLiteral("Unable to resolve.");
            QString error;
            if (!line.send(plat::toCp1252(host) + "\r\n", error)) return invalidSession(node, line, error);
            yield();
            greetCaller(line, node, handle, address, host);
            call->handedOn = true;  // the negotiation holds the node now
        } catch (const std::exception& e) {
            invalidSession(node, line, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            invalidSession(node, line, QStringLiteral("Unknown error"));
        }
    });
}

void frmMain::NegotiateTelnet(AcceptedSocket& s, qint16 node, const QString& handle, const QString& address,
                              const QString& host) {
    NegotiatingNodes.insert(node);
    auto* call = new TelnetNegotiation(s.release(), this);
    call->onDone = [this, node, handle, address, host](TelnetNegotiation& c) {
        finishCall(c, node, handle, address, host);
    };
    QString error;
    if (!call->start(error)) {
        tellRefusal(QStringLiteral("NegotiateTelnet"), error);
        finishCall(*call, node, handle, address, host);
    }
}

void frmMain::finishCall(TelnetNegotiation& call, qint16 n, const QString& handle, const QString& address,
                         const QString& host) {
    AcceptedSocket& sock = call.socket();
    try {
        if (ServerState == StateUnloading) {
            // The server is going: no node is started any more.
            sock.close();
        } else if (call.lineBroken()) {
            invalidSession(n, sock, QStringLiteral("The caller's telnet command did not end"));
        } else if (!CheckNodeDir(n)) {
            failedStarts_.insert(n);
            invalidSession(n, sock, QStringLiteral("The node directory cannot be made: ") + nodeDir(n));
        } else if (!WriteTcpCfg(handle, n, address, host)) {
            failedStarts_.insert(n);
            invalidSession(n, sock, QStringLiteral("TCPIP.CFG cannot be written for node %1").arg(n));
        } else {
            QString error;
            bool started = false;
            {
                // The watcher must not see the node half-started; its ticks
                // are dropped meanwhile but keep their pace, so that callers
                // coming one after another do not put off freeing the nodes
                // that have ended.
                const QSignalBlocker watcherAside(&Timer2);
                started = RunBbs(n, sock.handle(), error);
            }
            if (started) {
                failedStarts_.remove(n);
                nodeStarted();
                nodeInUse(n);
                watchNode(n);
            }
            else {
                failedStarts_.insert(n);
                invalidSession(n, sock, error);
            }
            // The node's process holds its own copy now; ours goes without
            // hanging up the caller.
            sock.close();
        }
    } catch (const std::exception& e) {
        invalidSession(n, sock, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        invalidSession(n, sock, QStringLiteral("Unknown error"));
    }
    NegotiatingNodes.remove(n);
    call.deleteLater();
}

void frmMain::sckListen_ConnectionRequest(qintptr fd) {
    // While the lock is held the listener leaves callers in the queue; one
    // that comes while the server is stopped or going is closed unanswered.
    if (!((ServerState == StateOnline || ServerState == StateOffline) && ConnectingNode <= 0)) {
        ::close(int(fd));
        return;
    }
    Timer1.stop();
    ConnectingNode = 101;
    const LockRelease release;
    qint16 n = 0;
    AcceptedSocket sock{int(fd)};
    QString address;
    QString failure;

    auto invalidSession = [&](const QString& error) {
        ::invalidSession(n, sock, error);
        Timer1.start();
    };

    auto refuse = [&](const QString& reason, const QString& file, const QString& sentence) {
        DebugText(clockText() + QStringLiteral(" : Connection Refused (") + reason + QStringLiteral(")"));
        Zelk32Log(QStringLiteral("(%1) Connection Refused (").arg(n) + reason + QStringLiteral(") [") + address +
                  QStringLiteral("]"));
        QString error;
        if (!sock.send(refusalText(file, sentence), error)) return invalidSession(error);
        yield();
        sock.close();
        Timer1.start();
    };

    try {
        n = GetFreeSocket();
        if (n > 0) ConnectingNode = n;
        yield();
        const QString handle = QString::number(sock.handle());
        address = sock.remoteAddress().trimmed();
        if (address.isEmpty()) return invalidSession(QStringLiteral("The caller's address cannot be read"));

        const IpVerdict ip = CheckUserIp(address);
        if (ip != IpVerdict::Admitted) {
            // The caller gets nothing either way; the sysop is told which
            // it was: an address the list refuses, or a list that could
            // not be read (its reason is in the error log).
            const QString reason =
                ip == IpVerdict::Blocked ? QStringLiteral("Blocked IP") : QStringLiteral("IP List Cannot Be Read");
            DebugText(clockText() + QStringLiteral(" : Connection Refused (") + reason + QStringLiteral(") [") + address +
                      QStringLiteral("]"));
            Zelk32Log(QStringLiteral("(%1) Connection Refused (").arg(n) + reason + QStringLiteral(") [") + address +
                      QStringLiteral("]"));
            sock.close();
            Timer1.start();
            return;
        }
        if (ServerState == StateOffline)
            return refuse(QStringLiteral("Server Offline"), QStringLiteral("OFFLINE.TXT"),
                          QStringLiteral("The BBS is currently down for maintenance. Please try again later."));
        if (inNetworkOnlyTime())
            return refuse(QStringLiteral("Net Time"), QStringLiteral("NETONLY.TXT"),
                          QStringLiteral("The BBS is currently down for network traffic. Please try again later."));
        if (n == 0)
            return refuse(QStringLiteral("No Available Node"), QStringLiteral("BUSY.TXT"),
                          QStringLiteral("All nodes are currently busy. Please try again later."));

        // Accepted.
        if (ServerConfig.beeponconnect == 1) QApplication::beep();
        DebugText(clockText() + QStringLiteral(" : Node %1 Started By IP ").arg(n) + address);
        Zelk32Log(QStringLiteral("(%1) Connection Accepted [").arg(n) + address + QStringLiteral("]"));
        QString error;
        if (!sock.send(banner(), error)) return invalidSession(error);
        yield();
        if (ServerConfig.resolvehostname == 1) {
            QByteArray ask;
            ask += ESC;
            ask += "[1;30mResolving Hostname... ";
            ask += ESC;
            ask += "[0m";
            if (!sock.send(ask, error)) return invalidSession(error);
            yield();
            Timer1.start();
            lookUpHostName(sock, n, handle, address);
            return;
        }
        // The negotiation and the node start follow on their own; the next
        // caller need not wait for them.
        Timer1.start();
        greetCaller(sock, n, handle, address, QStringLiteral("Unknown"));
    } catch (const std::exception& e) {
        invalidSession(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        invalidSession(QStringLiteral("Unknown error"));
    }
}
