#include "server/core/ShutdownSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <cstdio>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "server/core/MainWindow.h"
#include "server/core/NodeTracking.h"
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

}  // namespace

void install(frmMain& window, bool headless, std::function<void()> afterEach) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    auto* notifier = new QSocketNotifier(qintptr(g_pipe[0]), QSocketNotifier::Read, &window);
    auto lastInterrupt = std::make_shared<QElapsedTimer>();
    auto asking = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, headless, afterEach, lastInterrupt,
                                                                       asking] {
        char buf[16];
        bool term = false, interrupt = false;
        for (ssize_t n; (n = ::read(g_pipe[0], buf, sizeof buf)) > 0;)
            for (ssize_t i = 0; i < n; ++i) (buf[i] == SIGTERM ? term : interrupt) = true;
        // A signal while a question is open waits for its answer.
        if (*asking) return;
        *asking = true;
        const bool confirmed = interrupt && lastInterrupt->isValid() && lastInterrupt->elapsed() < kConfirmMs;
        if (term || confirmed) {
            if (headless) say(term ? "SIGTERM: shutting down; nodes in use are ended." : "Second Ctrl+C: shutting down; nodes in use are ended.");
            if (window.Form_QueryUnload(frmMain::CloseFrom::Terminate)) window.Form_Unload();
        } else if (interrupt) {
            lastInterrupt->start();
            window.mnuFileExit_Click();
            if (headless && ServerState != StateUnloading) {
                if (IsUserOnline(-1))
                    say("Shut-down cancelled: BBS nodes are in use and the question's answer was No. "
                        "Press Ctrl+C again within 5 seconds to end them and shut down.");
                else
                    say("Shut-down cancelled: the server is not ready to shut down yet.");
            }
        }
        *asking = false;
        if (afterEach) afterEach();
    });
}

}  // namespace shutdownsignals
