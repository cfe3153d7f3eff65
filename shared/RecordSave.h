#pragma once
// One record written or read for a window's save, which tells the sysop
// itself: false with `error` naming the file in the board's form and the
// system's reason ("Cannot write C:\DAT\USERFILE.DAT: ..."), nothing logged
// here (the window's box and its error-log line say it once). A write that
// goes through mends the file's told failure, as the Put routines do.
#include <QByteArray>
#include <QString>

#include "shared/RecordFile.h"

namespace rec {

bool putRecordTold(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                   const QString& procedure, QString& error);

// Record n of `dosPath`, texts blank-padded as the Put routines write them.
template <class R>
bool saveRecord(const QString& dosPath, const QString& procedure, qint64 n, const R& r, QString& error) {
    return putRecordTold(dosPath, R::kLength, n, encodeRecord(r, ZeroPadding::Blank), freshImage<R>(), procedure, error);
}
template <class R>
bool saveRecord(const RecordFileLayout& file, qint64 n, const R& r, QString& error) {
    return saveRecord(file.dosPath(), file.putName, n, r, error);
}

// Record n read for a save (or a window's load): false with `error` as above.
template <class R>
bool loadRecord(const RecordFileLayout& file, qint64 n, R& r, QString& error) {
    QByteArray image;
    if (!readRecordBytes(file.dosPath(), R::kLength, n, image, error)) return false;
    r = decodeRecord<R>(image);
    return true;
}

}  // namespace rec
