#include "server/core/ShutdownSignals.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "server/core/MainWindow.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"

namespace shutdownsignals {

namespace {

int g_pipe[2] = {-1, -1};

// The stop that armed the last resort (0: none has).
volatile sig_atomic_t g_stopping = 0;

// The last resort: the orderly shut-down has not ended in time (it waits
// on something that does not come). The server and every program it
// started end at once, said on the error output.
void onDeadline(int) {
    static const char term[] =
        "ZELK32: SIGTERM: the shut-down did not end within 4 seconds; the server ends at once with every program it started.\n";
    static const char hangUp[] =
        "ZELK32: SIGHUP: the shut-down did not end within 4 seconds; the server ends at once with every program it started.\n";
    static_assert(kLastResortSeconds == 4, "the lines name the seconds");
    static_assert(kLastResortStatus == frmMain::ExitStopCutShort);
    const bool isTerm = g_stopping == SIGTERM;
    [[maybe_unused]] const ssize_t n = ::write(2, isTerm ? term : hangUp, (isTerm ? sizeof term : sizeof hangUp) - 1);
    plat::posix::endDescendantsNow();
    ::_exit(kLastResortStatus);
}

// Only the signal's number crosses to the event loop. A SIGTERM or SIGHUP
// also arms the last resort, once.
void onSignal(int sig) {
    const int saved = errno;
    if ((sig == SIGTERM || sig == SIGHUP) && !g_stopping) {
        g_stopping = sig;
        ::alarm(kLastResortSeconds);
    }
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

// A write to a pipe nobody reads any more (the terminal's program gone with
// the terminal) fails instead of ending the server in the middle of its
// shut-down. A handler, not an ignored signal: the programs the server
// starts begin with the usual default again.
void onBrokenPipe(int) {}

void say(const char* text) {
    std::fprintf(stderr, "ZELK32: %s\n", text);
    std::fflush(stderr);
}

// The signals caught and not yet acted on, and what acting on them needs.
struct Signals {
    frmMain& window;
    bool headless;
    std::function<void()> afterEach;
    QElapsedTimer lastInterrupt;
    bool term = false, hangUp = false, interrupt = false;
    bool acting = false;

    // Takes what the pipe holds into the flags.
    void collect() {
        char buf[16];
        for (ssize_t n; (n = ::read(g_pipe[0], buf, sizeof buf)) > 0;)
            for (ssize_t i = 0; i < n; ++i) (buf[i] == SIGTERM ? term : buf[i] == SIGHUP ? hangUp : interrupt) = true;
    }

    // Acts on the kept signals, SIGTERM and SIGHUP first; a signal that
    // comes meanwhile (a question is open) is acted on when the question is
    // answered.
    void act() {
        if (acting) return;
        acting = true;
        while (!window.unloaded()) {
            int sig = 0;
            if (term)
                sig = SIGTERM;
            else if (hangUp)
                sig = SIGHUP;
            else if (interrupt)
                sig = SIGINT;
            else
                break;
            (sig == SIGTERM ? term : sig == SIGHUP ? hangUp : interrupt) = false;
            actOn(sig);
            if (afterEach) afterEach();
            collect();
        }
        acting = false;
    }

    void actOn(int sig) {
        const bool stop = sig != SIGINT;
        const bool confirmed = !stop && lastInterrupt.isValid() && lastInterrupt.elapsed() < kConfirmMs;
        if (stop || confirmed) {
            if (headless) {
                const bool inUse = NodesInUse();
                if (sig == SIGTERM)
                    say(inUse ? "SIGTERM: shutting down; nodes in use are ended." : "SIGTERM: shutting down.");
                else if (sig == SIGHUP)
                    say(inUse ? "SIGHUP: shutting down; nodes in use are ended." : "SIGHUP: shutting down.");
                else
                    say(inUse ? "Second Ctrl+C: shutting down; nodes in use are ended." : "Second Ctrl+C: shutting down.");
            }
            if (window.Form_QueryUnload(frmMain::CloseFrom::Terminate)) window.Form_Unload();
            return;
        }
        lastInterrupt.start();
        window.mnuFileExit_Click();
        if (headless && ServerState != StateUnloading) {
            if (NodesInUse())
                say("Shut-down cancelled: BBS nodes are in use and the question's answer was No. "
                    "Press Ctrl+C again within 5 seconds to end them and shut down.");
            else
                say("Shut-down cancelled: the server is not ready to shut down yet.");
        }
    }
};

}  // namespace

void catchEarly() {
    static bool done = false;
    if (done) return;
    done = true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        ::sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
        ::sigaction(SIGINT, &sa, nullptr);
        ::sigaction(SIGHUP, &sa, nullptr);
        struct sigaction deadline {};
        deadline.sa_handler = onDeadline;
        ::sigemptyset(&deadline.sa_mask);
        ::sigaction(SIGALRM, &deadline, nullptr);
    }
    struct sigaction pipeSa {};
    pipeSa.sa_handler = onBrokenPipe;
    ::sigemptyset(&pipeSa.sa_mask);
    pipeSa.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipeSa, nullptr);
    // The launcher held them back while this program loaded: one that came
    // meanwhile is pending and reaches the handler now. Started directly,
    // there is nothing held back and this changes nothing.
    sigset_t held;
    ::sigemptyset(&held);
    for (int sig : kStopSignals) ::sigaddset(&held, sig);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void install(frmMain& window, bool headless, std::function<void()> afterEach) {
    catchEarly();
    if (g_pipe[0] < 0) return;
    auto kept = std::make_shared<Signals>(Signals{window, headless, std::move(afterEach), {}});
    auto* notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, &window);
    // Inside the start-up a signal is only kept: its steps are not cut in
    // two, and the stop check between them acts on it. A box of the
    // start-up would hold that check back for as long as nobody answers it,
    // so a stop closes the start-up's boxes (each with its default answer)
    // and keeps later ones from showing; a shut-down question, asked once the
    // server runs, keeps the stop until it is answered.
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [kept] {
        kept->collect();
        if (!kept->window.loading())
            kept->act();
        else if (kept->term || kept->hangUp)
            ui::setClosingBoxes(true);
    });
    window.setStopCheck([kept] {
        kept->collect();
        kept->act();
        if (!kept->window.unloaded()) ui::setClosingBoxes(false);
    });
}

}  // namespace shutdownsignals
