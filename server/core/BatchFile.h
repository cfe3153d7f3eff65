#pragma once
// The batch files the server writes for the board: the local login, the
// daily maintenance, the timed events, the mail toss and the tools.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace jobs {

// The two header lines of every batch file the server writes:
// "@ECHO OFF" and "REM This file created by ZELK32 v<version> @ hh:mm:ss on mm-dd-yyyy".
QStringList batchHeader(const QDateTime& now);

// Writes the lines, each ended by CR LF, as the whole new content of the
// board file (a temporary file beside it, renamed over it). False with
// `error` when that failed; the old file is then untouched.
bool writeBatchFile(const QString& dosPath, const QStringList& lines, QString& error);

}  // namespace jobs
