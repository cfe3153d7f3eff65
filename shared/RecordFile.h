#pragma once
// Reading and writing one record of a fixed-record file, and the templates
// behind every Get<File>/Put<File> routine of the board's data files.
//
// Record n (from 1) lies at (n-1)*L; a record past the end, or only partly
// inside the file, reads as zero; a writer creates a missing file (never a
// missing directory) and lengthens a short one, filling any gap with fresh
// records of the file's type (numbers 0, texts blank). Every open is
// shared and held for one record only. Failures set the 16-bit error flag to
// -1 and write one ErrorLog line under the routine's name and "modZELK";
// nothing is shown.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"

// One record file of the board: where it lives, its record, the field a
// list marks for removal, and the names its Get and Put routines log under.
// The routines and the editors of the file share one of these.
struct RecordFileLayout {
    BoardDir dir = BoardDir::Main;
    QString name;        // "ZELK32ST.DAT"
    int length = 0;      // record length L
    int keyOffset = -1;  // key field that takes the delete marker; -1: none
    int keyWidth = 0;
    QString getName = QStringLiteral("GetRecord");  // procedure of a failed read
    QString putName = QStringLiteral("PutRecord");  // procedure of a failed write
    QByteArray fresh;    // a fresh record's image (rec::freshImage), the fill of a gap

    // Board path: the trimmed directory, a backslash and the name.
    QString dosPath() const { return dataFile(dir, name); }
};

namespace rec {

// The layout of a file of records R, its key field taken from R's field
// table: `rec::layoutOf(BoardDir::Main, "ZELK32ST.DAT", &StartupEvent::command)`.
template <class R, class T>
RecordFileLayout layoutOf(BoardDir dir, const QString& name, T R::*key, const QString& getName = QStringLiteral("GetRecord"),
                          const QString& putName = QStringLiteral("PutRecord")) {
    const FieldSpan k = fieldOf(key);
    return {dir, name, R::kLength, k.offset, k.width, getName, putName, freshImage<R>()};
}
template <class R>
RecordFileLayout layoutOf(BoardDir dir, const QString& name, const QString& getName = QStringLiteral("GetRecord"),
                          const QString& putName = QStringLiteral("PutRecord")) {
    return {dir, name, R::kLength, -1, 0, getName, putName, freshImage<R>()};
}

// Raw access by board path. On failure the return is false and `error`
// holds the description ("Bad record number", "File not found", "Path not
// found", "Permission denied", "Is a directory", "Disk full"); a
// failed read leaves `image` all zero. A write past the end puts `fresh`
// (the file's fresh record image, freshImage<R>()) into every record it
// creates before record n; a partial record at the old end keeps its bytes
// and is completed from it.
bool readRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error);
// The same for a settings record, which the file must hold whole: a file
// that ends before the record does (empty, or cut anywhere) cannot be
// used, and is an error naming the file ("Cannot read C:\MAIN\MAIN.CFG: it
// ends at byte 12 of its 1234-byte record"), never a blank record.
bool readWholeRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error);
// A write that fails is cut back: the bytes it covered get their old
// content again and the file its old length, so a write reported as failed
// never lands (nor does a retry of it).
bool writeRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                      QString& error);

// Raises `count` little-endian 32-bit counters lying one after another at
// `offset` of record n by what `by` says on the values they hold
// (`by(now)`, 0: no raise), those bytes written right after they are read:
// the rest of the record, and any raise another writer made before, stay
// as they are. A record not yet whole in the file is written whole (its
// fresh image with the counters raised from 0). False with `error` naming
// the file and the reason; a failed write leaves the counters as they were.
bool addToCounters(const QString& dosPath, int length, qint64 n, int offset, int count, const QByteArray& fresh,
                   const std::function<qint32(const QList<qint32>& now)>& by, QString& error);

// Record n of a file of records R, encoded as read (bytes the program does
// not name travel through).
template <class R>
bool writeRecord(const QString& dosPath, qint64 n, const R& r, QString& error) {
    return writeRecordBytes(dosPath, R::kLength, n, encodeRecord(r), freshImage<R>(), error);
}

// Record n of a file of records the programs keep for themselves and no
// sysop places (the programs' version stamps, a backup of the statistics,
// a program's own settings): `change` is given the record as the file holds
// it (fresh where it lacks it) and the whole file is then replaced through a
// temporary file of ours (plat::ownFile), so a link at the name is replaced
// as itself and never written through, a second name elsewhere keeps what
// it had, and a channel there waits for nothing. A folder at the name is
// refused. False with `error` naming the file and the reason.
bool changeOwnRecord(const QString& dosPath, int length, qint64 n, const QByteArray& fresh,
                     const std::function<void(QByteArray& image)>& change, QString& error);
