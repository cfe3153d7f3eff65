/*
 * Wraps the lower-level posix file calls for Qt paths and turns each refusal or failure into one
 * line that names the file in the board's form. The may-rules ask a posix rule and word its
 * refusal; the removals, renames, opens, copies and appends do the same around their own posix
 * call. KeptFile hard-links a file to its KEP temporary so that restore can rename it back, or
 * remove a file made where none stood. An own copy is made at its OWN mark and then linked to its
 * name, so removeOwnCopy removes a file only when it shares the mark's inode. writeFileAtomic
 * hands the bytes to posix::replaceFile and words the step that failed.
 */
#include "platform/AtomicFile.h"
#include "platform/KeptFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <functional>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/posix/AtomicFile.h"
#include "platform/OwnTemporary.h"

namespace plat {

namespace {

// The file is named as the board names it (C:\DAT\BBS.LOG), as every
// other failure names it.
QString refusalText(const QString& host, posix::Refusal refusal, int why) {
    // The two permission refusals word themselves; every other one starts with the system's reason
    // for `why`, e.g. "<reason>: C:\DAT\BBS.LOG is immutable".
    const QString hostPath = boardPath(host);
    const QString reason = systemReason(why) + QStringLiteral(": ");
    switch (refusal) {
    case posix::Refusal::ReadOnly: return QStringLiteral("Permission denied: ") + hostPath + QStringLiteral(" is read-only");
    case posix::Refusal::OwnerNoRights:
        return QStringLiteral("Permission denied: ") + hostPath + QStringLiteral(" may be neither read nor written by its owner");
    case posix::Refusal::AppendOnly: return reason + hostPath + QStringLiteral(" is append-only");
    case posix::Refusal::Immutable: return reason + hostPath + QStringLiteral(" is immutable");
    case posix::Refusal::FolderAppendOnly:
        return reason + hostPath + QStringLiteral(" lies in an append-only folder");
    case posix::Refusal::FolderImmutable: return reason + hostPath + QStringLiteral(" lies in an immutable folder");
    default: return reason + hostPath + QStringLiteral(" may not be written by this account");
    }
}

// The rule fills `why` with a system error number and answers None when the change may go ahead;
// any other answer becomes the error line.
bool judged(const QString& hostPath, QString& error, posix::Refusal (*rule)(const std::string&, int&)) {
    int why = 0;
    const posix::Refusal refusal = rule(QFile::encodeName(hostPath).toStdString(), why);
    if (refusal == posix::Refusal::None) return true;
    error = refusalText(hostPath, refusal, why);
    return false;
}

}  // namespace

bool mayChange(const QString& hostPath, QString& error) { return judged(hostPath, error, posix::mayChange); }

bool mayAppend(const QString& hostPath, QString& error) { return judged(hostPath, error, posix::mayAppend); }

bool mayReplace(const QString& hostPath, QString& error) { return judged(hostPath, error, posix::mayReplace); }

// The name is built on the path's bytes in the local file encoding, with `word` ("KEP", "OWN")
// telling whose temporary it is, and decoded back.
QString temporaryPath(const QString& hostPath, const QString& word) {
    return QFile::decodeName(
        QByteArray::fromStdString(posix::temporaryName(QFile::encodeName(hostPath).toStdString(), word.toStdString())));
}

bool isOwnTemporary(const QString& name, const QString& of) {
    const std::string n = QFile::encodeName(name).toStdString(), o = QFile::encodeName(of).toStdString();
    return posix::isOwnTemporary(n, o);
}

bool isReplacementTemporary(const QString& name) {
    return posix::isReplacementTemporary(QFile::encodeName(name).toStdString());
}

QString KeptFile::keptName(const QString& hostPath) { return temporaryPath(hostPath, QStringLiteral("KEP")); }

// release comes first, so a file kept before loses its KEP temporary before this one is kept.
bool KeptFile::keep(const QString& hostPath, QString& error) {
    release();
    host_ = hostPath;
    const QString kept = keptName(hostPath);
    // Whatever stands at the kept name goes first: a folder there, or one
    // that cannot be looked at, is refused by the removal with its reason.
    if (!pathState(kept).missing() && !removeTemporary(kept, error)) return false;
    // lstat looks at the path itself, not where a link leads; a file that is not there is noted as
    // missing, and restore then removes whatever was made in its place.
    struct stat st {};
    if (::lstat(QFile::encodeName(hostPath).constData(), &st) != 0) {
        if (errno != ENOENT) {
            error = plat::fileFault(QStringLiteral("Cannot read"), hostPath, systemReason(errno));
            return false;
        }
        missing_ = true;
        return true;
    }
    // A hard link, not a copy: the kept name holds the same inode, so the old contents survive
    // when the file's name is later given to a new one.
    if (::link(QFile::encodeName(hostPath).constData(), QFile::encodeName(kept).constData()) != 0) {
        error = fileFault(QStringLiteral("Cannot keep"), hostPath, systemReason(errno));
        return false;
    }
    kept_ = true;
    return true;
}

// One rename puts the kept inode back over the file's name; on failure both names appear in the
// error, so the sysop can find the kept copy.
bool KeptFile::restore(QString& error) {
    if (missing_) {
        missing_ = false;
        return removeFile(host_, error);
    }
    if (!kept_) return true;
    QString why;
    if (!renameFile(keptName(host_), host_, why)) {
        error = QStringLiteral("Cannot put back ") + boardPath(host_) + QStringLiteral(" (kept as ") +
                boardPath(keptName(host_)) + QStringLiteral("): ") + why;
        return false;
    }
    kept_ = false;
    return true;
}

// The kept temporary is removed and the failure ignored; after release, restore does nothing.
void KeptFile::release() {
    QString why;
    if (kept_) removeTemporary(keptName(host_), why);
    kept_ = false;
    missing_ = false;
}

// Unlike the rest, the reason here is the bare strerror text for `why`.
bool mayCreateIn(const QString& dir, QString& error) {
    int why = 0;
    if (posix::mayCreateIn(QFile::encodeName(dir).toStdString(), why)) return true;
    const QString shown = boardPath(dir);
    error = QString::fromLocal8Bit(std::strerror(why)) + QStringLiteral(": no file may be made or moved in ") + shown;
    return false;
}

// An empty path is refused before any call to the system.
bool removeFile(const QString& hostPath, QString& error) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    int why = 0;
    posix::Refusal refusal = posix::Refusal::None;
    if (posix::removeFile(QFile::encodeName(hostPath).toStdString(), why, &refusal)) return true;
    error = refusal != posix::Refusal::None
                ? refusalText(hostPath, refusal, why)
                : fileFault(QStringLiteral("Cannot remove"), hostPath, systemReason(why));
    return false;
}

