#include "server/core/BatchFile.h"

#include <QLocale>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "shared/Globals.h"

namespace jobs {

QStringList batchHeader(const QDateTime& now) {
    const QLocale c = QLocale::c();
    return {QStringLiteral("@ECHO OFF"),
            QStringLiteral("REM This file created by ZELK32 v") + ProgramVersion + QStringLiteral(" @ ") +
                c.toString(now.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" on ") +
                c.toString(now.date(), QStringLiteral("MM-dd-yyyy"))};
}

bool writeBatchFile(const QString& dosPath, const QStringList& lines, QString& error) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found");
        return false;
    }
    QByteArray bytes;
    for (const QString& l : lines) bytes += plat::toCp1252(l) + "\r\n";
    return plat::writeFileAtomic(p.host, bytes, error);
}

}  // namespace jobs