template <class R>
bool writeOwnRecord(const QString& dosPath, qint64 n, const R& r, QString& error) {
    const QByteArray image = encodeRecord(r);
    return changeOwnRecord(dosPath, R::kLength, n, freshImage<R>(), [&](QByteArray& at) { at = image; }, error);
}

// Replace the whole file by `bytes` through a temporary file of ours in the
// same directory ("<name>.~zk32~XXXXXX") and one rename.
bool replaceFile(const QString& dosPath, const QByteArray& bytes, QString& error);

// How many whole records a file holds, in an answer a caller cannot take
// for another: the file is missing (the system says there is no such file
// or folder), or it is there and counted (`value`), or it cannot be counted
// (a folder in its place, a path that cannot be mapped or looked at: no
// right, a folder that may not be entered or listed, an I/O error) and
// `error` says so in the form of every file fault, naming the file as the
// caller gave it with the system's reason ("Cannot read C:\DB\EMAIL.DAT:
// Is a directory"). There is no conversion to a number: a caller says what
// a missing file means and what it does with one that cannot be read.
struct RecordCount {
    qint64 value = 0;  // whole records; 0 unless counted
    bool isMissing = false;
    QString error;     // empty unless it cannot be counted
    bool missing() const { return isMissing; }
    bool counted() const { return !isMissing && error.isEmpty(); }
    bool unreadable() const { return !error.isEmpty(); }
    // The records, with a missing file read as none; only for a caller
    // that has told an unreadable one already.
    qint64 orNone() const { return counted() ? value : 0; }
};
RecordCount recordCount(const QString& dosPath, int length);

// A failed Get or Put: the flag -1 and the error-log line.
void recordFailed(qint16& flag, const QString& procedure, const QString& error);

// The outcome of a Get's read of `dosPath`: a failure sets the flag to -1
// and is told once (the timers and the calls read the same records again
// and again), a read that goes through mends it.
void readOutcome(bool ok, const QString& dosPath, qint16& flag, const QString& procedure, const QString& error);

// The Put contract on a record image of `length` bytes.
void putRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                    qint16& flag, const QString& procedure);

template <class R>
R getRecord(const QString& dosPath, qint64 n, qint16& flag, const QString& procedure) {
    flag = 0;
    QByteArray image;
    QString error;
    const bool ok = readRecordBytes(dosPath, R::kLength, n, image, error);
    readOutcome(ok, dosPath, flag, procedure, error);
    if (!ok) return R{};
    return decodeRecord<R>(image);
}

// Texts go to the file blank-padded, also those read as zero bytes.
template <class R>
void putRecord(const QString& dosPath, qint64 n, const R& r, qint16& flag, const QString& procedure) {
    putRecordBytes(dosPath, R::kLength, n, encodeRecord(r, ZeroPadding::Blank), freshImage<R>(), flag, procedure);
}

// The Get and Put routines of a file made from its layout: its path and the
// names they log under come from the one description the editors use too.
template <class R>
R getRecord(const RecordFileLayout& file, qint64 n, qint16& flag) {
    return getRecord<R>(file.dosPath(), n, flag, file.getName);
}
template <class R>
void putRecord(const RecordFileLayout& file, qint64 n, const R& r, qint16& flag) {
    putRecord(file.dosPath(), n, r, flag, file.putName);
}

// ---- Reading a file's records in turn ---------------------------------------
//
// The one reader of a fixed-record file from start to end (or a stretch of
// it). Its rule for the file's size: only whole records count; a partial
// record at the end (a file whose size is no multiple of the length) is not
// handed over, and the records counted are those the file holds when the
// scan starts. A file that turns out shorter while it is read ends the scan
// with CannotRead ("Input past end of file"). A missing file fails as
// Missing, or reads as no records when the scan says so; a folder in its
// place, or a path the system will not look at, fails as CannotOpen with
// the system's reason.

// How a scan goes.
struct RecordScan {
    qint64 first = 0;           // 0-based number of the first record read
    qint64 count = -1;          // records read; below 0: every whole record from `first` on
    qint64 most = -1;           // a file of more whole records is refused (TooMany) before anything is read
    qint64 blockRecords = 256;  // records read at a time
    plat::MissingFile missing = plat::MissingFile::Fails;
    // Called after each block but the last: a program with a window lets its
    // events run there.
    std::function<void()> between;
    // Room for a block (blockRecords records) kept by a caller that scans
    // often; unset: the scan's own.
    char* room = nullptr;
};

