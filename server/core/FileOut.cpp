#include "server/core/FileOut.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"

QByteArray crlfLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines) out += plat::toCp1252(l) + "\r\n";
    return out;
}

namespace {

bool writeReplacing(const QString& dosPath, const QByteArray& bytes, QString& error,
                    const plat::AtomicWriteOptions& options) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + dosPath;
        return false;
    }
    if (!QFileInfo(QFileInfo(p.host).absolutePath()).isDir()) {
        error = QStringLiteral("Path not found: ") + dosPath;
        return false;
    }
    QString why;
    if (!plat::writeFileAtomic(p.host, bytes, why, options)) {
        error = why + QStringLiteral(": ") + dosPath;
        return false;
    }
    return true;
}

}  // namespace

bool writeWholeFile(const QString& dosPath, const QByteArray& bytes, QString& error) {
    return writeReplacing(dosPath, bytes, error, {});
}

bool writeCallFile(const QString& dosPath, const QByteArray& bytes, QString& error) {
    plat::AtomicWriteOptions unsynced;
    unsynced.sync = false;
    return writeReplacing(dosPath, bytes, error, unsynced);
}

bool deleteIfExists(const QString& dosPath, QString& error) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) return true;  // a path that cannot be mapped names no file
    const QFileInfo info(p.host);
    if (!info.exists() && !info.isSymLink()) return true;
    return plat::removeFile(p.host, error);
}
