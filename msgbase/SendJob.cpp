#include "msgbase/SendJob.h"

#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"

namespace mb {

namespace {

const ModuleLog logFailure{QStringLiteral("modFerro")};

QString dbFile(const QString& name) {
    const QString host = plat::hostPath(dataFile(BoardDir::Db, QStringLiteral("EMAIL.DAT")));
    return host.isEmpty() ? QString() : QFileInfo(host).absolutePath() + QLatin1Char('/') + name;
}

QByteArray encode(const SendJob& j) {
    QByteArray out = "SEND " + QByteArray::number(j.sender) + (j.local ? " LOCAL" : " NETWORK") +
                     (j.saveCopy ? " COPY" : " NOCOPY") + "\r\n";
    if (j.messageIn) out += "IN\r\n";
    if (!j.folder.isEmpty()) out += "FOLDER " + j.folder.toUtf8() + "\r\n";
    if (!j.attachment.isEmpty()) out += "ATTACH " + j.attachment.toUtf8() + "\r\n";
    if (j.seqTaken) out += "SEQ " + QByteArray::number(j.seqWas) + ' ' + QByteArray::number(j.seqNow) + "\r\n";
    if (j.spoolMarked) out += "SPOOL " + QByteArray::number(j.spoolSize) + "\r\n";
    if (j.raising)
        out += "RAISE " + QByteArray::number(int(j.userCounted)) + ' ' + QByteArray::number(j.emailsWas) + ' ' +
               QByteArray::number(int(j.statsCounted)) + ' ' + QByteArray::number(j.totalWas) + ' ' +
               QByteArray::number(j.todayWas) + "\r\n";
    out += "HEADER " + j.header.toHex() + "\r\n";
    out += "TEXT " + j.text.toHex() + "\r\n";
    return out;
}

bool decode(const QByteArray& bytes, SendJob& j) {
    const QList<QByteArray> lines = plat::splitLineBytes(bytes);
    if (lines.isEmpty()) return false;
    const QList<QByteArray> head = lines[0].split(' ');
    bool ok = false;
    if (head.size() != 4 || head[0] != "SEND") return false;
    j.sender = head[1].toInt(&ok);
    if (!ok || (head[2] != "LOCAL" && head[2] != "NETWORK") || (head[3] != "COPY" && head[3] != "NOCOPY")) return false;
    j.local = head[2] == "LOCAL";
    j.saveCopy = head[3] == "COPY";
    bool header = false, text = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        if (line.isEmpty()) continue;
        const qsizetype blank = line.indexOf(' ');
        const QByteArray key = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        const QList<QByteArray> v = value.split(' ');
        auto number = [&](int k) -> qint64 {
            if (k >= v.size()) {
                ok = false;
                return 0;
            }
            bool good = false;
            const qint64 n = v[k].toLongLong(&good);
            if (!good) ok = false;
            return n;
        };
        ok = true;
        if (key == "IN") {
            j.messageIn = true;
        } else if (key == "FOLDER") {
            j.folder = QString::fromUtf8(value);
        } else if (key == "ATTACH") {
            j.attachment = QString::fromUtf8(value);
        } else if (key == "SEQ") {
            j.seqTaken = true;
            j.seqWas = qint32(number(0));
            j.seqNow = qint32(number(1));
        } else if (key == "SPOOL") {
            j.spoolMarked = true;
            j.spoolSize = number(0);
        } else if (key == "RAISE") {
            j.raising = true;
            j.userCounted = number(0) != 0;
            j.emailsWas = qint32(number(1));
            j.statsCounted = number(2) != 0;
            j.totalWas = qint32(number(3));
            j.todayWas = qint32(number(4));
        } else if (key == "HEADER") {
            j.header = QByteArray::fromHex(value);
            header = j.header.size() == kHeaderLength;
        } else if (key == "TEXT") {
            j.text = QByteArray::fromHex(value);
            text = true;
        } else {
            return false;
        }
        if (!ok) return false;
    }
    return header && text;
}

// The members that tell a message of a send from any other: who to whom,
// when, its subject, creation, attachment and length. Not its number or
// place, which the append gives, nor the marks a reader changes.
bool sameMessage(const char* a, const char* b) {
    const struct {
        int from, length;
    } parts[] = {{0, kOffTimeStamp + 4}, {kOffSubject, 64}, {kOffCreation, 40}, {378, 80}, {kOffMsgLength, 4}};
    for (const auto& p : parts)
        if (std::memcmp(a + p.from, b + p.from, size_t(p.length)) != 0) return false;
    return true;
}

// Looks for the message through the base's own reading (which first settles
// an append cut short). `found` gets its image.
bool findInBase(const QString& base, const QByteArray& header, bool copy, bool& in, QByteArray& found,
                QString& error) {
    in = false;
    BaseReading headers;
    if (!headers.open(base, BaseReading::File::Headers, error)) return headers.missing();
    const qint32 number = qFromLittleEndian<qint32>(header.constData() + kOffSysMsgNo);
    return scanHeaders(headers.fd(), [&](char* h, qint64) {
        // The copy carries the message's number; the message is told by
        // its members alone, its number being the append's.
        if (copy ? qFromLittleEndian<qint32>(h + kOffSysMsgNo) != number ||
                       qFromLittleEndian<qint32>(h + kOffTimeStamp) !=
                           qFromLittleEndian<qint32>(header.constData() + kOffTimeStamp) ||
                       std::memcmp(h + kOffSubject, header.constData() + kOffSubject, 64) != 0 ||
                       qFromLittleEndian<qint32>(h + kOffMsgLength) !=
                           qFromLittleEndian<qint32>(header.constData() + kOffMsgLength)
                 : !sameMessage(h, header.constData()))
            return true;
        in = true;
        found = QByteArray(h, kHeaderLength);
        return false;
    }, error);
}

QByteArray spoolEntry(const SendJob& j) { return j.header + j.text; }

}  // namespace

