#pragma once
// The server's answer to SIGTERM and SIGINT.
//
// SIGTERM is how a service manager stops a service: the server shuts down as
// if both shut-down questions were answered Yes, ending the nodes in use in
// order. SIGINT (Ctrl+C) asks as File > Exit does; when the shut-down is
// cancelled and nobody could see the question (no display), the standard
// error says so and why, and a second SIGINT within a few seconds shuts down
// as SIGTERM does.
#include <functional>

class frmMain;

namespace shutdownsignals {

// How long a second SIGINT counts as confirming the first.
constexpr int kConfirmMs = 5000;

// Installs the handlers; `afterEach` runs after each signal has been dealt
// with (the message boxes it caused are written out there). `headless` says
// that no question can be seen.
void install(frmMain& window, bool headless, std::function<void()> afterEach);

}  // namespace shutdownsignals
