// BBS.EXE: a small board in place of the DOS board.
//   BBS.EXE <node> [/AC /B<rate> /H]   a telnet node: the caller's line is the
//                                       handle in <temp>\N<node>\TCPIP.CFG
//   BBS.EXE 0                           the local node: the sysop's keys in,
//                                       the window's screen out
// A telnet node draws on its window's screen what it sends the caller, as a
// board shows the call on its console, and takes the sysop's typing there as
// the caller's.
// It marks its node busy in CONTROL.DAT, greets the caller with the node
// number and address, echoes what is typed (the server told the caller's
// client that the far end echoes) and answers each line with it again, and
// says goodbye on "BYE". It ends
// when the caller's line drops, and ends a call that sends nothing for the
// idle limit (ZELK_IDLE_LIMIT, in seconds; five minutes when unset), telling
// the caller why, so a silent caller does not hold the node. The sysop's keys in its window: F10 boots the
// caller, Shift+F1 opens a chat line, Shift+F10 boots with line noise.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <cstdio>
#include <limits>
#include <utility>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/posix/Settings.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "standins/common/Standin.h"

namespace {

const QString kModule = QStringLiteral("BBS");

constexpr int kDefaultIdleSeconds = 5 * 60;

// The idle limit in seconds: ZELK_IDLE_LIMIT when it is a positive number.
int idleLimitSeconds() {
    return int(plat::posix::numberSetting("ZELK_IDLE_LIMIT", 1, kDefaultIdleSeconds));
}

// "5 minutes", "1 minute", "90 seconds".
QString spanText(int seconds) {
    if (seconds % 60 == 0) {
        const int m = seconds / 60;
        return m == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(m);
    }
    return seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
}

class Board {
public:
    Board(qint16 node, int line, const QString& address, int idleSeconds)
        : node_(node), line_(line), address_(address), idleSeconds_(idleSeconds) {}

    int run() {
        markBusy(QStringLiteral("MAIN"));
        QString name = MainConfig.bbsname.trimmed();
        if (name.isEmpty()) name = QStringLiteral("Zelkboard");
        send(QStringLiteral("\r\nWelcome to %1!\r\nYou are on node %2, calling from %3.\r\n"
                            "Type a line and press Enter; BYE leaves.\r\n")
                 .arg(name)
                 .arg(node_)
                 .arg(address_));
        sinceInput_.start();
        while (!done_) {
            pollfd fds[2];
            int count = 0;
            int lineAt = -1, keysAt = -1;
            if (line_ >= 0) {
                fds[count] = {line_, POLLIN, 0};
                lineAt = count++;
            }
            if (keys_.fd() >= 0 && !keysClosed_) {
                fds[count] = {keys_.fd(), POLLIN, 0};
                keysAt = count++;
            }
            if (count == 0) break;  // neither a caller nor a keyboard
            // Only a caller on a line can be idle; the local console waits
            // for the sysop.
            int wait = -1;
            if (line_ >= 0) {
                const qint64 left = qint64(idleSeconds_) * 1000 - sinceInput_.elapsed();
                if (left <= 0) {
                    idleOut();
                    break;
                }
                wait = int(qMin<qint64>(left, std::numeric_limits<int>::max()));
            }
            const int n = ::poll(fds, nfds_t(count), wait);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (keysAt >= 0 && fds[keysAt].revents) onKeys();
            if (!done_ && lineAt >= 0 && fds[lineAt].revents) onLine();
        }
        leave();
        return 0;
    }

private:
    void send(const QString& text) {
        if (batching_) {
            out_ += text.toLatin1();
            return;
        }
        put(text.toLatin1());
    }

    // To the caller, and to the window's screen.
    void put(const QByteArray& bytes) {
        if (line_ >= 0 && !standin::writeAll(line_, bytes.toStdString())) done_ = true;  // carrier lost
        if (line_ != 1) standin::writeAll(1, bytes.toStdString());
    }

    void markBusy(const QString& activity) {
        qint16 flag = 0;
        Node n = GetNode(node_, flag);
        if (flag != 0) n = rec::freshRecord<Node>();
        n.baudrate = node_ > 0 ? 11520 : 0;
        n.status = QStringLiteral("On Line");
        n.usernumber = 0;
        n.handle = QStringLiteral("Guest");
        n.activity = activity;
        n.date = plat::Clock::today().toString(QStringLiteral("yyMMdd"));
        PutControlDat(node_, n, flag);
    }

    void leave() {
        qint16 flag = 0;
        PutControlDat(node_, idleNode(node_ > 0 ? 11520 : 0), flag);
        if (line_ >= 0) {
            ::shutdown(line_, SHUT_RDWR);
            ::close(line_);
        }
    }

    void idleOut() {
        send(QStringLiteral("\r\n\r\nNothing was typed for %1: the idle time limit is reached. Goodbye!\r\n")
                 .arg(spanText(idleSeconds_)));
        done_ = true;
    }

    void onLine() {
        char buf[1024];
        const ssize_t n = ::read(line_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n <= 0) {  // carrier lost
            done_ = true;
            return;
        }
        sinceInput_.restart();
        // What a whole read brings back goes out in one write, not a write
        // per echoed character.
        batching_ = true;
        for (ssize_t i = 0; i < n && !done_; ++i) typed(QLatin1Char(buf[i]));
        batching_ = false;
        const QByteArray out = std::exchange(out_, {});
        if (!out.isEmpty()) put(out);
    }

