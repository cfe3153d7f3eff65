#include "server/users/UserPurge.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BasePack.h"
#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"
#include "server/core/NodeTracking.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/EventPacer.h"
#include "shared/NetLookup.h"
#include "shared/Globals.h"
#include "shared/RecordsBoard.h"

namespace {

const QString kModule = QStringLiteral("zelkusereditor");

int& lockWait() {
    static int ms = 5000;
    return ms;
}

const ModuleLog logFailure{kModule};

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The purge runs on the window's thread: the events run at least every
// 10 ms of its work, and every wait runs them instead of sleeping.
EventPacer& pacer() {
    static EventPacer p(10);
    return p;
}
constexpr qint64 kReadChunk = qint64(256) << 10;  // bytes of text read between two looks at the events

// Reads the file from its start in pieces of `piece` bytes (the last one
// may be shorter) and hands each to `take`; the window's events run between
// pieces. False with `error` unless every byte of the file was read (or
// `take` stopped it by returning false, with `error` set).
bool readInPieces(const QString& host, qint64 piece, const std::function<bool(const char*, qint64)>& take,
                  QString& error) {
    const QString name = QFileInfo(host).fileName();
    const int fd = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = plat::fileFault(QStringLiteral("Cannot open"), name, sysError());
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    const qint64 size = ok ? qint64(st.st_size) : 0;
    std::vector<char> buf(size_t(std::min(std::max<qint64>(size, 1), piece)));
    for (qint64 at = 0; ok && at < size;) {
        qint64 got = 0;
        const qint64 want = std::min(piece, size - at);
        if (!mb::io::readSome(fd, buf.data(), want, at, got) || got != want) {
            ok = false;
            break;
        }
        if (!take(buf.data(), got)) {
            ::close(fd);
            return false;
        }
        at += got;
        pacer().tick();
    }
    ::close(fd);
    if (!ok) error = plat::fileFault(QStringLiteral("Cannot read the whole of"), name, QStringLiteral("Input past end of file"));
    return ok;
}

// The whole file as raw bytes; false unless every byte of it was read.
bool readWhole(const QString& host, QByteArray& out, QString& error) {
    out.clear();
    return readInPieces(host, kReadChunk, [&](const char* data, qint64 n) {
        out.append(data, qsizetype(n));
        return true;
    }, error);
}

bool isFile(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

// The base opened exclusively, waiting a while for another program to finish
// its work in the base (the window's events run meanwhile).
mb::Opened lockBase(mb::BaseLock& lock, mb::io::Fd& headers, const QString& name, QString& error) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const mb::Opened opened = mb::openExclusive(name, O_RDONLY, lock, headers, error, false);
        if (opened != mb::Opened::NotLocked) return opened;
        if (waited.elapsed() >= lockWait()) {
            error = mb::baseName(name) + QStringLiteral(" is in use by another program (") + error + QLatin1Char(')');
            return opened;
        }
        EventPacer::waitRunningEvents(20);
    }
}

// A text lies inside the text file (an empty one may sit right after its end).
bool textInside(qint64 pos, qint64 length, qint64 size) {
    if (length < 0) return false;
    if (length == 0) return pos >= 0 && pos - 1 <= size;
    return pos >= 1 && pos - 1 + length <= size;
}

bool zeroPointer(const QString& host, qint32 user, QString& error) {
    if (!isFile(host)) return true;
    const int fd = ::open(QFile::encodeName(host).constData(), O_WRONLY | O_CLOEXEC);
    const char zero[4] = {0, 0, 0, 0};
    const bool ok = fd >= 0 && ::pwrite(fd, zero, 4, off_t(qint64(user - 1) * 4)) == 4;
    if (!ok) error = plat::fileFault(QStringLiteral("Cannot write"), QFileInfo(host).fileName(), sysError());
    if (fd >= 0) ::close(fd);
    return ok;
}

