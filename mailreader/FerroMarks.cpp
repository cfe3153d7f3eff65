#include "mailreader/FerroMarks.h"

#include <QFileInfo>
#include <QtEndian>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace ferro {

namespace {

constexpr int kOffSysMsgNo = 256;

const ModuleLog logFailure{QStringLiteral("modFerro")};

// Record `n` (1-based) of the open header file handed to `take`; false with
// `error` when it could not be read.
bool withRecord(int fd, qint32 n, const mb::HeaderVisitor& take, QString& error) {
    mb::HeaderScan one;
    one.first = n - 1;
    one.count = 1;
    return mb::scanHeaders(fd, take, error, one);
}

}  // namespace

bool MarkDeleted(const QString& base, const QList<qint32>& records, const char* procedure) {
    QString error;
    mb::BaseLock lock;
    if (!lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        logFailure(procedure, error);
        return false;
    }
    const QString dat = mb::baseFiles(base).dat;
    if (dat.isEmpty() || !QFileInfo::exists(dat)) return true;  // nothing listed can be marked in a base that is gone
    const mb::io::Fd fd(dat, O_RDWR);
    if (!fd.valid()) {
        logFailure(procedure, mb::io::sysError());
        return false;
    }
    const qint64 count = mb::headerCount(fd.get());
    static const char kOne[2] = {1, 0};
    for (const qint32 n : records) {
        if (n < 1 || n > count) continue;
        bool written = true;
        const bool read = withRecord(fd.get(), n, [&](char* h, qint64 index) {
            if (qFromLittleEndian<qint16>(h + mb::kOffDeleted) == 0)
                written = mb::writeHeaderBytes(fd.get(), index, mb::kOffDeleted, kOne, 2, error);
            return true;
        }, error);
        if (!read || !written) {
            logFailure(procedure, error);
            return false;
        }
    }
    return true;
}

bool MarkRead(const QString& base, qint32 n, const MessageHeader& read) {
    QString error;
    mb::BaseLock lock;
    if (n < 1 || !lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        logFailure("MarkRead", error.isEmpty() ? QStringLiteral("Bad record number") : error);
        return false;
    }
    const mb::io::Fd fd(mb::baseFiles(base).dat, O_RDWR);
    if (!fd.valid()) {
        logFailure("MarkRead", mb::io::sysError());
        return false;
    }
    bool same = false;
    if (!withRecord(fd.get(), n, [&](char* h, qint64) {
            same = qFromLittleEndian<qint32>(h + kOffSysMsgNo) == read.SysMsgNo &&
                   qFromLittleEndian<qint32>(h + mb::kOffMsgPos) == read.MsgPos &&
                   qFromLittleEndian<qint32>(h + mb::kOffTimeStamp) == read.TimeStamp;
            return true;
        }, error))
        return false;  // the base has shrunk since
    if (!same) return false;  // packed under us: this record is another message now
    char one[4] = {};
    qToLittleEndian<qint32>(1, one);
    if (!mb::writeHeaderBytes(fd.get(), n - 1, mb::kOffOffline, one, 4, error)) {
        logFailure("MarkRead", error);
        return false;
    }
    return true;
}

}  // namespace ferro
