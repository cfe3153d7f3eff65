#include "shared/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"

namespace rec {

namespace {

// Error descriptions as the error log shows them. The file's name is not
// repeated: the procedure named in the same line tells which file it was.
const QString kBadRecord = QStringLiteral("Bad record number");
const QString kFileNotFound = QStringLiteral("File not found");
const QString kPathNotFound = QStringLiteral("Path not found");
const QString kPermission = QStringLiteral("Permission denied");
const QString kAccess = QStringLiteral("Path/File access error");
const QString kDiskFull = QStringLiteral("Disk full");

// Opens the file of record n for one record's access: a reader needs the
// file, a writer only its directory (ReadWrite creates a missing file and
// never truncates an existing one).
bool openRecordFile(const QString& dosPath, int length, qint64 n, QIODevice::OpenMode mode, QFile& f,
                    QString& error) {
    if (length < 1 || n < 1) {
        error = kBadRecord;
        return false;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        // A blank directory is named: which of the table's entries is blank
        // is what the sysop has to mend.
        error = plat::isFromBlankDirectory(dosPath) ? kPathNotFound + QStringLiteral(": ") + p.error : kPathNotFound;
        return false;
    }
    const QFileInfo fi(p.host);
    if (!fi.dir().exists()) {
        error = kPathNotFound;
        return false;
    }
    if (!fi.exists() && !(mode & QIODevice::WriteOnly)) {
        error = kFileNotFound;
        return false;
    }
    if (fi.exists() && !fi.isFile()) {
        error = kAccess;
        return false;
    }
    // A file we may not change is not written: a read-only one, also when
    // root could.
    QString refused;
    if ((mode & QIODevice::WriteOnly) && !plat::mayChange(p.host, refused)) {
        error = kPermission;
        return false;
    }
    f.setFileName(p.host);
    if (!plat::openFile(f, mode)) {
        error = kPermission;
        return false;
    }
    return true;
}

}  // namespace

bool readRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error) {
    image = QByteArray(length, '\0');
    QFile f;
    if (!openRecordFile(dosPath, length, n, QIODevice::ReadOnly, f, error)) return false;
    // Only whole records count: a record that lies (even partly) past the
    // end reads as all zero.
    const qint64 off = (n - 1) * length;
    if (off + length <= f.size()) {
        if (!f.seek(off)) {
            error = kAccess;
            return false;
        }
        const QByteArray got = f.read(length);
        if (got.size() != length) {
            image.fill('\0');
            error = kAccess;
            return false;
        }
        std::memcpy(image.data(), got.constData(), size_t(length));
    }
    return true;
}

bool writeRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                      QString& error) {
    QFile f;
    if (!openRecordFile(dosPath, length, n, QIODevice::ReadWrite, f, error)) return false;
    const auto sized = [length](const QByteArray& bytes) {
        QByteArray out = bytes.left(length);
        if (out.size() < length) out.append(QByteArray(length - out.size(), '\0'));
        return out;
    };
    const qint64 off = (n - 1) * length;
    const qint64 size = f.size();
    // The records a write past the end creates before record n are fresh
    // ones, as the board's records are made; they go out with it in one write.
    qint64 at = off;
    QByteArray out;
    if (off > size) {
        const QByteArray one = sized(fresh);
        at = size;
        out.reserve(qsizetype(off - size + length));
        if (const qint64 partial = size % length; partial > 0) out += one.mid(qsizetype(partial));
        for (qint64 r = (size + length - 1) / length; r < n - 1; ++r) out += one;
    }
    out += sized(image);
    if (!f.seek(at) || f.write(out) != out.size() || !f.flush()) {
        error = kDiskFull;
        return false;
    }
    return true;
}

void recordFailed(qint16& flag, const QString& procedure, const QString& error) {
    flag = -1;
    ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK"), error);
}

void putRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                    qint16& flag, const QString& procedure) {
    flag = 0;
    QString error;
    if (!writeRecordBytes(dosPath, length, n, image, fresh, error)) recordFailed(flag, procedure, error);
}

qint64 recordCount(const QString& dosPath, int length) {
    const QString host = plat::hostPath(dosPath);
    QFileInfo fi(host);
    if (host.isEmpty() || !fi.isFile() || length <= 0) return -1;
    return fi.size() / length;
}

bool replaceFile(const QString& dosPath, const QString& tempDosPath, const QByteArray& bytes, QString& error) {
    const plat::ResolvedPath target = plat::resolveDosPath(dosPath);
    const plat::ResolvedPath temp = plat::resolveDosPath(tempDosPath);
    if (!target.ok() || !temp.ok()) {
        error = QStringLiteral("Path not found: ") + (target.ok() ? temp.error : target.error);
        return false;
    }
    plat::AtomicWriteOptions through;
    through.tempPath = temp.host;
    if (!plat::writeFileAtomic(target.host, bytes, error, through)) {
        error = QStringLiteral("Path/File access error: ") + error;
        return false;
    }
    return true;
}

}  // namespace rec
