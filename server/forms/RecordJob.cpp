#include "server/forms/RecordJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/FolderValue.h"
#include "platform/KeptFile.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/JobRecord.h"

namespace forms {

namespace {

const QString kProcedure = QStringLiteral("FinishRecordChange");
const QString kModule = QStringLiteral("modZELK32");
const ModuleLog logLine{kModule};
const QString kKind = QStringLiteral("RECORD");

QString cleanHost(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

// The board folder (the entry of SYSPATHS.CFG) that is the host folder `dir`.
std::optional<BoardDir> boardDirOf(const QString& dir) {
    const QString want = cleanHost(dir);
    for (BoardDir d : kBoardDirs) {
        const QString h = plat::hostPath(boardDir(d));
        if (!h.isEmpty() && cleanHost(h) == want) return d;
    }
    return std::nullopt;
}

// Where the job of the record file `recordHost` keeps its record.
std::optional<jobrec::Place> placeOf(const QString& recordHost) {
    const std::optional<BoardDir> d = boardDirOf(QFileInfo(recordHost).absolutePath());
    if (!d) return std::nullopt;
    return jobrec::Place{*d, QFileInfo(recordHost).fileName() + QStringLiteral(".~zk32~JOB"), QStringLiteral("JBT")};
}

bool there(const QString& path, struct stat& st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

// The bytes of a file from `from` to its end, through one open.
bool tailOf(const QString& path, qint64 from, qint64& size, QByteArray& tail, QString& error) {
    QFile file(path);
    QString unread;
    if (!plat::openFile(file, QIODevice::ReadOnly, &unread)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), path, unread);
        return false;
    }
    size = file.size();
    tail.clear();
    if (from < size) {
        if (!file.seek(from)) {
            error = plat::fileFault(QStringLiteral("Cannot read"), path, file.errorString());
            return false;
        }
        tail = file.read(size - from);
        if (tail.size() != size - from) {
            error = plat::fileFault(QStringLiteral("Cannot read"), path, file.errorString());
            return false;
        }
    }
    return true;
}

// A file changed in place given back its old length and last bytes.
bool putTailBack(const QString& path, qint64 size, qint64 from, const QByteArray& tail, QString& error) {
    if (!plat::mayChange(path, error)) return false;
    const int fd = plat::openFile(path, O_WRONLY);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // gone already: nothing of ours in it
        error = plat::fileFault(QStringLiteral("Cannot put back"), path, plat::systemReason(errno));
        return false;
    }
    bool ok = true;
    qint64 done = 0;
    while (ok && done < tail.size()) {
        const ssize_t w = ::pwrite(fd, tail.constData() + done, size_t(tail.size() - done), off_t(from + done));
        if (w > 0)
            done += w;
        else if (!(w < 0 && errno == EINTR))
            ok = false;
    }
    ok = ok && ::ftruncate(fd, off_t(size)) == 0 && ::fsync(fd) == 0;
    const int why = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) error = plat::fileFault(QStringLiteral("Cannot put back"), path, plat::systemReason(why));
    return ok;
}

// What a record says to do, every name checked against the job's scope.
struct Steps {
    std::vector<jobrec::CheckedName> keep, none;
    bool tail = false;
    qint64 size = 0, from = 0;
    QByteArray tailBytes;
    bool stands = false;
};

// The `i`th name of `key`, in scope when it is the record file, a partner,
// or a side file its list claims; nullopt with `why` else.
std::optional<jobrec::CheckedName> scopedName(jobrec::Reader& r, const QString& key, int i, const QString& recordHost,
                                              const JobScope& scope, QString& why) {
    std::vector<jobrec::Scope> scopes;
    for (const QString& host : QStringList{recordHost} + scope.partners)
        if (const std::optional<BoardDir> d = boardDirOf(QFileInfo(host).absolutePath()))
            scopes.push_back(jobrec::Scope::file(
                *d, QString(),
                [leaf = QFileInfo(host).fileName()](const QString& l) { return l.compare(leaf, Qt::CaseInsensitive) == 0; },
                QStringLiteral("a file of this change")));
    for (const QString& dir : scope.sideDirs)
        if (const std::optional<BoardDir> d = boardDirOf(dir); d && scope.ownsName)
            scopes.push_back(jobrec::Scope::file(
                *d, QString(),
                [owns = scope.ownsName](const QString& leaf) {
                    // A side file, or one moved aside under a name of ours
                    // ("VOTE2.DAT.~zk32~HOLD").
                    if (owns(leaf)) return true;
                    const qsizetype at = leaf.indexOf(plat::temporaryPath(QString(), QString()));
                    return at > 0 && plat::isOwnTemporary(leaf) && owns(leaf.left(at));
                },
                QStringLiteral("a file of this change")));
    for (const jobrec::Scope& sc : scopes)
        if (std::optional<jobrec::CheckedName> n = r.name(key, sc, i)) return n;
    const std::optional<QString> raw = r.text(key, i);
    why = QStringLiteral("its %1 names %2, no file of this change").arg(key, raw ? plat::shownControls(*raw) : QString());
    return std::nullopt;
}