enum class ScanFault { None, BadPath, Missing, CannotOpen, TooMany, CannotRead };

struct ScanResult {
    ScanFault fault = ScanFault::None;
    QString reason;        // why it failed, without the file's name
    bool existed = false;  // a regular file was there
    qint64 total = 0;      // whole records in the file when the scan started
    qint64 failedAt = -1;  // 0-based number of the first record that could not be read
    bool ok() const { return fault == ScanFault::None; }
    // The failure as the record routines report it, naming the file by
    // `shown`: "Path not found: why", "File not found: ", "Permission
    // denied: ", "Overflow: ", or the reason of a failed read, then ": "
    // and the file.
    QString message(const QString& shown) const;
};

// Takes one record's image (which it may change; nothing is written back)
// and its 0-based number; false ends the scan there (no failure).
using RecordVisitor = std::function<bool(char* image, qint64 index)>;
// Takes `n` records in a row, the first numbered `first`.
using BlockVisitor = std::function<bool(char* images, qint64 first, qint64 n)>;

// On an open file.
ScanResult scanRecordBlocks(int fd, int length, const BlockVisitor& take, const RecordScan& how = {});
ScanResult scanRecords(int fd, int length, const RecordVisitor& take, const RecordScan& how = {});
// On the file at a host path, opened for reading for the scan.
ScanResult scanHostBlocks(const QString& hostPath, int length, const BlockVisitor& take, const RecordScan& how = {});
ScanResult scanHostRecords(const QString& hostPath, int length, const RecordVisitor& take, const RecordScan& how = {});
// On the file at a board path (BadPath when it cannot be mapped).
ScanResult scanBoardBlocks(const QString& dosPath, int length, const BlockVisitor& take, const RecordScan& how = {});
ScanResult scanBoardRecords(const QString& dosPath, int length, const RecordVisitor& take,
                            const RecordScan& how = {});

// Every record of a board file as decoded records R, in turn:
// `take(const R& r, qint64 index)` returns false to stop.
template <class R, class F>
ScanResult eachRecord(const QString& dosPath, F&& take, const RecordScan& how = {}) {
    return scanBoardRecords(
        dosPath, R::kLength,
        [&take](char* image, qint64 index) { return bool(take(decodeRecord<R>(static_cast<const char*>(image)), index)); },
        how);
}

// Every record (of the scan's stretch) of a board file, decoded; `out` holds
// those read before a failure.
template <class R>
ScanResult readRecords(const QString& dosPath, QList<R>& out, const RecordScan& how = {}) {
    out.clear();
    return eachRecord<R>(dosPath, [&out](const R& r, qint64) { return out.append(r), true; }, how);
}

// The records of a file's bytes already read whole (one snapshot of the
// file), by the same rule: only whole records count, and a partial record at
// the end is not handed over; `partialBytes` tells a caller that refuses
// such a file how many bytes it has.
class RecordImages {
public:
    RecordImages(const QByteArray& bytes, int length) : bytes_(bytes), length_(length) {}
    RecordImages(QByteArray&&, int) = delete;  // the bytes must outlive the view
    qint64 count() const { return length_ > 0 ? bytes_.size() / length_ : 0; }
    qint64 partialBytes() const { return length_ > 0 ? bytes_.size() % length_ : bytes_.size(); }
    bool whole() const { return partialBytes() == 0; }
    // The image of record i (0-based, below count()).
    const char* image(qint64 i) const { return bytes_.constData() + i * length_; }

private:
    const QByteArray& bytes_;
    int length_;
};

// Every whole record of `bytes` decoded as R, in turn: `take(const R& r,
// const char* image, qint64 index)` returns false to stop. False when it
// was stopped.
template <class R, class F>
bool eachRecordIn(const QByteArray& bytes, F&& take) {
    const RecordImages images(bytes, R::kLength);
    for (qint64 i = 0; i < images.count(); ++i)
        if (!take(decodeRecord<R>(images.image(i)), images.image(i), i)) return false;
    return true;
}

// Up to `len` bytes at `off` of the open file into `buf`; fewer only at the
// end of the file. -1 on a read error (errno tells why). The one read loop
// of the record reader and of the message bases' raw reads.
qint64 readUpTo(int fd, char* buf, qint64 len, qint64 off);

// Every record image of a board file, each `length` bytes.
ScanResult readRecordImages(const QString& dosPath, int length, QList<QByteArray>& out, const RecordScan& how = {});

}  // namespace rec