QString sendJobPath() { return dbFile(QStringLiteral("SENDMAIL.JOB")); }

QString sendJobTemporary() {
    const QString record = sendJobPath();
    return record.isEmpty() ? QString() : plat::temporaryPath(record, QStringLiteral("job"));
}

bool SendLock::take(QString& error) {
    const QString host = dbFile(QStringLiteral("SENDMAIL.LCK"));
    if (host.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot lock"), dataFile(BoardDir::Db, QStringLiteral("SENDMAIL.LCK")));
        return false;
    }
    QString why;
    if (lock_.lock(host, plat::LockFile::Mode::Exclusive, true, &why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot lock"), host, why);
    return false;
}

bool writeSendJob(const SendJob& job, QString& error) {
    const QString record = sendJobPath();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), dataFile(BoardDir::Db, QStringLiteral("SENDMAIL.JOB")));
        return false;
    }
    plat::AtomicWriteOptions through;
    through.tempPath = sendJobTemporary();
    return plat::writeFileAtomic(record, encode(job), error, through);
}

QString spoolPath() { return plat::hostPath(dataFile(BoardDir::Dat, QStringLiteral("SPOOL.NET"))); }
bool lockSpool(plat::LockFile& lock, const QString& operation, QString& error) {
    const QString spool = spoolPath();
    const QString lockHost = plat::hostPath(dataFile(BoardDir::Dat, QStringLiteral("SPOOL.LCK")));
    if (spool.isEmpty() || lockHost.isEmpty()) {
        error = plat::pathFault(operation, dataFile(BoardDir::Dat, spool.isEmpty() ? QStringLiteral("SPOOL.NET")
                                                                                   : QStringLiteral("SPOOL.LCK")));
        return false;
    }
    QString why;
    if (!lock.lock(lockHost, plat::LockFile::Mode::Exclusive, true, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot lock"), lockHost, why);
        return false;
    }
    return true;
}

bool sendMessageIn(SendJob& job, bool& in, QString& error) {
    in = job.messageIn;
    if (in) return true;
    if (job.local) {
        QByteArray found;
        if (!findInBase(QStringLiteral("EMAIL"), job.header, false, in, found, error)) return false;
        if (in) job.header = found;
        return true;
    }
    // Network mail is in once its whole entry lies where the spool ended
    // when the send took the spool's lock.
    if (!job.seqTaken || !job.spoolMarked) return true;
    const QString spool = spoolPath();
    plat::LockFile lock;
    if (!lockSpool(lock, QStringLiteral("Cannot read"), error)) return false;
    const plat::PathState state = plat::pathState(spool);
    if (state.missing()) return true;
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, spool);
        return false;
    }
    const QByteArray entry = spoolEntry(job);
    const qint64 at = std::max<qint64>(job.spoolSize, 0);
    io::Fd fd(spool, O_RDONLY);
    if (!fd.valid()) {
        error = plat::fileFault(QStringLiteral("Cannot read"), spool, io::sysError());
        return false;
    }
    if (io::sizeOf(fd.get()) < at + entry.size()) return true;
    QByteArray there(entry.size(), '\0');
    if (!io::readAt(fd.get(), there.data(), there.size(), at)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), spool, io::sysError());
        return false;
    }
    in = there == entry;
    return true;
}

