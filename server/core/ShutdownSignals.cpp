#include "server/core/ShutdownSignals.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "server/core/MainWindow.h"
#include "server/core/ServerGlobals.h"

namespace shutdownsignals {

namespace {

int g_pipe[2] = {-1, -1};

// Only the signal's number crosses to the event loop.
void onSignal(int sig) {
    const char c = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}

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
    bool term = false, interrupt = false;
    bool acting = false;

    // Takes what the pipe holds into the flags.
    void collect() {
        char buf[16];
        for (ssize_t n; (n = ::read(g_pipe[0], buf, sizeof buf)) > 0;)
            for (ssize_t i = 0; i < n; ++i) (buf[i] == SIGTERM ? term : interrupt) = true;
    }

    // Acts on the kept signals, SIGTERM first; a signal that comes meanwhile
    // (a question is open) is acted on when the question is answered.
    void act() {
        if (acting) return;
        acting = true;
        while (!window.unloaded()) {
            bool isTerm = false;
            if (term)
                isTerm = true;
            else if (!interrupt)
                break;
            (isTerm ? term : interrupt) = false;
            actOn(isTerm);
            if (afterEach) afterEach();
            collect();
        }
        acting = false;
    }

    void actOn(bool isTerm) {
        const bool confirmed = !isTerm && lastInterrupt.isValid() && lastInterrupt.elapsed() < kConfirmMs;
        if (isTerm || confirmed) {
            if (headless) {
                const bool inUse = window.nodesInUse();
                if (isTerm)
                    say(inUse ? "SIGTERM: shutting down; nodes in use are ended." : "SIGTERM: shutting down.");
                else
                    say(inUse ? "Second Ctrl+C: shutting down; nodes in use are ended." : "Second Ctrl+C: shutting down.");
            }
            if (window.Form_QueryUnload(frmMain::CloseFrom::Terminate)) window.Form_Unload();
            return;
        }
        lastInterrupt.start();
        window.mnuFileExit_Click();
        if (headless && ServerState != StateUnloading) {
            if (window.nodesInUse())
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
    }
    // The launcher held both back while this program loaded: one that came
    // meanwhile is pending and reaches the handler now. Started directly,
    // there is nothing held back and this changes nothing.
    sigset_t held;
    ::sigemptyset(&held);
    ::sigaddset(&held, SIGTERM);
    ::sigaddset(&held, SIGINT);
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void install(frmMain& window, bool headless, std::function<void()> afterEach) {
    catchEarly();
    if (g_pipe[0] < 0) return;
    auto kept = std::make_shared<Signals>(Signals{window, headless, std::move(afterEach), {}});
    auto* notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, &window);
    // Inside the start-up a signal is only kept: its steps are not cut in
    // two, and the stop check between them acts on it.
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [kept] {
        kept->collect();
        if (!kept->window.loading()) kept->act();
    });
    window.setStopCheck([kept] {
        kept->collect();
        kept->act();
    });
}

}  // namespace shutdownsignals