    void onKeys() {
        bool closed = false;
        const QList<standin::qt::Keyboard::Press> presses = keys_.read(closed);
        if (closed) keysClosed_ = true;
        for (const standin::qt::Keyboard::Press& p : presses) {
            if (done_) break;
            switch (p.key) {
            case standin::qt::Keyboard::Key::F10:
                send(QStringLiteral("\r\n\r\nThe SysOp has disconnected you. Goodbye!\r\n"));
                done_ = true;
                break;
            case standin::qt::Keyboard::Key::ShiftF10:
                send(lineNoise());
                done_ = true;
                break;
            case standin::qt::Keyboard::Key::ShiftF1:
                markBusy(QStringLiteral("CHAT"));
                send(QStringLiteral("\r\n*** The SysOp is breaking in to chat with you ***\r\n"));
                break;
            case standin::qt::Keyboard::Key::Enter:
                typed(QLatin1Char('\r'));
                break;
            case standin::qt::Keyboard::Key::Backspace:
                typed(QChar(8));
                break;
            case standin::qt::Keyboard::Key::Char:
                typed(p.ch);
                break;
            default:
                break;
            }
        }
    }

    void typed(QChar c) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\n') && lastWasCr_) {
                lastWasCr_ = false;
                return;
            }
            lastWasCr_ = c == QLatin1Char('\r');
            send(QStringLiteral("\r\n"));
            enter();
            return;
        }
        lastWasCr_ = false;
        if (c == QChar(0)) return;
        if (c == QChar(8) || c == QChar(127)) {
            if (!input_.isEmpty()) {
                input_.chop(1);
                send(QStringLiteral("\b \b"));
            }
            return;
        }
        if (c.unicode() < 32 || input_.size() >= 1024) return;
        input_ += c;
        send(QString(c));
    }

    void enter() {
        const QString text = input_;
        input_.clear();
        if (text.trimmed().compare(QLatin1String("BYE"), Qt::CaseInsensitive) == 0) {
            send(QStringLiteral("Goodbye!\r\n"));
            done_ = true;
            return;
        }
        send(QStringLiteral("You typed: ") + text + QStringLiteral("\r\n"));
    }

    static QString lineNoise() {
        QString s = QStringLiteral("\r\n");
        for (int i = 0; i < 80; ++i) s += QChar(QRandomGenerator::global()->bounded(0x21, 0x100));
        return s + QStringLiteral("\r\nNO CARRIER\r\n");
    }

    qint16 node_;
    int line_;
    QString address_;
    int idleSeconds_;
    QElapsedTimer sinceInput_;  // since the caller last sent something
    standin::qt::Keyboard keys_;
    bool keysClosed_ = false;
    bool done_ = false;
    bool lastWasCr_ = false;
    bool batching_ = false;
    QByteArray out_;
    QString input_;
};

// Lines 1 and 2 of the node's TCPIP.CFG: the line's handle and the caller's address.
bool readConnection(qint16 node, int& handle, QString& address) {
    const QString cfg = dataFile(BoardDir::Temp, QStringLiteral("N%1\\TCPIP.CFG").arg(node));
    const plat::WholeFile file = plat::readWholeFile(plat::hostPath(cfg));
    if (!file.ok()) {
        ErrorLog(QStringLiteral("ReadConnection"), ProgramVersion, kModule, QStringLiteral("TCPIP.CFG not found"));
        return false;
    }
    const QList<QByteArray> lines = plat::splitLineBytes(file.bytes);
    bool ok = false;
    handle = lines.value(0).trimmed().toInt(&ok);
    address = QString::fromLatin1(lines.value(1).trimmed());
    struct stat st;
    if (!ok || handle < 0 || ::fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        ErrorLog(QStringLiteral("ReadConnection"), ProgramVersion, kModule,
                 QStringLiteral("No connection on handle %1").arg(QString::fromLatin1(lines.value(0).trimmed())));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    standin::prepareProcess();
    const QStringList args = standin::qt::arguments(argc, argv);
    QCoreApplication app(argc, argv);

    bool ok = false;
    const int node = args.value(0).toInt(&ok);
    if (!ok || node < 0 || node > 100) {
        std::fprintf(stderr, "Usage: BBS.EXE <node> [/AC /B<rate> /H]\r\n");
        return 1;
    }
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    if (flag != 0) {
        std::fprintf(stderr, "BBS: SYSPATHS.CFG cannot be read.\r\n");
        return 1;
    }
    MainConfig = GetMainCfg(flag);

    int line = -1;
    QString address = QStringLiteral("the local console");
    if (node > 0 && !readConnection(qint16(node), line, address)) {
        std::fprintf(stderr, "BBS: no caller on node %d.\r\n", node);
        return 1;
    }
    // Writes to the caller wait at most the give-up time of writeAll, never
    // for ever on a line that takes nothing.
    if (line >= 0) ::fcntl(line, F_SETFL, ::fcntl(line, F_GETFL) | O_NONBLOCK);
    return Board(qint16(node), line, address, idleLimitSeconds()).run();
}
