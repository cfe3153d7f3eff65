#pragma once
// The one error log of the system: Z32ERROR.LOG in the current directory,
// shared by the three programs. One line per trapped error:
//   "Mon 2026-12-14 05:48:06 ZELK32 v3.0.060711  modZELK GetMainCfg - File not found"
// Nothing secret ever goes into a description: callers pass the error's
// kind, never a password or a URL with its query.
#include <QString>

// The running program's file name without extension ("ZELK32", "Ferro",
// "Mopper"); taken from the executable unless a program sets it.
QString programName();
void setProgramName(const QString& name);

void ErrorLog(const QString& procedure, const QString& version, const QString& module,
              const QString& description);

// The line ErrorLog writes, without the line end (for tests and the debug pane).
QString errorLogLine(const QString& procedure, const QString& version, const QString& module,
                     const QString& description);

// "Mon 2026-12-14 05:48:06": English weekday, then date and 24-hour time.
QString logTimeStamp();
