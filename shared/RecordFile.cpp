#include "shared/RecordFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include "platform/DosPath.h"

namespace rec {

bool readRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error) {
    image = QByteArray(length, '\0');
    if (n < 1) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    QFile f(p.host);
    if (!QFileInfo(p.host).isFile()) {
        error = QStringLiteral("File not found: ") + dosPath.trimmed();
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Permission denied: ") + dosPath.trimmed();
        return false;
    }
    const qint64 off = (n - 1) * length;
    if (off < f.size()) {
        if (!f.seek(off)) {
            error = QStringLiteral("Bad file position");
            return false;
        }
        const QByteArray got = f.read(length);
        std::memcpy(image.data(), got.constData(), size_t(got.size()));
    }
    return true;
}

bool writeRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, QString& error) {
    if (n < 1) {
        error = QStringLiteral("Bad record number");
        return false;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    QFile f(p.host);
    if (!f.open(QIODevice::ReadWrite)) {
        error = (QFileInfo(p.host).dir().exists() ? QStringLiteral("Permission denied: ")
                                                   : QStringLiteral("Path not found: ")) +
                dosPath.trimmed();
        return false;
    }
    const qint64 off = (n - 1) * length;
    if (off > f.size() && !f.resize(off)) {
        error = QStringLiteral("Disk full");
        return false;
    }
    QByteArray img = image.left(length);
    if (img.size() < length) img.append(QByteArray(length - img.size(), '\0'));
    if (!f.seek(off) || f.write(img) != length) {
        error = QStringLiteral("Disk full");
        return false;
    }
    return true;
}

qint64 recordCount(const QString& dosPath, int length) {
    const QString host = plat::hostPath(dosPath);
    QFileInfo fi(host);
    if (host.isEmpty() || !fi.isFile() || length <= 0) return -1;
    return fi.size() / length;
}

}  // namespace rec
