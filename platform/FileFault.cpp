#include "platform/FileFault.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/posix/AtomicFile.h"

namespace plat {

namespace {

// Whether `text` names `file` as a whole name: at its start or after a
// blank, and followed by its end, a colon or a blank.
bool namesFile(const QString& text, const QString& file) {
    if (file.isEmpty()) return false;
    for (qsizetype at = text.indexOf(file); at >= 0; at = text.indexOf(file, at + 1)) {
        const qsizetype end = at + file.size();
        const bool starts = at == 0 || text[at - 1] == QLatin1Char(' ');
        const bool ends = end == text.size() || text[end] == QLatin1Char(':') || text[end] == QLatin1Char(' ');
        if (starts && ends) return true;
    }
    return false;
}

}  // namespace

QString fileFault(const QString& what, const QString& file, const QString& reason) {
    // A path made from a blank entry of SYSPATHS.CFG names no place: the
    // entry that is blank and the file wanted behind it are what is true.
    if (isFromBlankDirectory(file)) return pathFault(what, file);
    // A host path below a mapped drive is named as the board names it
    // (C:\DB\SENDMAIL.LCK), whoever made the report: one form in every box
    // and line.
    const QString shown = file.startsWith(QLatin1Char('/')) ? boardPath(file) : file;
    // A reason that is itself a report naming the file (a lower layer's
    // fault, the rule's refusal) says the file once already: the file is
    // never named twice in one line.
    if (namesFile(reason, shown)) return reason;
    if (shown != file && namesFile(reason, file)) return QString(reason).replace(file, shown);
    return what + QLatin1Char(' ') + shown + QStringLiteral(": ") + reason;
}

QString systemReason(int error) {
    // The answers of the programs' one open (plat::posix::openFile) to
    // something that is no plain file at a name: said as what it is.
    if (error == posix::kNotAPlainFile) return QStringLiteral("it is no plain file (a channel, a socket or a device)");
    if (error == ELOOP) return QStringLiteral("a link stands in its place");
    return QString::fromLocal8Bit(std::strerror(error));
}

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