bool appendLineEnd(const QString& host, QString& error) {
    const int fd = plat::openFile(host, O_WRONLY | O_APPEND | O_CREAT);
    const bool ok = fd >= 0 && ::write(fd, "\r\n", 2) == 2;
    if (!ok) error = plat::fileFault(QStringLiteral("Cannot write"), QFileInfo(host).fileName(), sysError());
    if (fd >= 0) ::close(fd);
    return ok;
}

bool purgeHandles(qint32 user) {
    const QString path = dataFile(BoardDir::Main, kInternetHandlesFile);
    if (!CheckFileExists(path)) return true;
    const QString host = plat::hostPath(path);
    QByteArray bytes;
    QString error;
    if (!readWhole(host, bytes, error)) {
        logFailure("PurgeUserFiles", error);
        return false;
    }
    const QList<QByteArray> lines = plat::splitLineBytes(bytes);
    QByteArray kept;
    kept.reserve(bytes.size() + lines.size());
    bool dropped = false;
    for (const QByteArray& line : lines) {
        // Field 2 is the user number, compared by its numeric value; the
        // daemon's line and lines without it count as 0.
        const QStringList fields = Explode(QStringLiteral(","), plat::fromCp1252(line), 4, 4);
        if (ValNumber(fields.value(1)) == double(user)) {
            dropped = true;
            continue;
        }
        kept += line;
        kept += "\r\n";
    }
    if (!dropped) return true;
    if (!plat::writeFileAtomic(host, kept, error)) {
        logFailure("PurgeUserFiles", error);
        return false;
    }
    return true;
}

bool removeFile(const QString& path) {
    QString why;
    if (plat::removeFile(plat::hostPath(path), why)) return true;
    logFailure("PurgeUserFiles", plat::fileFault(QStringLiteral("Cannot delete"), path, why));
    return false;
}

}  // namespace

namespace users {
void setBaseLockWait(int ms) { lockWait() = ms; }
}  // namespace users

