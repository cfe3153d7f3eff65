#include "server/core/TelnetNegotiation.h"

#include <QSocketNotifier>

#include "platform/Clock.h"
#include "platform/posix/Settings.h"
#include "server/core/ServerGlobals.h"

namespace {
// How often the wait looks at the clock and the server's state, and lets a
// throttled reader read again.
constexpr int kTickMs = 20;
const QByteArray kDoEcho("\xFF\xFD\x01", 3);
}  // namespace

TelnetNegotiation::TelnetNegotiation(int fd, QObject* parent) : QObject(parent), sock_(fd) {
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &TelnetNegotiation::check);
}

TelnetNegotiation::~TelnetNegotiation() = default;

int TelnetNegotiation::realLimitMs() {
    return int(plat::posix::numberSetting("ZELK_NEGOTIATION_LIMIT", 1, kLimitMs));
}

bool TelnetNegotiation::start(QString& error) {
    // The six commands in their order, in one write: sent one by one, the
    // later ones would wait for the client's acknowledgement of the first.
    static const QByteArray commands("\xFF\xFD\x03"   // DO SUPPRESS-GO-AHEAD
                                     "\xFF\xFB\x03"   // WILL SUPPRESS-GO-AHEAD
                                     "\xFF\xFE\x01"   // DONT ECHO
                                     "\xFF\xFB\x01"   // WILL ECHO
                                     "\xFF\xFC\x22"   // WONT LINEMODE
                                     "\xFF\xFC\x24",  // WONT environment
                                     18);
    if (!sock_.send(commands, error)) return false;
    startSecs_ = plat::Clock::now().toSecsSinceEpoch();
    realLimitMs_ = realLimitMs();
    waited_.start();
    notifier_ = new QSocketNotifier(qintptr(sock_.handle()), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TelnetNegotiation::readTurn);
    tick_.start();
    return true;
}

void TelnetNegotiation::readTurn() {
    if (done_) return;
    if (finishingCommand_) return finishTurn();
    const QByteArray data = sock_.take(kTurnBytes);
    // The data is dropped; the reader only follows the commands.
    telnet_.fromCaller(std::string_view(data.constData(), size_t(data.size())));
    if (data.contains(kDoEcho)) answered_ = true;
    if (answered_ || !sock_.connected()) return finish();
    // A full piece: more is pending. The next piece waits for the next tick,
    // so a flood costs a few reads per tick and nothing else.
    if (data.size() >= kTurnBytes) notifier_->setEnabled(false);
}

void TelnetNegotiation::finishTurn() {
    const QByteArray ahead = sock_.peek(kTurnBytes);
    const size_t n = telnet_.finishCommand(std::string_view(ahead.constData(), size_t(ahead.size())));
    if (n > 0) sock_.take(int(n));
    if (!telnet_.inCommand() || !sock_.connected()) return end();
    if (telnet_.broken() || finishing_.elapsed() >= realLimitMs_) {
        broken_ = true;
        return end();
    }
    if (ahead.size() >= kTurnBytes) notifier_->setEnabled(false);
}

void TelnetNegotiation::check() {
    if (done_) return;
    if (ServerState == StateUnloading) return end();
    if (finishingCommand_) {
        if (finishing_.elapsed() >= realLimitMs_) {
            broken_ = true;
            return end();
        }
    } else if (plat::Clock::now().toSecsSinceEpoch() - startSecs_ >= kLimitMs / 1000 ||
               waited_.elapsed() >= realLimitMs_) {
        // Five whole seconds of the clock; a clock that stands still (or is
        // set back) cannot make the wait longer than its real limit.
        return finish();
    }
    if (notifier_ && !notifier_->isEnabled()) notifier_->setEnabled(true);
}

void TelnetNegotiation::finish() {
    if (done_ || finishingCommand_) return;
    if (!telnet_.inCommand() || ServerState == StateUnloading || !sock_.connected()) return end();
    finishingCommand_ = true;
    finishing_.start();
    finishTurn();
}

void TelnetNegotiation::end() {
    if (done_) return;
    done_ = true;
    tick_.stop();
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    // What the client sent during the exchange is dropped; the rest of its
    // bytes stay in the connection for the board.
    if (onDone) onDone(*this);
}