QString readSteps(jobrec::Reader& r, const QString& recordHost, const JobScope& scope, Steps& s) {
    QString why;
    for (const auto& [key, into] : {std::pair{QStringLiteral("KEEP"), &s.keep}, std::pair{QStringLiteral("NONE"), &s.none}})
        for (int i = 0; i < r.count(key); ++i) {
            std::optional<jobrec::CheckedName> n = scopedName(r, key, i, recordHost, scope, why);
            if (!n) return why;
            into->push_back(*n);
        }
    if (r.count(QStringLiteral("TAIL")) > 1) return QStringLiteral("it holds more than one TAIL");
    if (r.has(QStringLiteral("TAIL"))) {
        // Only the record file itself is changed in place: its old length,
        // where the change began, and the bytes from there.
        const QStringList f = r.text(QStringLiteral("TAIL")).value_or(QString()).split(QLatin1Char(' '));
        bool a = false, b = false;
        s.tail = true;
        s.size = f.value(0).toLongLong(&a);
        s.from = f.value(1).toLongLong(&b);
        const QByteArray hex = f.value(2).toLatin1();
        s.tailBytes = hex == "-" ? QByteArray() : QByteArray::fromHex(hex);
        if (f.size() != 3 || !a || !b || s.size < 0 || s.from < 0 || s.from > s.size ||
            (hex != "-" && s.tailBytes.toHex() != hex.toLower()) || s.tailBytes.size() != s.size - s.from)
            return QStringLiteral("its TAIL is not a length, a place and bytes");
    }
    s.stands = r.has(QStringLiteral("STANDS"));
    return {};
}

bool apply(const Steps& s, const QString& recordHost, bool undo, QString& error) {
    QStringList cannot;
    if (!undo) {
        for (const jobrec::CheckedName& k : s.keep) {
            QString why;
            if (!plat::removeTemporary(RecordJob::keptPath(k.host()), why)) cannot << why;
        }
        // A holding name of the step's that is still there (its removal
        // failed) goes with the job too.
        for (const jobrec::CheckedName& n : s.none) {
            if (!plat::isOwnTemporary(QFileInfo(n.host()).fileName())) continue;
            QString why;
            if (!plat::removeTemporary(n.host(), why)) cannot << why;
        }
        if (cannot.isEmpty()) return true;
        error = cannot.join(QStringLiteral("; "));
        return false;
    }
    for (const jobrec::CheckedName& k : s.keep) {
        // The kept file back in its place; where it is already (the same
        // file under both names) the kept name simply goes.
        QString why;
        const QString kept = RecordJob::keptPath(k.host());
        struct stat st {};
        if (!there(kept, st)) continue;  // put back by an earlier run of this undo
        if (!plat::renameFile(kept, k.host(), why) || !plat::removeTemporary(kept, why)) cannot << why;
    }
    for (const jobrec::CheckedName& n : s.none) {
        // What the job made (a file of the list, or a holding name of ours),
        // unless a running program holds it.
        QString why;
        if (!plat::removeTemporary(n.host(), why)) cannot << why;
    }
    if (s.tail) {
        QString why;
        if (!putTailBack(recordHost, s.size, s.from, s.tailBytes, why)) cannot << why;
    }
    if (cannot.isEmpty()) return true;
    error = cannot.join(QStringLiteral("; "));
    return false;
}

// The job's record read back and checked. Found::Whole with `s` filled;
// Refused with `why`; None; Unreadable with `why`.
jobrec::Found readJob(jobrec::Reader& r, const QString& recordHost, const JobScope& scope, Steps& s, QString& why) {
    const jobrec::Found found = r.read(kKind);
    if (found != jobrec::Found::Whole) {
        why = r.error();
        return found;
    }
    why = readSteps(r, recordHost, scope, s);
    return why.isEmpty() ? jobrec::Found::Whole : jobrec::Found::Refused;
}

}  // namespace

QString RecordJob::recordPath(const QString& recordHost) { return plat::temporaryPath(recordHost, QStringLiteral("JOB")); }

QString RecordJob::keptPath(const QString& hostPath) { return plat::KeptFile::keptName(hostPath); }

