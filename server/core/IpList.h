#pragma once
// ZELK32IP.DAT in the main directory: the telnet server's list of address
// patterns, allowed or refused as ServerConfig.ipmode says (1 allow, 0 block).
// Fixed records of 15 bytes, record n at (n - 1) * 15, no header; each holds
// one pattern, four octets joined by "." (a number or "*"), left-aligned and
// blank-padded, Windows-1252. A missing file and an empty one hold no entry.
#include <QString>
#include <QStringList>

#include "shared/Record.h"

struct IpEntry : rec::RecordImage<15> {
    QString pattern;
    template <class V> void fields(V& v) { v.text(0, 15, pattern); }
};

inline const QString kIpListFile = QStringLiteral("ZELK32IP.DAT");

// Board path of the list: the trimmed main directory, "\ZELK32IP.DAT".
QString ipListPath();

// Every whole record in file order, trimmed of blanks; a trailing partial
// record is not read. A missing file gives an empty list and true. False
// (with `error`) when the file exists but cannot be read.
bool ReadIpList(QStringList& entries, QString& error);

// Replaces the whole list: the records go into a temporary file in the same
// folder, which is then renamed over the list, so that a reader sees either
// the old list or the new one and a failed write leaves the old one whole.
// Each entry is blank-padded or cut to 15 bytes; an empty list leaves a file
// of 0 bytes. The file keeps its permission bits.
bool WriteIpList(const QStringList& entries, QString& error);

// Appends one entry as the record after the last whole one (the file is
// created when missing).
bool AppendIpEntry(const QString& entry, QString& error);
