#include "msgbase/MessageBase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <fcntl.h>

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
#include "platform/PathState.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"

qint16 CurrentFolder = 1;

namespace {

const QString kModZelk = QStringLiteral("modZELK");

const ModuleLog logFailure{kModZelk};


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
    QString error;
    const auto failed = [&] {
        log(QString::fromLatin1(procedure), error);
        said = error;
        return MarkResult::Failed;
    };
    // A base that is gone has lost every message in it; no lock file is
    // made for it. One that is there but cannot be looked at has lost
    // nothing: that is the change's failure.
    const plat::PathState state = plat::pathState(mb::baseFiles(base).dat);
    if (state.missing()) return MarkResult::BaseChanged;
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, mb::headerFile(base));
        return failed();
    }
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

namespace {

// DBSEQ.DAT under its lock: the number last handed out, and its change.
// Handing out a number is read, add, write: two programs at once would get
// the same number without the lock. The lock nests within this process.
class SeqFile {
public:
    bool open(QString& error) {
        const QString seqFile = dataFile(BoardDir::Dat, QStringLiteral("DBSEQ.DAT"));
        shown_ = seqFile;
        host_ = plat::hostPath(seqFile);
        if (host_.isEmpty()) {
            error = plat::pathFault(QStringLiteral("Cannot number messages in"), seqFile);
            return false;
        }
        // Only a missing file starts the count anew: one that is there but
        // cannot be looked at is not made again.
        const plat::PathState state = plat::pathState(host_);
        if (state.unusable()) {
            error = plat::unreadableText(state.reason, seqFile);
            return false;
        }
        if (QString why; !lock_.lock(host_, plat::LockFile::Mode::Exclusive, true, &why)) {
            error = plat::fileFault(QStringLiteral("Cannot lock"), seqFile, why);
            return false;
        }
        fd_.reset(mb::io::Fd(host_, O_RDWR | O_CREAT).release());
        if (!fd_.valid()) return failed(error);
        // An empty file starts the count at 1, so the first number is 2.
        char bytes[4] = {1, 0, 0, 0};
        if (mb::io::sizeOf(fd_.get()) >= 4 && !mb::io::readAt(fd_.get(), bytes, 4, 0)) return failed(error);
        current_ = qFromLittleEndian<qint32>(bytes);
        return true;
    }
    qint32 current() const { return current_; }
    static qint32 after(qint32 n) { return qint64(n) + 1 >= 4000000 ? 1 : n + 1; }
    bool put(qint32 n, QString& error) {
        char bytes[4];
        qToLittleEndian<qint32>(n, bytes);
        if (!mb::io::writeAt(fd_.get(), bytes, 4, 0)) return failed(error);
        current_ = n;
        return true;
    }

private:
    bool failed(QString& error) const {
        error = plat::fileFault(QStringLiteral("Cannot number the message in"), shown_, mb::io::sysError());
        return false;
    }
    QString shown_;  // as the board names it
    QString host_;
    plat::LockFile lock_;
    mb::io::Fd fd_;
    qint32 current_ = 0;
};

}  // namespace

qint32 GetSeqNum(qint16& flag) {
    flag = 0;
    QString error;
    SeqFile seq;
    if (seq.open(error) && seq.put(SeqFile::after(seq.current()), error)) return seq.current();
    flag = -1;
    logFailure(QStringLiteral("GetSeqNum"), error);
    return 0;
}

qint32 TakeSeqNum(const std::function<bool(qint32 was, qint32 now, QString& error)>& before, QString& error) {
    SeqFile seq;
    if (!seq.open(error)) return 0;
    const qint32 was = seq.current(), now = SeqFile::after(was);
    if (!before(was, now, error) || !seq.put(now, error)) return 0;
    return now;
}

qint32 SeqNumAfter(qint32 n) { return SeqFile::after(n); }

bool CanTakeSeqNum(QString& error) {
    const QString seqFile = dataFile(BoardDir::Dat, QStringLiteral("DBSEQ.DAT"));
    const QString host = plat::hostPath(seqFile);
    if (host.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot number messages in"), seqFile);
        return false;
    }
    const plat::PathState state = plat::pathState(host);
    if (state.missing()) return plat::mayCreateIn(QFileInfo(host).absolutePath(), error);
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, seqFile);
        return false;
    }
    if (!plat::mayChange(host, error)) return false;
    mb::io::Fd fd(host, O_RDONLY);
    char bytes[4];
    if (!fd.valid() || (mb::io::sizeOf(fd.get()) >= 4 && !mb::io::readAt(fd.get(), bytes, 4, 0))) {
        error = plat::fileFault(QStringLiteral("Cannot number the message in"), host, mb::io::sysError());
        return false;
    }
    return true;
}

bool TakeBackSeqNum(qint32 was, qint32 now, QString& error) {
    SeqFile seq;
    if (!seq.open(error)) return false;
    // Another number handed out since: the taken one stays taken.
    return seq.current() != now || seq.put(was, error);
}