// answer records the outcome in `how` and turns it into the result: true only when the temporary
// is gone; held, not-a-file and failed all give false with their line.
bool removeTemporary(const QString& hostPath, QString& error, TemporaryRemoval* how) {
    auto answer = [how](TemporaryRemoval a) {
        if (how) *how = a;
        return a == TemporaryRemoval::Gone;
    };
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return answer(TemporaryRemoval::Failed);
    }
    int why = 0;
    posix::Refusal refusal = posix::Refusal::None;
    switch (posix::removeTemporary(QFile::encodeName(hostPath).toStdString(), why, &refusal)) {
    case posix::TemporaryRemoval::Gone: return answer(TemporaryRemoval::Gone);
    case posix::TemporaryRemoval::Held:
        error = fileFault(QStringLiteral("Cannot remove"), hostPath, QStringLiteral("a running program holds it"));
        return answer(TemporaryRemoval::Held);
    case posix::TemporaryRemoval::NotAFile:
        error = fileFault(QStringLiteral("Cannot remove"), hostPath, QStringLiteral("it is no file of ours"));
        return answer(TemporaryRemoval::NotAFile);
    case posix::TemporaryRemoval::Failed: break;
    }
    error = refusal != posix::Refusal::None ? refusalText(hostPath, refusal, why)
                                            : fileFault(QStringLiteral("Cannot remove"), hostPath, systemReason(why));
    return answer(TemporaryRemoval::Failed);
}

// A link at the name is removed as itself through removeLinkAt, never through what it leads to;
// anything else, an empty path included, goes through removeTemporary.
bool removeOwnTemporary(const QString& hostPath, QString& error) {
    if (hostPath.isEmpty() || !QFileInfo(hostPath).isSymLink()) return removeTemporary(hostPath, error);
    int why = 0;
    if (posix::removeLinkAt(QFile::encodeName(hostPath).toStdString(), why)) return true;
    error = fileFault(QStringLiteral("Cannot remove"), hostPath, systemReason(why));
    return false;
}

