/*
 * Reads and writes the board's text files by board path. Each call maps the board path to a host
 * path first, and one that cannot be mapped fails with a path fault before any file is touched.
 * readTextLines reads through readBoardFile and splits the bytes as Windows-1252 lines;
 * writeTextLines encodes every line and hands the whole image to the atomic writer.
 */
#include "shared/TextLines.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
#include "platform/PathState.h"

QStringList splitTextLines(const QByteArray& bytes) { return plat::splitLines(bytes, plat::TextCode::Cp1252); }

// The outputs are cleared first, so a failed call leaves no earlier file's bytes and no stale true
// in `exists`.
bool readBoardFile(const QString& dosPath, QByteArray& bytes, bool& exists, QString& error) {
    bytes.clear();
    exists = false;
    const QString shown = dosPath.trimmed();
    const plat::ResolvedPath p = plat::resolveDosPath(shown);
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot read"), shown);
        return false;
    }
    // ReadsEmpty turns a missing file into success with no bytes; `existed` tells the caller it
    // was absent.
    plat::WholeFile file = plat::readWholeFile(p.host, plat::MissingFile::ReadsEmpty);
    exists = file.existed;
    if (file.ok()) {
        bytes = std::move(file.bytes);
        return true;
    }
    // The file and the system's reason: a folder in its place, a file or
    // folder that may not be read, an I/O error.
    error = plat::readFailure(file, shown);
    return false;
}

bool readTextLines(const QString& dosPath, QStringList& lines, bool& exists, QString& error) {
    lines.clear();
    QByteArray bytes;
    if (!readBoardFile(dosPath, bytes, exists, error)) return false;
    lines = splitTextLines(bytes);
    return true;
}

bool writeTextLines(const QString& dosPath, const QStringList& lines, QString& error,
                    const plat::AtomicWriteOptions& options) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath.trimmed());
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), dosPath);
        return false;
    }
    QByteArray bytes;
    // The last line gets CR LF too: ["a","b"] becomes "a\r\nb\r\n", and an empty list gives no
    // bytes.
    for (const QString& l : lines) bytes += plat::toCp1252(l) + "\r\n";
    return plat::writeFileAtomic(p.host, bytes, error, options);
}
