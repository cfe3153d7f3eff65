#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"

namespace plat {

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
    posix::ReplaceOptions replace;
    replace.ownerOnly = options.ownerOnly;
    replace.sync = options.sync;
    if (options.tempPath) replace.tempPath = QFile::encodeName(*options.tempPath).toStdString();
    int why = 0;
    posix::ReplaceStep step = posix::ReplaceStep::None;
    if (posix::replaceFile(QFile::encodeName(target).toStdString(),
                           std::string_view(bytes.constData(), size_t(bytes.size())), replace, why, step))
        return true;
    const QString reason = QString::fromLocal8Bit(std::strerror(why));
    switch (step) {
    case posix::ReplaceStep::Create:
        error = options.tempPath ? QStringLiteral("Cannot create ") + *options.tempPath
                                 : QStringLiteral("Cannot create a file in ") + fi.absolutePath();
        break;
    case posix::ReplaceStep::Write:
        error = QStringLiteral("Cannot write ") + (options.tempPath ? *options.tempPath : target);
        break;
    default: error = QStringLiteral("Cannot replace ") + target; break;
    }
    error += QStringLiteral(": ") + reason;
    return false;
}

}  // namespace plat
