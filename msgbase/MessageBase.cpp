#include "msgbase/MessageBase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MailHelpers.h"
#include "msgbase/MarkSaying.h"
#include "msgbase/PackSafety.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

qint16 CurrentFolder = 1;

namespace {

const QString kModZelk = QStringLiteral("modZELK");

const ModuleLog logFailure{kModZelk};

bool fileExists(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

bool readAt(QFile& f, qint64 offset, qint64 length, QByteArray& out, QString& error) {
    if (!f.seek(offset)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), f.fileName(), QStringLiteral("Bad file position"));
        return false;
    }
    out = f.read(length);
    if (f.error() != QFileDevice::NoError) {
        error = plat::fileFault(QStringLiteral("Cannot read"), f.fileName(), f.errorString());
        return false;
    }
    return true;
}

bool writeAt(QFile& f, qint64 offset, const QByteArray& bytes, QString& error) {
    if (!f.seek(offset) || f.write(bytes) != bytes.size() || !f.flush()) {
        error = plat::fileFault(QStringLiteral("Cannot write"), f.fileName(), f.errorString());
        return false;
    }
    return true;
}

}  // namespace

MessageHeader GetMessageInfo(const QString& base, qint32 n, qint16& flag) {
    flag = -1;
    mb::BaseReading headers;
    QString error;
    if (headers.open(base, mb::BaseReading::File::Headers, error)) {
        QByteArray image(mb::kHeaderLength, '\0');
        if (n < 1) {
            error = QStringLiteral("Bad record number");
        } else if (qint64(n) > mb::headerCount(headers.fd())) {
            return MessageHeader{};  // beyond the last message: nothing there to read
        } else {
            qint64 got = 0;
            if (!mb::io::readSome(headers.fd(), image.data(), mb::kHeaderLength, qint64(n - 1) * mb::kHeaderLength, got)) {
                error = plat::fileFault(QStringLiteral("Cannot read"), plat::descriptorFile(headers.fd()), mb::io::sysError());
            } else if (got < mb::kHeaderLength) {
                error = QStringLiteral("Input past end of file");
            } else {
                flag = 0;
                return rec::decodeRecord<MessageHeader>(image);
            }
        }
    }
    if (!headers.missing()) logFailure(QStringLiteral("GetMessageInfo"), error);
    return MessageHeader{};
}

void PutMessageInfo(const QString& base, qint32 n, const MessageHeader& header, qint16& flag) {
    flag = 0;
    QString error;
    mb::BaseLock lock;
    mb::io::Fd dat;
    if (n < 1) {
        error = QStringLiteral("Bad record number");
    } else if (mb::openExclusive(base, O_RDWR | O_CREAT, lock, dat, error) == mb::Opened::Yes) {
        const QByteArray image = rec::encodeRecord(header);
        if (!mb::io::writeAt(dat.get(), image.constData(), image.size(), qint64(n - 1) * mb::kHeaderLength))
            error = plat::fileFault(QStringLiteral("Cannot write"), plat::descriptorFile(dat.get()), mb::io::sysError());
    }
    if (error.isEmpty()) return;
    flag = -1;
    logFailure(QStringLiteral("PutMessageInfo"), error);
}

