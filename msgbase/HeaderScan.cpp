#include "msgbase/HeaderScan.h"

#include <QFileInfo>
#include <algorithm>
#include <vector>

#include <fcntl.h>

#include "msgbase/FileIo.h"
#include "msgbase/MessageHeader.h"

namespace mb {

qint64 headerCount(int fd) { return io::sizeOf(fd) / kHeaderLength; }

bool scanHeaders(int fd, const HeaderVisitor& take, QString& error, const HeaderScan& how) {
    const qint64 first = std::max<qint64>(how.first, 0);
    const qint64 end = how.count < 0 ? std::max(headerCount(fd), first) : first + how.count;
    const qint64 block = std::max<qint64>(how.blockRecords, 1);
    std::vector<char> own;
    char* room = how.room;
    if (!room) {
        own.resize(size_t(std::min(block, std::max<qint64>(end - first, 1))) * kHeaderLength);
        room = own.data();
    }
    for (qint64 at = first; at < end;) {
        const qint64 n = std::min(block, end - at);
        qint64 got = 0;
        if (!io::readSome(fd, room, n * kHeaderLength, at * kHeaderLength, got)) {
            error = io::sysError();
            return false;
        }
        if (got < n * kHeaderLength) {
            error = QStringLiteral("Input past end of file");
            return false;
        }
        for (qint64 i = 0; i < n; ++i)
            if (!take(room + i * kHeaderLength, at + i)) return true;
        at += n;
        if (how.between && at < end) how.between();
    }
    return true;
}

bool scanHeaders(const QString& host, const HeaderVisitor& take, QString& error, const HeaderScan& how) {
    const io::Fd fd(host, O_RDONLY);
    if (!fd.valid()) {
        error = QStringLiteral("Cannot open ") + QFileInfo(host).fileName() + QStringLiteral(": ") + io::sysError();
        return false;
    }
    return scanHeaders(fd.get(), take, error, how);
}

bool writeHeaderBytes(int fd, qint64 index, int offset, const char* bytes, int length, QString& error) {
    if (io::writeAt(fd, bytes, length, index * kHeaderLength + offset)) return true;
    error = io::sysError();
    return false;
}

}  // namespace mb
