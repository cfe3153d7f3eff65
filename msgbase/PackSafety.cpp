#include "msgbase/PackSafety.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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
constexpr int kQuietMs = 150;      // the files quiet this long: no message is under way
constexpr int kWatchMs = 3000;     // the longest watch after the commit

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

// Waits a moment for a text that a writer outside our lock is still writing.
bool textWhole(int fd, qint64 pos, qint64 len) {
    if (pos < 1 || len <= 0) return true;
    QElapsedTimer waited;
    waited.start();
    while (sizeOf(fd) < pos - 1 + len) {
        if (waited.elapsed() >= kTextWaitMs) return false;
        QThread::msleep(10);
    }
    return true;
}

// A late message: its header image, where it is, and where its text lies.
struct Late {
    QByteArray header;
    qint64 newIndex = -1;  // its record in the new header file; -1: still to append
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
            out.busy << name;
            continue;
        }
        if (recoverBase(f, why))
            out.recovered << name;
        else
            out.failed << name + QStringLiteral(": ") + why;
    }
    return out;
}

// Brings each late message into the new base, or saves it beside it.
static void carryOrSave(const BaseFiles& f, const PackTail& tail, int newDatFd, int newBinFd, QList<Late>& late, CarryResult& out) {
    auto failed = [&out](const QString& why) {
        if (!out.errors.contains(why)) out.errors << why;
    };
    QString saveDatPath = f.dat, saveBinPath = f.dat;
    saveDatPath.replace(saveDatPath.size() - 3, 3, QStringLiteral("ADD"));
    saveBinPath.replace(saveBinPath.size() - 3, 3, QStringLiteral("ADB"));
    for (Late& m : late) {
        char* hd = m.header.data();
        const qint64 pos = qFromLittleEndian<qint32>(hd + kOffMsgPos);
        const qint64 len = qFromLittleEndian<qint32>(hd + kOffMsgLength);
        const bool whole = textWhole(tail.oldBin, pos, len);
        QByteArray text;
        if (pos >= 1 && len > 0) {
            const qint64 have = std::clamp(sizeOf(tail.oldBin) - (pos - 1), qint64(0), len);
            text.resize(have);
            if (have > 0 && !readAt(tail.oldBin, text.data(), have, pos - 1)) text.clear();
        }
        if (whole && text.size() == (len > 0 && pos >= 1 ? len : 0)) {
            // Into the new base: the text at the end of the text file, the
            // header after the others (or mended where the writer put it).
            const qint64 at = sizeOf(newBinFd);
            if (!text.isEmpty() && !writeAt(newBinFd, text.constData(), text.size(), at)) {
                failed(QStringLiteral("Cannot carry a late message into ") + QFileInfo(f.bin).fileName() + QStringLiteral(": ") + sysError());
            } else {
                if (!text.isEmpty()) qToLittleEndian<qint32>(qint32(at + 1), hd + kOffMsgPos);
                const qint64 index = m.newIndex >= 0 ? m.newIndex : sizeOf(newDatFd) / kHeaderLength;
                if (writeAt(newDatFd, hd, kHeaderLength, index * kHeaderLength)) {
                    ++out.carried;
                    continue;
                }
                failed(QStringLiteral("Cannot carry a late message into ") + QFileInfo(f.dat).fileName() + QStringLiteral(": ") + sysError());
            }
        }
        // Saved beside the base with what there is of its text.
        OpenFile sd(saveDatPath, O_RDWR | O_CREAT), sb(saveBinPath, O_RDWR | O_CREAT);
        const qint64 at = sizeOf(sb.fd());
        qToLittleEndian<qint32>(qint32(at + 1), hd + kOffMsgPos);
        qToLittleEndian<qint32>(qint32(text.size()), hd + kOffMsgLength);
        if (sd.ok() && sb.ok() && (text.isEmpty() || writeAt(sb.fd(), text.constData(), text.size(), at)) &&
            writeAt(sd.fd(), hd, kHeaderLength, sizeOf(sd.fd()))) {
            ++out.saved;
            if (!whole) failed(QStringLiteral("A message appended during the pack had an incomplete text"));
        } else {
            failed(QStringLiteral("Cannot save a late message beside the base: ") + sysError());
        }
    }
    if (out.saved > 0)
        failed(QString::number(out.saved) + QStringLiteral(" message(s) appended during the pack saved in ") +
               QFileInfo(saveDatPath).fileName() + QStringLiteral(" and ") + QFileInfo(saveBinPath).fileName());
}

CarryResult carryLateAppends(const BaseFiles& f, const PackTail& tail) {
    CarryResult out;
    auto failed = [&out](const QString& why) {
        if (!out.errors.contains(why)) out.errors << why;
    };
    OpenFile newDat(f.dat, O_RDWR);
    OpenFile newBin(f.bin, O_RDWR | O_CREAT);
    if (!newDat.ok() || !newBin.ok()) {
        failed(QStringLiteral("Cannot open the packed base: ") + sysError());
        return out;
    }

    // A writer that opened a file before a rename finishes its message in
    // the old one, and may put the header into the new header file a moment
    // later: the files are watched until they have been quiet for a while.
    qint64 oldNext = tail.oldHeadersSeen, newNext = tail.newHeaders;
    QSet<qint64> oldStarts{tail.oldTextSeen};
    QElapsedTimer quiet, overall;
    quiet.start();
    overall.start();
    for (;;) {
        QList<Late> late;
        QByteArray h(kHeaderLength, '\0');
        // Appended to the old header file after the last look.
        for (; (oldNext + 1) * kHeaderLength <= sizeOf(tail.oldDat); ++oldNext) {
            if (!readAt(tail.oldDat, h.data(), kHeaderLength, oldNext * kHeaderLength)) break;
            late << Late{h, -1};
            const qint64 pos = qFromLittleEndian<qint32>(h.constData() + kOffMsgPos);
            const qint64 len = qFromLittleEndian<qint32>(h.constData() + kOffMsgLength);
            if (pos >= 1 && len > 0) oldStarts.insert(pos - 1 + len);
        }
        // Put into the new header file by a writer that had put its text into
        // the old text file: the text lies beyond what the pack saw there, and
        // not in what was appended to the new text file.
        for (; (newNext + 1) * kHeaderLength <= sizeOf(newDat.fd()); ++newNext) {
            if (!readAt(newDat.fd(), h.data(), kHeaderLength, newNext * kHeaderLength)) break;
            const qint64 pos = qFromLittleEndian<qint32>(h.constData() + kOffMsgPos);
            const qint64 len = qFromLittleEndian<qint32>(h.constData() + kOffMsgLength);
            if (pos < 1 || len <= 0) continue;
            // Texts appended to a file lie end to end: a text of the old
            // file starts where the last look ended or where another late
            // text of it ends.
            const bool inOld = oldStarts.contains(pos - 1) && pos - 1 + len <= sizeOf(tail.oldBin);
            const bool inNew = pos - 1 >= tail.newTextEnd && pos - 1 + len <= sizeOf(newBin.fd());
            if (inOld || (!inNew && pos - 1 >= tail.oldTextSeen)) {
                late << Late{h, newNext};
                oldStarts.insert(pos - 1 + len);
            }
        }
        if (late.isEmpty()) {
            if (quiet.elapsed() >= kQuietMs || overall.elapsed() >= kWatchMs) break;
            QThread::msleep(5);
            continue;
        }
        quiet.restart();
        // The headers appended for them are looked at again and found in
        // the new text file.
        carryOrSave(f, tail, newDat.fd(), newBin.fd(), late, out);
    }
    return out;
}


}  // namespace mb