// The bytes are written in full and synced before the close; a failure takes the temporary away,
// so no half-written file stays.
bool writeOwnTemporary(const QString& hostPath, const QByteArray& bytes, QString& error) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const std::string host = QFile::encodeName(hostPath).toStdString();
    const int fd = posix::makeOwnFile(host);
    if (fd < 0) {
        error = fileFault(QStringLiteral("Cannot create"), hostPath, systemReason(errno));
        return false;
    }
    bool ok = posix::writeFull(fd, bytes.constData(), size_t(bytes.size())) && ::fsync(fd) == 0;
    // errno is taken before close can overwrite it; a close failure counts only when everything
    // before it succeeded.
    int why = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (ok) return true;
    posix::discardTemporary(host);
    error = fileFault(QStringLiteral("Cannot write"), hostPath, systemReason(why));
    return false;
}

// A folder that is gone, not empty, or not a folder is left as it stands and counts as done; only
// a refusal or another system error fails.
bool removeEmptyFolder(const QString& dir, QString& error) {
    if (dir.isEmpty()) {
        error = QStringLiteral("No folder name");
        return false;
    }
    int why = 0;
    posix::Refusal refusal = posix::Refusal::None;
    if (posix::removeEmptyFolder(QFile::encodeName(dir).toStdString(), why, &refusal)) return true;
    // Gone already, holding something that is not ours to judge, or no
    // folder at all (a file or a link in its place, never followed): it
    // stays.
    if (refusal == posix::Refusal::None && (why == ENOENT || why == ENOTEMPTY || why == EEXIST || why == ENOTDIR))
        return true;
    error = refusal != posix::Refusal::None ? refusalText(dir, refusal, why)
                                            : fileFault(QStringLiteral("Cannot remove"), dir, systemReason(why));
    return false;
}

// Each name is put to mayReplace in turn, so the error names the one refused; a refusal met by the
// rename itself is worded for `to`.
bool renameFile(const QString& from, const QString& to, QString& error) {
    if (from.isEmpty() || to.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    // Which of the two was refused: the rule is asked for each in turn.
    if (!mayReplace(from, error) || !mayReplace(to, error)) return false;
    int why = 0;
    posix::Refusal refusal = posix::Refusal::None;
    if (posix::renameFile(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), why, &refusal))
        return true;
    error = refusal != posix::Refusal::None
                ? refusalText(to, refusal, why)
                : fileFault(QStringLiteral("Cannot rename"), boardPath(from) + QStringLiteral(" to ") + boardPath(to),
                            systemReason(why));
    return false;
}

// O_CLOEXEC is always added, so no descriptor opened here passes to a started program.
int openFile(const QString& hostPath, int flags, int mode) {
    return posix::openFile(QFile::encodeName(hostPath).toStdString(), flags | O_CLOEXEC, mode_t(mode));
}

// A QFile with no name keeps QFile's own open; otherwise the mode is turned into open flags, e.g.
// WriteOnly gives O_WRONLY|O_TRUNC|O_CREAT, ReadWrite gives O_RDWR|O_CREAT without truncation,
// WriteOnly|Append gives O_WRONLY|O_APPEND|O_CREAT, NewOnly adds O_CREAT|O_EXCL, and ExistingOnly
// drops O_CREAT.
bool openFile(QFile& file, QIODevice::OpenMode mode, QString* why) {
    if (file.fileName().isEmpty()) return file.open(mode);
    // The flags QFile would give the system, the open then made by the rule
    // (nothing waited on, a plain file only) and handed to the QFile.
    const bool reads = (mode & QIODevice::ReadOnly) != 0, writes = (mode & QIODevice::WriteOnly) != 0;
    const bool creates = writes && !(mode & QIODevice::ExistingOnly), only = (mode & QIODevice::NewOnly) != 0;
    const bool append = (mode & QIODevice::Append) != 0;
    int flags = (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY) | (append ? O_APPEND : 0);
    if ((mode & QIODevice::Truncate) || (writes && !reads && !only && !append)) flags |= O_TRUNC;
    const int fd = openFile(file.fileName(), flags | (creates || only ? O_CREAT : 0) | (only ? O_EXCL : 0));
    if (fd >= 0) {
        // The QFile is told to close the descriptor itself; when it will not take it, the
        // descriptor is closed here and QFile's reason is passed on.
        if (file.open(fd, mode, QFileDevice::AutoCloseHandle)) return true;
        ::close(fd);
        if (why) *why = file.errorString();
        return false;
    }
    // errno is saved before systemReason runs.
    const int error = errno;
    if (why) *why = systemReason(error);
    return false;
}

