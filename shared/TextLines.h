#pragma once
// Text files of the board read and written as lines: Windows-1252 texts,
// CR LF line ends on writing; CR LF, a lone CR and a lone LF all end a line
// on reading, so files written on either side read the same.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/AtomicFile.h"

// Lines of a text file's bytes; a last line without an ending still counts;
// no lines for no bytes.
QStringList splitTextLines(const QByteArray& bytes);

// Every line of the file at the board path, as read. A missing file is no
// error: `exists` is false and the list empty. False with `error` when the
// path cannot be mapped or the file cannot be read.
bool readTextLines(const QString& dosPath, QStringList& lines, bool& exists, QString& error);

// Replaces (or creates) the file with the lines, each followed by CR LF,
// through a temporary file beside it that is renamed over it
// (plat::writeFileAtomic, with its options): a reader sees the old file or
// the new one, and a failure leaves the old one whole. False with `error`
// when anything failed.
bool writeTextLines(const QString& dosPath, const QStringList& lines, QString& error,
                    const plat::AtomicWriteOptions& options = {});
