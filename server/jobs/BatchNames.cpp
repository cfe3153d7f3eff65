#include "server/jobs/BatchNames.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/posix/AtomicFile.h"

namespace jobs {

QString strangerAt(const QString& host, bool followed) {
    const QByteArray native = QFile::encodeName(host);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
        if (!followed) return QStringLiteral("A link");
        if (::stat(native.constData(), &st) != 0) return QStringLiteral("A link to nothing");
    }
    if (S_ISDIR(st.st_mode)) return QStringLiteral("A folder");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("Something other than a file");
    if (!followed && st.st_nlink != 1) return QStringLiteral("A file with another name elsewhere");
    return {};
}

bool setAside(const QString& main, const QString& name, const QString& why, QString& told, QString& error) {
    told.clear();
    const QString from = plat::hostPath(plat::dosJoin(main, name));
    std::string to = QFile::encodeName(from + QStringLiteral(".BAD")).toStdString();
    int reason = 0;
    if (!plat::posix::setAsideName(QFile::encodeName(from).toStdString(), to, reason)) {
        // Gone meanwhile: nothing stands in the batch's way, and nothing is told.
        if (reason == ENOENT) return true;
        error = plat::fileFault(QStringLiteral("Cannot set aside"), plat::dosJoin(main, name), plat::systemReason(reason));
        return false;
    }
    told = why + QStringLiteral(" set aside as ") +
           plat::dosJoin(main, QFileInfo(QFile::decodeName(QByteArray::fromStdString(to))).fileName());
    return true;
}

}  // namespace jobs
