#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace plat {

bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo given(hostPath);
    const QString target = given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath();
    const QFileInfo fi(target);
    QTemporaryFile tmp(fi.absolutePath() + QLatin1Char('/') + fi.fileName() + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {  // a temporary file is made owner-only
        error = QStringLiteral("Cannot create a file in ") + fi.absolutePath() + QStringLiteral(": ") +
                tmp.errorString();
        return false;
    }
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush() && ::fsync(tmp.handle()) == 0;
    if (ok && options.permissions)
        ok = tmp.setPermissions(*options.permissions);
    else if (ok && fi.exists())
        ok = tmp.setPermissions(QFile::permissions(target));
    tmp.close();
    if (!ok) {
        error = QStringLiteral("Cannot write ") + target + QStringLiteral(": ") + tmp.errorString();
        return false;
    }
    if (std::rename(QFile::encodeName(tmp.fileName()).constData(), QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("Cannot replace ") + target + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

}  // namespace plat
