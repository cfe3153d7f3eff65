#include "server/core/FileOut.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"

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
        error = plat::pathFault(QStringLiteral("Cannot write"), dosPath);
        return false;
    }
    // The folder must be there already: a missing one is not made here, and
    // one that cannot be looked at is told with the system's reason.
    error = plat::folderFault(QStringLiteral("Cannot write"), dosPath, QFileInfo(p.host).absolutePath());
    if (!error.isEmpty()) return false;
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
    // The server's own: a link at its name is replaced, never followed.
    return writeReplacing(dosPath, bytes, error, plat::ownFile(false));
}

bool deleteIfExists(const QString& dosPath, QString& error) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) return true;  // a path that cannot be mapped names no file
    // Only a missing file is nothing to do: anything else there (a link to
    // nothing, a folder, a path that cannot be looked at) goes to the
    // removal, which names it and its reason when it cannot go.
    if (plat::pathState(p.host).missing()) return true;
    return plat::removeFile(p.host, error);
}
