/*
 * Counts, scans and patches the fixed-length header records of a base's header file, reached
 * either by an open descriptor or by a host path that is opened read-only for the call. Each
 * failure comes back in `error` as a fault naming the file.
 */
#include "msgbase/HeaderScan.h"

#include <QFileInfo>

#include <fcntl.h>

#include "msgbase/FileIo.h"
#include "msgbase/MessageHeader.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "shared/RecordFile.h"

namespace mb {

// A partial record at the file's end is not counted, and a descriptor whose size cannot be read
// counts as none.
qint64 headerCount(int fd) { return io::sizeOf(fd) / kHeaderLength; }

qint64 headerCount(const QString& host) {
    // A file that cannot be opened leaves fd at -1, whose size is 0, so it counts zero headers.
    const io::Fd fd(host, O_RDONLY);
    return headerCount(fd.get());
}

bool scanHeaders(int fd, const HeaderVisitor& take, QString& error, const HeaderScan& how) {
    const rec::ScanResult r = rec::scanRecords(fd, kHeaderLength, take, how);
    // The reason alone names no file: the one open as `fd`, as the board
    // names it.
    if (!r.ok()) error = plat::fileFault(QStringLiteral("Cannot read"), plat::boardPath(plat::descriptorFile(fd)), r.reason);
    return r.ok();
}

bool scanHeaders(const QString& host, const HeaderVisitor& take, QString& error, const HeaderScan& how) {
    const io::Fd fd(host, O_RDONLY);
    if (!fd.valid()) {
        error = plat::fileFault(QStringLiteral("Cannot open"), plat::boardPath(host), io::sysError());
        return false;
    }
    return scanHeaders(fd.get(), take, error, how);
}

bool writeHeaderBytes(int fd, qint64 index, int offset, const char* bytes, int length, QString& error) {
    // The bytes land `offset` bytes into header `index`, counted from the file's start.
    if (io::writeAt(fd, bytes, length, index * kHeaderLength + offset)) return true;
    error = plat::fileFault(QStringLiteral("Cannot write"), plat::descriptorFile(fd), io::sysError());
    return false;
}

}  // namespace mb
