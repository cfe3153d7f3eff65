#include "shared/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/FileFault.h"
#include "platform/posix/AtomicFile.h"
#include "shared/FaultOnce.h"

namespace rec {

namespace {

// Error descriptions as the error log shows them, each with the file it is
// about (plat::fileFault): the procedure named in the same line says what
// was being done, not which of the board's folders holds the file.
const QString kBadRecord = QStringLiteral("Bad record number");
const QString kFileNotFound = QStringLiteral("File not found");
const QString kPathNotFound = QStringLiteral("Path not found");
const QString kAccess = QStringLiteral("Path/File access error");

QString whatOf(QIODevice::OpenMode mode) {
    return (mode & QIODevice::WriteOnly) ? QStringLiteral("Cannot write") : QStringLiteral("Cannot read");
}

// Opens the file of record n for one record's access: a reader needs the
// file, a writer only its directory (ReadWrite creates a missing file and
// never truncates an existing one).
bool openRecordFile(const QString& dosPath, int length, qint64 n, QIODevice::OpenMode mode, QFile& f,
                    QString& error) {
    if (length < 1 || n < 1) {
        error = plat::fileFault(whatOf(mode), dosPath, kBadRecord);
        return false;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        // A blank directory is named: which of the table's entries is blank
        // is what the sysop has to mend.
        error = plat::fileFault(whatOf(mode), dosPath,
                                plat::isFromBlankDirectory(dosPath) ? kPathNotFound + QStringLiteral(" (") + p.error + QLatin1Char(')')
                                                                    : kPathNotFound);
        return false;
    }
    const QFileInfo fi(p.host);
    // Missing only when the system says so: a file or folder it may not
    // look at is the system's reason, never "not found".
    const plat::PathState folder = plat::pathState(fi.absolutePath());
    if (folder.kind == plat::PathKind::Unknown) {
        error = plat::fileFault(whatOf(mode), dosPath, folder.reason);
        return false;
    }
    if (folder.kind != plat::PathKind::Folder) {
        error = plat::fileFault(whatOf(mode), dosPath, kPathNotFound);
        return false;
    }
    const plat::PathState state = plat::pathState(p.host);
    if (state.missing() && !(mode & QIODevice::WriteOnly)) {
        error = plat::fileFault(whatOf(mode), dosPath, kFileNotFound);
        return false;
    }
    if (state.kind == plat::PathKind::Unknown) {
        error = plat::fileFault(whatOf(mode), dosPath, state.reason);
        return false;
    }
    if (state.unusable()) {
        // A folder in the file's place says so ("Is a directory").
        error = plat::fileFault(whatOf(mode), dosPath, state.reason.isEmpty() ? kAccess : state.reason);
        return false;
    }
    // A file we may not change is not written: a read-only one, also when
    // root could. The refusal names the file and why.
    QString refused;
    if ((mode & QIODevice::WriteOnly) && !plat::mayChange(p.host, refused)) {
        error = refused;
        return false;
    }
    f.setFileName(p.host);
    QString why;
    if (!plat::openFile(f, mode, &why)) {
        error = plat::fileFault(whatOf(mode), dosPath, why);
        return false;
    }
    return true;
}

}  // namespace

namespace {

bool readRecordImage(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error, bool whole) {
    image = QByteArray(length, '\0');
    QFile f;
    if (!openRecordFile(dosPath, length, n, QIODevice::ReadOnly, f, error)) return false;
    // Only whole records count: a record that lies (even partly) past the
    // end reads as all zero, or is an error where the record must be there.
    const qint64 off = (n - 1) * length;
    if (whole && off + length > f.size()) {
        error = plat::fileFault(QStringLiteral("Cannot read"), dosPath,
                                QStringLiteral("it ends at byte %1 of its %2-byte record")
                                    .arg(std::max<qint64>(0, f.size() - off))
                                    .arg(length));
        return false;
    }
    if (off + length <= f.size()) {
        if (!f.seek(off)) {
            error = plat::fileFault(QStringLiteral("Cannot read"), dosPath, f.errorString());
            return false;
        }
        const QByteArray got = f.read(length);
        if (got.size() != length) {
            image.fill('\0');
            // The system's reason (an I/O error); a file cut short under
            // the read says so.
            error = plat::fileFault(QStringLiteral("Cannot read"), dosPath,
                                    f.error() != QFileDevice::NoError ? f.errorString()
                                                                      : QStringLiteral("Input past end of file"));
            return false;
        }
        std::memcpy(image.data(), got.constData(), size_t(length));
    }
    return true;
}

}  // namespace

bool readRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error) {
    return readRecordImage(dosPath, length, n, image, error, false);
}

