#include "shared/TextLines.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"

QStringList splitTextLines(const QByteArray& bytes) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        lines << plat::fromCp1252(bytes.constData() + start, int(i - start));
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines << plat::fromCp1252(bytes.constData() + start, int(n - start));
    return lines;
}

bool readBoardFile(const QString& dosPath, QByteArray& bytes, bool& exists, QString& error) {
    bytes.clear();
    exists = false;
    const QString shown = dosPath.trimmed();
    const plat::ResolvedPath p = plat::resolveDosPath(shown);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    plat::WholeFile file = plat::readWholeFile(p.host, plat::MissingFile::ReadsEmpty);
    exists = file.existed;
    switch (file.fault) {
        case plat::ReadFault::None:
            bytes = std::move(file.bytes);
            return true;
        case plat::ReadFault::Folder:
            error = QStringLiteral("Path/File access error: ") + shown;
            return false;
        case plat::ReadFault::CannotOpen:
            error = QStringLiteral("Permission denied: ") + shown;
            return false;
        case plat::ReadFault::Missing:
        case plat::ReadFault::CannotRead:
            break;
    }
    error = QStringLiteral("Read error: ") + shown;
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
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    QByteArray bytes;
    for (const QString& l : lines) bytes += plat::toCp1252(l) + "\r\n";
    return plat::writeFileAtomic(p.host, bytes, error, options);
}
