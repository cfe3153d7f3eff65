#include "mailreader/FerroMarks.h"

#include <QFile>
#include <QtEndian>

#include "msgbase/BaseStore.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace ferro {

namespace {

constexpr int kOffSysMsgNo = 256;
constexpr int kOffOffline = 374;

bool readAt(QFile& f, qint64 offset, int length, QByteArray& out) {
    if (!f.seek(offset)) return false;
    out = f.read(length);
    return out.size() == length;
}

bool writeAt(QFile& f, qint64 offset, const QByteArray& bytes) {
    return f.seek(offset) && f.write(bytes) == bytes.size() && f.flush();
}

void logFailure(const char* procedure, const QString& why) {
    ErrorLog(QString::fromLatin1(procedure), ProgramVersion, QStringLiteral("modFerro"), why);
}

}  // namespace

bool MarkDeleted(const QString& base, const QList<qint32>& records, const char* procedure) {
    QString error;
    mb::BaseLock lock;
    if (!lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        logFailure(procedure, error);
        return false;
    }
    QFile f(mb::baseFiles(base).dat);
    if (!f.exists()) return true;  // nothing listed can be marked in a base that is gone
    if (!f.open(QIODevice::ReadWrite)) {
        logFailure(procedure, f.errorString());
        return false;
    }
    const qint64 count = f.size() / mb::kHeaderLength;
    static const QByteArray kOne("\x01\x00", 2);
    for (const qint32 n : records) {
        if (n < 1 || n > count) continue;
        const qint64 at = qint64(n - 1) * mb::kHeaderLength + mb::kOffDeleted;
        QByteArray mark;
        if (!readAt(f, at, 2, mark)) {
            logFailure(procedure, f.errorString());
            return false;
        }
        if (qFromLittleEndian<qint16>(mark.constData()) != 0) continue;
        if (!writeAt(f, at, kOne)) {
            logFailure(procedure, f.errorString());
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
    QFile f(mb::baseFiles(base).dat);
    if (!f.open(QIODevice::ReadWrite)) {
        logFailure("MarkRead", f.errorString());
        return false;
    }
    const qint64 at = qint64(n - 1) * mb::kHeaderLength;
    QByteArray now;
    if (!readAt(f, at, mb::kHeaderLength, now)) return false;  // the base has shrunk since
    const char* p = now.constData();
    if (qFromLittleEndian<qint32>(p + kOffSysMsgNo) != read.SysMsgNo ||
        qFromLittleEndian<qint32>(p + mb::kOffMsgPos) != read.MsgPos ||
        qFromLittleEndian<qint32>(p + mb::kOffTimeStamp) != read.TimeStamp)
        return false;  // packed under us: this record is another message now
    QByteArray one(4, '\0');
    qToLittleEndian<qint32>(1, one.data());
    if (!writeAt(f, at + kOffOffline, one)) {
        logFailure("MarkRead", f.errorString());
        return false;
    }
    return true;
}

}  // namespace ferro
