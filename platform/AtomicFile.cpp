#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The mode the new file gets: owner-only when asked, else an existing
// target's own.
bool setNewPermissions(QFileDevice& tmp, const QString& target, const AtomicWriteOptions& options) {
    if (options.ownerOnly) return tmp.setPermissions(kOwnerOnly);
    if (QFileInfo(target).isFile()) return tmp.setPermissions(QFile::permissions(target));
    return true;
}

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
    ok = ok && setNewPermissions(tmp, target, options);
    tmp.close();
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

bool ownerMayWrite(const QString& hostPath, QString& error) {
    struct stat st {};
    if (hostPath.isEmpty() || ::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return true;
    if ((st.st_mode & S_IWUSR) != 0) return true;
    error = QStringLiteral("Permission denied: ") + hostPath + QStringLiteral(" is read-only");
    return false;
}

bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo given(hostPath);
    const QString target = given.isSymLink() ? given.symLinkTarget() : given.absoluteFilePath();
    const QFileInfo fi(target);
    if (fi.isFile() && !ownerMayWrite(target, error)) return false;
    if (options.tempPath) return writeThroughNamedTemp(target, *options.tempPath, bytes, error, options);
    QTemporaryFile tmp(fi.absolutePath() + QLatin1Char('/') + fi.fileName() + QStringLiteral(".XXXXXX"));
    if (!tmp.open()) {  // a temporary file is made owner-only
        error = QStringLiteral("Cannot create a file in ") + fi.absolutePath() + QStringLiteral(": ") +
                tmp.errorString();
        return false;
    }
    bool ok = tmp.write(bytes) == bytes.size() && tmp.flush() && (!options.sync || ::fsync(tmp.handle()) == 0);
    ok = ok && setNewPermissions(tmp, target, options);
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