bool undoSend(const SendJob& job, QString& error) {
    if (!job.local && job.spoolMarked && job.spoolSize < 0) {
        // A spool the send made and left empty was not there before it.
        const QString spool = spoolPath();
        plat::LockFile lock;
        if (!lockSpool(lock, QStringLiteral("Cannot write"), error)) return false;
        const QFileInfo info(spool);
        if (info.isFile() && info.size() == 0 && !plat::removeFile(spool, error)) return false;
    }
    if (!job.local && job.seqTaken && !TakeBackSeqNum(job.seqWas, job.seqNow, error)) return false;
    if (!job.attachment.isEmpty() && !plat::removeFile(job.attachment, error)) return false;
    // The folder goes only while empty: a file put there since is not ours.
    if (!job.folder.isEmpty() && !plat::removeEmptyFolder(job.folder, error)) return false;
    return plat::removeTemporary(sendJobTemporary(), error) && plat::removeFile(sendJobPath(), error);
}

SendRest completeSend(SendJob& job) {
    SendRest rest;
    qint16 flag = 0;
    if (job.saveCopy) {
        bool in = false;
        QByteArray found;
        QString error;
        if (!findInBase(QStringLiteral("SNTEMAIL"), job.header, true, in, found, error)) {
            rest.copyFailed = error;
        } else if (!in) {
            MessageHeader copy = rec::decodeRecord<MessageHeader>(job.header);
            copy.Filename = QStringLiteral("SNTEMAIL");
            copy.Offline = 1;
            copy.AttFileSize = 0;
            copy.AttFileName.clear();
            copy.AttFilePath.clear();
            if (AppendMessage(QStringLiteral("SNTEMAIL"), copy, job.text, flag, Numbering::AsGiven, &error) <= 0 ||
                flag != 0)
                rest.copyFailed = error.isEmpty() ? QStringLiteral("Cannot append to SNTEMAIL") : error;
        }
    }
    // The counters' values before are put in the record before the first is
    // raised; a counter that no longer holds its value was raised already.
    const QString statsFile = statKorbDatLayout().dosPath();
    if (!job.raising) {
        const rec::RecordCount users = userCount();
        if (users.unreadable()) {
            rest.countFailed = users.error;
            return rest;
        }
        if (job.sender >= 1 && users.orNone() >= job.sender) {
            const User u = GetUser(job.sender, flag);
            if (flag != 0) {
                rest.countFailed = QStringLiteral("Cannot read the record of user %1 in USERFILE.DAT").arg(job.sender);
                return rest;
            }
            job.userCounted = true;
            job.emailsWas = u.totalemails;
        }
        QString unreadable;
        const BoardFile stats = boardFileState(statsFile, unreadable);
        if (stats == BoardFile::Unreadable) {
            rest.countFailed = unreadable;
            return rest;
        }
        if (stats == BoardFile::Present) {
            const StatKorbDat s = GetStatKorbDat(flag);
            if (flag != 0) {
                rest.countFailed = QStringLiteral("Cannot read STATKORB.DAT");
                return rest;
            }
            job.statsCounted = true;
            job.totalWas = s.c[17];
            job.todayWas = s.c[18];
        }
        job.raising = true;
        QString error;
        if (!writeSendJob(job, error)) {
            job.raising = false;
            rest.countFailed = error;
            return rest;
        }
    }
    if (job.userCounted) {
        User u = GetUser(job.sender, flag);
        if (flag != 0) {
            rest.countFailed = QStringLiteral("Cannot read the record of user %1 in USERFILE.DAT").arg(job.sender);
        } else if (u.totalemails == job.emailsWas) {
            ++u.totalemails;
            PutUser(job.sender, u, flag);
            if (flag != 0)
                rest.countFailed = QStringLiteral("Cannot write the record of user %1 in USERFILE.DAT").arg(job.sender);
        }
    }
    if (job.statsCounted) {
        StatKorbDat s = GetStatKorbDat(flag);
        if (flag != 0) {
            rest.countFailed = QStringLiteral("Cannot read STATKORB.DAT");
        } else if (s.c[17] == job.totalWas && s.c[18] == job.todayWas) {
            ++s.c[17];  // e-mails in total (byte 68)
            ++s.c[18];  // e-mails today (byte 72)
            PutStatKorbDat(s, flag);
            if (flag != 0 && rest.countFailed.isEmpty()) rest.countFailed = QStringLiteral("Cannot write STATKORB.DAT");
        }
    }
    if (!rest.whole()) return rest;
    QString error;
    if (!plat::removeTemporary(sendJobTemporary(), error) || !plat::removeFile(sendJobPath(), error))
        logFailure("SendEmail", error);
    return rest;
}