bool RecordJob::begin(const QString& recordHost, qint64 inPlaceFrom, const QStringList& others, QString& error) {
    recordHost_ = recordHost;
    scope_ = {others, {}, {}};
    active_ = false;
    QStringList kept, toKeep;
    auto fail = [&] {
        QString why;
        for (const QString& k : kept) plat::removeTemporary(k, why);
        return false;
    };
    const std::optional<jobrec::Place> place = placeOf(recordHost);
    if (!place) {
        error = plat::fileFault(QStringLiteral("Cannot keep"), recordHost, QStringLiteral("it lies in none of the board's folders"));
        return false;
    }
    jobrec::Writer w(kKind);
    QStringList files = {recordHost};
    for (const QString& o : others)
        if (!files.contains(o)) files << o;
    for (const QString& path : files) {
        const std::optional<BoardDir> d = boardDirOf(QFileInfo(path).absolutePath());
        if (!d) {
            error = plat::fileFault(QStringLiteral("Cannot keep"), path, QStringLiteral("it lies in none of the board's folders"));
            return fail();
        }
        const QString leaf = QFileInfo(path).fileName();
        struct stat st {};
        if (!there(path, st)) {
            if (errno != ENOENT) {
                error = plat::fileFault(QStringLiteral("Cannot read"), path, plat::systemReason(errno));
                return fail();
            }
            w.name(QStringLiteral("NONE"), *d, leaf);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            error = plat::fileFault(QStringLiteral("Cannot keep"), path, QStringLiteral("it is no file"));
            return fail();
        }
        if (path == recordHost && inPlaceFrom >= 0) {
            qint64 size = 0;
            QByteArray tail;
            if (!tailOf(path, inPlaceFrom, size, tail, error)) return fail();
            w.set(QStringLiteral("TAIL"), QStringLiteral("%1 %2 %3")
                                              .arg(size)
                                              .arg(inPlaceFrom)
                                              .arg(tail.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(tail.toHex())));
            continue;
        }
        const QString k = keptPath(path);
        // No job is pending here (an earlier one was finished first), so a
        // file under the kept name is none of ours: it stays, and the job
        // does not begin.
        if (struct stat at {}; there(k, at)) {
            error = plat::fileFault(QStringLiteral("Cannot keep"), path,
                                    QFileInfo(k).fileName() + QStringLiteral(" is there already"));
            return fail();
        }
        toKeep << path;
        w.name(QStringLiteral("KEEP"), *d, leaf);
    }
    // The record first, the kept names after it: a kept name never stands
    // without the record that names it (one not made yet is a file nothing
    // changed yet, which the undo leaves as it is).
    if (!w.write(*place, error)) return fail();
    active_ = true;
    for (const QString& path : toKeep) {
        const QString k = keptPath(path);
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(k).constData()) != 0) {
            error = plat::fileFault(QStringLiteral("Cannot keep"), path, plat::systemReason(errno));
            fail();
            // Nothing was changed: the record goes too.
            QString why;
            if (jobrec::Reader(*place).remove(why)) active_ = false;
            return false;
        }
        kept << k;
    }
    return true;
}

bool RecordJob::markStands(const QString& recordHost, QString& error) {
    const std::optional<jobrec::Place> place = placeOf(recordHost);
    if (!place) {
        error = plat::fileFault(QStringLiteral("Cannot mark the change in"), recordHost,
                                QStringLiteral("it lies in none of the board's folders"));
        return false;
    }
    jobrec::Reader r(*place);
    if (r.read(kKind) != jobrec::Found::Whole) {
        error = plat::fileFault(QStringLiteral("Cannot mark the change in"), place->shown(),
                                r.error().isEmpty() ? QStringLiteral("it holds no change") : r.error());
        return false;
    }
    // The same steps again, and the mark.
    jobrec::Writer w(kKind);
    for (const QString& key : {QStringLiteral("KEEP"), QStringLiteral("NONE"), QStringLiteral("TAIL")})
        for (int i = 0; i < r.count(key); ++i) w.set(key, r.text(key, i).value_or(QString()));
    w.set(QStringLiteral("STANDS"), QStringLiteral("1"));
    return w.write(*place, error);
}

