#include "msgbase/BasePack.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <climits>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/MessageHeader.h"
#include "msgbase/PackSafety.h"
#include "platform/AtomicFile.h"

namespace mb {
namespace {

constexpr size_t kWindow = size_t(256) << 10;    // bytes of old texts read at a time
constexpr qint64 kHeadersPerChunk = 256;        // headers per read; events run between chunks
constexpr qint64 kWriteAhead = qint64(8) << 20; // bytes after which the disk writes are started

std::function<bool(PackPhase)>& interruption() {
    static std::function<bool(PackPhase)> hook;
    return hook;
}

std::function<void(const QString&, const PackResult&)>& report() {
    static std::function<void(const QString&, const PackResult&)> hook;
    return hook;
}

bool proceed(PackPhase phase) {
    const auto& hook = interruption();
    return !hook || hook(phase);
}

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }
QByteArray native(const QString& host) { return QFile::encodeName(host); }

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd) { close(); fd_ = fd; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

qint64 fileSize(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
    return qint64(st.st_size);
}

// Reads up to len bytes at off; stops early only at the end of the file.
bool readFull(int fd, char* buf, size_t len, qint64 off, size_t& got) {
    got = 0;
    while (got < len) {
        const ssize_t r = ::pread(fd, buf + got, len - got, off_t(off + qint64(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += size_t(r);
    }
    return true;
}

bool writeFull(int fd, const char* buf, size_t len) {
    while (len > 0) {
        const ssize_t w = ::write(fd, buf, len);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        buf += w;
        len -= size_t(w);
    }
    return true;
}

// Sequential output to a new file. The disk writes are started as the data
// comes, so that the flush before the renames has little left to wait for.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd) {}
    bool write(const char* data, size_t len) {
        if (!writeFull(fd_, data, len)) return false;
        return advance(qint64(len));
    }
    // Writes the pieces in order, as one.
    bool write(std::vector<iovec>& iov) {
        size_t first = 0;
        qint64 total = 0;
        for (const iovec& v : iov) total += qint64(v.iov_len);
        while (first < iov.size()) {
            const ssize_t w = ::writev(fd_, iov.data() + first, int(std::min<size_t>(iov.size() - first, IOV_MAX)));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            size_t left = size_t(w);
            while (first < iov.size() && left >= iov[first].iov_len) left -= iov[first++].iov_len;
            if (left > 0) {
                iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
                iov[first].iov_len -= left;
            }
        }
        iov.clear();
        return advance(total);
    }

private:
    bool advance(qint64 n) {
        written_ += n;
        if (written_ - started_ >= kWriteAhead) {
            ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
        return true;
    }
    int fd_;
    qint64 written_ = 0;
    qint64 started_ = 0;
};

// Copies texts of the old text file through one window: texts lying one
// after another (the usual case) cost one read per window, and go out
// straight from it in one gathered write.
class TextCopier {
public:
    TextCopier(int fd, Sink& out) : fd_(fd), size_(fileSize(fd)), out_(out) { win_.resize(kWindow); }
    qint64 size() const { return size_; }
    void refreshSize() { size_ = fileSize(fd_); }
    bool copy(qint64 off, qint64 len) {
        while (len > 0) {
            if (off < winStart_ || off >= winStart_ + qint64(winLen_)) {
                if (!flush()) return false;
                size_t got = 0;
                if (!readFull(fd_, win_.data(), kWindow, off, got) || got == 0) return false;
                winStart_ = off;
                winLen_ = got;
            }
            const qint64 take = std::min(len, winStart_ + qint64(winLen_) - off);
            char* from = win_.data() + (off - winStart_);
            if (!pending_.empty() && static_cast<char*>(pending_.back().iov_base) + pending_.back().iov_len == from)
                pending_.back().iov_len += size_t(take);
            else
                pending_.push_back({from, size_t(take)});
            if (pending_.size() >= IOV_MAX && !flush()) return false;
            off += take;
            len -= take;
        }
        return true;
    }
    bool flush() { return pending_.empty() || out_.write(pending_); }

private:
    int fd_;
    qint64 size_;
    Sink& out_;
    std::vector<char> win_;
    qint64 winStart_ = 0;
    size_t winLen_ = 0;
    std::vector<iovec> pending_;
};

// Extends the pointer file with 0 up to `users` records and reads users
// 1..users. The file is created when missing.
bool loadPointers(const QString& host, qint32 users, std::vector<qint32>& out, QString& error) {
    Fd fd(::open(native(host).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        error = QStringLiteral("Cannot open ") + QFileInfo(host).fileName() + QStringLiteral(": ") + sysError();
        return false;
    }
    out.assign(size_t(std::max(users, 0)), 0);
    if (users <= 0) return true;
    const qint64 have = fileSize(fd.get()) / 4;
    const qint64 want = qint64(users);
    if (have < want) {
        const std::vector<char> zeros(size_t(want - have) * 4, 0);
        if (::pwrite(fd.get(), zeros.data(), zeros.size(), off_t(have * 4)) != ssize_t(zeros.size())) {
            error = QStringLiteral("Cannot extend ") + QFileInfo(host).fileName() + QStringLiteral(": ") + sysError();
            return false;
        }
    }
    std::vector<char> bytes(size_t(want) * 4);
    size_t got = 0;
    if (!readFull(fd.get(), bytes.data(), bytes.size(), 0, got) || got != bytes.size()) {
        error = QStringLiteral("Cannot read ") + QFileInfo(host).fileName();
        return false;
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint32>(bytes.data() + 4 * i);
    return true;
}

int createNew(const QString& host, const QString& likeHost) {
    const int fd = ::open(native(host).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct stat st {};
    // The replacement keeps the access rights of the file it replaces.
    if (fd >= 0 && ::stat(native(likeHost).constData(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    return fd;
}

void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

void setPackInterruption(std::function<bool(PackPhase)> hook) { interruption() = std::move(hook); }
void setPackReport(std::function<void(const QString&, const PackResult&)> hook) { report() = std::move(hook); }

qint32 shiftPointer(qint32 p, const std::vector<qint32>& droppedUpTo) {
    if (p < 1 || p >= kPointerFixedFrom || droppedUpTo.empty()) return p;
    const size_t last = droppedUpTo.size() - 1;
    return p - droppedUpTo[std::min(size_t(p), last)];
}

PackResult packBase(const QString& base, const PackOptions& options) {
    PackResult result;
    BaseLock lock;
    if (!lock.lock(base, plat::LockFile::Mode::Exclusive, result.error)) {
        result.ok = false;
        return result;
    }
    const BaseFiles f = baseFiles(base);
    const QFileInfo datInfo(f.dat);
    if (!datInfo.isFile() || datInfo.size() == 0) return result;
    // A base the sysop made read-only is not replaced.
    for (const QString& file : {f.dat, f.bin, f.qsc})
        if (!plat::ownerMayWrite(file, result.error)) {
            result.ok = false;
            return result;
        }

    Fd dat, bin, newDat, newBin;
    bool created = false;
    auto fail = [&](const QString& why) {
        result.ok = false;
        result.error = why;
        dat.close();
        bin.close();
        newDat.close();
        newBin.close();
        if (created) {
            // Nothing was committed: drop the new files, the old base stands.
            ::unlink(native(f.newDat).constData());
            ::unlink(native(f.newBin).constData());
            ::unlink(native(f.newQsc).constData());
        }
        return result;
    };
    auto interrupted = [&]() {
        result.ok = false;
        result.error = QStringLiteral("Interrupted");
        return result;
    };

    if (!options.keepPointers && !options.leavePointers && QFileInfo(f.qsc).isFile() &&
        ::unlink(native(f.qsc).constData()) != 0)
        return fail(QStringLiteral("Cannot remove ") + QFileInfo(f.qsc).fileName() + QStringLiteral(": ") + sysError());
    std::vector<qint32> pointers;
    QString error;
    if (options.keepPointers && !loadPointers(f.qsc, options.users, pointers, error)) return fail(error);

    dat.reset(::open(native(f.dat).constData(), O_RDONLY | O_CLOEXEC));
    if (!dat.valid()) return fail(QStringLiteral("Cannot open ") + datInfo.fileName() + QStringLiteral(": ") + sysError());
    if (QFileInfo::exists(f.bin)) {
        bin.reset(::open(native(f.bin).constData(), O_RDONLY | O_CLOEXEC));
        if (!bin.valid())
            return fail(QStringLiteral("Cannot open ") + QFileInfo(f.bin).fileName() + QStringLiteral(": ") + sysError());
    }
    // The new header file is made first and renamed last of the two: while
    // it exists, nothing is committed (see BaseStore.h).
    created = true;
    newDat.reset(createNew(f.newDat, f.dat));
    if (!newDat.valid()) return fail(QStringLiteral("Cannot create ") + QFileInfo(f.newDat).fileName() + QStringLiteral(": ") + sysError());
    newBin.reset(createNew(f.newBin, QFileInfo::exists(f.bin) ? f.bin : f.dat));
    if (!newBin.valid()) return fail(QStringLiteral("Cannot create ") + QFileInfo(f.newBin).fileName() + QStringLiteral(": ") + sysError());

    Sink headersOut(newDat.get());
    Sink textsOut(newBin.get());
    TextCopier texts(bin.get(), textsOut);
    std::vector<qint32> droppedUpTo{0};
    std::vector<char> chunk(size_t(kHeadersPerChunk) * kHeaderLength);
    qint64 done = 0;        // headers handled
    qint64 nextPos = 1;     // 1-based position of the next text in the new file
    bool firstPass = true;
    bool deferred = false;  // a late text still arriving waits for the carry after the commit
    qint64 claimedEnd = 0;  // end of the furthest text of the old file a handled header names

    for (;;) {
        const qint64 total = fileSize(dat.get()) / kHeaderLength;
        if (total <= done) break;
        const bool catchingUp = !firstPass;
        // The text file's size is taken after the header count: a writer
        // outside our lock writes a text before its header, so every header
        // counted has its text within that size.
        texts.refreshSize();
        while (done < total && !deferred) {
            const qint64 count = std::min(kHeadersPerChunk, total - done);
            size_t got = 0;
            if (!readFull(dat.get(), chunk.data(), size_t(count) * kHeaderLength, done * kHeaderLength, got) ||
                got != size_t(count) * kHeaderLength)
                return fail(QStringLiteral("Cannot read ") + datInfo.fileName());
            qint64 keptHere = 0;  // kept headers move up to the front of the chunk
            qint64 handled = count;
            for (qint64 i = 0; i < count; ++i) {
                char* h = chunk.data() + i * kHeaderLength;
                const qint64 claimedBefore = claimedEnd;
                if (const qint64 p = qFromLittleEndian<qint32>(h + kOffMsgPos),
                    n = qFromLittleEndian<qint32>(h + kOffMsgLength);
                    p >= 1 && n > 0)
                    claimedEnd = std::max(claimedEnd, std::min(p - 1 + n, texts.size()));
                if (options.drop ? options.drop(h) : qFromLittleEndian<qint16>(h + kOffDeleted) != 0) {
                    ++result.dropped;
                    droppedUpTo.push_back(droppedUpTo.back() + 1);
                    continue;
                }
                droppedUpTo.push_back(droppedUpTo.back());
                const qint64 pos = qFromLittleEndian<qint32>(h + kOffMsgPos);
                const qint64 length = qFromLittleEndian<qint32>(h + kOffMsgLength);
                const auto available = [&] {
                    if (pos < 1 || length <= 0) return qint64(0);
                    return std::clamp(texts.size() - (pos - 1), qint64(0), length);
                };
                qint64 take = available();
                if (take < length && catchingUp) {
                    // A writer outside our lock writes the header before the
                    // text: give the text a moment to arrive.
                    for (int tries = 0; tries < 20 && take < length; ++tries) {
                        QThread::msleep(10);
                        texts.refreshSize();
                        take = available();
                    }
                }
                if (take != length && catchingUp) {
                    // Appended outside our lock and not yet whole: it and
                    // what follows are taken over after the commit.
                    droppedUpTo.pop_back();
                    claimedEnd = claimedBefore;
                    handled = i;
                    deferred = true;
                    break;
                }
                if (take != length) {
                    // A text that runs past the end of the file (a damaged
                    // base) keeps what is there: its length is cut to that,
                    // so it cannot swallow the text appended after it.
                    ++result.textsCut;
                    qToLittleEndian<qint32>(qint32(take), h + kOffMsgLength);
                }
                if (nextPos + take > qint64(0x7fffffff))
                    return fail(QStringLiteral("Overflow: text file beyond 2,147,483,647 bytes"));
                if (take > 0 && !texts.copy(pos - 1, take))
                    return fail(QStringLiteral("Cannot copy texts of ") + datInfo.fileName() + QStringLiteral(": ") + sysError());
                qToLittleEndian<qint32>(qint32(nextPos), h + kOffMsgPos);
                nextPos += take;
                ++result.kept;
                if (keptHere != i) std::memmove(chunk.data() + keptHere * kHeaderLength, h, kHeaderLength);
                ++keptHere;
            }
            if (!headersOut.write(chunk.data(), size_t(keptHere) * kHeaderLength))
                return fail(QStringLiteral("Cannot write ") + QFileInfo(f.newDat).fileName() + QStringLiteral(": ") + sysError());
            done += handled;
            yieldToEvents();
        }
        if (deferred) break;
        if (firstPass) {
            firstPass = false;
            if (!proceed(PackPhase::Scanned)) return interrupted();
        }
    }

    if (!options.textTail.isEmpty()) {
        if (nextPos + options.textTail.size() > qint64(0x7fffffff))
            return fail(QStringLiteral("Overflow: text file beyond 2,147,483,647 bytes"));
        if (!texts.flush() || !textsOut.write(options.textTail.constData(), size_t(options.textTail.size())))
            return fail(QStringLiteral("Cannot write the new files of ") + datInfo.fileName() + QStringLiteral(": ") +
                        sysError());
    }
    if (!texts.flush())
        return fail(QStringLiteral("Cannot write the new files of ") + datInfo.fileName() + QStringLiteral(": ") + sysError());
    newDat.close();
    newBin.close();
    // The old files stay open: what a writer outside our lock still appends
    // to them is carried over after the commit.

    if (options.keepPointers) {
        QByteArray bytes(qsizetype(pointers.size()) * 4, '\0');
        for (size_t i = 0; i < pointers.size(); ++i)
            qToLittleEndian<qint32>(shiftPointer(pointers[i], droppedUpTo), bytes.data() + 4 * i);
        // Records beyond the users go into the new file as they are.
        QFile old(f.qsc);
        if (!old.open(QIODevice::ReadOnly) || !old.seek(bytes.size()))
            return fail(QStringLiteral("Cannot read ") + QFileInfo(f.qsc).fileName() + QStringLiteral(": ") + old.errorString());
        bytes += old.readAll();
        Fd q(createNew(f.newQsc, f.qsc));
        if (!q.valid() || !writeFull(q.get(), bytes.constData(), size_t(bytes.size())))
            return fail(QStringLiteral("Cannot write ") + QFileInfo(f.newQsc).fileName() + QStringLiteral(": ") + sysError());
    }
    // The new files reach the disk before any of them replaces an old one.
    if (!syncToDisk({f.newBin, f.newQsc, f.newDat}, error)) return fail(error);
    if (!proceed(PackPhase::Built)) return interrupted();

    // The commit: from here on the new base is the base.
    if (std::rename(native(f.newDat).constData(), native(f.dat).constData()) != 0)
        return fail(QStringLiteral("Cannot replace ") + datInfo.fileName() + QStringLiteral(": ") + sysError());
    created = false;
    result.packed = true;
    if (!proceed(PackPhase::DatReplaced)) return interrupted();
    if (std::rename(native(f.newBin).constData(), native(f.bin).constData()) != 0) {
        // Left for the next holder of the lock to finish (recoverBase).
        result.ok = false;
        result.error = QStringLiteral("Cannot replace ") + QFileInfo(f.bin).fileName() + QStringLiteral(": ") + sysError();
        return result;
    }
    if (!proceed(PackPhase::BinReplaced)) return interrupted();
    if (!recoverBase(f, error)) {
        result.ok = false;
        result.error = error;
    }
    PackTail tail;
    tail.oldDat = dat.get();
    tail.oldBin = bin.get();
    tail.oldHeadersSeen = done;
    tail.oldTextSeen = texts.size();
    tail.oldTextClaimed = claimedEnd;
    tail.newHeaders = result.kept;
    tail.newTextEnd = nextPos - 1 + options.textTail.size();
    const CarryResult carry = carryLateAppends(f, tail);
    result.carried = carry.carried;
    result.saved = carry.saved;
    result.notes = carry.errors;
    if (report()) report()(baseName(base), result);
    return result;
}

}  // namespace mb
