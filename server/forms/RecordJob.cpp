#include "server/forms/RecordJob.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileFault.h"
#include "platform/KeptFile.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace forms {

namespace {

const QString kProcedure = QStringLiteral("FinishRecordChange");
const QString kModule = QStringLiteral("modZELK32");

QByteArray encodePath(const QString& p) { return QFile::encodeName(p); }
QString decodePath(const QByteArray& b) { return QFile::decodeName(b); }

bool there(const QString& path, struct stat& st) { return ::lstat(QFile::encodeName(path).constData(), &st) == 0; }

// The bytes of a file from `from` to its end, through one open.
bool tailOf(const QString& path, qint64 from, qint64& size, QByteArray& tail, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), path, f.errorString());
        return false;
    }
    size = f.size();
    tail.clear();
    if (from < size) {
        if (!f.seek(from)) {
            error = plat::fileFault(QStringLiteral("Cannot read"), path, f.errorString());
            return false;
        }
        tail = f.read(size - from);
        if (tail.size() != size - from) {
            error = plat::fileFault(QStringLiteral("Cannot read"), path, f.errorString());
            return false;
        }
    }
    return true;
}

// A file changed in place given back its old length and last bytes.
bool putTailBack(const QString& path, qint64 size, qint64 from, const QByteArray& tail, QString& error) {
    if (!plat::mayChange(path, error)) return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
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

}  // namespace

QString RecordJob::recordPath(const QString& recordHost) { return plat::temporaryPath(recordHost, QStringLiteral("JOB")); }

QString RecordJob::keptPath(const QString& hostPath) { return plat::KeptFile::keptName(hostPath); }

bool RecordJob::begin(const QString& recordHost, qint64 inPlaceFrom, const QStringList& others, QString& error) {
    record_ = recordPath(recordHost);
    text_ = "RECORD JOB\r\n";
    QStringList kept, toKeep;
    bool written = false;
    auto fail = [&] {
        QString why;
        for (const QString& k : kept) plat::removeTemporary(k, why);
        if (written) plat::removeTemporary(record_, why);
        text_.clear();
        return false;
    };
    QStringList files = {recordHost};
    for (const QString& o : others)
        if (!files.contains(o)) files << o;
    for (const QString& path : files) {
        struct stat st {};
        if (!there(path, st)) {
            if (errno != ENOENT) {
                error = plat::fileFault(QStringLiteral("Cannot read"), path, plat::systemReason(errno));
                return fail();
            }
            text_ += "NONE " + encodePath(path) + "\r\n";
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
            text_ += "TAIL " + QByteArray::number(size) + ' ' + QByteArray::number(inPlaceFrom) + ' ' +
                     (tail.isEmpty() ? QByteArray("-") : tail.toHex()) + ' ' + encodePath(path) + "\r\n";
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
        text_ += "KEEP " + encodePath(path) + "\r\n";
    }
    // The record first, the kept names after it: a kept name never stands
    // without the record that names it (one not made yet is a file nothing
    // changed yet, which the undo leaves as it is).
    plat::AtomicWriteOptions through;
    through.tempPath = plat::temporaryPath(recordHost, QStringLiteral("JBT"));
    if (!plat::writeFileAtomic(record_, text_, error, through)) return fail();
    written = true;
    for (const QString& path : toKeep) {
        const QString k = keptPath(path);
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(k).constData()) != 0) {
            error = plat::fileFault(QStringLiteral("Cannot keep"), path, plat::systemReason(errno));
            return fail();
        }
        kept << k;
    }
    return true;
}

bool RecordJob::markStands(const QString& recordHost, QString& error) {
    const QString record = recordPath(recordHost);
    QByteArray text;
    if (!plat::readWholeFile(record, text, error)) return false;
    if (!text.endsWith("\r\n")) text += "\r\n";
    plat::AtomicWriteOptions through;
    through.tempPath = plat::temporaryPath(recordHost, QStringLiteral("JBT"));
    return plat::writeFileAtomic(record, text + "STANDS\r\n", error, through);
}

bool RecordJob::end(QString& error) {
    if (text_.isEmpty()) return true;
    // The kept names go through the job only, never without its record: the
    // record first says that the change stands, the kept names go, and the
    // record last; a run cut short in between is finished the same way.
    QStringList kept;
    for (const QByteArray& line : plat::splitLineBytes(text_)) {
        if (line.startsWith("KEEP ")) kept << keptPath(decodePath(line.mid(5)));
        // A holding name of the step's that is still there (its removal
        // failed) goes with the job too.
        if (line.startsWith("NONE ") && plat::isOwnTemporary(QFileInfo(decodePath(line.mid(5))).fileName()))
            kept << decodePath(line.mid(5));
    }
    const bool marked = plat::splitLineBytes(text_).contains(QByteArray("STANDS"));
    if (!kept.isEmpty() && !marked) {
        const QString recordHost = record_.chopped(plat::temporaryPath(QString(), QStringLiteral("JOB")).size());
        if (!markStands(recordHost, error)) return false;
    }
    // A record that does not say the change stands must go now, or the
    // job is still pending (its next finish would take it back).
    if (kept.isEmpty() && !marked) {
        if (!plat::removeTemporary(record_, error)) return false;
        text_.clear();
        return true;
    }
    text_.clear();
    // From here on the change stands: a name that cannot go now is logged,
    // and the record that names it stays for the next finish.
    QString why;
    for (const QString& k : kept) {
        if (!plat::removeTemporary(k, why)) {
            ErrorLog(kProcedure, ProgramVersion, kModule, why);
            return true;
        }
    }
    if (!plat::removeTemporary(record_, why)) ErrorLog(kProcedure, ProgramVersion, kModule, why);
    return true;
}

