#include "msgbase/MessageBase.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/MailHelpers.h"
#include "msgbase/PackSafety.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

qint16 CurrentFolder = 1;

namespace {

const QString kModZelk = QStringLiteral("modZELK");

const ModuleLog logFailure{kModZelk};
const ModuleLog logFerroFailure{QStringLiteral("modFerro")};

bool fileExists(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

// Reads are taken under the base's shared lock when it can be had; a reader
// that cannot lock (a read-only db directory, say) still reads.
void lockForReading(mb::BaseLock& lock, const QString& base) {
    QString ignored;
    lock.lock(base, plat::LockFile::Mode::Shared, ignored);
}

bool readAt(QFile& f, qint64 offset, qint64 length, QByteArray& out, QString& error) {
    if (!f.seek(offset)) {
        error = QStringLiteral("Bad file position");
        return false;
    }
    out = f.read(length);
    if (f.error() != QFileDevice::NoError) {
        error = f.errorString();
        return false;
    }
    return true;
}

bool writeAt(QFile& f, qint64 offset, const QByteArray& bytes, QString& error) {
    if (!f.seek(offset) || f.write(bytes) != bytes.size() || !f.flush()) {
        error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace

MessageHeader GetMessageInfo(const QString& base, qint32 n, qint16& flag) {
    flag = 0;
    const mb::BaseFiles files = mb::baseFiles(base);
    if (!fileExists(files.dat)) {
        flag = -1;
        return MessageHeader{};
    }
    mb::BaseLock lock;
    lockForReading(lock, base);
    QFile f(files.dat);
    QString error;
    QByteArray image;
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
    } else if (n < 1) {
        error = QStringLiteral("Bad record number");
    } else if (qint64(n) > f.size() / mb::kHeaderLength) {
        flag = -1;  // beyond the last message: nothing there to read
        return MessageHeader{};
    } else if (readAt(f, qint64(n - 1) * mb::kHeaderLength, mb::kHeaderLength, image, error) &&
               image.size() == mb::kHeaderLength) {
        return rec::decodeRecord<MessageHeader>(image);
    } else if (error.isEmpty()) {
        error = QStringLiteral("Input past end of file");
    }
    flag = -1;
    logFailure("GetMessageInfo", error);
    return MessageHeader{};
}

void PutMessageInfo(const QString& base, qint32 n, const MessageHeader& header, qint16& flag) {
    flag = 0;
    QString error;
    mb::BaseLock lock;
    if (n < 1) {
        error = QStringLiteral("Bad record number");
    } else if (lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        QFile f(mb::baseFiles(base).dat);
        if (f.open(QIODevice::ReadWrite)) {
            writeAt(f, qint64(n - 1) * mb::kHeaderLength, rec::encodeRecord(header), error);
        } else {
            error = f.errorString();
        }
    }
    if (error.isEmpty()) return;
    flag = -1;
    logFailure("PutMessageInfo", error);
}

QString GetMessage(const QString& base, qint32 position, qint32 length, bool stripColours, bool raw,
                   qint16& flag) {
    flag = 0;
    const mb::BaseFiles files = mb::baseFiles(base);
    if (!fileExists(files.bin)) {
        flag = -1;
        return {};
    }
    mb::BaseLock lock;
    lockForReading(lock, base);
    QFile f(files.bin);
    QString error;
    QByteArray bytes;
    if (position < 1 || length < 0) {
        error = QStringLiteral("Bad record number");
    } else if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
    } else {
        readAt(f, qint64(position) - 1, length, bytes, error);
    }
    if (!error.isEmpty()) {
        flag = -1;
        logFailure("GetMessage", error);
        return {};
    }
    QString text = plat::fromCp1252(bytes);
    if (!raw) {
        text = StripTrailingCrLf(ConvertCrLf(text));
        qsizetype end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
        text.truncate(end);
    }
    if (stripColours) text = StripHeartCodes(text);
    return text;
}

void DeleteMessage(qint32 n) {
    const QString base = CurrentFolder == 1 ? QStringLiteral("EMAIL") : QStringLiteral("SNTEMAIL");
    const mb::BaseFiles files = mb::baseFiles(base);
    if (!fileExists(files.dat)) return;
    QString error;
    mb::BaseLock lock;
    if (lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        QFile f(files.dat);
        QByteArray image;
        if (!f.open(QIODevice::ReadWrite)) {
            error = f.errorString();
        } else if (n < 1 || qint64(n) > f.size() / mb::kHeaderLength) {
            // Only existing records are marked: a write beyond the end would
            // append a record of nothing.
            error = QStringLiteral("Bad record number");
        } else if (readAt(f, qint64(n - 1) * mb::kHeaderLength, mb::kHeaderLength, image, error)) {
            const qint16 was = qFromLittleEndian<qint16>(image.constData() + mb::kOffDeleted);
            qToLittleEndian<qint16>(was == 0 ? 1 : 0, image.data() + mb::kOffDeleted);
            writeAt(f, qint64(n - 1) * mb::kHeaderLength, image, error);
        }
    }
    if (!error.isEmpty()) logFerroFailure("DeleteMessage", error);
}

qint32 GetSeqNum(qint16& flag) {
    flag = 0;
    const QString seqFile = dataFile(BoardDir::Dat, QStringLiteral("DBSEQ.DAT"));
    const QString host = plat::hostPath(seqFile);
    QString error;
    qint32 next = 0;
    plat::LockFile lock;
    if (host.isEmpty()) {
        error = QStringLiteral("Path not found: ") + seqFile;
    } else if (!QFileInfo(host).isDir() && lock.lock(host, plat::LockFile::Mode::Exclusive, true, &error)) {
        // Handing out a number is read, add, write: two programs at once
        // would get the same number without the lock.
        QFile f(host);
        QByteArray bytes;
        if (!f.open(QIODevice::ReadWrite)) {
            error = f.errorString();
        } else {
            // An empty file starts the count at 1, so the first number is 2.
            const bool started = f.size() >= 4 || writeAt(f, 0, QByteArray("\x01\x00\x00\x00", 4), error);
            if (started && readAt(f, 0, 4, bytes, error) && bytes.size() == 4) {
                const qint64 n = qint64(qFromLittleEndian<qint32>(bytes.constData())) + 1;
                next = n >= 4000000 ? 1 : qint32(n);
                QByteArray out(4, '\0');
                qToLittleEndian<qint32>(next, out.data());
                if (!writeAt(f, 0, out, error)) next = 0;
            } else if (error.isEmpty()) {
                error = QStringLiteral("Input past end of file");
            }
        }
    } else if (error.isEmpty()) {
        error = QStringLiteral("Path/File access error");
    }
    if (!error.isEmpty()) {
        flag = -1;
        logFailure("GetSeqNum", error);
        return 0;
    }
    return next;
}

qint32 AppendMessage(const QString& base, MessageHeader& header, const QByteArray& text, qint16& flag) {
    flag = 0;
    QString error;
    qint32 record = 0;
    mb::BaseLock lock;
    if (lock.lock(base, plat::LockFile::Mode::Exclusive, error)) {
        const mb::BaseFiles& files = lock.files();
        QFile dat(files.dat);
        QFile bin(files.bin);
        if (!dat.open(QIODevice::ReadWrite)) {
            error = dat.errorString();
        } else if (!bin.open(QIODevice::ReadWrite)) {
            error = bin.errorString();
        } else if (bin.size() + 1 + text.size() > 0x7fffffff || dat.size() / mb::kHeaderLength >= 0x7fffffff) {
            error = QStringLiteral("Overflow");
        } else {
            // The board appends without our lock, header first: its text
            // goes where the last header says before ours takes the end.
            mb::awaitMessageUnderWay(dat.handle(), bin.handle());
            const qint64 datSize = mb::io::sizeOf(dat.handle()), binSize = mb::io::sizeOf(bin.handle());
            record = qint32(datSize / mb::kHeaderLength) + 1;
            header.MsgPos = qint32(binSize + 1);
            header.MsgLength = qint32(text.size());
            // The text goes in before the header that points at it, so no
            // reader ever meets a header whose text is not there yet; each
            // file's length moves once, so that the board never takes it
            // half way through ours.
            if (!mb::writeGrowingOnce(bin.handle(), text, binSize) ||
                !mb::writeGrowingOnce(dat.handle(), rec::encodeRecord(header), qint64(record - 1) * mb::kHeaderLength)) {
                error = mb::io::sysError();
                record = 0;
            }
        }
    }
    if (!error.isEmpty()) {
        flag = -1;
        logFailure("AppendMessage", error);
        return 0;
    }
    return record;
}

qint32 AppendMessage(const QString& base, MessageHeader& header, const QString& text, qint16& flag) {
    return AppendMessage(base, header, plat::toCp1252(text), flag);
}
