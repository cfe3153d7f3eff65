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
#include "platform/KeptFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/core/NodeTracking.h"
#include "shared/FileSearch.h"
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
    const int fd = plat::openFile(host, O_RDONLY);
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

// Whether a base's file is there; a file that is there but cannot be looked
// at is an error, never a base without messages.
bool baseFile(const QString& host, bool& there, QString& error) { return hostFileThere(host, there, error); }

// Whether the headers hold no message (or are not there at all); false with
// `error` when they cannot be looked at.
bool emptyBase(const mb::BaseFiles& f, bool& empty, QString& error) {
    bool there = false;
    if (!baseFile(f.dat, there, error)) return false;
    empty = !there || QFileInfo(f.dat).size() == 0;
    return true;
}

// The length of the texts, 0 when there is no text file.
bool textLength(const mb::BaseFiles& f, qint64& size, bool& there, QString& error) {
    if (!baseFile(f.bin, there, error)) return false;
    size = there ? QFileInfo(f.bin).size() : 0;
    return true;
}

// The base opened exclusively, waiting a while for another program to finish
// its work in the base (on the window's thread in steps of its events, the
// title saying what it waits for).
mb::Opened lockBase(mb::BaseLock& lock, mb::io::Fd& headers, const QString& name, QString& error) {
    const mb::Opened opened = mb::openExclusiveWithin(name, O_RDONLY, lock, headers, error, lockWait());
    if (opened == mb::Opened::NotLocked)
        error = mb::baseName(name) + QStringLiteral(" is in use by another program (") + error + QLatin1Char(')');
    return opened;
}

// A text lies inside the text file (an empty one may sit right after its end).
bool textInside(qint64 pos, qint64 length, qint64 size) {
    if (length < 0) return false;
    if (length == 0) return pos >= 0 && pos - 1 <= size;
    return pos >= 1 && pos - 1 + length <= size;
}

bool zeroPointer(const QString& host, qint32 user, QString& error) {
    bool there = false;
    if (!baseFile(host, there, error)) return false;
    if (!there) return true;
    const int fd = plat::openFile(host, O_WRONLY);
    const char zero[4] = {0, 0, 0, 0};
    const bool ok = fd >= 0 && ::pwrite(fd, zero, 4, off_t(qint64(user - 1) * 4)) == 4;
    if (!ok) error = plat::fileFault(QStringLiteral("Cannot write"), host, sysError());
    if (fd >= 0) ::close(fd);
    return ok;
}

// The CR LF every purge puts at the end of the texts; a failed append cuts
// the file back to where it was.
bool appendLineEnd(const QString& host, QString& error) {
    return plat::appendToFile(host, "\r\n", error);
}

// Whether the purge of a base that started at `start` has been done: its
// header file was replaced (the pack went through), or its text file, the
// same file, has the CR LF of a purge without a cut at the length it had.
// A text file that has half of it is cut back, for the purge to run again.
bool doneSince(const QString& dat, const QString& bin, const users::BaseStart& start) {
    const plat::FileId d = plat::fileId(dat);
    if (start.datThere && (!d.there || d.dev != start.datDev || d.ino != start.datIno)) return true;
    const plat::FileId b = plat::fileId(bin);
    if (!b.there) return false;
    if (start.binThere && (b.dev != start.binDev || b.ino != start.binIno)) return false;
    const qint64 at = start.binThere ? start.binSize : 0;
    if (b.size == at + 1) {
        // Half a line end: cut back (a failed append that could not cut).
        const int fd = plat::openFile(bin, O_WRONLY);
        if (fd >= 0) {
            if (::ftruncate(fd, off_t(at)) != 0) { /* the purge's own append then fails and says why */ }
            ::close(fd);
        }
        return false;
    }
    if (b.size < at + 2) return false;
    const int fd = plat::openFile(bin, O_RDONLY);
    if (fd < 0) return false;
    char tail[2] = {0, 0};
    const bool crlf = ::pread(fd, tail, 2, off_t(at)) == 2 && tail[0] == '\r' && tail[1] == '\n';
    ::close(fd);
    return crlf;
}