bool readWholeRecordBytes(const QString& dosPath, int length, qint64 n, QByteArray& image, QString& error) {
    return readRecordImage(dosPath, length, n, image, error, true);
}

bool writeRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                      QString& error) {
    QFile f;
    // Unbuffered: the write below is the only one, never one left in a
    // buffer that a later flush or close would try again.
    if (!openRecordFile(dosPath, length, n, QIODevice::ReadWrite | QIODevice::Unbuffered, f, error)) return false;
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
    const int fd = f.handle();
    // What the write covers of the file as it is, to put back when it fails:
    // a write reported as failed leaves no byte of it behind.
    QByteArray old;
    if (at < size) {
        old.resize(qsizetype(std::min<qint64>(size - at, out.size())));
        if (readUpTo(fd, old.data(), old.size(), at) != old.size()) {
            error = plat::fileFault(QStringLiteral("Cannot read"), dosPath, plat::systemReason(errno));
            return false;
        }
    }
    qint64 done = 0;
    while (done < out.size()) {
        const ssize_t w = ::pwrite(fd, out.constData() + done, size_t(out.size() - done), off_t(at + done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        const int why = w == 0 ? EIO : errno;
        qint64 back = 0;
        while (back < old.size()) {
            const ssize_t r = ::pwrite(fd, old.constData() + back, size_t(old.size() - back), off_t(at + back));
            if (r > 0)
                back += r;
            else if (!(r < 0 && errno == EINTR))
                break;
        }
        const bool restored = back == old.size() && ::ftruncate(fd, off_t(size)) == 0;
        error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, plat::systemReason(why));
        if (!restored) error += QStringLiteral("; the file could not be cut back to what it was");
        return false;
    }
    return true;
}

bool addToCounters(const QString& dosPath, int length, qint64 n, int offset, int count, const QByteArray& fresh,
                   const std::function<qint32(const QList<qint32>& now)>& by, QString& error) {
    if (offset < 0 || count < 1 || offset + 4 * count > length) {
        error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, kBadRecord);
        return false;
    }
    QFile f;
    if (!openRecordFile(dosPath, length, n, QIODevice::ReadWrite | QIODevice::Unbuffered, f, error)) return false;
    const int fd = f.handle();
    const qint64 at = (n - 1) * length + offset;
    const qsizetype bytes = 4 * count;
    QList<qint32> now(count, 0);
    QByteArray image(bytes, '\0');
    const bool whole = (n - 1) * length + length <= f.size();
    if (whole && readUpTo(fd, image.data(), bytes, at) != bytes) {
        error = plat::fileFault(QStringLiteral("Cannot read"), dosPath, plat::systemReason(errno));
        return false;
    }
    for (int i = 0; i < count; ++i) now[i] = qFromLittleEndian<qint32>(image.constData() + 4 * i);
    const qint32 add = by(now);
    if (add == 0) return true;
    for (int i = 0; i < count; ++i) qToLittleEndian<qint32>(qint32(quint32(now[i]) + quint32(add)), image.data() + 4 * i);
    if (!whole) {
        // Nothing of another writer's lies there yet: the record goes in whole.
        QByteArray record = fresh.left(length);
        if (record.size() < length) record.append(QByteArray(length - record.size(), '\0'));
        record.replace(offset, bytes, image);
        f.close();
        return writeRecordBytes(dosPath, length, n, record, fresh, error);
    }
    qint64 done = 0;
    while (done < bytes) {
        const ssize_t w = ::pwrite(fd, image.constData() + done, size_t(bytes - done), off_t(at + done));
        if (w > 0) {
            done += w;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        const int why = w == 0 ? EIO : errno;
        // What went of it is put back: the counters were not raised.
        QByteArray old(bytes, '\0');
        for (int i = 0; i < count; ++i) qToLittleEndian<qint32>(now[i], old.data() + 4 * i);
        const bool restored = done == 0 || ::pwrite(fd, old.constData(), size_t(done), off_t(at)) == ssize_t(done);
        error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, plat::systemReason(why));
        if (!restored) error += QStringLiteral("; the file could not be cut back to what it was");
        return false;
    }
    return true;
}

void recordFailed(qint16& flag, const QString& procedure, const QString& error) {
    flag = -1;
    ErrorLog(procedure, ProgramVersion, QStringLiteral("modZELK"), error);
}

void readOutcome(bool ok, const QString& dosPath, qint16& flag, const QString& procedure, const QString& error) {
    if (!ok) flag = -1;
    tellFileOnce(ok, QStringLiteral("read"), dosPath, procedure, QStringLiteral("modZELK"), error);
}

