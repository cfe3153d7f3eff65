#pragma once
// Whole-file reads: the one reader every program uses for a file it takes in
// at once. The rule for a missing file is the caller's: some files are
// optional (a missing one reads as empty), others must be there. And the one
// way a text file's bytes become lines.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace plat {

enum class MissingFile {
    Fails,       // a missing file is an error like any other failed read
    ReadsEmpty,  // a missing file reads as no bytes
};

enum class ReadFault { None, Missing, Folder, CannotOpen, CannotRead };

struct WholeFile {
    QByteArray bytes;     // empty unless the whole file was read
    bool existed = false;
    ReadFault fault = ReadFault::None;
    QString reason;       // why it failed, without the file's name
    bool ok() const { return fault == ReadFault::None; }
};

// Reads the whole host file. It fails when the path is a folder, the file
// cannot be opened, or fewer bytes than its size could be read; a missing
// file fails or reads as empty as `missing` says.
WholeFile readWholeFile(const QString& hostPath, MissingFile missing = MissingFile::Fails);

// The same through `bytes` and `error` (the reason), for callers that report
// a failure as it is.
bool readWholeFile(const QString& hostPath, QByteArray& bytes, QString& error,
                   MissingFile missing = MissingFile::Fails);

// How the bytes of a text line are decoded: the board's files are
// Windows-1252, the files of the Linux layer (the registry's text) UTF-8.
enum class TextCode { Cp1252, Utf8 };

// The lines of a text file's bytes: CR LF, a lone CR and a lone LF all end
// a line, so files written on either side read the same; a last line
// without an ending still counts, an ending at the very end starts no
// further line; no lines for no bytes. The rule itself is
// plat::posix::eachLine (platform/posix/Lines.h), for the programs without Qt.
QStringList splitLines(const QByteArray& bytes, TextCode code);
// The same lines as their bytes, for a file that is written back byte for
// byte or read in another code.
QList<QByteArray> splitLineBytes(const QByteArray& bytes);
// The same lines of a text already decoded (a file's contents as one text,
// or a text that did not come from a file).
QStringList splitLines(const QString& text);

}  // namespace plat
