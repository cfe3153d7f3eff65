#pragma once
// One caller's telnet option exchange. Every caller's exchange runs beside
// the others on the event loop: a client that never answers costs only its
// own wait, and one that sends without pause is read a bounded piece at a
// time and cannot grow the server or hold up anybody else.
//
// What the caller sends during the exchange is dropped, but its telnet
// commands are followed: when the exchange is over in the middle of one (a
// sub-negotiation, a lone IAC), the rest of that command is read to its end
// before the line goes to the board, so that the board never gets a
// command's tail as data. A command that does not end within the exchange's
// time limit, or a sub-negotiation that runs past its length limit, gives the
// call up (lineBroken).
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "platform/posix/Telnet.h"
#include "server/core/AcceptedSocket.h"

class QSocketNotifier;

class TelnetNegotiation : public QObject {
    Q_OBJECT
public:
    // The longest wait for the client's answer.
    static constexpr int kLimitMs = 5000;
    // The most real time the wait lasts, whatever the clock does:
    // ZELK_NEGOTIATION_LIMIT milliseconds when that is a positive number (so
    // that tests of callers who never answer need not sit through five
    // seconds each), else kLimitMs.
    static int realLimitMs();
    // The most read from the caller in one turn; the rest waits in the
    // system's buffer, and what was read is dropped.
    static constexpr int kTurnBytes = 4096;

    // Takes over the descriptor.
    TelnetNegotiation(int fd, QObject* parent);
    ~TelnetNegotiation() override;

    AcceptedSocket& socket() { return sock_; }
    // Sends the six option commands and starts waiting for the answer. False
    // with `error` when they cannot be sent; then nothing is awaited.
    bool start(QString& error);
    // Called once when the exchange is over: the client answered, hung up,
    // the time ran out or the server is unloading.
    std::function<void(TelnetNegotiation&)> onDone;
    bool answered() const { return answered_; }
    // The caller's command under way at the end did not end: the line is
    // given up rather than handed to the board.
    bool lineBroken() const { return broken_; }

private:
    void readTurn();
    // Reads no further than the end of the command under way.
    void finishTurn();
    void check();
    // The exchange is over: the command under way is read to its end first.
    void finish();
    void end();

    AcceptedSocket sock_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer tick_;
    qint64 startSecs_ = 0;
    QElapsedTimer waited_;
    int realLimitMs_ = kLimitMs;
    plat::posix::TelnetFilter telnet_;
    QElapsedTimer finishing_;
    bool answered_ = false;
    bool finishingCommand_ = false;
    bool broken_ = false;
    bool done_ = false;
};