bool RecordJob::undo(QString& error) {
    if (text_.isEmpty()) return true;
    // Past its point of return (markStands) the job is never taken back:
    // it stays for the next run, which finishes it as done.
    QByteArray onDisk;
    QString unread;
    if (plat::readWholeFile(record_, onDisk, unread) && plat::splitLineBytes(onDisk).contains(QByteArray("STANDS"))) {
        error = plat::fileFault(QStringLiteral("Cannot finish the change in"), record_,
                                QStringLiteral("it went through; the next run finishes it"));
        return false;
    }
    QStringList cannot;
    const QList<QByteArray> lines = plat::splitLineBytes(text_);
    if (lines.isEmpty() || lines[0] != "RECORD JOB") {
        error = plat::fileFault(QStringLiteral("Cannot read the unfinished change in"), record_,
                                QStringLiteral("it holds no change"));
        return false;
    }
    for (const QByteArray& line : lines.mid(1)) {
        QString why;
        if (line.startsWith("KEEP ")) {
            // The kept file back in its place; where it is already (the same
            // file under both names) the kept name simply goes.
            const QString path = decodePath(line.mid(5));
            const QString k = keptPath(path);
            struct stat st {};
            // Put back by an earlier run of this undo, or never made (the
            // step stopped before it): the file is as it was.
            if (!there(k, st)) continue;
            if (!plat::renameFile(k, path, why) || !plat::removeTemporary(k, why)) cannot << why;
        } else if (line.startsWith("NONE ")) {
            // What the job made (a file of the list, or a holding name of
            // ours), unless a running program holds it.
            if (!plat::removeTemporary(decodePath(line.mid(5)), why)) cannot << why;
        } else if (line.startsWith("TAIL ")) {
            const QList<QByteArray> f = line.mid(5).split(' ');
            if (f.size() < 4) {
                cannot << QStringLiteral("a damaged line in ") + record_;
                continue;
            }
            const QString path = decodePath(line.mid(5 + f[0].size() + f[1].size() + f[2].size() + 3));
            const QByteArray tail = f[2] == "-" ? QByteArray() : QByteArray::fromHex(f[2]);
            if (!putTailBack(path, f[0].toLongLong(), f[1].toLongLong(), tail, why)) cannot << why;
        } else if (!line.isEmpty() && line != "STANDS") {
            cannot << QStringLiteral("a damaged line in ") + record_;
        }
    }
    if (!cannot.isEmpty()) {
        error = cannot.join(QStringLiteral("; "));
        return false;
    }
    QString why;
    if (!plat::removeTemporary(record_, why)) {
        error = why;
        return false;
    }
    text_.clear();
    return true;
}

bool finishRecordJob(const QString& recordHost, const QStringList& sideDirs,
                     const std::function<bool(const QString& name)>& ownsName, bool& hadJob, QString& error,
                     bool stands) {
    hadJob = false;
    if (recordHost.isEmpty()) return true;
    const QString record = RecordJob::recordPath(recordHost);
    const plat::PathState state = plat::pathState(record);
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, record);
        ErrorLog(kProcedure, ProgramVersion, kModule, error);
        return false;
    }
    if (!state.missing()) {
        hadJob = true;
        RecordJob job;
        QByteArray bytes;
        if (!plat::readWholeFile(record, bytes, error)) {
            error = plat::unreadableText(error, record);
            ErrorLog(kProcedure, ProgramVersion, kModule, error);
            return false;
        }
        job.record_ = record;
        job.text_ = bytes;
        // A job marked past its point of return is finished as done.
        stands = stands || plat::splitLineBytes(bytes).contains(QByteArray("STANDS"));
        if (stands ? !job.end(error) : !job.undo(error)) {
            ErrorLog(kProcedure, ProgramVersion, kModule, error);
            return false;
        }
    }
    {
        // A record (or its standing mark) a killed step was still writing:
        // the job is finished above, or had not begun, and the unfinished
        // copy goes with it (unless a running step holds it).
        QString why;
        plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
        if (!plat::removeTemporary(plat::temporaryPath(recordHost, QStringLiteral("JBT")), why, &how) &&
            how == plat::TemporaryRemoval::Failed) {
            ErrorLog(kProcedure, ProgramVersion, kModule, why);
            error = why;
            return false;
        }
    }
    // What a killed save of these files left, and only that: a fresh
    // temporary of ours (the part of the name before the mark the record
    // file's or one of the side files'), which no running program holds. A
    // job's named files (kept, holding) went with its record above; one
    // under such a name with no record (VOTE5.DAT.~zk32~KEEP,
    // DOORS.CFG.~zk32~KEP) is no file of ours and stays.
    const QString mark = plat::temporaryPath(QString(), QString());
    const QString recordName = QFileInfo(recordHost).fileName();
    QStringList dirs = {QFileInfo(recordHost).absolutePath()};
    for (const QString& d : sideDirs)
        if (!d.isEmpty() && !dirs.contains(QFileInfo(d).absoluteFilePath())) dirs << QFileInfo(d).absoluteFilePath();
    bool ok = true;
    for (const QString& dir : dirs) {
        for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!plat::isReplacementTemporary(name)) continue;
            const QString stem = name.left(name.lastIndexOf(mark));
            if (stem.compare(recordName, Qt::CaseInsensitive) != 0 && !(ownsName && ownsName(stem))) continue;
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