// The address list's new content goes through this temporary of ours
// beside it ("HANDLES.UIP.~zk32~TMP"), named so that the job's next run
// can take it away; a sysop's HANDLES.TMP stays.
QString handlesTemp() {
    const QString host = plat::hostPath(dataFile(BoardDir::Main, kInternetHandlesFile));
    return host.isEmpty() ? QString() : plat::temporaryPath(host, QStringLiteral("TMP"));
}

// The lines of the user in the address list: whether there are any.
bool handlesHoldUser(const QByteArray& bytes, qint32 user) {
    for (const QByteArray& line : plat::splitLineBytes(bytes)) {
        const QStringList fields = Explode(QStringLiteral(","), plat::fromCp1252(line), 4, 4);
        if (ValNumber(fields.value(1)) == double(user)) return true;
    }
    return false;
}

bool purgeHandles(qint32 user) {
    const QString path = dataFile(BoardDir::Main, kInternetHandlesFile);
    QString error;
    bool there = false;
    if (!fileThere(path, there, error)) {
        logFailure("PurgeUserFiles", error);
        return false;
    }
    if (!there) return true;
    const QString host = plat::hostPath(path);
    QByteArray bytes;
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
    plat::AtomicWriteOptions through;
    through.tempPath = handlesTemp();
    if (!plat::writeFileAtomic(host, kept, error, through)) {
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

namespace {

// What the purge will do in a base: nothing (no headers), or cut `matches`
// messages of the user. False with `error` when the base cannot be purged
// whole: damaged (a text outside the text file), in use, unreadable.
struct BaseSurvey {
    bool empty = true;
    qint64 matches = 0;
};

bool surveyBase(qint32 user, const QString& name, bool sent, int headers, qint64 textSize, BaseSurvey& out,
                QString& error) {
    const QString base = mb::baseName(name);
    const int keyOffset = sent ? mb::kOffFromUserNo : mb::kOffToUserNo;
    QString outside;
    mb::HeaderScan how;
    how.between = [] { pacer().tick(); };
    out.matches = 0;
    if (!mb::scanHeaders(headers, [&](char* h, qint64 index) {
            const qint64 pos = qFromLittleEndian<qint32>(h + mb::kOffMsgPos);
            const qint64 length = qFromLittleEndian<qint32>(h + mb::kOffMsgLength);
            if (!textInside(pos, length, textSize)) {
                outside = base + QStringLiteral(": message %1 points outside the text file (position %2, length %3); base left alone")
                                     .arg(index + 1)
                                     .arg(pos)
                                     .arg(length);
                return false;
            }
            if (qFromLittleEndian<qint32>(h + keyOffset) == user) ++out.matches;
            return true;
        }, error, how))
        return false;
    if (!outside.isEmpty()) {
        error = outside;
        return false;
    }
    out.empty = false;
    return true;
}

}  // namespace

namespace users {

BaseStart baseStart(const QString& name) {
    BaseStart start;
    const mb::BaseFiles f = mb::baseFiles(name);
    if (!f.ok()) return start;
    const plat::FileId d = plat::fileId(f.dat), b = plat::fileId(f.bin);
    start.datThere = d.there;
    start.datDev = d.dev;
    start.datIno = d.ino;
    start.binThere = b.there;
    start.binDev = b.dev;
    start.binIno = b.ino;
    start.binSize = b.size;
    return start;
}

}  // namespace users

bool PurgeUserMessages(qint32 user, const QString& name, bool sent, QString& error) {
    return users::purgeBase(user, name, sent, nullptr, error);
}

bool users::purgeBase(qint32 user, const QString& name, bool sent, const BaseStart* since, QString& error) {
    error.clear();
    if (user < 1) {
        error = QStringLiteral("Bad user number ") + QString::number(user);
        return false;
    }
    const mb::BaseFiles f = mb::baseFiles(name);
    if (!f.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot read"), mb::headerFile(name));
        return false;
    }
    bool empty = false;
    if (!since && (!emptyBase(f, empty, error) || empty)) return empty;

    mb::BaseLock lock;
    mb::io::Fd headers;
    switch (lockBase(lock, headers, name, error)) {
    case mb::Opened::Yes: break;
    case mb::Opened::Missing:  // packed away while we waited
        if (since && doneSince(f.dat, f.bin, *since)) return zeroPointer(f.qsc, user, error);
        return true;
    case mb::Opened::NotLocked: return false;
    case mb::Opened::Failed:
        error = plat::fileFault(QStringLiteral("Cannot open"), f.dat, error);
        return false;
    }
    // A purge that ran before (cut short by a kill) and went through leaves
    // only the pointer to do; the base, put right by the lock, tells.
    const bool doneBefore = since && doneSince(f.dat, f.bin, *since);
    if (!emptyBase(f, empty, error)) return false;
    if (empty) return doneBefore ? zeroPointer(f.qsc, user, error) : true;

    const QString base = mb::baseName(name);
    qint64 textSize = 0;
    bool texts = false;
    if (!textLength(f, textSize, texts, error)) return false;

    // Every text must lie inside the text file before anything is changed.
    BaseSurvey survey;
    if (!surveyBase(user, name, sent, headers.get(), textSize, survey, error)) return false;
    const qint64 matches = survey.matches;
    if (doneBefore && matches == 0) return zeroPointer(f.qsc, user, error);

    const int keyOffset = sent ? mb::kOffFromUserNo : mb::kOffToUserNo;
    if (matches == 0) {
        // Nothing to cut: the headers stay, the texts gain their CR LF.
        if (!appendLineEnd(f.bin, error)) return false;
    } else {
        // The texts are about to be written anew: they must read whole.
        qint64 read = 0;
        if (texts && !readInPieces(f.bin, kReadChunk, [&](const char* piece, qint64 n) {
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

bool PurgeUserFiles(qint32 user) { return users::purgeUser(user, {}); }

namespace {

struct PurgedBase {
    const char* name;
    bool sent;
};
constexpr PurgedBase kBases[] = {{"EMAIL", false}, {"SNTEMAIL", true}, {"ONELINE", false}};

// The user's own files MM<user>.<n>, from 1 to the first missing number,
// then AB<user>.DAT and IRC<user>.DAT where they are. False, with `error`
// naming it, at a file that is there but cannot be looked at: the run does
// not end there as at a missing one.
bool ownNumberedFiles(qint32 user, QStringList& out, QString& error) {
    out.clear();
    for (qint32 n = 1;; ++n) {
        const QString mm = dataFile(BoardDir::Dat, QStringLiteral("MM%1.%2").arg(user).arg(n));
        bool there = false;
        if (!fileThere(mm, there, error)) return false;
        if (!there) return true;
        out << mm;
    }
}

bool ownFiles(qint32 user, QStringList& out, QString& error) {
    out.clear();
    for (const QString& own : {QStringLiteral("AB%1.DAT"), QStringLiteral("IRC%1.DAT")}) {
        const QString path = dataFile(BoardDir::Dat, own.arg(user));
        bool there = false;
        if (!fileThere(path, there, error)) return false;
        if (there) out << path;
    }
    return true;
}

// The vote files VOTE<n>.DAT from 1 to the first missing number; false as
// ownNumberedFiles.
bool voteFiles(QList<qint16>& numbers, QString& error) {
    numbers.clear();
    for (qint32 n = 1; n <= 32767; ++n) {
        bool there = false;
        if (!fileThere(voteDatFiles().dosPath(n), there, error)) return false;
        if (!there) break;
        numbers << qint16(n);
    }
    return true;
}

bool judgeHost(const QString& dosPath, bool replace, QString& error) {
    QString host;
    if (!plat::hostOf(dosPath, host, error)) return false;
    return replace ? plat::mayReplace(host, error) : plat::mayChange(host, error);
}

}  // namespace

bool users::judgePurge(qint32 user, QString& error) {
    if (user < 1) {
        error = QStringLiteral("Bad user number ") + QString::number(user);
        return false;
    }
    for (const PurgedBase& b : kBases) {
        const QString name = QLatin1String(b.name);
        const mb::BaseFiles f = mb::baseFiles(name);
        if (!f.ok()) {
            error = plat::pathFault(QStringLiteral("Cannot read"), mb::headerFile(name));
            return false;
        }
        bool empty = false;
        if (!emptyBase(f, empty, error)) return false;
        if (empty) continue;
        BaseSurvey survey;
        {
            mb::BaseLock lock;
            mb::io::Fd headers;
            switch (lockBase(lock, headers, name, error)) {
            case mb::Opened::Yes: break;
            case mb::Opened::Missing: continue;
            case mb::Opened::NotLocked: return false;
            case mb::Opened::Failed:
                error = plat::fileFault(QStringLiteral("Cannot open"), f.dat, error);
                return false;
            }
            qint64 textSize = 0;
            bool texts = false;
            if (!textLength(f, textSize, texts, error)) return false;
            if (!surveyBase(user, name, b.sent, headers.get(), textSize, survey, error)) return false;
        }
        // A cut replaces the header and text files through new ones made
        // beside them; otherwise the texts only gain their line end.
        if (survey.matches > 0) {
            if (!plat::mayReplace(f.dat, error) || !plat::mayReplace(f.bin, error) ||
                !plat::mayCreateIn(QFileInfo(f.dat).absolutePath(), error))
                return false;
        } else if (!plat::mayAppend(f.bin, error)) {
            return false;
        }
        bool pointers = false;
        if (!baseFile(f.qsc, pointers, error)) return false;
        if (pointers && !plat::mayChange(f.qsc, error)) return false;
    }
    const QString handles = dataFile(BoardDir::Main, kInternetHandlesFile);
    bool handlesThere = false;
    if (!fileThere(handles, handlesThere, error)) return false;
    if (handlesThere) {
        const QString host = plat::hostPath(handles);
        QByteArray bytes;
        if (!readWhole(host, bytes, error)) return false;
        if (handlesHoldUser(bytes, user) &&
            (!plat::mayReplace(host, error) || !plat::mayCreateIn(QFileInfo(host).absolutePath(), error)))
            return false;
    }
    QList<qint16> votes;
    if (!voteFiles(votes, error)) return false;
    for (const qint16 n : votes)
        if (!judgeHost(voteDatFiles().dosPath(n), false, error)) return false;
    QStringList numbered, own;
    if (!ownNumberedFiles(user, numbered, error) || !ownFiles(user, own, error)) return false;
    for (const QString& path : numbered + own)
        if (!judgeHost(path, true, error)) return false;
    return true;
}

QStringList users::purgeTemporaries() {
    const QString t = handlesTemp();
    return t.isEmpty() ? QStringList() : QStringList{t};
}

bool users::purgeUser(qint32 user, const PurgeSteps& how) {
    if (user < 1) {
        logFailure("PurgeUserFiles", QStringLiteral("Bad user number ") + QString::number(user) +
                                         QStringLiteral("; nothing purged"));
        return false;
    }
    bool ok = true;
    auto stop = [&] { return !ok && how.stopAtFailure; };
    for (int i = how.fromBase; i < int(std::size(kBases)) && !stop(); ++i) {
        const PurgedBase& b = kBases[i];
        pacer().tick();
        QString error;
        const bool resumed = i == how.fromBase && how.since.recorded;
        if (!resumed && how.beforeBase && !how.beforeBase(i, QLatin1String(b.name), error)) {
            logFailure("PurgeUserMessages", error);
            ok = false;
            break;
        }
        if (!purgeBase(user, QLatin1String(b.name), b.sent, resumed ? &how.since : nullptr, error)) {
            logFailure("PurgeUserMessages", error);
            ok = false;
        }
    }
    if (stop()) return false;
    pacer().tick();
    ok = purgeHandles(user) && ok;
    if (stop()) return false;

    QList<qint16> votes;
    QString error;
    if (!voteFiles(votes, error)) {
        logFailure("PurgeUserFiles", error);
        ok = false;
    }
    if (stop()) return false;
    for (const qint16 n : votes) {
        pacer().tick();
        qint16 flag = 0;
        PutUserVote(user, n, 0, flag);
        if (flag != 0) ok = false;  // logged by PutUserVote; the next question still gets its 0
    }
    if (stop()) return false;
    // The last first: a purge cut short leaves MM<user>.1 to the one it
    // stopped at, which the next purge finds as the same unbroken run.
    QStringList numbered, own;
    if (!ownNumberedFiles(user, numbered, error) || !ownFiles(user, own, error)) {
        logFailure("PurgeUserFiles", error);
        return false;
    }
    for (qsizetype i = numbered.size() - 1; i >= 0; --i) {
        if (!removeFile(numbered[i])) {
            ok = false;
            break;
        }
    }
    if (stop()) return false;
    for (const QString& path : own)
        if (!removeFile(path)) ok = false;
    return ok;
}
