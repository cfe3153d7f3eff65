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

namespace {

QString refusalText(const QString& hostPath, posix::Refusal refusal, int why) {
    if (refusal == posix::Refusal::ReadOnly)
        return QStringLiteral("Permission denied: ") + hostPath + QStringLiteral(" is read-only");
    return QString::fromLocal8Bit(std::strerror(why)) + QStringLiteral(": ") + hostPath +
           QStringLiteral(" may not be written by this account");
}

}  // namespace

bool mayChange(const QString& hostPath, QString& error) {
    int why = 0;
    const posix::Refusal refusal = posix::mayChange(QFile::encodeName(hostPath).toStdString(), why);
    if (refusal == posix::Refusal::None) return true;
    error = refusalText(hostPath, refusal, why);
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
    posix::ReplaceOptions replace;
    replace.ownerOnly = options.ownerOnly;
    replace.sync = options.sync;
    if (options.tempPath) replace.tempPath = QFile::encodeName(*options.tempPath).toStdString();
    int why = 0;
    posix::ReplaceStep step = posix::ReplaceStep::None;
    posix::Refusal refusal = posix::Refusal::None;
    if (posix::replaceFile(QFile::encodeName(target).toStdString(),
                           std::string_view(bytes.constData(), size_t(bytes.size())), replace, why, step, &refusal))
        return true;
    const QString reason = QString::fromLocal8Bit(std::strerror(why));
    switch (step) {
    case posix::ReplaceStep::Refused: error = refusalText(target, refusal, why); return false;
    case posix::ReplaceStep::Owner:
        error = QStringLiteral("Cannot keep the owner and group of ") + target;
        break;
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
