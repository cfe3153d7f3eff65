#include "msgbase/BaseStore.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/posix/AtomicFile.h"
#include "shared/Globals.h"

namespace mb {
namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool isFile(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

// A file we may not change is not removed either (plat::posix::mayChange).
bool removeIfFile(const QString& host, QString& error) {
    if (!isFile(host)) return true;
    int why = 0;
    if (plat::posix::removeFile(QFile::encodeName(host).toStdString(), why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot remove"), QFileInfo(host).fileName(), plat::systemReason(why));
    return false;
}

// Renames `from` over `to` when `from` is there.
bool moveOver(const QString& from, const QString& to, QString& error) {
    QString why;
    if (!isFile(from) || plat::renameFile(from, to, why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot replace"), QFileInfo(to).fileName(), why);
    return false;
}

}  // namespace

bool BaseReading::open(const QString& base, File file, QString& error) {
    files_ = baseFiles(base);
    const QString& host = file == File::Headers ? files_.dat : files_.bin;
    missing_ = !isFile(host);
    if (missing_) return false;
    QString ignored;
    lock_.lock(base, plat::LockFile::Mode::Shared, ignored);
    fd_.reset(::open(io::native(host).constData(), O_RDONLY | O_CLOEXEC));
    if (fd_.valid()) return true;
    error = plat::fileFault(QStringLiteral("Cannot read"), host, sysError());
    return false;
}

QString baseName(const QString& base) { return base.trimmed().toUpper(); }

QString headerFile(const QString& base) { return dataFile(BoardDir::Db, baseName(base) + QStringLiteral(".DAT")); }

BaseFiles baseFiles(const QString& base) {
    const QString name = baseName(base);
    BaseFiles f;
    f.dat = plat::hostPath(dataFile(BoardDir::Db, name + QStringLiteral(".DAT")));
    if (f.dat.isEmpty() || name.isEmpty()) return {};
    // The others lie in the header file's folder.
    const QString last = name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
    QStringList names;
    for (const char* ext : {".BIN", ".QSC", ".LCK", ".PKD", ".PKB", ".PKQ"}) names << last + QLatin1String(ext);
    const QStringList host = plat::hostPathsIn(QFileInfo(f.dat).path(), names);
    f.bin = host[0];
    f.qsc = host[1];
    f.lock = host[2];
    f.newDat = host[3];
    f.newBin = host[4];
    f.newQsc = host[5];
    return f;
}

bool hasLeftovers(const BaseFiles& f) { return isFile(f.newDat) || isFile(f.newBin) || isFile(f.newQsc); }

bool recoverBase(const BaseFiles& f, QString& error) {
    if (!hasLeftovers(f)) return true;
    if (isFile(f.newDat)) {
        // Never committed: the old base is still whole.
        if (!removeIfFile(f.newDat, error) || !removeIfFile(f.newBin, error) || !removeIfFile(f.newQsc, error))
            return false;
    } else {
        // Committed: the new headers are in place; bring their texts and
        // pointers after them.
        if (!moveOver(f.newBin, f.bin, error) || !moveOver(f.newQsc, f.qsc, error)) return false;
    }
    return true;
}

bool BaseLock::lock(const QString& base, plat::LockFile::Mode mode, QString& error, bool wait) {
    files_ = baseFiles(base);
    const BaseFiles& f = files_;
    if (!f.ok()) {
        error = QStringLiteral("Path not found: ") + headerFile(base);
        return false;
    }
    QString why;
    if (!lock_.lock(f.lock, mode, wait, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot lock"), QFileInfo(f.lock).fileName(), why);
        return false;
    }
    // A nested hold in this process may be inside a replacement of our own;
    // only the outermost hold looks for leftovers.
    if (!lock_.outermost() || !hasLeftovers(f)) return true;
    if (mode == plat::LockFile::Mode::Shared) {
        lock_.unlock();
        if (!lock_.lock(f.lock, plat::LockFile::Mode::Exclusive, wait, &why)) {
            error = plat::fileFault(QStringLiteral("Cannot lock"), QFileInfo(f.lock).fileName(), why);
            return false;
        }
    }
    if (!recoverBase(f, error)) {
        lock_.unlock();
        return false;
    }
    return true;
}

Opened openExclusive(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error, bool wait) {
    headers.close();
    if (!lock.lock(base, plat::LockFile::Mode::Exclusive, error, wait)) return Opened::NotLocked;
    headers.reset(io::Fd(lock.files().dat, flags).release());
    if (headers.valid()) return Opened::Yes;
    if (errno == ENOENT && !(flags & O_CREAT)) return Opened::Missing;
    // A header file the system marks (append-only, immutable) says so.
    QString refused;
    error = (flags & O_ACCMODE) != O_RDONLY && !plat::mayChange(lock.files().dat, refused)
                ? refused
                : plat::fileFault(QStringLiteral("Cannot open"), lock.files().dat, sysError());
    return Opened::Failed;
}

}  // namespace mb
