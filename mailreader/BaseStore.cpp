/*
 * Finds and repairs a message base's files and takes the lock that guards them. baseFiles turns a
 * base name into host paths for the headers (.DAT), texts (.BIN), pointers (.QSC) and lock (.LCK),
 * plus the pending replacements .PKD, .PKB and .PKQ. BaseLock::lock takes the lock first and then
 * calls recoverBase, so leftovers from a replacement that stopped halfway are only handled under
 * an exclusive hold. recoverBase uses the .PKD file as the commit marker: while it exists the old
 * base is whole and the pending files are discarded; once it is gone the texts and pointers are
 * brought forward to match the new headers.
 */
#include "mailreader/BaseStore.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/DosPath.h"
#include "shared/Globals.h"

namespace mb {
namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool isFile(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

// A file that is not there counts as removed, so recovery can run again over steps that already
// finished.
bool removeIfFile(const QString& host, QString& error) {
    if (!isFile(host)) return true;
    if (::unlink(QFile::encodeName(host).constData()) == 0) return true;
    error = QStringLiteral("Cannot remove ") + QFileInfo(host).fileName() + QStringLiteral(": ") + sysError();
    return false;
}

// Writes the saved pointers of users 1..n over the first n records of the
// pointer file, in place: records beyond them, and other writers' files,
// stay as they are.
bool applyPointers(const BaseFiles& f, QString& error) {
    QFile in(f.newQsc);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot read ") + QFileInfo(f.newQsc).fileName();
        return false;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    // There is no O_TRUNC, so the pointer file keeps its length and every byte past the pending
    // data; it is created if it is missing.
    const int fd = ::open(QFile::encodeName(f.qsc).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = QStringLiteral("Cannot open ") + QFileInfo(f.qsc).fileName() + QStringLiteral(": ") + sysError();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        // Writes at offset `done`, so a short write carries on from where it stopped. EINTR is
        // retried, and a write of zero bytes counts as a failure so the loop cannot spin.
        const ssize_t w = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            error = QStringLiteral("Cannot write ") + QFileInfo(f.qsc).fileName() + QStringLiteral(": ") + sysError();
            ::close(fd);
            return false;
        }
        done += w;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        error = QStringLiteral("Cannot flush ") + QFileInfo(f.qsc).fileName();
        return false;
    }
    // The pending file is deleted only after fsync succeeds. If anything fails before that, it
    // stays, and the next recovery writes it again.
    return removeIfFile(f.newQsc, error);
}

}  // namespace

QString baseName(const QString& base) { return base.trimmed().toUpper(); }

QString headerFile(const QString& base) { return dataFile(BoardDir::Db, baseName(base) + QStringLiteral(".DAT")); }
QString textFile(const QString& base) { return dataFile(BoardDir::Db, baseName(base) + QStringLiteral(".BIN")); }
QString pointerFile(const QString& base) { return dataFile(BoardDir::Db, baseName(base) + QStringLiteral(".QSC")); }

BaseFiles baseFiles(const QString& base) {
    const QString name = baseName(base);
    auto host = [&](const char* ext) {
        return plat::hostPath(dataFile(BoardDir::Db, name + QLatin1String(ext)));
    };
    BaseFiles f;
    f.dat = host(".DAT");
    // An empty name, or a path that hostPath cannot map, gives a default BaseFiles; lock() rejects
    // it through ok().
    if (f.dat.isEmpty() || name.isEmpty()) return {};
    f.bin = host(".BIN");
    f.qsc = host(".QSC");
    f.lock = host(".LCK");
    f.newDat = host(".PKD");
    f.newBin = host(".PKB");
    f.newQsc = host(".PKQ");
    return f;
}

bool hasLeftovers(const BaseFiles& f) { return isFile(f.newDat) || isFile(f.newBin) || isFile(f.newQsc); }

bool syncPath(const QString& hostPath, bool directory) {
    const int fd = ::open(QFile::encodeName(hostPath).constData(),
                          (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool recoverBase(const BaseFiles& f, QString& error) {
    if (!hasLeftovers(f)) return true;
    // .PKD still present means the new headers were never renamed into place, so all three pending
    // files are dropped.
    if (isFile(f.newDat)) {
        // Never committed: the old base is still whole.
        if (!removeIfFile(f.newDat, error) || !removeIfFile(f.newBin, error) || !removeIfFile(f.newQsc, error))
            return false;
    } else {
        // Committed: the new headers are in place; bring their texts and
        // pointers after them.
        if (isFile(f.newBin) &&
            std::rename(QFile::encodeName(f.newBin).constData(), QFile::encodeName(f.bin).constData()) != 0) {
            error = QStringLiteral("Cannot replace ") + QFileInfo(f.bin).fileName() + QStringLiteral(": ") + sysError();
            return false;
        }
        // Texts are moved before pointers. Each step removes its own leftover, so after a failure
        // a rerun resumes at that step: with .PKB already renamed, only the pointers remain to
        // apply.
        if (isFile(f.newQsc) && !applyPointers(f, error)) return false;
    }
    // Makes the renames and removals in the data folder durable; a failed directory sync does not
    // fail the recovery.
    syncPath(QFileInfo(f.dat).path(), true);
    return true;
}

bool BaseLock::lock(const QString& base, plat::LockFile::Mode mode, QString& error) {
    const BaseFiles f = baseFiles(base);
    if (!f.ok()) {
        error = QStringLiteral("Path not found: ") + headerFile(base);
        return false;
    }
    QString why;
    if (!lock_.lock(f.lock, mode, true, &why)) {
        error = QStringLiteral("Cannot lock ") + QFileInfo(f.lock).fileName() + QStringLiteral(": ") + why;
        return false;
    }
    // A nested hold in this process may be inside a replacement of our own;
    // only the outermost hold looks for leftovers.
    if (!lock_.outermost() || !hasLeftovers(f)) return true;
    // Recovery needs sole use, so a shared hold is released and taken again as exclusive. The
    // caller then keeps the exclusive hold even though it asked for shared.
    if (mode == plat::LockFile::Mode::Shared) {
        lock_.unlock();
        if (!lock_.lock(f.lock, plat::LockFile::Mode::Exclusive, true, &why)) {
            error = QStringLiteral("Cannot lock ") + QFileInfo(f.lock).fileName() + QStringLiteral(": ") + why;
            return false;
        }
    }
    // On failure the lock is released, so a false return leaves the caller holding nothing.
    if (!recoverBase(f, error)) {
        lock_.unlock();
        return false;
    }
    return true;
}

}  // namespace mb