// The path is cleaned (duplicate separators, "." and "..") before its bytes go to the system.
bool makeFolder(const QString& dir, bool parents) {
    return posix::makeFolder(QFile::encodeName(QDir::cleanPath(dir)).toStdString(), parents);
}

bool makeSysopsFolder(const QString& dir) {
    return posix::makeSysopsFolder(QFile::encodeName(QDir::cleanPath(dir)).toStdString());
}

namespace {

// Copies `from` into the file `make` creates at `to` (a descriptor, or -1
// with errno). A copy that fails leaves nothing at `to`.
bool copyInto(const QString& from, const QString& to, const std::function<int()>& make, QString& error) {
    // Read in 64 KiB pieces; a read cut by a signal (EINTR) is tried again, and any other read or
    // write failure ends the loop with ok false.
    const int in = openFile(from, O_RDONLY);
    if (in < 0) {
        error = plat::fileFault(QStringLiteral("Cannot read"), from, systemReason(errno));
        return false;
    }
    const int out = make();
    bool ok = out >= 0;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        ok = posix::writeFull(out, buf, size_t(n));
    }
    // errno is kept before the closes change it; a failed close of `out` fails the copy only when
    // nothing failed earlier.
    const int why = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok) ok = false;
    if (ok) return true;
    // Only a file `make` actually created is discarded; errno is set back to the first failure's
    // code for the caller.
    if (out >= 0) posix::discardTemporary(QFile::encodeName(to).toStdString());
    error = fileFault(QStringLiteral("Cannot copy"), boardPath(from) + QStringLiteral(" to ") + boardPath(to), systemReason(why));
    errno = why;
    return false;
}

}  // namespace

// O_EXCL: a file already at `to` fails the copy and is never written over.
bool copyToNewFile(const QString& from, const QString& to, QString& error) {
    return copyInto(from, to, [&] { return openFile(to, O_WRONLY | O_CREAT | O_EXCL); }, error);
}

QString ownCopyMark(const QString& hostPath) { return temporaryPath(hostPath, QStringLiteral("OWN")); }

// The data goes to the mark first, and only then is `to` linked to it; link fails when `to`
// already exists, so nothing there is replaced, and both names then share one inode.
bool copyToOwnCopy(const QString& from, const QString& to, QString& error) {
    const QString mark = ownCopyMark(to);
    // A mark with no copy is what a killed copy left: it is made anew
    // (what stands at its name goes, a link as itself).
    if (!copyInto(from, mark, [&] { return posix::makeOwnFile(QFile::encodeName(mark).toStdString()); }, error))
        return false;
    // When the link fails, the mark just made is removed, so a failed copy leaves neither name.
    if (::link(QFile::encodeName(mark).constData(), QFile::encodeName(to).constData()) == 0) return true;
    const int why = errno;
    QString ignored;
    removeTemporary(mark, ignored);
    error = fileFault(QStringLiteral("Cannot create"), to, systemReason(why));
    errno = why;
    return false;
}

namespace {

// Both names must be regular files on the same device with the same inode; lstat keeps a link from
// counting as the file it leads to.
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::lstat(QFile::encodeName(a).constData(), &sa) == 0 && ::lstat(QFile::encodeName(b).constData(), &sb) == 0 &&
           S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// `to` is removed only when it is the very file the mark holds; another file of that name stays
// and `stayed` says so. A mark with no copy, left when a run was killed between the copy and the
// link, is removed alone.
bool removeOwnCopy(const QString& to, QString& error, bool* stayed) {
    if (stayed) *stayed = false;
    const QString mark = ownCopyMark(to);
    if (!pathState(to).missing() || QFileInfo(to).isSymLink()) {
        if (sameFile(to, mark)) {
            if (!removeFile(to, error)) return false;
        } else if (stayed) {
            *stayed = true;
        }
    }
    return pathState(mark).missing() || removeTemporary(mark, error);
}

// The copy is kept and only its mark goes, so it is no longer taken for one to take back.
bool releaseOwnCopy(const QString& to, QString& error) {
    const QString mark = ownCopyMark(to);
    return pathState(mark).missing() || removeTemporary(mark, error);
}

namespace {

// Own files skip the mayAppend rule; appendWhole writes the bytes in one piece, creating the file
// and syncing it as asked.
bool appendTo(const QString& hostPath, const QByteArray& bytes, QString& error, bool create, bool sync, bool own) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    if (!own && !mayAppend(hostPath, error)) return false;
    if (posix::appendWhole(QFile::encodeName(hostPath).toStdString(),
                           std::string_view(bytes.constData(), size_t(bytes.size())), create, sync, own))
        return true;
    error = plat::fileFault(QStringLiteral("Cannot write"), hostPath, systemReason(errno));
    return false;
}

}  // namespace

