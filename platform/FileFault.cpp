#include "platform/FileFault.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/DosPath.h"

namespace plat {

QString fileFault(const QString& what, const QString& file, const QString& reason) {
    // A host path below a mapped drive is named as the board names it
    // (C:\DB\SENDMAIL.LCK), whoever made the report: one form in every box
    // and line.
    const QString shown = file.startsWith(QLatin1Char('/')) ? boardPath(file) : file;
    return what + QLatin1Char(' ') + shown + QStringLiteral(": ") + reason;
}

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString descriptorFile(int fd) {
    const int saved = errno;
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buf[4096];
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    errno = saved;
    if (n <= 0 || size_t(n) >= sizeof buf) return QStringLiteral("descriptor %1").arg(fd);
    return QFile::decodeName(QByteArray(buf, qsizetype(n)));
}

}  // namespace plat