namespace {

// Puts `bytes` at `at`, the end of the file: in one step where the file is
// in append mode (one the system lets only grow), else so that its length
// moves once (mb::writeGrowingOnce).
bool appendAt(int fd, const QByteArray& bytes, qint64 at) {
    if (::fcntl(fd, F_GETFL) & O_APPEND) return mb::io::writeAt(fd, bytes.constData(), bytes.size(), at);
    return mb::writeGrowingOnce(fd, bytes, at);
}

// The append proper, under the base's lock, with the header file open.
bool appendLocked(const mb::BaseFiles& f, mb::io::Fd& datFd, MessageHeader& header, const QByteArray& text,
                  Numbering numbering, qint32& record, QString& error) {
    const int dat = datFd.get();
    // Both files are judged before either changes: what cannot take the
    // message takes none of it.
    for (const QString& host : {f.dat, f.bin})
        if (!plat::mayAppend(host, error)) return false;
    const bool growOnly = plat::posix::systemMarks(mb::io::native(f.bin).toStdString()).appendOnly;
    mb::io::Fd bin(f.bin, O_RDWR | O_CREAT | (growOnly ? O_APPEND : 0));
    if (!bin.valid()) {
        error = plat::fileFault(QStringLiteral("Cannot append to"), plat::boardPath(f.bin), mb::io::sysError());
        return false;
    }
    if (mb::io::sizeOf(bin.get()) + 1 + text.size() > 0x7fffffff || mb::headerCount(dat) >= 0x7fffffff) {
        error = QStringLiteral("Overflow");
        return false;
    }
    SeqFile seq;
    if (numbering == Numbering::Next) {
        if (!seq.open(error)) return false;
        header.SysMsgNo = SeqFile::after(seq.current());
    }
    // The board appends without our lock, header first: its text goes
    // where the last header says before ours takes the end.
    mb::awaitMessageUnderWay(dat, bin.get());
    mb::AppendMark mark;
    mark.dat = mb::io::sizeOf(dat);
    mark.bin = mb::io::sizeOf(bin.get());
    mark.length = text.size();
    if (numbering == Numbering::Next) {
        mark.seqWas = seq.current();
        mark.seqNow = header.SysMsgNo;
    }
    record = qint32(mb::headerCount(dat)) + 1;
    header.MsgPos = qint32(mark.bin + 1);
    header.MsgLength = qint32(text.size());
    mark.header = rec::encodeRecord(header);
    if (!mb::markAppend(f, mark, error)) return false;
    // The text goes in before the header that points at it, so no reader
    // ever meets a header whose text is not there yet; each file's length
    // moves once, so that the board never takes it half way through ours.
    // The header is the commit: until it is whole, the mark takes the
    // text and the number back.
    const auto failed = [&](const QString& file) {
        error = plat::fileFault(QStringLiteral("Cannot append to"), plat::boardPath(file), mb::io::sysError());
        QString left;
        if (!mb::settleAppend(f, left)) error += QStringLiteral("; ") + left;
        return false;
    };
    if (!appendAt(bin.get(), text, mark.bin) || !bin.finish()) return failed(f.bin);
    if (numbering == Numbering::Next && !seq.put(header.SysMsgNo, error)) {
        QString left;
        if (!mb::settleAppend(f, left)) error += QStringLiteral("; ") + left;
        return false;
    }
    if (!appendAt(dat, rec::encodeRecord(header), qint64(record - 1) * mb::kHeaderLength) || !datFd.finish())
        return failed(f.dat);
    // Done: a mark that stays is settled by the next holder of the lock.
    QString left;
    if (!plat::removeTemporary(f.append, left)) logFailure(QStringLiteral("AppendMessage"), left);
    return true;
}

}  // namespace

qint32 AppendMessage(const QString& base, MessageHeader& header, const QByteArray& text, qint16& flag,
                     Numbering numbering, QString* said) {
    flag = 0;
    QString error;
    qint32 record = 0;
    mb::BaseLock lock;
    mb::io::Fd dat;
    if (mb::openExclusive(base, O_RDWR | O_CREAT | O_APPEND, lock, dat, error) == mb::Opened::Yes &&
        appendLocked(lock.files(), dat, header, text, numbering, record, error))
        return record;
    if (error.isEmpty()) error = plat::fileFault(QStringLiteral("Cannot append to"), plat::boardPath(lock.files().dat), mb::io::sysError());
    flag = -1;
    logFailure(QStringLiteral("AppendMessage"), error);
    if (said) *said = error;
    return 0;
}

qint32 AppendMessage(const QString& base, MessageHeader& header, const QString& text, qint16& flag,
                     Numbering numbering) {
    return AppendMessage(base, header, plat::toCp1252(text), flag, numbering);
}

qint16 CountEmail(qint32 user) {
    const char* proc = "CountEmail";
    const QString path = dataFile(BoardDir::Db, QStringLiteral("EMAIL.DAT"));
    // The count is asked at every refresh of the status panels: a base that
    // cannot be read is told once, until a count has read it again. A board
    // without an e-mail base has no mail waiting: 0, nothing wrong.
    const auto told = [proc, &path](bool ok, const QString& error) {
        tellFileOnce(ok, QStringLiteral("read"), path, QString::fromLatin1(proc), logFailure.module(), error);
        return ok;
    };
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) return told(false, plat::pathFault(QStringLiteral("Cannot read"), path));
    const plat::PathState state = plat::pathState(p.host);
    if (state.missing()) {
        // Without its db folder the board has no mail base at all: said
        // once, with the folder, until it is there again.
        const QString folder = boardDir(BoardDir::Db);
        const QString fault = plat::folderFault(QStringLiteral("Cannot read"), folder, QFileInfo(p.host).absolutePath());
        told(fault.isEmpty(), fault);
        return 0;
    }
    if (!state.file()) return told(false, plat::unreadableText(state.reason, path));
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
    told(read, error);
    if (overflow) logFailure(QString::fromLatin1(proc), QStringLiteral("Overflow"));
    return found;
}