bool PurgeUserMessages(qint32 user, const QString& name, bool sent, QString& error) {
    error.clear();
    if (user < 1) {
        error = QStringLiteral("Bad user number ") + QString::number(user);
        return false;
    }
    const mb::BaseFiles f = mb::baseFiles(name);
    if (!f.ok()) {
        error = QStringLiteral("Path not found: ") + plat::shownPath(mb::headerFile(name));
        return false;
    }
    auto empty = [&] { return !isFile(f.dat) || QFileInfo(f.dat).size() == 0; };
    if (empty()) return true;

    mb::BaseLock lock;
    mb::io::Fd headers;
    switch (lockBase(lock, headers, name, error)) {
    case mb::Opened::Yes: break;
    case mb::Opened::Missing: return true;  // packed away while we waited
    case mb::Opened::NotLocked: return false;
    case mb::Opened::Failed:
        error = plat::fileFault(QStringLiteral("Cannot open"), QFileInfo(f.dat).fileName(), error);
        return false;
    }
    if (empty()) return true;  // packed away while we waited

    const QString base = mb::baseName(name);
    const qint64 textSize = isFile(f.bin) ? QFileInfo(f.bin).size() : 0;

    // Every text must lie inside the text file before anything is changed.
    const int keyOffset = sent ? mb::kOffFromUserNo : mb::kOffToUserNo;
    qint64 matches = 0;
    QString outside;
    mb::HeaderScan how;
    how.between = [] { pacer().tick(); };
    if (!mb::scanHeaders(headers.get(), [&](char* h, qint64 index) {
            const qint64 pos = qFromLittleEndian<qint32>(h + mb::kOffMsgPos);
            const qint64 length = qFromLittleEndian<qint32>(h + mb::kOffMsgLength);
            if (!textInside(pos, length, textSize)) {
                outside = base + QStringLiteral(": message %1 points outside the text file (position %2, length %3); base left alone")
                                     .arg(index + 1)
                                     .arg(pos)
                                     .arg(length);
                return false;
            }
            if (qFromLittleEndian<qint32>(h + keyOffset) == user) ++matches;
            return true;
        }, error, how))
        return false;
    if (!outside.isEmpty()) {
        error = outside;
        return false;
    }

    if (matches == 0) {
        // Nothing to cut: the headers stay, the texts gain their CR LF.
        if (!appendLineEnd(f.bin, error)) return false;
    } else {
        // The texts are about to be written anew: they must read whole.
        qint64 read = 0;
        if (isFile(f.bin) && !readInPieces(f.bin, kReadChunk, [&](const char* piece, qint64 n) {
                read += n;
                if (std::memchr(piece, 0, size_t(n)) == nullptr) return true;
                error = base + QStringLiteral(".BIN holds NUL bytes, as a text file that was not read whole; base left alone");
                return false;
            }, error))
            return false;
        if (read < textSize) {
            error = plat::fileFault(QStringLiteral("Cannot read the whole of"), base + QStringLiteral(".BIN"), QStringLiteral("Input past end of file"));
            return false;
        }
        mb::PackOptions options;
        options.judge = [user, keyOffset](const char* h, qint64) {
            return qFromLittleEndian<qint32>(h + keyOffset) == user ? mb::Verdict::Drop : mb::Verdict::Keep;
        };
        options.leavePointers = true;
        options.textTail = QByteArrayLiteral("\r\n");
        // Only a board on line can append outside our lock; the window's
        // events run while the pack waits.
        options.outsideWriters = [] { return IsUserOnline(-1); };
        options.wait = [](int ms) { EventPacer::waitRunningEvents(ms); };
        pacer().tick();
        const mb::PackResult r = mb::packBase(name, options);
        pacer().tick();
        if (!r.ok) {
            error = r.error;
            return false;
        }
        if (r.textsCut > 0)
            logFailure("PurgeUserMessages",
                       QString::number(r.textsCut) + QStringLiteral(" text(s) of ") + base +
                           QStringLiteral(" written while the base was purged ran past the end of the text file and were cut to what was there"));
        for (const QString& note : r.notes) logFailure("PurgeUserMessages", base + QStringLiteral(": ") + note);
    }
    return zeroPointer(f.qsc, user, error);
}

bool PurgeUserFiles(qint32 user) {
    if (user < 1) {
        logFailure("PurgeUserFiles", QStringLiteral("Bad user number ") + QString::number(user) +
                                         QStringLiteral("; nothing purged"));
        return false;
    }
    bool ok = true;
    const struct {
        const char* name;
        bool sent;
    } bases[] = {{"EMAIL", false}, {"SNTEMAIL", true}, {"ONELINE", false}};
    for (const auto& b : bases) {
        pacer().tick();
        QString error;
        if (!PurgeUserMessages(user, QLatin1String(b.name), b.sent, error)) {
            logFailure("PurgeUserMessages", error);
            ok = false;
        }
    }
    pacer().tick();
    ok = purgeHandles(user) && ok;

    const QString u = QString::number(user);
    for (qint32 n = 1; n <= 32767; ++n) {
        if (!CheckFileExists(voteDatFiles().dosPath(n))) break;
        pacer().tick();
        qint16 flag = 0;
        PutUserVote(user, qint16(n), 0, flag);
        if (flag != 0) ok = false;  // logged by PutUserVote; the next question still gets its 0
    }
    for (qint32 n = 1;; ++n) {
        const QString mm = dataFile(BoardDir::Dat, QStringLiteral("MM%1.%2").arg(u).arg(n));
        if (!CheckFileExists(mm)) break;
        if (!removeFile(mm)) {
            ok = false;
            break;
        }
    }
    for (const QString& own : {QStringLiteral("AB%1.DAT"), QStringLiteral("IRC%1.DAT")}) {
        const QString path = dataFile(BoardDir::Dat, own.arg(u));
        if (CheckFileExists(path) && !removeFile(path)) ok = false;
    }
    return ok;
}