PendingSend finishPendingSend(bool held) {
    PendingSend out;
    const QString record = sendJobPath();
    if (record.isEmpty()) return out;
    QString error;
    const auto failed = [&](const QString& why) {
        out.ok = false;
        out.error = why;
        logFailure("FinishSend", why);
        return out;
    };
    // One look and no lock when no send was cut short.
    if (plat::pathState(record).missing() && plat::pathState(sendJobTemporary()).missing()) return out;
    SendLock lock;
    if (!held && !lock.take(error)) return failed(error);
    const plat::PathState state = plat::pathState(record);
    if (state.unusable()) return failed(plat::unreadableText(state.reason, record));
    if (state.missing()) {
        // A record a killed send was still writing: nothing had begun.
        if (!plat::removeTemporary(sendJobTemporary(), error)) return failed(error);
        return out;
    }
    out.found = true;
    QByteArray bytes;
    SendJob job;
    if (!plat::readWholeFile(record, bytes, error)) return failed(plat::unreadableText(error, record));
    if (!decode(bytes, job))
        return failed(plat::fileFault(QStringLiteral("Cannot read the unfinished send in"), record,
                                      QStringLiteral("it holds no send")));
    bool in = false;
    if (!sendMessageIn(job, in, error)) return failed(error);
    out.sent = in;
    if (!in) {
        if (!undoSend(job, error)) return failed(error);
        return out;
    }
    job.messageIn = true;
    const SendRest rest = completeSend(job);
    if (!rest.whole()) return failed(rest.copyFailed.isEmpty() ? rest.countFailed : rest.copyFailed);
    return out;
}

}  // namespace mb