void putRecordBytes(const QString& dosPath, int length, qint64 n, const QByteArray& image, const QByteArray& fresh,
                    qint16& flag, const QString& procedure) {
    flag = 0;
    QString error;
    // A file that refuses one record refuses the next one the same way: a
    // line for the first, and again only after a write went through.
    const bool ok = writeRecordBytes(dosPath, length, n, image, fresh, error);
    if (!ok) flag = -1;
    tellFileOnce(ok, QStringLiteral("write"), dosPath, procedure, QStringLiteral("modZELK"), error);
}

RecordCount recordCount(const QString& dosPath, int length) {
    RecordCount c;
    const QString shown = dosPath.trimmed();
    const plat::ResolvedPath p = plat::resolveDosPath(shown);
    if (shown.isEmpty() || !p.ok()) {
        c.error = plat::pathFault(QStringLiteral("Cannot read"), shown);
        return c;
    }
    if (length <= 0) {
        c.error = plat::fileFault(QStringLiteral("Cannot read"), shown, kBadRecord);
        return c;
    }
    const plat::PathState state = plat::pathState(p.host);
    if (state.missing()) {
        c.isMissing = true;
        return c;
    }
    if (state.unusable()) {
        c.error = plat::fileFault(QStringLiteral("Cannot read"), shown, state.reason);
        return c;
    }
    c.value = QFileInfo(p.host).size() / length;
    return c;
}

bool replaceFile(const QString& dosPath, const QByteArray& bytes, QString& error) {
    const plat::ResolvedPath target = plat::resolveDosPath(dosPath);
    if (!target.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), dosPath);
        return false;
    }
    if (!plat::writeFileAtomic(target.host, bytes, error)) {
        error = QStringLiteral("Path/File access error: ") + error;
        return false;
    }
    return true;
}

bool changeOwnRecord(const QString& dosPath, int length, qint64 n, const QByteArray& fresh,
                     const std::function<void(QByteArray& image)>& change, QString& error) {
    if (length < 1 || n < 1) {
        error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, kBadRecord);
        return false;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), dosPath);
        return false;
    }
    // What the programs made there is read; anything else at the name (a
    // link, whatever it leads to; a file with a second name elsewhere; a
    // channel) is none of theirs and is replaced as itself by a file begun
    // from fresh records.
    QByteArray all;
    struct stat st {};
    if (::lstat(QFile::encodeName(p.host).constData(), &st) != 0) {
        if (errno != ENOENT) {
            error = plat::fileFault(QStringLiteral("Cannot read"), dosPath, plat::systemReason(errno));
            return false;
        }
    } else if (S_ISDIR(st.st_mode)) {
        error = plat::fileFault(QStringLiteral("Cannot write"), dosPath, plat::systemReason(EISDIR));
        return false;
    } else if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
        QString why;
        if (!plat::readWholeFile(p.host, all, why)) {
            error = plat::fileFault(QStringLiteral("Cannot read"), dosPath, why);
            return false;
        }
    }
    const auto sized = [length](const QByteArray& bytes) {
        QByteArray out = bytes.left(length);
        if (out.size() < length) out.append(QByteArray(length - out.size(), '\0'));
        return out;
    };
    const qint64 off = (n - 1) * length;
    // Records the file lacks before record n are fresh ones; a partial
    // record at its end keeps its bytes.
    while (all.size() < off + length) {
        const qint64 at = all.size() / length * length;
        QByteArray one = sized(fresh);
        all.append(one.mid(qsizetype(all.size() - at)));
    }
    QByteArray image = all.mid(qsizetype(off), length);
    change(image);
    all.replace(qsizetype(off), length, sized(image));
    return plat::writeFileAtomic(p.host, all, error, plat::ownFile());
}

namespace {

QString sysError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

ScanResult failed(ScanResult r, ScanFault fault, const QString& reason) {
    r.fault = fault;
    r.reason = reason;
    return r;
}

}  // namespace

