#include "msgbase/PackSafety.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QHash>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <vector>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/MessageHeader.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/SingleInstance.h"
#include "platform/Wildcard.h"
#include "platform/posix/Path.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"

namespace mb {
namespace {

using io::native;
using io::sizeOf;
using io::sysError;

constexpr int kSettleMs = 40;      // how long a writer may take from taking the end to writing there
constexpr int kQuietMs = 250;      // the old files quiet this long, and all of theirs placed: no message is under way
constexpr int kWatchMs = 5000;     // the longest watch after the commit
constexpr int kRetries = 8;        // appends of one piece a writer keeps overwriting
constexpr int kStillMs = 50;       // a header file unchanged this long: no writer is appending
constexpr int kMakeRoomMs = 30;    // the longest wait for a writer's text before the carry appends its own
constexpr int kArriveMs = 100;     // the longest wait for a text under way before an append of ours

}  // namespace

bool syncToDisk(const QStringList& hostPaths, QString& error, const std::function<void()>& meanwhile) {
    const auto cannot = [&error](const QString& host, int err) {
        error = plat::fileFault(QStringLiteral("Cannot write to the disk"), host, plat::systemReason(err));
        return false;
    };
    // The writing of every file starts first, so that the disk takes them
    // in one go. Only the plain files there are synced: a name where
    // nothing stands, or no file (the record that is a link), has no
    // content of its own to sync.
    QStringList files;
    QString folder;
    std::deque<io::Fd> open;
    for (const QString& host : hostPaths) {
        if (host.isEmpty()) continue;
        if (folder.isEmpty()) folder = QFileInfo(host).absolutePath();
        io::Fd fd(host, O_RDONLY);
        if (!fd.valid()) {
            if (errno == ENOENT || errno == EISDIR || errno == plat::posix::kNotAPlainFile) continue;
            return cannot(host, errno);
        }
        ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        open.emplace_back(fd.release());
        files << host;
    }
    if (meanwhile) meanwhile();
    if (files.isEmpty()) return true;
    // Every file is synced, for its data, and the folder, for their
    // entries (and the record's link): a commit that reaches the disk must
    // find the new text and pointer files there, whole, with the record
    // naming them, for the recovery to finish the pack with them (see
    // BaseStore.h). None of these syncs can go; their writing was started
    // above, so the waits that follow mostly find it done.
    for (qsizetype i = 0; i < files.size(); ++i)
        if (::fsync(open[size_t(i)].get()) != 0) return cannot(files[i], errno);
    // The folder is opened as a folder: the one open of files refuses it.
    io::Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A file system that cannot sync a folder keeps its entries by itself.
    if (dir.valid() && ::fsync(dir.get()) != 0 && errno != EINVAL) return cannot(folder, errno);
    return true;
}

namespace {

// The db folder's listing last found without leftover pack files: a pack
// makes its files in that folder, which changes it, and while it stands
// unchanged the listing cache hands back the same listing and the folder
// need not be looked through again (a node start then costs the same
// however many files the folder holds).
plat::posix::CachedNames g_cleanListing;

}  // namespace

LeftoverCheck recoverInterruptedPacks() {
    LeftoverCheck out;
    // A db folder that cannot be looked at or listed may hide leftovers: it
    // is no clean folder, and the check says why it could not look.
    const QString db = folderOf(dataFile(BoardDir::Db, QStringLiteral("*.*")));
    QString unlisted;
    switch (boardFolderState(db, unlisted)) {
    case BoardFile::Missing: g_cleanListing = {}; return out;
    case BoardFile::Unreadable: g_cleanListing = {}; out.failed << unlisted; return out;
    case BoardFile::Present: break;
    }
    const plat::posix::CachedNames listing =
        plat::posix::cachedFolderNames(QFile::encodeName(plat::hostPath(db)).toStdString(), &g_cleanListing);
    if (listing.error || !listing.names) {
        g_cleanListing = {};
        out.failed << plat::fileFault(QStringLiteral("Cannot list"), db, plat::systemReason(listing.error));
        return out;
    }
    if (listing.names && listing.names == g_cleanListing.names) return out;
    // Only files with our mark are a pack's or an append's: a sysop's
    // EMAIL.PKB is not renamed over anything, nor removed.
    QSet<QString> names;
    for (const std::string& n : *listing.names) {
        if (n.empty() || n[0] == '.') continue;  // hidden: no file of ours
        if (const QString base = baseOfJobFile(QFile::decodeName(QByteArray::fromStdString(n))); !base.isEmpty())
            names.insert(base);
    }
    g_cleanListing = names.isEmpty() && listing.kept ? listing : plat::posix::CachedNames{};
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    for (const QString& name : sorted) {
        const BaseFiles f = baseFiles(name);
        if (!f.ok() || !hasLeftovers(f)) continue;
        plat::LockFile lock;
        QString why;
        if (!lock.lock(f.lock, plat::LockFile::Mode::Exclusive, false, &why)) {
            out.busy << name;
            continue;
        }
        // A hold of our own further up is a pack of ours under way.
        if (!lock.outermost()) {
            out.own << name;
            continue;
        }
        if (recoverBase(f, why))
            out.recovered << name;
        else
            out.failed << name + QStringLiteral(": ") + why;
    }
    return out;
}

namespace {
qint64 msgPosOf(const char* h) { return qFromLittleEndian<qint32>(h + kOffMsgPos); }
}  // namespace

qint64 textEndOf(const char* header) {
    const qint64 pos = qFromLittleEndian<qint32>(header + kOffMsgPos);
    const qint64 len = qFromLittleEndian<qint32>(header + kOffMsgLength);
    return pos >= 1 && len > 0 ? pos - 1 + len : 0;
}

void awaitMessageUnderWay(int datFd, int binFd) {
    QElapsedTimer waited;
    waited.start();
    QByteArray h(kHeaderLength, '\0');
    for (;;) {
        const qint64 datSize = sizeOf(datFd), binSize = sizeOf(binFd);
        bool underWay = datSize % kHeaderLength != 0;
        if (!underWay && datSize >= kHeaderLength &&
            io::readAt(datFd, h.data(), kHeaderLength, datSize - kHeaderLength)) {
            // Its writer took the text file's length before writing it: a
            // text starting beyond that is damage, not a message under way.
            const qint64 from = msgPosOf(h.constData()) - 1;
            underWay = from >= 0 && from <= binSize && textEndOf(h.constData()) > binSize;
        }
        if (!underWay || waited.elapsed() >= kArriveMs) return;
        QThread::usleep(200);
    }
}

bool writeGrowingOnce(int fd, const QByteArray& bytes, qint64 at) {
    static const qint64 page = std::max<qint64>(::sysconf(_SC_PAGESIZE), 1);
    const qint64 end = at + bytes.size();
    const qint64 lastPage = (end - 1) / page * page;  // where the page of the last byte begins
    if (bytes.isEmpty() || lastPage <= at || lastPage < sizeOf(fd)) return io::writeAt(fd, bytes.constData(), bytes.size(), at);
    // The piece in the last page first: the length jumps to the end in one
    // step; the rest then lies within it.
    return io::writeAt(fd, bytes.constData() + (lastPage - at), end - lastPage, lastPage) &&
           io::writeAt(fd, bytes.constData(), lastPage - at, at);
}

namespace {

// Stretches [from, to) of a file.
class Stretches {
public:
    void add(qint64 from, qint64 to) {
        if (to > from) list_.push_back({from, to});
    }
    void add(const Stretches& other) { list_.insert(list_.end(), other.list_.begin(), other.list_.end()); }
    bool overlaps(qint64 from, qint64 to) const {
        return std::any_of(list_.begin(), list_.end(), [&](const auto& s) { return s.first < to && from < s.second; });
    }
    // The stretches of [from, to) that no stretch covers.
    std::vector<std::pair<qint64, qint64>> gaps(qint64 from, qint64 to) const {
        std::vector<std::pair<qint64, qint64>> l = list_, out;
        std::sort(l.begin(), l.end());
        qint64 at = from;
        for (const auto& [a, b] : l) {
            if (b <= at) continue;
            if (a >= to) break;
            if (a > at) out.push_back({at, a});
            at = std::max(at, b);
            if (at >= to) break;
        }
        if (at < to) out.push_back({at, to});
        return out;
    }
    qint64 uncovered(qint64 from, qint64 to) const {
        qint64 n = 0;
        for (const auto& [a, b] : gaps(from, to)) n += b - a;
        return n;
    }

private:
    std::vector<std::pair<qint64, qint64>> list_;
};

// Appends the bytes in one write through a descriptor opened for appending:
// they land after whatever is in the file at that moment. Where they landed,
// or -1.
qint64 appendWhole(int fd, const QByteArray& bytes) {
    ssize_t w;
    do {
        w = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (w < 0 && errno == EINTR);
    if (w != ssize_t(bytes.size())) return -1;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    return end < 0 ? -1 : qint64(end) - bytes.size();
}

bool holds(int fd, qint64 at, const QByteArray& bytes) {
    if (at < 0) return false;
    QByteArray seen(bytes.size(), '\0');
    return io::readAt(fd, seen.data(), seen.size(), at) && seen == bytes;
}

qint32 msgPos(const QByteArray& h) { return qFromLittleEndian<qint32>(h.constData() + kOffMsgPos); }
qint32 msgLength(const QByteArray& h) { return qFromLittleEndian<qint32>(h.constData() + kOffMsgLength); }

// A header that came after the last look, not placed yet.
struct Late {
    QByteArray header;
    qint64 index = -1;  // its record in its own header file
    bool old = false;   // in the old header file; else a writer's record in the new one
    qint64 seenAt = 0;  // when the carry first saw it (ms into the carry)
};

// What became of a late header this round.
enum class Outcome {
    Placed,   // settled (into the batch, claimed, or left as the writer wrote it)
    Open,     // a message of the old files, or split by the renames, not placed yet
    Arriving, // a writer's message of the new base whose text is on its way to its place
};

// A message the carry brings into the new base.
struct Carry {
    QByteArray header;    // as it stands in the new header file
    QByteArray text;      // a text of the old text file, appended to the new one by the carry
    qint64 textAt = -1;   // where its text lies in the new text file
    qint64 index = -1;    // its record in the new header file
    bool mend = false;    // the record is a writer's: only its MsgPos is ours
    bool inNew = false;   // its text is a writer's text in the new text file already
    bool saved = false;   // kept beside the base instead
};

class Carrier {
public:
    Carrier(const BaseFiles& f, const PackTail& tail, CarryResult& out) : f_(f), tail_(tail), out_(out) {}

    bool open() {
        dat_ = plat::posix::openFile(native(f_.dat).toStdString(), O_RDWR | O_CLOEXEC);
        datAppend_ = plat::posix::openFile(native(f_.dat).toStdString(), O_WRONLY | O_APPEND | O_CLOEXEC);
        bin_ = plat::posix::openFile(native(f_.bin).toStdString(), O_RDWR | O_CREAT | O_CLOEXEC);
        binAppend_ = plat::posix::openFile(native(f_.bin).toStdString(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (dat_ < 0 || datAppend_ < 0 || bin_ < 0 || binAppend_ < 0) {
            failed(plat::fileFault(QStringLiteral("Cannot open the packed base"), f_.dat, sysError()));
            return false;
        }
        oldNext_ = tail_.oldHeadersSeen;
        newNext_ = tail_.newHeaders;
        oldChain_ = {tail_.oldTextClaimed, tail_.oldTextSeen};
        newChain_ = {tail_.newTextEnd};
        clock_.start();
        return true;
    }
    ~Carrier() {
        for (int fd : {dat_, datAppend_, bin_, binAppend_})
            if (fd >= 0) ::close(fd);
    }

    // A writer that opened a file, or took its length, before a rename
    // finishes its message in the old one, or splits it between the old
    // files and the new: the files are watched until the old ones have been
    // quiet for a while and every message of theirs is placed.
    void run() {
        if (!tail_.watch && !anythingLate()) return;
        out_.watched = true;
        QElapsedTimer quiet, overall;
        quiet.start();
        overall.start();
        qint64 oldDatSize = sizeOf(tail_.oldDat), oldBinSize = sizeOf(tail_.oldBin);
        for (;;) {
            std::vector<Carry> batch;
            scanOld();
            scanNew();
            const bool open = resolve(batch, false);
            if (!batch.empty()) place(batch);
            const qint64 d = sizeOf(tail_.oldDat), b = sizeOf(tail_.oldBin);
            if (!batch.empty() || open || d != oldDatSize || b != oldBinSize || unnamedLateText() > 0) {
                quiet.restart();
                oldDatSize = d;
                oldBinSize = b;
            }
            if (quiet.elapsed() >= kQuietMs || overall.elapsed() >= kWatchMs) break;
            pause(2);
        }
        scanOld();
        scanNew();
        std::vector<Carry> last;
        resolve(last, true);
        if (!last.empty()) place(last);
        // A writer slow to write where it took the end may have overwritten
        // a piece of ours since it was read back.
        if (!carried_.empty()) {
            pause(kSettleMs);
            recheck();
        }
        if (const qint64 unnamed = unnamedLateText(); unnamed > 0) saveUnnamed(unnamed);
        if (out_.saved > 0)
            failed(QString::number(out_.saved) + QStringLiteral(" message(s) appended during the pack saved in ") +
                   QFileInfo(f_.savedDat).fileName() + QStringLiteral(" and ") + QFileInfo(f_.savedBin).fileName());
    }

private:
    void failed(const QString& why) {
        if (!out_.errors.contains(why)) out_.errors << why;
    }
    void pause(int ms) const { io::pause(tail_.wait, ms); }

    // Whether anything reached the files after the last look.
    bool anythingLate() const {
        return sizeOf(tail_.oldDat) > tail_.oldHeadersSeen * kHeaderLength || sizeOf(tail_.oldBin) > tail_.oldTextSeen ||
               sizeOf(dat_) > tail_.newHeaders * kHeaderLength || sizeOf(bin_) > tail_.newTextEnd;
    }

    // Headers appended to the old header file after the last look.
    void scanOld() {
        QByteArray h(kHeaderLength, '\0');
        for (; (oldNext_ + 1) * kHeaderLength <= sizeOf(tail_.oldDat); ++oldNext_) {
            if (!io::readAt(tail_.oldDat, h.data(), kHeaderLength, oldNext_ * kHeaderLength)) break;
            late_.push_back({h, oldNext_, true, clock_.elapsed()});
        }
    }

    // Headers a writer put into the new header file.
    void scanNew() {
        QByteArray h(kHeaderLength, '\0');
        for (; (newNext_ + 1) * kHeaderLength <= sizeOf(dat_); ++newNext_) {
            if (!io::readAt(dat_, h.data(), kHeaderLength, newNext_ * kHeaderLength)) break;
            const auto own = ownRecords_.constFind(newNext_);
            if (own != ownRecords_.cend() && *own == h) continue;
            late_.push_back({h, newNext_, false, clock_.elapsed()});
        }
    }

    // Whether [from, to) of the new text file is a text of ours as we wrote it.
    bool oursAt(qint64 from, qint64 to) const {
        for (const Carry& c : carried_)
            if (!c.text.isEmpty() && c.textAt < to && from < c.textAt + c.text.size() && holds(bin_, c.textAt, c.text))
                return true;
        return false;
    }

    // Late text of the old text file no header names yet, and where it may lie.
    bool fitsOld(qint64 from, qint64 to) const {
        return to <= sizeOf(tail_.oldBin) && from >= tail_.oldTextClaimed && !oldClaimed_.overlaps(from, to);
    }
    bool fitsNew(qint64 from, qint64 to) const {
        return to <= sizeOf(bin_) && from >= tail_.newTextEnd && !newClaimed_.overlaps(from, to) && !oursAt(from, to) &&
               !abandoned_.overlaps(from, to);
    }
    // A writer's header names the end of the new text file, where its text
    // is still arriving: where the texts known there end, or the file's end.
    bool arriving(qint64 from, qint64 to) const {
        const qint64 size = sizeOf(bin_);
        return from >= tail_.newTextEnd && from <= size && to > size && (newChain_.contains(from) || from == size) &&
               !oursAt(from, to) && !newClaimed_.overlaps(from, to);
    }

    void claimOld(qint64 from, qint64 to) {
        oldClaimed_.add(from, to);
        oldChain_.insert(to);
    }
    void claimNew(qint64 from, qint64 to) {
        newClaimed_.add(from, to);
        newChain_.insert(to);
    }

    bool readOld(qint64 from, qint64 to, QByteArray& text) const {
        text.resize(std::max<qint64>(0, to - from));
        return text.isEmpty() || io::readAt(tail_.oldBin, text.data(), text.size(), from);
    }

    // The next late text of the new text file that no header names, when it
    // holds `length` bytes: where it starts. Texts follow one another, so it
    // starts where the pack's texts, or a late text, end.
    bool unnamedNewText(qint64 length, qint64& at) const {
        const qint64 size = sizeOf(bin_);
        Stretches taken;
        taken.add(newClaimed_);
        taken.add(deadPieces());
        for (const Carry& c : carried_)
            if (!c.text.isEmpty() && c.textAt >= 0) taken.add(c.textAt, c.textAt + c.text.size());
        // A writer's text on its way to where its header says.
        for (const Late& l : late_) {
            const qint64 from = msgPos(l.header) - 1, to = from + msgLength(l.header);
            if (!l.old && to > from && newChain_.contains(from) && !oursAt(from, to) && !abandoned_.overlaps(from, to))
                taken.add(from, to);
        }
        const auto gaps = taken.gaps(tail_.newTextEnd, size);
        if (gaps.empty() || !newChain_.contains(gaps.front().first)) return false;
        if (gaps.front().second - gaps.front().first < length) return false;
        at = gaps.front().first;
        return true;
    }

    Carry carryOf(const Late& l) const {
        Carry c;
        c.header = l.header;
        if (!l.old) {
            c.index = l.index;
            c.mend = true;
        }
        return c;
    }

    // Its text where the header names it in the old text file.
    Outcome takeFromOld(const Late& l, qint64 from, qint64 to, std::vector<Carry>& batch) {
        Carry c = carryOf(l);
        if (!readOld(from, to, c.text)) return Outcome::Open;
        claimOld(from, to);
        batch.push_back(std::move(c));
        return Outcome::Placed;
    }

    // Its text the next unnamed late text of the new text file.
    Outcome takeFromNew(const Late& l, qint64 length, std::vector<Carry>& batch) {
        qint64 at = -1;
        if (!unnamedNewText(length, at)) return Outcome::Open;
        claimNew(at, at + length);
        Carry c = carryOf(l);
        c.inNew = true;
        c.textAt = at;
        qToLittleEndian<qint32>(qint32(at + 1), c.header.data() + kOffMsgPos);
        batch.push_back(std::move(c));
        return Outcome::Placed;
    }

    Outcome resolveOld(const Late& l, std::vector<Carry>& batch, bool atEnd) {
        const qint64 from = msgPos(l.header) - 1, length = msgLength(l.header), to = from + length;
        if (from < 0 || length <= 0) {
            batch.push_back(carryOf(l));
            return Outcome::Placed;
        }
        // Its writer took the old text file's length: the text went to the
        // old text file there, or to the new one's end if the rename came
        // between the header and the text.
        if (fitsOld(from, to)) return takeFromOld(l, from, to, batch);
        if (takeFromNew(l, length, batch) == Outcome::Placed) return Outcome::Placed;
        if (!atEnd) return Outcome::Open;
        // Its text never came: the header is kept whole beside the base,
        // with what there is of the text.
        Carry c = carryOf(l);
        if (from >= tail_.oldTextClaimed && !oldClaimed_.overlaps(from, to))
            readOld(from, std::clamp(sizeOf(tail_.oldBin), from, to), c.text);
        save(c);
        return Outcome::Placed;
    }

    Outcome resolveNew(const Late& l, std::vector<Carry>& batch, bool atEnd) {
        const qint64 from = msgPos(l.header) - 1, length = msgLength(l.header), to = from + length;
        if (from < 0 || length <= 0) return Outcome::Placed;
        const bool old = fitsOld(from, to), fresh = fitsNew(from, to);
        if (old && fresh) {
            // Both files hold a fitting stretch there: texts follow one
            // another in each file, and another header naming the old
            // stretch decides it too (it no longer fits then).
            const bool oldChain = oldChain_.contains(from), newChain = newChain_.contains(from);
            if (oldChain == newChain && !atEnd) return Outcome::Open;
            if (newChain && !oldChain) {
                claimNew(from, to);
                return Outcome::Placed;
            }
            return takeFromOld(l, from, to, batch);
        }
        const bool chained = newChain_.contains(from);
        if (fresh && chained) {
            claimNew(from, to);
            return Outcome::Placed;
        }
        if (old) {
            // A writer's text may still be arriving at that place of the
            // new file: texts end to end tell, or what arrives there.
            if (arriving(from, to) && !(oldChain_.contains(from) && !newChain_.contains(from)))
                return atEnd ? takeFromOld(l, from, to, batch) : Outcome::Open;
            return takeFromOld(l, from, to, batch);
        }
        if (arriving(from, to)) return Outcome::Arriving;
        // Its place is a text of ours (the carry appended where the writer
        // had taken the end) or lies in the old file's numbers while its
        // text went to the new file's end, even where texts of the new file
        // have come to cover that place since.
        if (takeFromNew(l, length, batch) == Outcome::Placed) return Outcome::Placed;
        // A text the carry does not know lies before it.
        if (fresh) {
            claimNew(from, to);
            return Outcome::Placed;
        }
        if (!atEnd) return Outcome::Open;
        failed(QStringLiteral("A message appended during the pack names a text that never arrived; it is left as written"));
        return Outcome::Placed;
    }

    // Settles what it can of the late headers, in the order they came.
    // True while a message of the old files, or one split by the renames, is
    // not placed.
    bool resolve(std::vector<Carry>& batch, bool atEnd) {
        bool open = false;
        for (size_t i = 0; i < late_.size();) {
            const Outcome o = late_[i].old ? resolveOld(late_[i], batch, atEnd) : resolveNew(late_[i], batch, atEnd);
            if (o == Outcome::Placed || (atEnd && o == Outcome::Arriving)) {
                late_.erase(late_.begin() + qsizetype(i));
                continue;
            }
            // A text that has not come for a good while is not waited for.
            if (o == Outcome::Open && clock_.elapsed() - late_[i].seenAt < tail_.lateTextMs) open = true;
            ++i;
        }
        return open;
    }

    qint64 unnamedLateText() const {
        return oldClaimed_.uncovered(tail_.oldTextSeen, std::max(tail_.oldTextSeen, sizeOf(tail_.oldBin)));
    }

    // A text of ours at `at` that a writer overwrote. The writer took the
    // end of the file just before our append, or while the system was
    // moving the end through it a page of its cache at a time: its text
    // starts where ours does or at a page boundary within ours, at or
    // before the first byte that differs. A text may start there; what lies
    // before it is a piece of ours that no header names and no message is.
    void abandon(qint64 at, const QByteArray& text) {
        static const qint64 page = std::max<qint64>(::sysconf(_SC_PAGESIZE), 1);
        if (at < 0 || text.isEmpty()) return;
        QByteArray seen(text.size(), '\0');
        qint64 got = 0;
        if (!io::readSome(bin_, seen.data(), seen.size(), at, got)) return;
        qint64 differs = 0;
        while (differs < got && seen[qsizetype(differs)] == text[qsizetype(differs)]) ++differs;
        const qint64 from = std::max(at, (at + differs) / page * page);
        abandoned_.add(at, from);
        newChain_.insert(from);
        overrun_.push_back({from, at + text.size()});
    }

    // The pieces of ours no message is: before where a writer's text starts
    // in a text of ours it overwrote, and once that text is named, the rest
    // of ours after it (the writer wrote once our append was done, so no
    // other text starts there).
    Stretches deadPieces() const {
        Stretches dead;
        dead.add(abandoned_);
        for (const auto& [from, end] : overrun_)
            if (newClaimed_.overlaps(from, from + 1)) dead.add(from, end);
        return dead;
    }

    // A writer whose header names the end of the new text file is about to
    // put its text there: a text of ours appended first would take its
    // place. So ours waits a moment for such a text.
    void makeRoom() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kMakeRoomMs) {
            scanNew();
            const bool under = std::any_of(late_.begin(), late_.end(), [&](const Late& l) {
                const qint64 from = msgPos(l.header) - 1, to = from + msgLength(l.header);
                return !l.old && to > from && arriving(from, to);
            });
            if (!under) return;
            pause(0);
        }
    }

    // Appends the texts of the old text file to the new one, then puts the
    // headers in place; what cannot be placed whole is saved beside the base.
    void place(std::vector<Carry>& batch) {
        std::vector<Carry*> texts;
        for (Carry& c : batch)
            if (!c.inNew && !c.text.isEmpty()) texts.push_back(&c);
        if (!texts.empty()) makeRoom();
        for (Carry* c : texts) c->textAt = appendWhole(binAppend_, c->text);
        // Texts a writer overwrote go again.
        for (int tries = 0; !texts.empty() && tries < kRetries; ++tries) {
            pause(kSettleMs);
            std::vector<Carry*> again;
            for (Carry* c : texts)
                if (!holds(bin_, c->textAt, c->text)) again.push_back(c);
            for (Carry* c : again) {
                abandon(c->textAt, c->text);
                c->textAt = appendWhole(binAppend_, c->text);
            }
            texts.swap(again);
        }
        for (Carry* c : texts) c->textAt = -1;

        std::vector<Carry*> headers;
        for (Carry& c : batch) {
            const qint64 len = msgLength(c.header);
            const bool hasText = msgPos(c.header) >= 1 && len > 0;
            if (hasText && c.textAt < 0) {
                save(c);
                c.saved = true;
                continue;
            }
            if (hasText) {
                qToLittleEndian<qint32>(qint32(c.textAt + 1), c.header.data() + kOffMsgPos);
                newChain_.insert(c.textAt + len);
            }
            if (!writeHeader(c)) {
                save(c);
                c.saved = true;
                continue;
            }
            headers.push_back(&c);
        }
        for (int tries = 0; !headers.empty() && tries < kRetries; ++tries) {
            pause(kSettleMs);
            std::vector<Carry*> again;
            for (Carry* c : headers)
                if (!headerHolds(*c)) again.push_back(c);
            for (Carry* c : again) {
                if (!c->mend) overwritten(c->index);
                writeHeader(*c);
            }
            headers.swap(again);
        }
        for (Carry& c : batch) {
            if (c.saved) continue;
            if (std::find(headers.begin(), headers.end(), &c) != headers.end()) {
                save(c);  // overwritten again and again
                continue;
            }
            ++out_.carried;
            if (!c.mend) ownRecords_.insert(c.index, c.header);
            carried_.push_back(c);
        }
    }

    bool writeHeader(Carry& c) {
        if (c.mend) {
            const QByteArray pos = c.header.mid(kOffMsgPos, 4);
            return io::writeAt(dat_, pos.constData(), 4, c.index * kHeaderLength + kOffMsgPos);
        }
        waitForAPlaceInOnePage();
        const qint64 at = appendWhole(datAppend_, c.header);
        if (at < 0) {
            failed(QStringLiteral("Cannot carry a late message into ") + QFileInfo(f_.dat).fileName() +
                   QStringLiteral(": ") + sysError());
            return false;
        }
        c.index = at / kHeaderLength;
        return at % kHeaderLength == 0;
    }

    // A writer outside our lock takes the end of the file while a write may
    // be under way, and the system moves the end a page of its cache at a
    // time: a record of ours spread over two pages could show it an end
    // half way through and put its own record out of step with the others.
    // So ours goes where it fits within one page, once the writer's appends
    // have moved the end there, or when the file has been still for a while.
    void waitForAPlaceInOnePage() const {
        static const qint64 page = std::max<qint64>(::sysconf(_SC_PAGESIZE), kHeaderLength);
        QElapsedTimer still, waited;
        still.start();
        waited.start();
        qint64 seen = sizeOf(dat_);
        for (;;) {
            if (seen % page + kHeaderLength <= page) return;
            pause(0);
            const qint64 end = sizeOf(dat_);
            if (end != seen) {
                seen = end;
                still.restart();
            } else if (still.elapsed() >= kStillMs) {
                return;
            }
            if (waited.elapsed() >= tail_.lateTextMs) return;
        }
    }

    bool headerHolds(const Carry& c) const {
        if (c.index < 0) return false;
        if (c.mend) return holds(dat_, c.index * kHeaderLength + kOffMsgPos, c.header.mid(kOffMsgPos, 4));
        return holds(dat_, c.index * kHeaderLength, c.header);
    }

    // A record of ours a writer overwrote holds the writer's header now: it
    // is looked at as any other header a writer put there.
    void overwritten(qint64 index) {
        ownRecords_.remove(index);
        if (index < 0 || index >= newNext_) return;
        QByteArray h(kHeaderLength, '\0');
        if (io::readAt(dat_, h.data(), kHeaderLength, index * kHeaderLength))
            late_.push_back({h, index, false, clock_.elapsed()});
    }

    // The last look at everything carried.
    void recheck() {
        for (int tries = 0; tries < kRetries; ++tries) {
            bool redone = false;
            for (Carry& c : carried_) {
                if (!c.text.isEmpty() && !holds(bin_, c.textAt, c.text)) {
                    const bool recordStands = headerHolds(c);
                    abandon(c.textAt, c.text);
                    const qint64 at = appendWhole(binAppend_, c.text);
                    if (at < 0) continue;
                    c.textAt = at;
                    qToLittleEndian<qint32>(qint32(at + 1), c.header.data() + kOffMsgPos);
                    if (recordStands)
                        io::writeAt(dat_, c.header.constData() + kOffMsgPos, 4, c.index * kHeaderLength + kOffMsgPos);
                    if (!c.mend) ownRecords_.insert(c.index, c.header);
                    redone = true;
                }
                if (!headerHolds(c)) {
                    if (!c.mend) overwritten(c.index);
                    if (writeHeader(c) && !c.mend) ownRecords_.insert(c.index, c.header);
                    redone = true;
                }
            }
            std::vector<Carry> batch;
            resolve(batch, true);
            if (!batch.empty()) {
                place(batch);
                redone = true;
            }
            if (!redone) return;
            pause(kSettleMs);
        }
        // Still overwritten after all tries: kept beside the base.
        for (Carry& kept : carried_)
            if (!kept.saved &&
                (!headerHolds(kept) || (!kept.text.isEmpty() && !holds(bin_, kept.textAt, kept.text)))) {
                Carry c = kept;
                kept.saved = true;
                --out_.carried;
                save(c);
            }
    }

    // Saved beside the base with what there is of its text. A deleted
    // message is nobody's mail: it is dropped, never set aside.
    void save(Carry& c) {
        if (qFromLittleEndian<qint16>(c.header.constData() + kOffDeleted) != 0) return;
        // Files of ours that grow from pack to pack: a link or a stranger's
        // file at either name goes as itself, never written through.
        io::Fd sb(plat::posix::openOwnFile(native(f_.savedBin).toStdString()));
        if (!sb.valid()) return cannotSave(f_.savedBin);
        io::Fd sd(plat::posix::openOwnFile(native(f_.savedDat).toStdString()));
        if (!sd.valid()) return cannotSave(f_.savedDat);
        QByteArray h = c.header;
        const qint64 at = sizeOf(sb.get());
        qToLittleEndian<qint32>(qint32(at + 1), h.data() + kOffMsgPos);
        qToLittleEndian<qint32>(qint32(c.text.size()), h.data() + kOffMsgLength);
        if (!c.text.isEmpty() && !io::writeAt(sb.get(), c.text.constData(), c.text.size(), at))
            return cannotSave(f_.savedBin);
        if (!io::writeAt(sd.get(), h.constData(), kHeaderLength, sizeOf(sd.get()))) return cannotSave(f_.savedDat);
        ++out_.saved;
        if (c.text.size() != msgLength(c.header))
            failed(QStringLiteral("A message appended during the pack had an incomplete text"));
    }

    void cannotSave(const QString& file) {
        failed(plat::fileFault(QStringLiteral("Cannot save a late message in"), file, sysError()));
    }

    // Late text no header named: kept beside the base under a header of
    // its own, so that nothing of it is dropped.
    void saveUnnamed(qint64 unnamed) {
        for (const auto& [from, to] : oldClaimed_.gaps(tail_.oldTextSeen, sizeOf(tail_.oldBin))) {
            Carry c;
            c.header = QByteArray(kHeaderLength, '\0');
            qToLittleEndian<qint32>(qint32(to - from), c.header.data() + kOffMsgLength);
            if (readOld(from, to, c.text)) save(c);
        }
        failed(QString::number(unnamed) +
               QStringLiteral(" byte(s) of text appended during the pack were named by no header; saved beside the base"));
    }

    const BaseFiles& f_;
    const PackTail& tail_;
    CarryResult& out_;
    int dat_ = -1, datAppend_ = -1, bin_ = -1, binAppend_ = -1;
    qint64 oldNext_ = 0, newNext_ = 0;
    Stretches oldClaimed_;               // late texts of the old text file some header names
    Stretches newClaimed_;               // late texts of the new text file a writer's header names
    Stretches abandoned_;                // pieces of texts of ours a writer overwrote the rest of
    std::vector<std::pair<qint64, qint64>> overrun_;  // where a writer's text starts in a text of ours, and ours' end
    QSet<qint64> oldChain_, newChain_;   // where a next text of each file may start
    std::vector<Late> late_;
    QHash<qint64, QByteArray> ownRecords_;  // records the carry appended to the new header file
    std::vector<Carry> carried_;
    QElapsedTimer clock_;
};

}  // namespace

CarryResult carryLateAppends(const BaseFiles& f, const PackTail& tail) {
    CarryResult out;
    Carrier carrier(f, tail, out);
    if (carrier.open()) carrier.run();
    return out;
}

}  // namespace mb
