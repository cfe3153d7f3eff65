#pragma once
// The server's answer to SIGTERM, SIGHUP and SIGINT.
//
// SIGTERM is how a service manager stops a service: the server shuts down as
// if both shut-down questions were answered Yes, ending the nodes in use in
// order. SIGHUP (the terminal or login session that started the server has
// gone) does the same: nobody is left to answer a question. SIGINT (Ctrl+C)
// asks as File > Exit does; when the shut-down is cancelled and nobody could
// see the question (no display), the standard error says so and why, and a
// second SIGINT within a few seconds shuts down as SIGTERM does.
//
// All three are caught from the program's first moment. A signal that comes
// while the server starts is kept and acted on between two steps of the
// start-up, once the server could shut down; a SIGTERM or SIGHUP then closes
// the boxes of the start-up, which would hold that moment back. One that
// comes while a shut-down question is open is acted on after its answer. No
// signal is lost.
//
// A SIGTERM or SIGHUP is also a promise that the server is gone within a
// few seconds, whatever it waits on: when the orderly shut-down has not
// ended kLastResortSeconds after the first of them (a box nobody answers,
// a program that does not end), the server ends at once with every
// program it started (their processes, and the process groups of the node
// windows), says so in one line on the error output, and exits with
// kLastResortStatus. The event log then has no "Unloaded" line.
#include <csignal>
#include <functional>

class frmMain;

namespace shutdownsignals {

// The signals caught (and held back by the launcher until they can be).
inline constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The last resort of a SIGTERM or SIGHUP: its delay and exit status.
constexpr int kLastResortSeconds = 4;
constexpr int kLastResortStatus = 4;

// How long a second SIGINT counts as confirming the first.
constexpr int kConfirmMs = 5000;

// Catches the stop signals from now on and keeps them for the window
// (install), and lets through those the launcher held back (kept too).
// Called before anything else the program does; later calls do nothing.
void catchEarly();

// Acts on the signals caught, from now on and those kept since catchEarly;
// `afterEach` runs after each signal has been dealt with (the message boxes
// it caused are written out there). `headless` says that no question can be
// seen. While the window's Form_Load runs, signals wait for its stop check.
void install(frmMain& window, bool headless, std::function<void()> afterEach);

}  // namespace shutdownsignals
