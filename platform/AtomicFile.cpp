#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace plat {

namespace {

// The same through a temporary file of a known name, replaced if it is left
// over from an earlier run.
bool writeThroughNamedTemp(const QString& target, const QString& tempPath, const QByteArray& bytes,
                           QString& error, const AtomicWriteOptions& options) {
    QFile tmp(tempPath);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Cannot create ") + tempPath + QStringLiteral(": ") + tmp.errorString();
        return false;
    }
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush() && (!options.sync || ::fsync(tmp.handle()) == 0);
    tmp.close();
    if (ok && options.permissions)
        ok = QFile::setPermissions(tempPath, *options.permissions);
    else if (ok && QFileInfo(target).isFile())
        ok = QFile::setPermissions(tempPath, QFile::permissions(target));
    if (!ok) {
        error = QStringLiteral("Cannot write ") + tempPath;
        QFile::remove(tempPath);
        return false;
    }
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0) {
        error = QStringLiteral("Cannot replace ") + target + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(tempPath);
        return false;
    }
    return true;
}

}  // namespace

bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo given(hostPath);
    const QString target = given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath();
    const QFileInfo fi(target);
    if (options.tempPath) return writeThroughNamedTemp(target, *options.tempPath, bytes, error, options);
    QTemporaryFile tmp(fi.absolutePath() + QLatin1Char('/') + fi.fileName() + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {  // a temporary file is made owner-only
        error = QStringLiteral("Cannot create a file in ") + fi.absolutePath() + QStringLiteral(": ") +
                tmp.errorString();
        return false;
    }
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush() && (!options.sync || ::fsync(tmp.handle()) == 0);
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
