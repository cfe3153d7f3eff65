#pragma once
// Reading and writing one record of a fixed-record file, and the templates
// behind every Get<File>/Put<File> routine of the board's data files.
//
// Record n (from 1) lies at (n-1)*L; a record past the end, or only partly
// inside the file, reads as zero; a writer creates a missing file (never a
// missing directory) and lengthens a short one, zero-filling any gap. Every open is
// shared and held for one record only. Failures set the 16-bit error flag to
// -1 and write one ErrorLog line under the routine's name and "modZELK";
// nothing is shown.
#include <QByteArray>
#include <QString>

#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"

namespace rec {

// Raw access by board path. On failure the return is false and `error`
// holds the description ("Bad record number", "File not found", "Path not
// found", "Permission denied", "Path/File access error", "Disk full"); a
// failed read leaves `image` all zero.
bool readRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error);
bool writeRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, QString& error);

// Number of whole records in the file; -1 when it cannot be read.
qint64 recordCount(const QString& dosPath, int length);

// A failed Get or Put: the flag -1 and the error-log line.
void recordFailed(qint16& flag, const char* procedure, const QString& error);

// The Put contract on a record image of `length` bytes.
void putRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, qint16& flag,
                    const char* procedure);

template <class R>
R getRecord(const QString& dosPath, qint64 n, qint16& flag, const char* procedure) {
    flag = 0;
    QByteArray image;
    QString error;
    if (!readRecordBytes(dosPath, R::kLength, n, image, error)) {
        recordFailed(flag, procedure, error);
        return R{};
    }
    return decodeRecord<R>(image);
}

template <class R>
void putRecord(const QString& dosPath, qint64 n, const R& r, qint16& flag, const char* procedure) {
    putRecordBytes(dosPath, R::kLength, n, encodeRecord(r), flag, procedure);
}

}  // namespace rec
