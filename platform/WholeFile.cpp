#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/posix/Path.h"

namespace plat {

WholeFile readWholeFile(const QString& hostPath, MissingFile missing) {
    WholeFile r;
    const QFileInfo info(hostPath);
    r.existed = !hostPath.isEmpty() && (info.exists() || info.isSymLink());
    auto fail = [&r](ReadFault fault, const QString& reason) {
        r.fault = fault;
        r.reason = reason;
        r.bytes.clear();
        return r;
    };
    if (!r.existed)
        return missing == MissingFile::ReadsEmpty ? r : fail(ReadFault::Missing, QStringLiteral("File not found"));
    if (info.isDir()) return fail(ReadFault::Folder, QStringLiteral("Path/File access error"));
    const qint64 size = info.size();
    std::string bytes;
    int error = 0;
    bool opened = false;
    if (!posix::readWholeFile(QFile::encodeName(hostPath).toStdString(), bytes, &error, &opened))
        return fail(opened ? ReadFault::CannotRead : ReadFault::CannotOpen,
                    QString::fromLocal8Bit(std::strerror(error)));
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

namespace {

// Hands each line's start and length to `take`, in turn.
template <class Take>
void eachLine(const QByteArray& bytes, Take take) {
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        take(bytes.constData() + start, i - start);
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) take(bytes.constData() + start, n - start);
}

}  // namespace

QStringList splitLines(const QByteArray& bytes, TextCode code) {
    QStringList lines;
    eachLine(bytes, [&lines, code](const char* p, qsizetype n) {
        lines << (code == TextCode::Utf8 ? QString::fromUtf8(p, n) : fromCp1252(p, int(n)));
    });
    return lines;
}

QList<QByteArray> splitLineBytes(const QByteArray& bytes) {
    QList<QByteArray> lines;
    eachLine(bytes, [&lines](const char* p, qsizetype n) { lines << QByteArray(p, n); });
    return lines;
}

}  // namespace plat
