#pragma once
// Reading a base's header file record by record, and marking a record where
// it lies: the one way our programs look through the headers of a base
// outside a pack (the message list, the marks, the cleaner's rules, a
// user's purge). The caller holds the base's lock as its work needs.
#include <QString>
#include <functional>

#include "shared/RecordFile.h"

namespace mb {

// How much of the file a scan reads, and in what blocks: the record
// reader's own settings (only whole headers count).
using HeaderScan = rec::RecordScan;

// Takes one record's 582-byte image (which it may change; nothing is written
// back) and its 0-based number; false ends the scan there.
using HeaderVisitor = std::function<bool(char* header, qint64 index)>;

// Hands the records to `take` in file order. True when every record asked
// for was handed over or `take` ended the scan; false with `error` when a
// block could not be read whole ("Input past end of file" when the file is
// shorter than the records asked for).
bool scanHeaders(int fd, const HeaderVisitor& take, QString& error, const HeaderScan& how = {});
// The same on the header file at the host path, opened for reading for the
// scan ("Cannot open NAME.DAT: why" when it cannot be).
bool scanHeaders(const QString& host, const HeaderVisitor& take, QString& error, const HeaderScan& how = {});

// Whole records in the open header file.
qint64 headerCount(int fd);
// The same in the header file at the host path; 0 when it cannot be opened.
qint64 headerCount(const QString& host);

// Writes `length` bytes from `bytes` at the member `offset` of record `index`
// (0-based) of the open header file; false with `error` when they did not
// all go.
bool writeHeaderBytes(int fd, qint64 index, int offset, const char* bytes, int length, QString& error);

}  // namespace mb
