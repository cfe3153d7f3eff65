#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "platform/posix/Lines.h"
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