bool RecordJob::end(QString& error) {
    if (!active_) return true;
    const std::optional<jobrec::Place> place = placeOf(recordHost_);
    jobrec::Reader r(*place);
    Steps s;
    QString why;
    const jobrec::Found found = readJob(r, recordHost_, scope_, s, why);
    if (found == jobrec::Found::Unreadable) {
        error = why;
        return false;
    }
    // The kept names go only through the job: the record first says that
    // the change stands, the kept names go, and the record last; a run cut
    // short in between is finished the same way.
    if (found == jobrec::Found::Whole && !(s.keep.empty() && s.none.empty()) && !s.stands && !markStands(recordHost_, error))
        return false;
    active_ = false;
    if (found == jobrec::Found::Whole && !apply(s, recordHost_, false, why)) {
        // The change stands; the record that names what stays is left for
        // the next finish.
        ErrorLog(kProcedure, ProgramVersion, kModule, why);
        return true;
    }
    if (!r.remove(why)) ErrorLog(kProcedure, ProgramVersion, kModule, why);
    return true;
}

bool RecordJob::undo(QString& error) {
    if (!active_) return true;
    const std::optional<jobrec::Place> place = placeOf(recordHost_);
    jobrec::Reader r(*place);
    Steps s;
    QString why;
    if (readJob(r, recordHost_, scope_, s, why) != jobrec::Found::Whole) {
        error = plat::fileFault(QStringLiteral("Cannot read the unfinished change in"), place->shown(), why);
        return false;
    }
    // Past its point of return (markStands) the job is never taken back:
    // it stays for the next run, which finishes it as done.
    if (s.stands) {
        error = plat::fileFault(QStringLiteral("Cannot finish the change in"), place->shown(),
                                QStringLiteral("it went through; the next run finishes it"));
        return false;
    }
    if (!apply(s, recordHost_, true, error)) return false;
    if (!r.remove(error)) return false;
    active_ = false;
    return true;
}

bool finishRecordJob(const QString& recordHost, const JobScope& scope, bool& hadJob, QString& error, bool stands) {
    hadJob = false;
    if (recordHost.isEmpty()) return true;
    if (const std::optional<jobrec::Place> place = placeOf(recordHost)) {
        jobrec::Reader r(*place);
        Steps s;
        QString why;
        switch (readJob(r, recordHost, scope, s, why)) {
        case jobrec::Found::None:
            // A record a killed step was still writing: no job had begun,
            // and its unfinished copy goes (unless a running step holds it).
        {
            plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
            if (!plat::removeTemporary(place->temporary(), why, &how) && how == plat::TemporaryRemoval::Failed) {
                ErrorLog(kProcedure, ProgramVersion, kModule, why);
                error = why;
                return false;
            }
            break;
        }
        case jobrec::Found::Unreadable:
            hadJob = true;
            error = why;
            ErrorLog(kProcedure, ProgramVersion, kModule, error);
            return false;
        case jobrec::Found::Refused:
            // What the record says is input: one that is not whole, or that
            // names anything but this change's files, is set aside undone.
            hadJob = true;
            error = r.refuse(why, logLine, kProcedure);
            return false;
        case jobrec::Found::Whole: {
            hadJob = true;
            // A job marked past its point of return is finished as done.
            const bool done = stands || s.stands;
            // Done: marked so before its kept names go, the record last, so
            // a finish cut short is finished as done again.
            const bool ok = done ? (s.stands || (s.keep.empty() && s.none.empty()) || RecordJob::markStands(recordHost, error)) &&
                                       apply(s, recordHost, false, error) && r.remove(error)
                                 : apply(s, recordHost, true, error) && r.remove(error);
            if (!ok) {
                ErrorLog(kProcedure, ProgramVersion, kModule, error);
                return false;
            }
            break;
        }
        }
    }
    // A job of a partner still pending keeps its own files beside this one
    // (a kept copy of this file among them): its finish clears them.
    for (const QString& partner : scope.partners)
        if (!plat::pathState(RecordJob::recordPath(partner)).missing()) return true;
    // Our temporaries of these files, and only those: the part of the name
    // before the mark is the record file's or one of the side files'.
    const QString mark = plat::temporaryPath(QString(), QString());
    const QString recordName = QFileInfo(recordHost).fileName();
    QStringList dirs = {QFileInfo(recordHost).absolutePath()};
    for (const QString& d : scope.sideDirs)
        if (!d.isEmpty() && !dirs.contains(QFileInfo(d).absoluteFilePath())) dirs << QFileInfo(d).absoluteFilePath();
    bool ok = true;
    for (const QString& dir : dirs) {
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!plat::isReplacementTemporary(name)) continue;
            const QString stem = name.left(name.lastIndexOf(mark));
            if (stem.compare(recordName, Qt::CaseInsensitive) != 0 && !(scope.ownsName && scope.ownsName(stem))) continue;
            QString why;
            plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
            if (!plat::removeTemporary(QDir(dir).filePath(name), why, &how) && how == plat::TemporaryRemoval::Failed) {
                ErrorLog(kProcedure, ProgramVersion, kModule, why);
                if (ok) error = why;
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace forms
