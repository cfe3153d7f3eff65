#pragma once
// The startup programs of ZELK32ST.DAT, started once during the server's
// start-up, in record order.
#include <QList>

namespace startup {

// What one record led to, for the caller and the tests.
enum class Result { Started, Skipped, Running, Failed };

}  // namespace startup

// For each record: a command that names no file is skipped; CHIRP32.EXE and
// DRONE32.EXE, and any program whose record asks for it, are not started
// again while a process of that executable name runs; the others are opened
// through the shell with their parameters, in a normal or minimised window.
// Events are served once after each record. Returns what each record led to.
QList<startup::Result> RunStartupPrograms();
