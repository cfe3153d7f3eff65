#pragma once
// Reading a base's header file record by record, and marking a record where
// it lies: the one way our programs look through the headers of a base
// outside a pack (the message list, the marks, the cleaner's rules, a
// user's purge). The caller holds the base's lock as its work needs.
#include <QString>
#include <functional>

namespace mb {

struct HeaderScan {
    qint64 first = 0;           // 0-based number of the first record read
    qint64 count = -1;          // records read; below 0: to the end of the file as it is when the scan starts
    qint64 blockRecords = 256;  // records read at a time
    // Called after each block but the last: a program with a window lets its
    // events run there.
    std::function<void()> between;
    // Room for a block (blockRecords records), kept by a caller that scans
    // often; unset: the scan's own.
    char* room = nullptr;
};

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

// Writes `length` bytes from `bytes` at the member `offset` of record `index`
// (0-based) of the open header file; false with `error` when they did not
// all go.
bool writeHeaderBytes(int fd, qint64 index, int offset, const char* bytes, int length, QString& error);

}  // namespace mb