QString GetMessage(const QString& base, qint32 position, qint32 length, bool stripColours, bool raw,
                   qint16& flag) {
    flag = 0;
    mb::BaseReading texts;
    QString error;
    QByteArray bytes;
    if (!texts.open(base, mb::BaseReading::File::Texts, error)) {
        if (texts.missing()) {
            flag = -1;
            return {};
        }
    } else if (position < 1 || length < 0) {
        error = QStringLiteral("Bad record number");
    } else {
        // As much of the stretch as the file holds.
        const qint64 held = std::max<qint64>(mb::io::sizeOf(texts.fd()) - (qint64(position) - 1), 0);
        bytes.resize(qsizetype(std::min<qint64>(length, held)));
        qint64 got = 0;
        if (mb::io::readSome(texts.fd(), bytes.data(), bytes.size(), qint64(position) - 1, got))
            bytes.truncate(qsizetype(got));
        else
            error = plat::fileFault(QStringLiteral("Cannot read"), plat::descriptorFile(texts.fd()), mb::io::sysError());
    }
    if (!error.isEmpty()) {
        flag = -1;
        logFailure(QStringLiteral("GetMessage"), error);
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

MessageKey MessageKey::of(const MessageHeader& header) {
    return {header.SysMsgNo, header.MsgPos, header.TimeStamp};
}

MessageKey MessageKey::ofImage(const char* image) {
    return {qFromLittleEndian<qint32>(image + mb::kOffSysMsgNo), qFromLittleEndian<qint32>(image + mb::kOffMsgPos),
            qFromLittleEndian<qint32>(image + mb::kOffTimeStamp)};
}

Holding ReadHeldRecord(int fd, const MessageRef& message, QByteArray& image, QString& error) {
    if (message.record < 1 || message.record > mb::headerCount(fd)) return Holding::Moved;
    mb::HeaderScan one;
    one.first = message.record - 1;
    one.count = 1;
    const bool read = mb::scanHeaders(fd, [&](char* h, qint64) {
        image = QByteArray(h, mb::kHeaderLength);
        return true;
    }, error, one);
    if (!read) return Holding::Failed;
    return MessageKey::ofImage(image.constData()) == message.key ? Holding::Holds : Holding::Moved;
}

Found FindMessage(const QString& base, MessageRef& message, MessageHeader& header, QString* text) {
    const QString procedure = QStringLiteral("FindMessage");
    mb::BaseReading headers;
    QString error;
    if (!headers.open(base, mb::BaseReading::File::Headers, error)) {
        if (headers.missing()) return Found::Gone;  // the base has lost every message
        logFailure(procedure, error);
        return Found::Failed;
    }
    QByteArray image;
    switch (ReadHeldRecord(headers.fd(), message, image, error)) {
    case Holding::Holds: break;
    case Holding::Failed: logFailure(procedure, error); return Found::Failed;
    case Holding::Moved: {
        // Packed (or purged) since it was seen: the message keeps its number
        // and time, wherever it lies now.
        qint64 at = -1;
        int matches = 0;
        const bool read = mb::scanHeaders(headers.fd(), [&](char* h, qint64 index) {
            if (qFromLittleEndian<qint32>(h + mb::kOffSysMsgNo) != message.key.sysMsgNo ||
                qFromLittleEndian<qint32>(h + mb::kOffTimeStamp) != message.key.timeStamp)
                return true;
            if (++matches == 1) {
                at = index;
                image = QByteArray(h, mb::kHeaderLength);
            }
            return true;
        }, error);
        if (!read) {
            logFailure(procedure, error);
            return Found::Failed;
        }
        if (matches != 1) return Found::Gone;
        message = {qint32(at + 1), MessageKey::ofImage(image.constData())};
        break;
    }
    }
    header = rec::decodeRecord<MessageHeader>(image);
    if (text) {
        qint16 flag = 0;
        *text = GetMessage(base, header.MsgPos, header.MsgLength, true, false, flag);
    }
    return Found::Here;
}

MarkResult ChangeMessages(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                          const ModuleLog& log, const std::function<void(char* image)>& change) {
    QString said;
    return ChangeMessages(base, messages, procedure, log, change, said);
}

MarkResult ChangeMessages(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                          const ModuleLog& log, const std::function<void(char* image)>& change, QString& said) {
    // A base that is gone has lost every message in it; no lock file is
    // made for it.
    if (!fileExists(mb::baseFiles(base).dat)) return MarkResult::BaseChanged;
    QString error;
    const auto failed = [&] {
        log(QString::fromLatin1(procedure), error);
        said = error;
        return MarkResult::Failed;
    };
    mb::BaseLock lock;
    mb::io::Fd fd;
    switch (mb::openExclusive(base, O_RDWR, lock, fd, error)) {
    case mb::Opened::Yes: break;
    case mb::Opened::Missing: return MarkResult::BaseChanged;
    case mb::Opened::NotLocked:
    case mb::Opened::Failed: return failed();
    }
    // Every record is looked at before any is written: a command changes
    // all the messages it names, or none.
    QList<QByteArray> images;
    images.reserve(messages.size());
    for (const MessageRef& m : messages) {
        QByteArray image;
        switch (ReadHeldRecord(fd.get(), m, image, error)) {
        case Holding::Holds: break;
        case Holding::Moved: return MarkResult::BaseChanged;
        case Holding::Failed: return failed();
        }
        images << image;
    }
    for (qsizetype i = 0; i < messages.size(); ++i) {
        QByteArray image = images[i];
        change(image.data());
        int first = 0, last = mb::kHeaderLength - 1;
        while (first < mb::kHeaderLength && image[first] == images[i][first]) ++first;
        if (first == mb::kHeaderLength) continue;  // nothing to change in this one
        while (image[last] == images[i][last]) --last;
        if (!mb::writeHeaderBytes(fd.get(), messages[i].record - 1, first, image.constData() + first, last - first + 1,
                                  error))
            return failed();
    }
    return MarkResult::Written;
}

MarkResult DeleteMessage(const QList<MessageRef>& messages) {
    QString said;
    return DeleteMessage(messages, said);
}

MarkResult DeleteMessage(const QList<MessageRef>& messages, QString& said) {
    const QString base = CurrentFolder == 1 ? QStringLiteral("EMAIL") : QStringLiteral("SNTEMAIL");
    return ChangeMessages(base, messages, "DeleteMessage", ModuleLog(QStringLiteral("modFerro")), [](char* image) {
        const qint16 was = qFromLittleEndian<qint16>(image + mb::kOffDeleted);
        qToLittleEndian<qint16>(was == 0 ? 1 : 0, image + mb::kOffDeleted);
    }, said);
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
        if (!plat::openFile(f, QIODevice::ReadWrite)) {
            error = plat::fileFault(QStringLiteral("Cannot open"), host, f.errorString());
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
        logFailure(QStringLiteral("GetSeqNum"), error);
        return 0;
    }
    return next;
}

qint32 AppendMessage(const QString& base, MessageHeader& header, const QByteArray& text, qint16& flag) {
    flag = 0;
    QString error;
    qint32 record = 0;
    mb::BaseLock lock;
    mb::io::Fd dat;
    if (mb::openExclusive(base, O_RDWR | O_CREAT, lock, dat, error) == mb::Opened::Yes) {
        QFile bin(lock.files().bin);
        if (!plat::openFile(bin, QIODevice::ReadWrite)) {
            QString refused;
            error = plat::mayChange(bin.fileName(), refused)
                        ? plat::fileFault(QStringLiteral("Cannot open"), bin.fileName(), bin.errorString())
                        : refused;
        } else if (bin.size() + 1 + text.size() > 0x7fffffff || mb::headerCount(dat.get()) >= 0x7fffffff) {
            error = QStringLiteral("Overflow");
        } else {
            // The board appends without our lock, header first: its text
            // goes where the last header says before ours takes the end.
            mb::awaitMessageUnderWay(dat.get(), bin.handle());
            const qint64 binSize = mb::io::sizeOf(bin.handle());
            record = qint32(mb::headerCount(dat.get())) + 1;
            header.MsgPos = qint32(binSize + 1);
            header.MsgLength = qint32(text.size());
            // The text goes in before the header that points at it, so no
            // reader ever meets a header whose text is not there yet; each
            // file's length moves once, so that the board never takes it
            // half way through ours.
            if (!mb::writeGrowingOnce(bin.handle(), text, binSize) ||
                !mb::writeGrowingOnce(dat.get(), rec::encodeRecord(header), qint64(record - 1) * mb::kHeaderLength)) {
                error = plat::fileFault(QStringLiteral("Cannot append to"), lock.files().dat + QStringLiteral(" and ") + lock.files().bin,
                                        mb::io::sysError());
                record = 0;
            }
        }
    }
    if (!error.isEmpty()) {
        flag = -1;
        logFailure(QStringLiteral("AppendMessage"), error);
        return 0;
    }
    return record;
}

qint32 AppendMessage(const QString& base, MessageHeader& header, const QString& text, qint16& flag) {
    return AppendMessage(base, header, plat::toCp1252(text), flag);
}

qint16 CountEmail(qint32 user) {
    const char* proc = "CountEmail";
    const QString path = dataFile(BoardDir::Db, QStringLiteral("EMAIL.DAT"));
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) {
        logFailure(QString::fromLatin1(proc), QStringLiteral("Path not found: ") + p.error);
        return 0;
    }
    if (!fileExists(p.host)) {
        logFailure(QString::fromLatin1(proc), QStringLiteral("File not found: ") + plat::shownPath(path));
        return 0;
    }
    qint16 found = 0;
    bool overflow = false;
    QString error;
    const bool read = mb::scanHeaders(
        p.host,
        [&](char* h, qint64) {
            const bool counts = qFromLittleEndian<qint32>(h + mb::kOffToUserNo) == user &&
                                qFromLittleEndian<qint16>(h + mb::kOffToNetId) == 1 &&
                                qFromLittleEndian<qint16>(h + mb::kOffDeleted) == 0 &&
                                qFromLittleEndian<qint32>(h + mb::kOffOffline) == 0;
            QCoreApplication::processEvents();
            if (!counts) return true;
            // The count is a 16-bit number; it stops at its largest value.
            if (found == 32767) {
                overflow = true;
                return false;
            }
            ++found;
            return true;
        },
        error);
    if (!read) logFailure(QString::fromLatin1(proc), error);
    if (overflow) logFailure(QString::fromLatin1(proc), QStringLiteral("Overflow"));
    return found;
}
