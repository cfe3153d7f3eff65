#pragma once
// Small helpers the jobs and windows of the three programs share: reading a
// whole file in one piece, the local offset from UTC, two registry reads and
// three date computations. None keeps state between calls.
#include <QByteArray>
#include <QString>
#include <QVariant>

#include "platform/Registry.h"

// --- whole-file read ---
// The file's bytes as Windows-1252 text, cut before the first byte 0. Empty
// when the board path cannot be mapped, the file is missing, cannot be
// opened, or another process has it open (the board's exclusive open).
QString ReadFileApi(const QString& dosPath);
// Bytes as Windows-1252 text, cut before the first byte 0.
QString BytesToString(const QByteArray& bytes);

// --- time zone ---
// The local offset from UTC at the programs' clock's "now", summer time
// included, as a sign and "hhmm" ("-0500", "+0530", "+0000"); empty when the
// system cannot tell.
QString GetTimeZoneOffset();

// --- registry ---
bool RegKeyExists(plat::RegRoot root, const QString& subkey);
// A string value as QString, a 32-bit number as qint32, an empty QString for
// anything else (missing key or value, other type, failed read).
QVariant RegReadValue(plat::RegRoot root, const QString& subkey, const QString& name);

// --- dates ---
// Day count of a civil date: m = (month + 9) mod 12, y = year - m \ 10,
// 365y + y\4 - y\100 + y\400 + (306m + 5)\10 + day - 1.
qint32 DayNumber(qint32 month, qint32 day, qint32 year);
// Whole years from the birth date to today.
qint32 CalcAge(qint32 month, qint32 day, qint32 year);
// Seconds since 1970-01-01 00:00 on the local clock, minus the zone offset
// given as signed hhmm (530 is 5 h 30 min, -500 is minus 5 h).
qint32 UnixTime(qint32 zoneOffset);
