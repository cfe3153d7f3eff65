#include "msgbase/BasePack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/MessageHeader.h"
#include "msgbase/PackSafety.h"
#include "platform/AtomicFile.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/posix/AtomicFile.h"

namespace mb {
namespace {

using io::Fd;
using io::native;
using io::sizeOf;
using io::sysError;

constexpr qint64 kWindow = qint64(256) << 10;    // bytes of old texts read at a time
constexpr qint64 kHeadersPerChunk = 256;        // headers per read; events run between chunks
constexpr qint64 kWriteAhead = qint64(8) << 20; // bytes after which the disk writes are started
constexpr int kArriveMs = 100;      // how long a pass waits for a text under way before leaving it to the carry
constexpr int kCommitWaitMs = 100;  // how long the commit waits for a moment with no message under way
constexpr qint64 kTailReach = 64;   // the most headers that can follow one whose text is still under way
constexpr qint64 kRoomMargin = qint64(1) << 20;  // room a pack may want beyond its base's files: the pointers grown to the users
constexpr size_t kKeptMost = 192;                // the most replaced files' descriptors held while a run goes on

std::function<bool(PackPhase)>& interruption() {
    static std::function<bool(PackPhase)> hook;
    return hook;
}

std::function<void(const QString&, const PackResult&)>& report() {
    static std::function<void(const QString&, const PackResult&)> hook;
    return hook;
}

bool& keepReplaced() {
    static bool keep = false;
    return keep;
}

std::vector<int>& replaced() {
    static std::vector<int> fds;
    return fds;
}

std::function<qint64(int)>& freeRoomProbe() {
    static std::function<qint64(int)> probe;
    return probe;
}

// The disk's room free to us where the open file lies, in bytes; -1 when
// the system does not tell.
qint64 freeRoom(int fd) {
    if (freeRoomProbe()) return freeRoomProbe()(fd);
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0) return -1;
    const unsigned long long blocks = fs.f_bavail;
    const unsigned long long most = static_cast<unsigned long long>(LLONG_MAX) / fs.f_frsize;
    return blocks >= most ? LLONG_MAX : qint64(blocks * fs.f_frsize);
}

// The most replaced files held at once: a run of many bases would
// otherwise hold three descriptors a base, beyond what the program may
// open.
size_t keptMost() {
    size_t most = kKeptMost;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        most = std::min(most, size_t(limit.rlim_cur / 4));
    return std::max<size_t>(most, 3);
}

bool proceed(PackPhase phase) {
    const auto& hook = interruption();
    return !hook || hook(phase);
}

using plat::posix::writeFull;

// Sequential output to a new file. The disk writes are started as the data
// comes, so that the flush before the renames has little left to wait for.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd) {}
    bool write(const char* data, size_t len) {
        if (!writeFull(fd_, data, len)) return false;
        advance(qint64(len));
        return true;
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
        advance(total);
        return true;
    }
    // Copies len bytes from offset `from` of another file, in the system.
    bool copyFrom(int in, qint64 from, qint64 len) {
        qint64 done = 0;
        while (done < len) {
            loff_t off = loff_t(from + done);
            const ssize_t c = ::copy_file_range(in, &off, fd_, nullptr, size_t(len - done), 0);
            if (c < 0 && errno == EINTR) continue;
            if (c <= 0) break;
            done += c;
        }
        // What the system would not copy goes through memory.
        std::vector<char> buf;
        while (done < len) {
            buf.resize(size_t(std::min<qint64>(len - done, kWindow)));
            if (!io::readAt(in, buf.data(), qint64(buf.size()), from + done) || !writeFull(fd_, buf.data(), buf.size()))
                return false;
            done += qint64(buf.size());
        }
        advance(len);
        return true;
    }

private:
    void advance(qint64 n) {
        written_ += n;
        if (written_ - started_ >= kWriteAhead) {
            ::sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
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
    // The window is not cleared: only what is read into it is used.
    TextCopier(int fd, Sink& out) : fd_(fd), size_(sizeOf(fd)), out_(out), win_(new char[size_t(kWindow)]) {}
    qint64 size() const { return size_; }
    void refreshSize() { size_ = sizeOf(fd_); }
    bool copy(qint64 off, qint64 len) {
        while (len > 0) {
            if (off < winStart_ || off >= winStart_ + winLen_) {
                if (!flush()) return false;
                qint64 got = 0;
                if (!io::readSome(fd_, win_.get(), kWindow, off, got) || got == 0) return false;
                winStart_ = off;
                winLen_ = got;
            }
            const qint64 take = std::min(len, winStart_ + winLen_ - off);
            char* from = win_.get() + (off - winStart_);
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
    std::unique_ptr<char[]> win_;
    qint64 winStart_ = 0;
    qint64 winLen_ = 0;
    std::vector<iovec> pending_;
};

// The pointer file as it is (a missing one has no records), with records
// of 0 added up to `users`; `grown` tells whether any were. The file is only
// read: what changes goes into the new pointer file, which replaces it with
// the commit.
bool loadPointers(const QString& host, qint32 users, QByteArray& out, bool& grown, QString& error) {
    Fd fd(host, O_RDONLY);
    if (!fd.valid()) {
        // Missing only when nothing stands at the name: a link to nothing
        // is no missing file (and nothing is made where it leads).
        const int why = errno;
        struct stat st {};
        if (why != ENOENT || ::lstat(native(host).constData(), &st) == 0 || errno != ENOENT) {
            errno = why == ENOENT ? ELOOP : why;
            error = plat::fileFault(QStringLiteral("Cannot open"), host, sysError());
            return false;
        }
    }
    const qint64 have = sizeOf(fd.get());
    const qint64 want = qint64(std::max(users, 0)) * 4;
    out = QByteArray(qsizetype(std::max(have, want)), Qt::Uninitialized);
    if (have > 0 && !io::readAt(fd.get(), out.data(), have, 0)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), host, sysError());
        return false;
    }
    grown = have < want;
    if (grown) std::memset(out.data() + have, 0, size_t(want - have));
    return true;
}

// A new file `fd` takes the owner, group and access rights of `likeHost`;
// where they cannot pass it is closed, and one made at its name `host` goes
// again. -1 with `error` set then.
int keepOwnerOf(int fd, const QString& host, const QString& likeHost, bool named, QString& error) {
    if (plat::posix::takeOwnerAndMode(fd, native(likeHost).toStdString())) return fd;
    error = plat::fileFault(QStringLiteral("Cannot keep the owner and group of"), likeHost, sysError());
    ::close(fd);
    if (named) plat::posix::discardTemporary(native(host).toStdString());
    return -1;
}

// A new file that is to replace `likeHost`: it keeps the owner, group and
// access rights of the file it replaces. -1 with `error` set when it cannot
// be made or they cannot pass to it (then it is gone again).
int createNew(const QString& host, const QString& likeHost, QString& error) {
    // Made anew at its name of ours, never through what stands there.
    const int fd = plat::posix::makeOwnFile(native(host).toStdString());
    if (fd < 0) {
        error = plat::fileFault(QStringLiteral("Cannot create"), host, sysError());
        return -1;
    }
    return keepOwnerOf(fd, host, likeHost, true, error);
}

// The same made without a name where the file system can (see BaseStore.h):
// it is named (nameNew) once the pack's record names it. `named` tells a
// file made at its name at once, where the system makes none without one.
int createUnnamed(const QString& host, const QString& likeHost, bool& named, QString& error) {
    named = false;
    const int fd = plat::posix::makeUnnamedFile(native(host).toStdString());
    if (fd < 0 && errno == EOPNOTSUPP) {
        named = true;
        return createNew(host, likeHost, error);
    }
    if (fd < 0) {
        error = plat::fileFault(QStringLiteral("Cannot create"), host, sysError());
        return -1;
    }
    return keepOwnerOf(fd, host, likeHost, false, error);
}

// Gives a file of createUnnamed its name, never over what stands there.
bool nameNew(int fd, const QString& host, QString& error) {
    if (plat::posix::nameUnnamedFile(fd, native(host).toStdString())) return true;
    error = plat::fileFault(QStringLiteral("Cannot create"), host, sysError());
    return false;
}

void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

qint64 msgPos(const char* h) { return qFromLittleEndian<qint32>(h + kOffMsgPos); }
qint64 msgLength(const char* h) { return qFromLittleEndian<qint32>(h + kOffMsgLength); }

// One pack, from the lock to the carry.
class Packer {
public:
    Packer(const QString& base, const PackOptions& o) : o_(o), base_(base) {}
    PackResult run();

private:
    PackResult fail(const QString& why) {
        r_.ok = false;
        r_.error = why;
        dat_.close();
        bin_.close();
        newDat_.close();
        newBin_.close();
        plat::posix::discardUnnamedFile(newQsc_.release());
        if (created_) {
            // Nothing was committed: drop the new files, the old base stands.
            // What stays is discarded by the next holder of the lock.
            QString left;
            if (!discardReplacement(f_, left)) r_.error += QStringLiteral("; ") + left;
        }
        return r_;
    }
    PackResult interrupted() {
        r_.ok = false;
        r_.error = QStringLiteral("Interrupted");
        return r_;
    }
    QString cannot(const char* what, const QString& host) const {
        return plat::fileFault(QStringLiteral("Cannot ") + QLatin1String(what), host, sysError());
    }
    void pause(int ms) const { io::pause(o_.wait, ms); }
    bool writersPossible() const { return !o_.outsideWriters || o_.outsideWriters(); }

    Verdict judge(const char* h, qint64 index) {
        if (index < qint64(verdicts_.size())) return Verdict(verdicts_[size_t(index)]);
        if (o_.judge) return o_.judge(h, index);
        return qFromLittleEndian<qint16>(h + kOffDeleted) != 0 ? Verdict::Drop : Verdict::Keep;
    }
    bool readHeaders(qint64 first, qint64 count) {
        chunk_.resize(size_t(count) * kHeaderLength);
        return io::readAt(dat_.get(), chunk_.data(), count * kHeaderLength, first * kHeaderLength);
    }

    bool seekFirstDrop(qint64& firstDrop);
    void makeRoom();
    bool start(qint64 upTo);
    bool pass();
    bool underWay(qint64 index);
    bool writePointers();
    void holdOldPointers();
    bool syncNewFiles(QString& error);
    bool atRest();

    const PackOptions& o_;
    QString base_;
    BaseFiles f_;
    PackResult r_;
    Fd dat_, bin_, newDat_, newBin_;
    Fd newQsc_;          // the new pointer file, made without a name until it is written
    PackRecord record_;  // the pack's record: its new files
    Fd oldQsc_;  // the pointer file being replaced, kept open for releaseReplacedFiles
    std::unique_ptr<Sink> headersOut_, textsOut_;
    std::unique_ptr<TextCopier> texts_;
    std::vector<char> chunk_;
    bool created_ = false;
    bool watch_ = false;
    bool deferred_ = false;          // a message still under way waits for the carry after the commit
    std::vector<quint8> verdicts_;   // verdicts given while no header was dropped yet
    std::vector<qint32> droppedUpTo_{0};
    qint64 done_ = 0;        // headers of the old file handled
    qint64 nextPos_ = 1;     // 1-based position of the next text in the new file
    qint64 claimedEnd_ = 0;  // end of the furthest text of the old file a handled header names
    qint64 binAtStart_ = 0;  // the old text file's size when the pack opened it
};

// While nothing is dropped nothing needs writing: the headers are only
// judged, and it is noted whether the ones kept so far could go into the
// new files unchanged (their texts end to end from the first byte).
bool Packer::seekFirstDrop(qint64& firstDrop) {
    firstDrop = -1;
    const qint64 total = sizeOf(dat_.get()) / kHeaderLength;
    const qint64 textSize = sizeOf(bin_.get());
    bool unchanged = true;
    qint64 next = 1;
    for (qint64 first = 0; first < total; first += kHeadersPerChunk) {
        const qint64 count = std::min(kHeadersPerChunk, total - first);
        if (!readHeaders(first, count)) {
            fail(plat::fileFault(QStringLiteral("Cannot read"), f_.dat, sysError()));
            return false;
        }
        for (qint64 i = 0; i < count; ++i) {
            const char* h = chunk_.data() + i * kHeaderLength;
            const Verdict v = judge(h, first + i);
            verdicts_.push_back(quint8(v));
            if (v == Verdict::Drop) {
                firstDrop = first + i;
                if (!unchanged) next = -1;
                nextPos_ = next;
                return true;
            }
            const qint64 pos = msgPos(h), len = msgLength(h);
            if (v != Verdict::Keep || pos != next || len < 0 || pos - 1 + len > textSize) unchanged = false;
            if (unchanged) next += len;
        }
        yieldToEvents();
    }
    return true;
}

// Makes the new files and puts the kept headers before `upTo` into them:
// through the system straight from the old files when they go unchanged,
// else by the ordinary pass.
bool Packer::start(qint64 upTo) {
    created_ = true;
    QString error;
    // The new files are noted in the pack's record before any of them has
    // a name, so that a leftover at their names is used only when it is
    // one of them.
    bool datNamed = false, binNamed = false, qscNamed = false;
    newDat_.reset(createUnnamed(f_.newDat, f_.dat, datNamed, error));
    if (!newDat_.valid()) {
        fail(error);
        return false;
    }
    newBin_.reset(createUnnamed(f_.newBin, bin_.valid() ? f_.bin : f_.dat, binNamed, error));
    if (!newBin_.valid()) {
        fail(error);
        return false;
    }
    if (o_.keepPointers && !datNamed) {
        newQsc_.reset(createUnnamed(f_.newQsc, f_.qsc, qscNamed, error));
        if (!newQsc_.valid() || qscNamed) {
            newQsc_.close();
            if (qscNamed) plat::posix::discardTemporary(native(f_.newQsc).toStdString());
            fail(error);
            return false;
        }
    }
    record_ = {fileIdOf(newDat_.get()), fileIdOf(newBin_.get()), fileIdOf(newQsc_.get())};
    record_.qscGoes = !o_.keepPointers && !o_.leavePointers && QFileInfo(f_.qsc).isFile();
    if (!writePackRecord(f_, record_, error) || (!datNamed && !nameNew(newDat_.get(), f_.newDat, error)) ||
        (!binNamed && !nameNew(newBin_.get(), f_.newBin, error))) {
        fail(error);
        return false;
    }
    headersOut_ = std::make_unique<Sink>(newDat_.get());
    textsOut_ = std::make_unique<Sink>(newBin_.get());
    texts_ = std::make_unique<TextCopier>(bin_.get(), *textsOut_);
    if (upTo > 0 && nextPos_ > 0) {
        const qint64 textEnd = nextPos_ - 1;
        if (!headersOut_->copyFrom(dat_.get(), 0, upTo * kHeaderLength) ||
            (textEnd > 0 && !textsOut_->copyFrom(bin_.get(), 0, textEnd))) {
            fail(plat::fileFault(QStringLiteral("Cannot write the new files of"), f_.dat, sysError()));
            return false;
        }
        r_.kept = upTo;
        droppedUpTo_.resize(size_t(upTo) + 1, 0);
        claimedEnd_ = textEnd;
        done_ = upTo;
    } else {
        nextPos_ = 1;
    }
    return true;
}

// Whether the header at `index`, whose text is not whole, is a message
// being appended. A writer takes the text file's length, puts its header
// naming the text there and then writes the text: so a message under way
// has its text start at most where the text file ends now (nothing of it
// there yet, or the start of it), and it is among the last headers, where
// only headers of other messages under way follow it. A header followed by
// one whose text is in place, or one of them naming a text beyond a gap
// after the end, is damage (a text file cut short), not a message under way.
bool Packer::underWay(qint64 index) {
    const qint64 total = sizeOf(dat_.get()) / kHeaderLength;
    if (total - index - 1 > kTailReach) return false;
    // The size is taken after the count: every header counted was written
    // when the text file was no longer than this.
    const qint64 textSize = sizeOf(bin_.get());
    std::vector<char> h(kHeaderLength);
    for (qint64 i = index; i < total; ++i) {
        if (!io::readAt(dat_.get(), h.data(), kHeaderLength, i * kHeaderLength)) return false;
        const qint64 pos = msgPos(h.data()), len = msgLength(h.data());
        if (pos < 1 || len <= 0) continue;
        if (pos - 1 > textSize) return false;
        if (i > index && pos - 1 + len <= textSize) return false;
    }
    return true;
}

// One pass over the headers not handled yet, up to the end of the header
// file as it is now. False on a failure (the result says what).
bool Packer::pass() {
    const qint64 total = sizeOf(dat_.get()) / kHeaderLength;
    // The text file's size is taken after the header count, so that a text
    // written before its header is there for it.
    texts_->refreshSize();
    while (done_ < total && !deferred_) {
        const qint64 count = std::min(kHeadersPerChunk, total - done_);
        if (!readHeaders(done_, count)) {
            fail(plat::fileFault(QStringLiteral("Cannot read"), f_.dat, sysError()));
            return false;
        }
        qint64 keptHere = 0;  // kept headers move up to the front of the chunk
        qint64 handled = count;
        for (qint64 i = 0; i < count; ++i) {
            char* h = chunk_.data() + i * kHeaderLength;
            const qint64 claimedBefore = claimedEnd_;
            const qint64 pos = msgPos(h), length = msgLength(h);
            if (pos >= 1 && length > 0) {
                // A text past the size taken at the start of the pass may
                // have arrived since; past the end of the file it is damage.
                if (pos - 1 + length > texts_->size()) texts_->refreshSize();
                claimedEnd_ = std::max(claimedEnd_, std::min(pos - 1 + length, texts_->size()));
            }
            if (judge(h, done_ + i) != Verdict::Keep) {
                ++r_.dropped;
                droppedUpTo_.push_back(droppedUpTo_.back() + 1);
                continue;
            }
            const auto available = [&] {
                if (pos < 1 || length <= 0) return qint64(0);
                return std::clamp(texts_->size() - (pos - 1), qint64(0), length);
            };
            qint64 take = available();
            if (take < length && watch_ && underWay(done_ + i)) {
                // Appended by a writer outside our lock, header first: its
                // text is on its way. What does not come within a moment is
                // carried after the commit, with what follows it.
                QElapsedTimer waited;
                waited.start();
                while (take < length && waited.elapsed() < kArriveMs) {
                    pause(0);
                    texts_->refreshSize();
                    take = available();
                }
                if (take < length) {
                    claimedEnd_ = claimedBefore;
                    handled = i;
                    deferred_ = true;
                    break;
                }
                claimedEnd_ = std::max(claimedEnd_, pos - 1 + length);
            }
            droppedUpTo_.push_back(droppedUpTo_.back());
            if (take != length) {
                // A text that runs past the end of the file (a damaged
                // base) keeps what is there: its length is cut to that,
                // so it cannot swallow the text appended after it.
                ++r_.textsCut;
                qToLittleEndian<qint32>(qint32(take), h + kOffMsgLength);
            }
            if (nextPos_ + take > qint64(0x7fffffff)) {
                fail(QStringLiteral("Overflow: text file beyond 2,147,483,647 bytes"));
                return false;
            }
            if (take > 0 && !texts_->copy(pos - 1, take)) {
                // Named by the text file read and the one written.
                const QString why = sysError();
                fail(plat::fileFault(QStringLiteral("Cannot copy the texts of"),
                                     f_.bin + QStringLiteral(" into ") + QFileInfo(f_.newBin).fileName(), why));
                return false;
            }
            qToLittleEndian<qint32>(qint32(nextPos_), h + kOffMsgPos);
            nextPos_ += take;
            ++r_.kept;
            if (keptHere != i) std::memmove(chunk_.data() + keptHere * kHeaderLength, h, kHeaderLength);
            ++keptHere;
        }
        if (!headersOut_->write(chunk_.data(), size_t(keptHere) * kHeaderLength)) {
            fail(cannot("write", f_.newDat));
            return false;
        }
        done_ += handled;
        yieldToEvents();
    }
    return true;
}

// A program that keeps the replaced files open keeps the old pointer file
// too: else the rename over it, or its removal, frees its space there and
// then, with the base's lock held.
void Packer::holdOldPointers() {
    if (keepReplaced() && !oldQsc_.valid()) oldQsc_.reset(plat::posix::openFile(native(f_.qsc).toStdString(), O_RDONLY | O_CLOEXEC));
}

bool Packer::writePointers() {
    // A base that keeps no pointers loses its pointer file with the commit
    // (the pack's record says so: start).
    if (!o_.keepPointers) return true;
    QByteArray bytes;
    QString error;
    bool grown = false;
    if (!loadPointers(f_.qsc, o_.users, bytes, grown, error)) {
        fail(error);
        return false;
    }
    // Users 1..users move along; records beyond them go into the new file
    // as they are.
    bool moved = false;
    for (qint64 i = 0; i < qint64(std::max(o_.users, 0)); ++i) {
        char* p = bytes.data() + 4 * i;
        const qint32 was = qFromLittleEndian<qint32>(p), now = shiftPointer(was, droppedUpTo_);
        if (now == was) continue;
        qToLittleEndian<qint32>(now, p);
        moved = true;
    }
    // No pointer moved and every user has one: the file stands as it is,
    // and there is nothing new to write, sync or rename; the new pointer
    // file made for it goes unnamed.
    if (!moved && !grown) {
        plat::posix::discardUnnamedFile(newQsc_.release());
        return true;
    }
    holdOldPointers();
    const bool unnamed = newQsc_.valid();
    Fd q(unnamed ? newQsc_.release() : createNew(f_.newQsc, f_.qsc, error));
    if (!q.valid()) {
        fail(error);
        return false;
    }
    // Made at its name at once (where the system makes no file without
    // one): noted in the record now.
    if (!unnamed) {
        record_.qsc = fileIdOf(q.get());
        if (!writePackRecord(f_, record_, error)) {
            fail(error);
            return false;
        }
    }
    if (!writeFull(q.get(), bytes.constData(), size_t(bytes.size()))) {
        fail(cannot("write", f_.newQsc));
        return false;
    }
    if (unnamed && !nameNew(q.get(), f_.newQsc, error)) {
        fail(error);
        return false;
    }
    if (!q.finish()) {
        fail(cannot("write", f_.newQsc));
        return false;
    }
    return true;
}

// The new files reach the disk before any of them replaces an old one. A
// program that waits by running its events has the writing done on a
// thread of its own meanwhile.
//
// Meanwhile the old files' pages leave the cache: they are not read again
// but for what comes late (which is then read from the disk), and dropping
// them is most of what freeing the old files costs once they are replaced;
// done now, it overlaps the wait for the disk.
bool Packer::syncNewFiles(QString& error) {
    // The pack's record goes with them: a commit on the disk must find it.
    const QStringList files = {f_.newBin, f_.newQsc, f_.newDat, f_.packRecord};
    const int oldFiles[] = {dat_.get(), bin_.get()};
    const auto drop = [&oldFiles] {
        for (int fd : oldFiles)
            if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    };
    if (!o_.wait) return syncToDisk(files, error, drop);
    std::atomic<bool> finished{false};
    bool ok = false;
    QString why;
    std::thread worker([&] {
        ok = syncToDisk(files, why, drop);
        finished = true;
    });
    while (!finished) o_.wait(1);
    worker.join();
    error = why;
    return ok;
}

// Whether no message is under way in the old files: every header put there
// since the last look has its text whole, no text lies beyond the texts
// the headers name, and no header is half written.
bool Packer::atRest() {
    const qint64 datSize = sizeOf(dat_.get());
    if (datSize % kHeaderLength != 0) return false;
    const qint64 textSize = sizeOf(bin_.get());
    qint64 named = std::max(claimedEnd_, binAtStart_);
    std::vector<char> h(kHeaderLength);
    const qint64 total = datSize / kHeaderLength;
    for (qint64 i = std::max(done_, total - kTailReach); i < total; ++i) {
        if (!io::readAt(dat_.get(), h.data(), kHeaderLength, i * kHeaderLength)) return false;
        const qint64 pos = msgPos(h.data()), len = msgLength(h.data());
        if (pos < 1 || len <= 0) continue;
        if (pos - 1 + len > textSize) return false;
        named = std::max(named, pos - 1 + len);
    }
    return textSize <= named;
}

// The files earlier packs of the run replaced are still held (see
// releaseReplacedFiles), their space taken until they are closed. This
// pack writes at most its base's files again, and the pointers grown to the
// users: where the disk's free room is less than that, or unknown, they are
// closed first, their space free before the first write.
void Packer::makeRoom() {
    if (replaced().empty()) return;
    const qint64 need = std::max<qint64>(sizeOf(dat_.get()), 0) + std::max<qint64>(binAtStart_, 0) +
                        std::max<qint64>(QFileInfo(f_.qsc).size(), 0) + kRoomMargin;
    const qint64 room = freeRoom(dat_.get());
    if (room < need) releaseReplacedFiles(false);
}

PackResult Packer::run() {
    BaseLock lock;
    QString openError;
    if (openExclusive(base_, O_RDONLY, lock, dat_, openError) == Opened::NotLocked) {
        r_.ok = false;
        r_.error = openError;
        return r_;
    }
    f_ = lock.files();
    // A missing or empty base has nothing to pack; one that is there but
    // cannot be looked at is the pack's failure, never "nothing to do". A
    // header file the lock's open found is a plain file: the open file
    // tells its size.
    if (dat_.valid()) {
        if (sizeOf(dat_.get()) == 0) return r_;
    } else {
        const plat::PathState datState = plat::pathState(f_.dat);
        if (datState.unusable()) return fail(plat::unreadableText(datState.reason, QFileInfo(f_.dat).fileName()));
        if (datState.missing() || QFileInfo(f_.dat).size() == 0) return r_;
    }
    // A base the sysop made read-only, one we may not write, one the system
    // lets only grow or not change, or one in a folder where nothing may be
    // renamed, is not replaced: every file the commit renames over or
    // removes is judged before the first of them changes.
    for (const QString& file : {f_.dat, f_.bin, f_.qsc})
        if (!plat::mayReplace(file, r_.error)) {
            r_.ok = false;
            return r_;
        }

    watch_ = writersPossible();
    // The opening's own text names the file and the reason once.
    if (!dat_.valid()) return fail(openError);
    // A base without its text file has texts of nothing; a text file that
    // is there but cannot be looked at is not taken for a missing one. What
    // stands there is looked at only when the open did not find a file.
    bin_.reset(plat::posix::openFile(native(f_.bin).toStdString(), O_RDONLY | O_CLOEXEC));
    if (!bin_.valid()) {
        const int why = errno;
        const plat::PathState binState = plat::pathState(f_.bin);
        if (binState.unusable()) return fail(plat::unreadableText(binState.reason, QFileInfo(f_.bin).fileName()));
        if (binState.file()) {
            errno = why;
            return fail(cannot("open", f_.bin));
        }
    }
    binAtStart_ = sizeOf(bin_.get());

    qint64 from = 0;
    if (o_.onlyIfDropping) {
        from = -1;
        if (!seekFirstDrop(from)) return r_;
        if (from < 0) return r_;  // nothing to drop: nothing happens
    }
    makeRoom();
    if (!start(from)) return r_;

    // Passes until a pass finds nothing new: what a writer outside our lock
    // appends meanwhile joins the copy.
    bool first = true;
    for (;;) {
        const qint64 before = done_;
        if (!pass()) return r_;
        if (first) {
            first = false;
            if (!proceed(PackPhase::Scanned)) return interrupted();
        }
        if (deferred_ || done_ == before) break;
    }

    if (!o_.textTail.isEmpty()) {
        if (nextPos_ + o_.textTail.size() > qint64(0x7fffffff))
            return fail(QStringLiteral("Overflow: text file beyond 2,147,483,647 bytes"));
        if (!texts_->flush() || !textsOut_->write(o_.textTail.constData(), size_t(o_.textTail.size())))
            return fail(plat::fileFault(QStringLiteral("Cannot write the new files of"), f_.dat, sysError()));
    }
    if (!texts_->flush())
        return fail(plat::fileFault(QStringLiteral("Cannot write the new files of"), f_.dat, sysError()));
    if (!newDat_.finish()) return fail(cannot("write", f_.newDat));
    if (!newBin_.finish()) return fail(cannot("write", f_.newBin));
    // The old files stay open: what a writer outside our lock still appends
    // to them is carried over after the commit.
    if (!writePointers()) return r_;
    QString error;
    if (!syncNewFiles(error)) return fail(error);
    if (!proceed(PackPhase::Built)) return interrupted();

    // The renames come at a moment when no message is under way in the old
    // files, if one comes soon, so that few messages are split between the
    // old files and the new.
    watch_ = watch_ || writersPossible();
    if (watch_) {
        QElapsedTimer waited;
        waited.start();
        while (!atRest() && waited.elapsed() < kCommitWaitMs) pause(0);
    }

    // The commit: from here on the new base is the base.
    int why = 0;
    if (!plat::posix::renameFile(native(f_.newDat).toStdString(), native(f_.dat).toStdString(), why)) {
        errno = why;
        return fail(cannot("replace", f_.dat));
    }
    created_ = false;
    r_.packed = true;
    if (!proceed(PackPhase::DatReplaced)) return interrupted();
    if (!plat::posix::renameFile(native(f_.newBin).toStdString(), native(f_.bin).toStdString(), why)) {
        errno = why;
        // Left for the next holder of the lock to finish (recoverBase).
        r_.ok = false;
        r_.error = cannot("replace", f_.bin);
        return r_;
    }
    if (!proceed(PackPhase::BinReplaced)) return interrupted();
    if (record_.qscGoes) holdOldPointers();
    if (!recoverBase(f_, error)) {
        r_.ok = false;
        r_.error = error;
    }
    PackTail tail;
    tail.oldDat = dat_.get();
    tail.oldBin = bin_.get();
    tail.oldHeadersSeen = done_;
    tail.oldTextSeen = texts_->size();
    tail.oldTextClaimed = claimedEnd_;
    tail.newHeaders = r_.kept;
    tail.newTextEnd = nextPos_ - 1 + o_.textTail.size();
    tail.watch = watch_;
    tail.wait = o_.wait;
    tail.lateTextMs = o_.lateTextMs;
    const CarryResult carry = carryLateAppends(f_, tail);
    r_.carried = carry.carried;
    r_.saved = carry.saved;
    r_.notes = carry.errors;
    r_.watched = watch_ || carry.watched;
    if (keepReplaced()) {
        // The replaced files' space is freed when their last descriptor
        // closes: later, by releaseReplacedFiles; many of them go aside
        // now.
        for (Fd* old : {&dat_, &bin_, &oldQsc_})
            if (old->valid()) replaced().push_back(old->release());
        if (replaced().size() >= keptMost()) releaseReplacedFiles(true);
    }
    if (report()) report()(baseName(base_), r_);
    return r_;
}

}  // namespace

void setReplacedFilesKept(bool keep) { keepReplaced() = keep; }

void releaseReplacedFiles(bool aside) {
    std::vector<int>& fds = replaced();
    if (fds.empty()) return;
    std::sort(fds.begin(), fds.end());
    // Two channels to the closing process, each told by closing its end:
    // on `told` it says that it holds nothing of ours but the replaced files
    // any more (until then it holds the program's locks too, and a next run
    // started at once would find them taken); on `go` we say that ours are
    // closed, so that its closes are the last ones and the freeing is its
    // work, never ours.
    int told[2] = {-1, -1};
    int go[2] = {-1, -1};
    const auto closePipes = [&told, &go] {
        for (int* end : {&told[0], &told[1], &go[0], &go[1]})
            if (*end >= 0) {
                ::close(*end);
                *end = -1;
            }
    };
    if (aside && (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)) aside = false;
    // What the closing process keeps, listed before it exists: it makes
    // nothing of its own.
    std::vector<int> keep = fds;
    keep.push_back(told[1]);
    keep.push_back(go[0]);
    std::sort(keep.begin(), keep.end());
    const pid_t between = aside ? ::fork() : -1;
    if (between == 0) {
        // The closing process is this one's child: it is nobody's to wait
        // for, and no ended process stays behind while the program runs on.
        // Where no second process can be made, this one closes.
        if (::fork() > 0) ::_exit(0);
        // Only the replaced files stay open here: the program's locks and
        // output are its own. Closing them frees their space; nothing else
        // runs in this process.
        unsigned from = 0;
        for (int fd : keep) {
            if (unsigned(fd) > from) ::close_range(from, unsigned(fd) - 1, 0);
            from = unsigned(fd) + 1;
        }
        ::close_range(from, ~0U, 0);
        ::close(told[1]);
        char ignored;
        while (::read(go[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        for (int fd : fds) ::close(fd);
        ::_exit(0);
    }
    if (between > 0) {
        ::close(told[1]);
        told[1] = -1;
        ::close(go[0]);
        go[0] = -1;
        char ignored;
        while (::read(told[0], &ignored, 1) < 0 && errno == EINTR) {
        }
    }
    // Ours go; without the other process these are the last, and the
    // space is freed here.
    for (int fd : fds) ::close(fd);
    fds.clear();
    closePipes();
    if (between > 0)
        while (::waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
        }
}

void setFreeRoomProbe(std::function<qint64(int)> probe) { freeRoomProbe() = std::move(probe); }
void setPackInterruption(std::function<bool(PackPhase)> hook) { interruption() = std::move(hook); }
void setPackReport(std::function<void(const QString&, const PackResult&)> hook) { report() = std::move(hook); }

qint32 shiftPointer(qint32 p, const std::vector<qint32>& droppedUpTo) {
    if (p < 1 || p >= kPointerFixedFrom || droppedUpTo.empty()) return p;
    const size_t last = droppedUpTo.size() - 1;
    return p - droppedUpTo[std::min(size_t(p), last)];
}

PackResult packBase(const QString& base, const PackOptions& options) { return Packer(base, options).run(); }

}  // namespace mb