qint64 readUpTo(int fd, char* buf, qint64 len, qint64 off) {
    qint64 got = 0;
    while (got < len) {
        const ssize_t r = ::pread(fd, buf + got, size_t(len - got), off_t(off + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += r;
    }
    return got;
}

QString ScanResult::message(const QString& shown) const {
    switch (fault) {
    case ScanFault::None: return {};
    case ScanFault::BadPath: {
        // The path as the caller gave it names the file; where it is shown
        // some other way, the reason is told beside what is shown.
        const QString fault = shown.trimmed().isEmpty() ? QString() : plat::pathFault(QStringLiteral("Cannot find"), shown);
        return fault.isEmpty() ? plat::fileFault(QStringLiteral("Cannot find"), shown, reason) : fault;
    }
    case ScanFault::Missing: return QStringLiteral("File not found: ") + shown;
    case ScanFault::CannotOpen: return plat::unreadableText(reason, shown);
    case ScanFault::TooMany: return QStringLiteral("Overflow: %1 records in ").arg(total) + shown;
    case ScanFault::CannotRead: break;
    }
    return reason + QStringLiteral(": ") + shown;
}

ScanResult scanRecordBlocks(int fd, int length, const BlockVisitor& take, const RecordScan& how) {
    ScanResult r;
    struct stat st {};
    if (fd < 0 || length < 1 || ::fstat(fd, &st) != 0) return failed(r, ScanFault::CannotRead, sysError(errno));
    r.existed = true;
    r.total = qint64(st.st_size) / length;
    if (how.most >= 0 && r.total > how.most) return failed(r, ScanFault::TooMany, QStringLiteral("Overflow"));
    const qint64 first = std::max<qint64>(how.first, 0);
    const qint64 end = how.count < 0 ? std::max(r.total, first) : first + how.count;
    const qint64 block = std::max<qint64>(how.blockRecords, 1);
    // A scan of its own room begins with a small block and doubles it up to
    // the caller's: one that finds what it looks for among the first
    // records (a user near the file's start) reads no more than those.
    constexpr qint64 kFirstBytes = 32 * 1024;
    qint64 step = how.room ? block : std::clamp<qint64>(kFirstBytes / length, 1, block);
    std::unique_ptr<char[]> own;
    qint64 ownRecords = 0;
    for (qint64 at = first; at < end;) {
        const qint64 n = std::min(step, end - at);
        char* room = how.room;
        if (!room) {
            if (n > ownRecords) {
                own = std::make_unique_for_overwrite<char[]>(size_t(n) * size_t(length));
                ownRecords = n;
            }
            room = own.get();
        }
        step = std::min(block, step * 2);
        const qint64 got = readUpTo(fd, room, n * length, at * length);
        if (got < 0 || got < n * length) {
            r.failedAt = at + std::max<qint64>(got, 0) / length;
            return failed(r, ScanFault::CannotRead, got < 0 ? sysError(errno) : QStringLiteral("Input past end of file"));
        }
        if (!take(room, at, n)) return r;
        at += n;
        if (how.between && at < end) how.between();
    }
    return r;
}

ScanResult scanRecords(int fd, int length, const RecordVisitor& take, const RecordScan& how) {
    return scanRecordBlocks(
        fd, length,
        [&](char* images, qint64 first, qint64 n) {
            for (qint64 i = 0; i < n; ++i)
                if (!take(images + i * length, first + i)) return false;
            return true;
        },
        how);
}

ScanResult scanHostBlocks(const QString& hostPath, int length, const BlockVisitor& take, const RecordScan& how) {
    ScanResult r;
    const QByteArray native = QFile::encodeName(hostPath);
    const plat::PathState state = plat::pathState(hostPath);
    if (state.missing()) {
        if (how.missing == plat::MissingFile::ReadsEmpty) return r;
        return failed(r, ScanFault::Missing, QStringLiteral("File not found"));
    }
    // A folder in the file's place, or a path the system will not look at,
    // is no file without records.
    if (state.unusable()) return failed(r, ScanFault::CannotOpen, state.reason);
    r.existed = true;
    const int fd = plat::posix::openFile(native.toStdString(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(r, ScanFault::CannotOpen, sysError(errno));
    r = scanRecordBlocks(fd, length, take, how);
    ::close(fd);
    return r;
}

ScanResult scanHostRecords(const QString& hostPath, int length, const RecordVisitor& take, const RecordScan& how) {
    return scanHostBlocks(
        hostPath, length,
        [&](char* images, qint64 first, qint64 n) {
            for (qint64 i = 0; i < n; ++i)
                if (!take(images + i * length, first + i)) return false;
            return true;
        },
        how);
}

ScanResult scanBoardBlocks(const QString& dosPath, int length, const BlockVisitor& take, const RecordScan& how) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) return failed({}, ScanFault::BadPath, p.error);
    return scanHostBlocks(p.host, length, take, how);
}

ScanResult scanBoardRecords(const QString& dosPath, int length, const RecordVisitor& take, const RecordScan& how) {
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath);
    if (!p.ok()) return failed({}, ScanFault::BadPath, p.error);
    return scanHostRecords(p.host, length, take, how);
}

ScanResult readRecordImages(const QString& dosPath, int length, QList<QByteArray>& out, const RecordScan& how) {
    out.clear();
    return scanBoardBlocks(
        dosPath, length,
        [&](char* images, qint64, qint64 n) {
            for (qint64 i = 0; i < n; ++i) out.append(QByteArray(images + i * length, length));
            return true;
        },
        how);
}

}  // namespace rec
