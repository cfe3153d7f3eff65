#include "platform/WholeFile.h"

#include <QFile>
#include <QFileInfo>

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
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) return fail(ReadFault::CannotOpen, f.errorString());
    const qint64 size = f.size();
    r.bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return fail(ReadFault::CannotRead, f.errorString());
    if (r.bytes.size() < size) return fail(ReadFault::CannotRead, QStringLiteral("The file was read only in part"));
    return r;
}

bool readWholeFile(const QString& hostPath, QByteArray& bytes, QString& error, MissingFile missing) {
    WholeFile r = readWholeFile(hostPath, missing);
    bytes = std::move(r.bytes);
    if (!r.ok()) error = r.reason;
    return r.ok();
}

}  // namespace plat
