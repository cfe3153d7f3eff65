#include "platform/WholeFile.h"

#include "platform/PathState.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "platform/CodePage.h"
#include "platform/FileFault.h"
#include "platform/posix/Lines.h"
#include "platform/posix/Path.h"

namespace plat {

namespace {
QString sysReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
}  // namespace

PathState pathState(const QString& hostPath) {
    PathState s;
    if (hostPath.isEmpty()) return s;
    const QByteArray path = QFile::encodeName(hostPath);
    struct stat st {};
    for (int look = 0; ::stat(path.constData(), &st) != 0; ++look) {
        // ENOENT: nothing there; ENOTDIR: a file where a folder on the way
        // should be, so nothing can be there either.
        const int why = errno;
        struct stat link {};
        const bool entry = why == ENOENT && ::lstat(path.constData(), &link) == 0;
        // Another program may make the file between the two looks: what
        // it made is looked at again, and one that keeps coming and going
        // is not there.
        if (entry && !S_ISLNK(link.st_mode)) {
            if (look < 3) continue;
            return s;
        }
        if ((why == ENOENT || why == ENOTDIR) && !entry) return s;
        // A link to nothing is there: it is not a missing file to be made
        // anew, but one that cannot be read.
        s.kind = PathKind::Unknown;
        s.reason = sysReason(why);
        return s;
    }
    if (S_ISREG(st.st_mode)) {
        s.kind = PathKind::File;
    } else if (S_ISDIR(st.st_mode)) {
        s.kind = PathKind::Folder;
        s.reason = sysReason(EISDIR);
    } else {
        s.kind = PathKind::Other;
        s.reason = QStringLiteral("Not a regular file");
    }
    return s;
}

FileId fileId(const QString& hostPath) {
    FileId id;
    struct stat st {};
    if (hostPath.isEmpty() || ::stat(QFile::encodeName(hostPath).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return id;
    id.there = true;
    id.dev = quint64(st.st_dev);
    id.ino = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    return id;
}

QString unreadableText(const QString& reason, const QString& shown) {
    return fileFault(QStringLiteral("Cannot read"), shown, reason);
}

QString folderFault(const QString& what, const QString& shown, const QString& hostDir) {
    const PathState state = pathState(hostDir);
    switch (state.kind) {
    case PathKind::Folder: return {};
    case PathKind::Missing: return fileFault(what, shown, systemReason(ENOENT));
    case PathKind::Unknown: return fileFault(what, shown, state.reason);
    case PathKind::File:
    case PathKind::Other: break;
    }
    return fileFault(what, shown, systemReason(ENOTDIR));
}

QString readFailure(const WholeFile& file, const QString& shown) {
    return file.ok() ? QString() : unreadableText(file.reason, shown);
}

WholeFile readWholeFile(const QString& hostPath, MissingFile missing) {
    WholeFile r;
    const PathState state = pathState(hostPath);
    r.existed = !state.missing();
    auto fail = [&r](ReadFault fault, const QString& reason) {
        r.fault = fault;
        r.reason = reason;
        r.bytes.clear();
        return r;
    };
    if (state.missing())
        return missing == MissingFile::ReadsEmpty ? r : fail(ReadFault::Missing, QStringLiteral("File not found"));
    if (state.kind == PathKind::Folder) return fail(ReadFault::Folder, state.reason);
    if (state.kind != PathKind::File) return fail(ReadFault::CannotOpen, state.reason);
    const qint64 size = QFileInfo(hostPath).size();
    std::string bytes;
    int error = 0;
    bool opened = false;
    if (!posix::readWholeFile(QFile::encodeName(hostPath).toStdString(), bytes, &error, &opened))
        return fail(opened ? ReadFault::CannotRead : ReadFault::CannotOpen, sysReason(error));
    r.bytes = QByteArray::fromStdString(bytes);
    if (r.bytes.size() < size) return fail(ReadFault::CannotRead, QStringLiteral("The file was read only in part"));
    return r;
}

bool readWholeFile(const QString& hostPath, QByteArray& bytes, QString& error, MissingFile missing) {
    WholeFile r = readWholeFile(hostPath, missing);
    bytes = std::move(r.bytes);
    if (!r.ok()) error = r.reason;
    return r.ok();
}

QStringList splitLines(const QByteArray& bytes, TextCode code) {
    QStringList lines;
    posix::eachLine(bytes.constData(), size_t(bytes.size()), [&lines, code](const char* p, size_t n) {
        lines << (code == TextCode::Utf8 ? QString::fromUtf8(p, qsizetype(n)) : fromCp1252(p, int(n)));
    });
    return lines;
}

QList<QByteArray> splitLineBytes(const QByteArray& bytes) {
    QList<QByteArray> lines;
    posix::eachLine(bytes.constData(), size_t(bytes.size()),
                    [&lines](const char* p, size_t n) { lines << QByteArray(p, qsizetype(n)); });
    return lines;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    posix::eachLine(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()),
                    [&lines](const char16_t* p, size_t n) { lines << QString(reinterpret_cast<const QChar*>(p), qsizetype(n)); });
    return lines;
}

}  // namespace plat