bool appendToFile(const QString& hostPath, const QByteArray& bytes, QString& error, bool create, bool sync) {
    return appendTo(hostPath, bytes, error, create, sync, false);
}

// Creates the file when it is missing, with no sync and no rule asked.
bool appendToOwnFile(const QString& hostPath, const QByteArray& bytes, QString& error) {
    return appendTo(hostPath, bytes, error, true, false, true);
}

bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options) {
    if (hostPath.isEmpty()) {
        error = QStringLiteral("No file name");
        return false;
    }
    const QFileInfo given(hostPath);
    // A link is followed, so its target is replaced and the link stays, unless ownName has the
    // path itself replaced.
    const QString target = given.isSymLink() && !options.ownName ? given.symLinkTarget() : given.absoluteFilePath();
    const QFileInfo fi(target);
    if (!options.ownName) {
        // A sysop's file is replaced only where a file of his is, or none:
        // a link to nothing is never written through (nothing is made where
        // it leads), and a channel or a device in the file's place is no
        // file of his to put one over.
        struct stat st {};
        // stat follows links: a link to nothing gives ELOOP, a folder gives EISDIR, and a channel
        // or device gives kNotAPlainFile, all before anything is written.
        const bool there = ::stat(QFile::encodeName(hostPath).constData(), &st) == 0;
        const int refused = given.isSymLink() && !there ? ELOOP
                            : there && S_ISDIR(st.st_mode) ? EISDIR
                            : there && !S_ISREG(st.st_mode) ? posix::kNotAPlainFile
                                                            : 0;
        if (refused != 0) {
            error = fileFault(QStringLiteral("Cannot write"), hostPath, systemReason(refused));
            return false;
        }
    }
    posix::ReplaceOptions replace;
    replace.sysopsOnly = options.sysopsOnly;
    replace.sync = options.sync;
    if (options.tempPath) replace.tempPath = QFile::encodeName(*options.tempPath).toStdString();
    if (options.modeOf) replace.modeOf = QFile::encodeName(*options.modeOf).toStdString();
    int why = 0;
    posix::ReplaceStep step = posix::ReplaceStep::None;
    posix::Refusal refusal = posix::Refusal::None;
    std::string left;
    if (posix::replaceFile(QFile::encodeName(target).toStdString(),
                           std::string_view(bytes.constData(), size_t(bytes.size())), replace, why, step, &refusal,
                           &left))
        return true;
    const QString reason = systemReason(why);
    // The step that failed picks the wording: the owner and group kept, the temporary made (at
    // tempPath, or in the target's folder), or the bytes written; any other step is "Cannot
    // replace".
    switch (step) {
    case posix::ReplaceStep::Refused: error = refusalText(target, refusal, why); return false;
    case posix::ReplaceStep::Owner:
        error = fileFault(QStringLiteral("Cannot keep the owner and group of"), target, reason);
        break;
    case posix::ReplaceStep::Create:
        error = options.tempPath ? fileFault(QStringLiteral("Cannot create"), *options.tempPath, reason)
                                 : fileFault(QStringLiteral("Cannot create a file in"), fi.absolutePath(), reason);
        break;
    case posix::ReplaceStep::Write:
        error = fileFault(QStringLiteral("Cannot write"), options.tempPath ? *options.tempPath : target, reason);
        break;
    default: error = fileFault(QStringLiteral("Cannot replace"), target, reason); break;
    }
    // A temporary the replace could not remove is named, so the sysop can find it.
    if (!left.empty())
        error += QStringLiteral("; the temporary file ") + boardPath(QFile::decodeName(QByteArray::fromStdString(left))) +
                 QStringLiteral(" could not be removed and was emptied");
    return false;
}

}  // namespace plat
