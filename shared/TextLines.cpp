#include "shared/TextLines.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"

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

bool readTextLines(const QString& dosPath, QStringList& lines, bool& exists, QString& error) {
    lines.clear();
    exists = false;
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath.trimmed());
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    const QFileInfo fi(p.host);
    if (!fi.exists()) return true;
    exists = true;
    if (fi.isDir()) {
        error = QStringLiteral("Path/File access error: ") + dosPath.trimmed();
        return false;
    }
    QFile f(p.host);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Permission denied: ") + dosPath.trimmed();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Read error: ") + dosPath.trimmed();
        return false;
    }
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
