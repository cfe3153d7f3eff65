#include "msgbase/PackSafety.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/MessageHeader.h"
#include "platform/SingleInstance.h"
#include "platform/Wildcard.h"
#include "shared/Globals.h"

namespace mb {
namespace {

constexpr int kTextWaitMs = 2000;  // how long a late text may take to arrive whole
constexpr int kSettleMs = 40;      // how long a writer may take from taking the end to writing there
constexpr int kQuietMs = 250;      // no late message this long, and every late text named: none is under way
constexpr int kWatchMs = 5000;     // the longest watch after the commit
constexpr int kRetries = 8;        // appends of one piece a writer keeps overwriting
constexpr int kStillMs = 50;       // a header file unchanged this long: no writer is appending

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }
QByteArray native(const QString& host) { return QFile::encodeName(host); }

qint64 sizeOf(int fd) {
    struct stat st {};
    return fd >= 0 && ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
}

bool readAt(int fd, char* buf, qint64 len, qint64 off) {
    qint64 got = 0;
    while (got < len) {
        const ssize_t r = ::pread(fd, buf + got, size_t(len - got), off_t(off + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool writeAt(int fd, const char* buf, qint64 len, qint64 off) {
    qint64 put = 0;
    while (put < len) {
        const ssize_t w = ::pwrite(fd, buf + put, size_t(len - put), off_t(off + put));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += w;
    }
    return true;
}

class OpenFile {
public:
    OpenFile(const QString& host, int flags) : fd_(::open(native(host).constData(), flags | O_CLOEXEC, 0666)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

bool syncToDisk(const QStringList& hostPaths, QString& error) {
    QString folder;
    for (const QString& host : hostPaths) {
        if (host.isEmpty() || !QFileInfo(host).isFile()) continue;
        if (folder.isEmpty()) folder = QFileInfo(host).absolutePath();
        OpenFile f(host, O_RDONLY);
        if (!f.ok() || ::fsync(f.fd()) != 0) {
            error = QStringLiteral("Cannot write ") + QFileInfo(host).fileName() + QStringLiteral(" to the disk: ") + sysError();
            return false;
        }
    }
    if (!folder.isEmpty()) {
        OpenFile dir(folder, O_RDONLY | O_DIRECTORY);
        if (dir.ok()) ::fsync(dir.fd());
    }
    return true;
}

LeftoverCheck recoverInterruptedPacks() {
    LeftoverCheck out;
    QSet<QString> names;
    for (const QString& host : plat::dosFind(dataFile(BoardDir::Db, QStringLiteral("*.PK?")))) {
        const QString ext = QFileInfo(host).suffix().toUpper();
        if (ext == QLatin1String("PKD") || ext == QLatin1String("PKB") || ext == QLatin1String("PKQ"))
            names.insert(QFileInfo(host).completeBaseName().toUpper());
    }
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

// Stretches [from, to) of a file.
class Stretches {
public:
    void add(qint64 from, qint64 to) {
        if (to > from) list_.push_back({from, to});
    }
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
    return readAt(fd, seen.data(), seen.size(), at) && seen == bytes;
}

// A message the carry brings into the new base.
struct Carry {
    QByteArray header;    // as it stands in the new header file
    QByteArray text;
    qint64 textAt = -1;   // where its text lies in the new text file
    qint64 index = -1;    // its record in the new header file
    bool mend = false;    // the record is a writer's: only its MsgPos is ours
    bool saved = false;   // kept beside the base instead
};

qint32 msgPos(const QByteArray& h) { return qFromLittleEndian<qint32>(h.constData() + kOffMsgPos); }
qint32 msgLength(const QByteArray& h) { return qFromLittleEndian<qint32>(h.constData() + kOffMsgLength); }

void settle() { QThread::msleep(kSettleMs); }

class Carrier {
public:
    Carrier(const BaseFiles& f, const PackTail& tail, CarryResult& out) : f_(f), tail_(tail), out_(out) {
        saveDat_ = saveBin_ = f.dat;
        saveDat_.replace(saveDat_.size() - 3, 3, QStringLiteral("ADD"));
        saveBin_.replace(saveBin_.size() - 3, 3, QStringLiteral("ADB"));
    }

    bool open() {
        dat_ = ::open(native(f_.dat).constData(), O_RDWR | O_CLOEXEC);
        datAppend_ = ::open(native(f_.dat).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        bin_ = ::open(native(f_.bin).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        binAppend_ = ::open(native(f_.bin).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (dat_ < 0 || datAppend_ < 0 || bin_ < 0 || binAppend_ < 0) {
            failed(QStringLiteral("Cannot open the packed base: ") + sysError());
            return false;
        }
        oldNext_ = tail_.oldHeadersSeen;
        newNext_ = tail_.newHeaders;
        oldChain_ = {tail_.oldTextClaimed, tail_.oldTextSeen};
        newChain_ = {tail_.newTextEnd};
        return true;
    }
    ~Carrier() {
        for (int fd : {dat_, datAppend_, bin_, binAppend_})
            if (fd >= 0) ::close(fd);
    }

    // A writer that opened a file before a rename finishes its message in
    // the old one, and may put the header into the new header file a moment
    // later: the files are watched until no late message has come for a
    // while and every late text is named by a header.
    void run() {
        QElapsedTimer quiet, overall;
        quiet.start();
        overall.start();
        for (;;) {
            std::vector<Carry> batch;
            const size_t pendingBefore = pending_.size();
            scanOld(batch);
            scanNew(batch);
            const bool arrived = !batch.empty() || pending_.size() > pendingBefore || stuckIndex_ >= 0;
            resolvePending(false, batch);
            if (arrived) quiet.restart();
            if (!batch.empty()) place(batch);
            const bool named = unnamedLateText() == 0;
            if ((quiet.elapsed() >= kQuietMs && named) || overall.elapsed() >= kWatchMs) break;
            QThread::msleep(5);
        }
        std::vector<Carry> last;
        resolvePending(true, last);
        if (!last.empty()) place(last);
        // A writer slow to write where it took the end may have overwritten
        // a piece of ours since it was read back.
        if (!carried_.empty()) {
            settle();
            recheck();
        }
        if (const qint64 unnamed = unnamedLateText(); unnamed > 0) saveUnnamed(unnamed);
        if (out_.saved > 0)
            failed(QString::number(out_.saved) + QStringLiteral(" message(s) appended during the pack saved in ") +
                   QFileInfo(saveDat_).fileName() + QStringLiteral(" and ") + QFileInfo(saveBin_).fileName());
    }

private:
    void failed(const QString& why) {
        if (!out_.errors.contains(why)) out_.errors << why;
    }

    // Headers appended to the old header file after the last look: their
    // texts lie in the old text file.
    void scanOld(std::vector<Carry>& batch) {
        QByteArray h(kHeaderLength, '\0');
        for (; (oldNext_ + 1) * kHeaderLength <= sizeOf(tail_.oldDat); ++oldNext_) {
            if (!readAt(tail_.oldDat, h.data(), kHeaderLength, oldNext_ * kHeaderLength)) break;
            claimOld(h);
            Carry c;
            c.header = h;
            batch.push_back(std::move(c));
        }
    }

    void claimOld(const QByteArray& h) {
        const qint64 pos = msgPos(h), len = msgLength(h);
        if (pos < 1 || len <= 0) return;
        oldClaimed_.add(pos - 1, pos - 1 + len);
        oldChain_.insert(pos - 1 + len);
    }

    // Whether [from, to) of the new text file is a text of ours as we wrote it.
    bool oursAt(qint64 from, qint64 to) const {
        for (const Carry& c : carried_)
            if (c.textAt >= 0 && c.textAt < to && from < c.textAt + c.text.size() && holds(bin_, c.textAt, c.text))
                return true;
        return false;
    }

    // Headers put into the new header file by a writer: those whose texts
    // went to the old text file are mended.
    void scanNew(std::vector<Carry>& batch) {
        QByteArray h(kHeaderLength, '\0');
        for (; (newNext_ + 1) * kHeaderLength <= sizeOf(dat_); ++newNext_) {
            if (!readAt(dat_, h.data(), kHeaderLength, newNext_ * kHeaderLength)) break;
            const auto own = ownRecords_.constFind(newNext_);
            if (own != ownRecords_.cend() && *own == h) continue;
            if (!classify(newNext_, h, batch)) return;  // its text is still coming
        }
    }

    // False while the header's text is not in either file yet.
    bool classify(qint64 index, const QByteArray& h, std::vector<Carry>& batch) {
        const qint64 pos = msgPos(h), len = msgLength(h);
        if (pos < 1 || len <= 0) return true;
        const qint64 from = pos - 1, to = from + len;
        const qint64 oldSize = sizeOf(tail_.oldBin), newSize = sizeOf(bin_);
        const bool inOld = from >= tail_.oldTextClaimed && to <= oldSize && !oldClaimed_.overlaps(from, to);
        const bool inNew = from >= tail_.newTextEnd && to <= newSize && !oursAt(from, to);
        if (!inOld && !inNew) {
            if (to > std::max(oldSize, newSize)) {
                // A writer that writes the header first: its text is under way.
                if (stuckIndex_ != index) {
                    stuckIndex_ = index;
                    stuck_.start();
                }
                if (stuck_.elapsed() < kTextWaitMs) return false;
            }
            stuckIndex_ = -1;
            return true;
        }
        stuckIndex_ = -1;
        bool old = inOld && !inNew;
        if (inOld && inNew) {
            const bool oldChain = oldChain_.contains(from), newChain = newChain_.contains(from);
            if (oldChain == newChain) {
                // Both files hold a fitting stretch there: decided once the
                // other headers have shown which of them is named.
                pending_.push_back({index, h});
                return true;
            }
            old = oldChain;
        }
        if (old)
            takeMended(index, h, batch);
        else
            newChain_.insert(to);
        return true;
    }

    void takeMended(qint64 index, const QByteArray& h, std::vector<Carry>& batch) {
        claimOld(h);
        Carry c;
        c.header = h;
        c.index = index;
        c.mend = true;
        batch.push_back(std::move(c));
    }

    void resolvePending(bool atEnd, std::vector<Carry>& batch) {
        for (auto it = pending_.begin(); it != pending_.end();) {
            const qint64 from = msgPos(it->second) - 1, to = from + msgLength(it->second);
            if (oldClaimed_.overlaps(from, to)) {
                // Another header names that stretch of the old file.
                newChain_.insert(to);
                it = pending_.erase(it);
            } else if (atEnd) {
                takeMended(it->first, it->second, batch);
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }

    qint64 unnamedLateText() const {
        return oldClaimed_.uncovered(tail_.oldTextSeen, std::max(tail_.oldTextSeen, sizeOf(tail_.oldBin)));
    }

    // Reads each late text from the old text file (waiting a moment for one
    // still being written), puts the whole ones into the new base, and saves
    // the others beside it.
    void place(std::vector<Carry>& batch) {
        std::vector<Carry*> texts;
        for (Carry& c : batch) {
            const qint64 pos = msgPos(c.header), len = msgLength(c.header);
            if (pos < 1 || len <= 0) continue;
            QElapsedTimer waited;
            waited.start();
            while (sizeOf(tail_.oldBin) < pos - 1 + len && waited.elapsed() < kTextWaitMs) QThread::msleep(10);
            const qint64 have = std::clamp(sizeOf(tail_.oldBin) - (pos - 1), qint64(0), len);
            c.text.resize(have);
            if (have > 0 && !readAt(tail_.oldBin, c.text.data(), have, pos - 1)) c.text.clear();
            if (c.text.size() != len) continue;
            c.textAt = appendWhole(binAppend_, c.text);
            texts.push_back(&c);
        }
        // Texts a writer overwrote go again.
        for (int tries = 0; !texts.empty() && tries < kRetries; ++tries) {
            settle();
            std::vector<Carry*> again;
            for (Carry* c : texts)
                if (!holds(bin_, c->textAt, c->text)) again.push_back(c);
            for (Carry* c : again) c->textAt = appendWhole(binAppend_, c->text);
            texts.swap(again);
        }
        for (Carry* c : texts) c->textAt = -1;

        std::vector<Carry*> headers;
        for (Carry& c : batch) {
            const qint64 pos = msgPos(c.header), len = msgLength(c.header);
            const bool hasText = pos >= 1 && len > 0;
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
            settle();
            std::vector<Carry*> again;
            for (Carry* c : headers)
                if (!headerHolds(*c)) again.push_back(c);
            for (Carry* c : again) {
                if (!c->mend) rescan(c->index);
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
            return writeAt(dat_, pos.constData(), 4, c.index * kHeaderLength + kOffMsgPos);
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
            QThread::usleep(500);
            const qint64 end = sizeOf(dat_);
            if (end != seen) {
                seen = end;
                still.restart();
            } else if (still.elapsed() >= kStillMs) {
                return;
            }
            if (waited.elapsed() >= kTextWaitMs) return;
        }
    }

    bool headerHolds(const Carry& c) const {
        if (c.index < 0) return false;
        if (c.mend) return holds(dat_, c.index * kHeaderLength + kOffMsgPos, c.header.mid(kOffMsgPos, 4));
        return holds(dat_, c.index * kHeaderLength, c.header);
    }

    // A record of ours a writer overwrote holds the writer's header now.
    void rescan(qint64 index) {
        ownRecords_.remove(index);
        if (index < 0 || index >= newNext_) return;
        QByteArray h(kHeaderLength, '\0');
        if (!readAt(dat_, h.data(), kHeaderLength, index * kHeaderLength)) return;
        std::vector<Carry> batch;
        classify(index, h, batch);
        stuckIndex_ = -1;
        if (!batch.empty()) place(batch);
    }

    // The last look at everything carried.
    void recheck() {
        for (int tries = 0; tries < kRetries; ++tries) {
            bool redone = false;
            std::vector<qint64> overwritten;
            for (size_t i = 0; i < carried_.size(); ++i) {
                Carry& c = carried_[i];
                if (!c.text.isEmpty() && !holds(bin_, c.textAt, c.text)) {
                    const bool recordStands = headerHolds(c);
                    const qint64 at = appendWhole(binAppend_, c.text);
                    if (at < 0) continue;
                    c.textAt = at;
                    qToLittleEndian<qint32>(qint32(at + 1), c.header.data() + kOffMsgPos);
                    if (recordStands)
                        writeAt(dat_, c.header.constData() + kOffMsgPos, 4, c.index * kHeaderLength + kOffMsgPos);
                    if (!c.mend) ownRecords_.insert(c.index, c.header);
                    redone = true;
                }
                if (!headerHolds(c)) {
                    if (!c.mend) {
                        overwritten.push_back(c.index);
                        ownRecords_.remove(c.index);
                    }
                    if (writeHeader(c) && !c.mend) ownRecords_.insert(c.index, c.header);
                    redone = true;
                }
            }
            std::vector<Carry> batch;
            QByteArray h(kHeaderLength, '\0');
            for (qint64 index : overwritten)
                if (index < newNext_ && readAt(dat_, h.data(), kHeaderLength, index * kHeaderLength))
                    classify(index, h, batch);
            stuckIndex_ = -1;
            if (!batch.empty()) place(batch);
            if (!redone) return;
            settle();
        }
        // Still overwritten after all tries: kept beside the base.
        for (size_t i = 0; i < carried_.size(); ++i)
            if (!carried_[i].saved && (!headerHolds(carried_[i]) ||
                                       (!carried_[i].text.isEmpty() && !holds(bin_, carried_[i].textAt, carried_[i].text)))) {
                Carry c = carried_[i];
                carried_[i].saved = true;
                --out_.carried;
                save(c);
            }
    }

    // Saved beside the base with what there is of its text.
    void save(Carry& c) {
        OpenFile sd(saveDat_, O_RDWR | O_CREAT), sb(saveBin_, O_RDWR | O_CREAT);
        QByteArray h = c.header;
        const qint64 at = sizeOf(sb.fd());
        qToLittleEndian<qint32>(qint32(at + 1), h.data() + kOffMsgPos);
        qToLittleEndian<qint32>(qint32(c.text.size()), h.data() + kOffMsgLength);
        if (sd.ok() && sb.ok() && (c.text.isEmpty() || writeAt(sb.fd(), c.text.constData(), c.text.size(), at)) &&
            writeAt(sd.fd(), h.constData(), kHeaderLength, sizeOf(sd.fd()))) {
            ++out_.saved;
            if (c.text.size() != msgLength(c.header))
                failed(QStringLiteral("A message appended during the pack had an incomplete text"));
        } else {
            failed(QStringLiteral("Cannot save a late message beside the base: ") + sysError());
        }
    }

    // Late text no header named: kept beside the base under a header of
    // its own, so that nothing of it is dropped.
    void saveUnnamed(qint64 unnamed) {
        for (const auto& [from, to] : oldClaimed_.gaps(tail_.oldTextSeen, sizeOf(tail_.oldBin))) {
            Carry c;
            c.header = QByteArray(kHeaderLength, '\0');
            qToLittleEndian<qint32>(qint32(to - from), c.header.data() + kOffMsgLength);
            c.text.resize(to - from);
            if (readAt(tail_.oldBin, c.text.data(), c.text.size(), from)) save(c);
        }
        failed(QString::number(unnamed) +
               QStringLiteral(" byte(s) of text appended during the pack were named by no header; saved beside the base"));
    }

    const BaseFiles& f_;
    const PackTail& tail_;
    CarryResult& out_;
    QString saveDat_, saveBin_;
    int dat_ = -1, datAppend_ = -1, bin_ = -1, binAppend_ = -1;
    qint64 oldNext_ = 0, newNext_ = 0;
    Stretches oldClaimed_;           // late texts of the old text file some header names
    QSet<qint64> oldChain_, newChain_;  // where a next text of each file may start
    std::vector<std::pair<qint64, QByteArray>> pending_;
    QHash<qint64, QByteArray> ownRecords_;  // records the carry appended to the new header file
    std::vector<Carry> carried_;
    qint64 stuckIndex_ = -1;
    QElapsedTimer stuck_;
};

}  // namespace

CarryResult carryLateAppends(const BaseFiles& f, const PackTail& tail) {
    CarryResult out;
    Carrier carrier(f, tail, out);
    if (carrier.open()) carrier.run();
    return out;
}

}  // namespace mb
