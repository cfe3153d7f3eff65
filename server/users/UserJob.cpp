#include "server/users/UserJob.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/users/UserListEditor.h"
#include "server/users/UserPurge.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"

namespace users {

namespace {

const ModuleLog logFailure{QStringLiteral("zelkusereditor")};

enum class Kind { Delete, Insert };

struct Job {
    Kind kind = Kind::Delete;
    qint32 user = 0;
    int base = 0;  // the base whose purge is under way (0: none yet, or EMAIL)
    BaseStart since;
};

// The record's new content goes through a temporary of ours beside it,
// "USERFILE.JOB.~zk32~JBT": a sysop's file of any other name is never
// written over nor removed.
QString jobTemp() {
    const QString host = jobRecordPath();
    return host.isEmpty() ? QString() : plat::temporaryPath(host, QStringLiteral("JBT"));
}

QByteArray encode(const Job& j) {
    QByteArray out = (j.kind == Kind::Delete ? "DELETE " : "INSERT ") + QByteArray::number(j.user) + "\r\n";
    if (j.since.recorded) {
        const BaseStart& s = j.since;
        out += "BASE " + QByteArray::number(j.base);
        for (quint64 v : {quint64(s.datThere), s.datDev, s.datIno, quint64(s.binThere), s.binDev, s.binIno,
                          quint64(s.binSize)})
            out += ' ' + QByteArray::number(v);
        out += "\r\n";
    }
    return out;
}

bool decode(const QByteArray& bytes, Job& j) {
    const QList<QByteArray> lines = plat::splitLineBytes(bytes);
    if (lines.isEmpty()) return false;
    const QList<QByteArray> head = lines[0].split(' ');
    if (head.size() != 2 || (head[0] != "DELETE" && head[0] != "INSERT")) return false;
    bool ok = false;
    j.kind = head[0] == "DELETE" ? Kind::Delete : Kind::Insert;
    j.user = head[1].toInt(&ok);
    if (!ok || j.user < 1) return false;
    if (lines.size() < 2 || lines[1].isEmpty()) return true;
    const QList<QByteArray> b = lines[1].split(' ');
    if (b.size() != 9 || b[0] != "BASE") return false;
    quint64 v[8];
    for (int i = 0; i < 8; ++i) {
        v[i] = b[i + 1].toULongLong(&ok);
        if (!ok) return false;
    }
    j.base = int(v[0]);
    if (j.base < 0 || j.base > 2) return false;
    j.since = {true, v[1] != 0, v[4] != 0, v[2], v[3], v[5], v[6], qint64(v[7])};
    return true;
}

bool writeJob(const Job& j, QString& error) {
    plat::AtomicWriteOptions through;
    through.tempPath = jobTemp();
    return plat::writeFileAtomic(jobRecordPath(), encode(j), error, through);
}

bool userReadable(qint32 n, QString& error) {
    qint16 flag = 0;
    GetUser(n, flag);
    if (flag != 0)
        error = QStringLiteral("Cannot read %1 (the record of user %2)")
                    .arg(QFileInfo(plat::hostPath(userFileDatLayout().dosPath())).fileName())
                    .arg(n);
    return flag == 0;
}

// The job's files are judged before the first change: its record, the user
// file and the index, and all the purge will change.
bool judge(const Job& j, QString& error) {
    const QString record = jobRecordPath();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), userFileDatLayout().dosPath());
        return false;
    }
    if (!plat::mayCreateIn(QFileInfo(record).absolutePath(), error) || !plat::mayReplace(record, error)) return false;
    for (const QString& dos : {userFileDatLayout().dosPath(), userFileIdxLayout().dosPath()}) {
        QString host;
        if (!plat::hostOf(dos, host, error) || !plat::mayChange(host, error)) return false;
    }
    return judgePurge(j.user, error);
}

// The slot and its index entry as the job leaves them; the same whatever
// number of times it runs.
bool writeSlot(const Job& j, QString& error) {
    qint16 flag = 0;
    const QString dat = QFileInfo(plat::hostPath(userFileDatLayout().dosPath())).fileName();
    const QString idxName = QFileInfo(plat::hostPath(userFileIdxLayout().dosPath())).fileName();
    auto failed = [&](const QString& file, const char* what) {
        error = QStringLiteral("Cannot write %1 (%2 of user %3)").arg(file, QLatin1String(what)).arg(j.user);
        return false;
    };
    UserIdx idx = rec::freshRecord<UserIdx>();
    if (j.kind == Kind::Insert) {
        PutUser(j.user, rec::decodeRecord<User>(newUserImage()), flag);
        if (flag != 0) return failed(dat, "the record");
        idx.realname = QStringLiteral("'");
    } else {
        User u = GetUser(j.user, flag);
        if (flag != 0) {
            // A record that could not be read is never written back.
            error = QStringLiteral("Cannot read %1 (the record of user %2)").arg(dat).arg(j.user);
            return false;
        }
        std::memset(u.raw.data() + 343, ' ', 26);  // blank, whatever padding the flags had
        u.flags.clear();
        u.accflags = 0;
        u.securitylevel = 0;
        u.maxtime = 1;
        PutUser(j.user, u, flag);
        if (flag != 0) return failed(dat, "the record");
        // The index keeps the real name byte for byte.
        QByteArray image(UserIdx::kLength, ' ');
        std::memcpy(image.data(), u.raw.data() + 40, 40);
        idx = rec::decodeRecord<UserIdx>(image);
        idx.handle = QStringLiteral("!-*<DELETED>*-!");
    }
    idx.usernumber = qint16(j.user);
    PutUserIdx(j.user, idx, flag);
    if (flag != 0) return failed(idxName, "the index entry");
    return true;
}

// The steps from where the job stands; its record goes after the last.
JobOutcome run(Job j) {
    JobOutcome out;
    auto fail = [&](const QString& why) {
        out.ok = false;
        out.error = why;
        logFailure(j.kind == Kind::Delete ? "cmdDelete_Click" : "cmdInsert_Click", why);
        return out;
    };
    QString error;
    if (!writeSlot(j, error)) return fail(error);
    PurgeSteps how;
    how.fromBase = j.base;
    how.since = j.since;
    how.stopAtFailure = true;
    how.beforeBase = [&j](int base, const QString& name, QString& why) {
        j.base = base;
        j.since = baseStart(name);
        j.since.recorded = true;
        return writeJob(j, why);
    };
    if (!purgeUser(j.user, how))
        return fail(QStringLiteral("The purge of user %1 stopped; the reasons are in Z32ERROR.LOG").arg(j.user));
    const QStringList temps = purgeTemporaries() + QStringList{jobTemp()};
    for (const QString& temp : temps) {
        if (!plat::removeTemporary(temp, error)) return fail(error);
    }
    if (!plat::removeFile(jobRecordPath(), error)) return fail(error);
    return out;
}

JobOutcome start(Kind kind, qint32 n) {
    JobOutcome out;
    Job j;
    j.kind = kind;
    j.user = n;
    QString error;
    // A job left by an earlier run comes first; a record that is there but
    // cannot be read is no "no job", and finishPendingJob says so.
    if (!plat::pathState(jobRecordPath()).missing()) {
        out = finishPendingJob();
        if (!out.ok) return out;
    }
    if (n < 1 || !judge(j, error) || (kind == Kind::Delete && !userReadable(n, error))) {
        out.ok = false;
        out.refused = true;
        out.error = error.isEmpty() ? QStringLiteral("Bad user number %1").arg(n) : error;
        logFailure(kind == Kind::Delete ? "cmdDelete_Click" : "cmdInsert_Click", out.error);
        return out;
    }
    if (!writeJob(j, error)) {
        out.ok = false;
        out.refused = true;
        out.error = error;
        logFailure(kind == Kind::Delete ? "cmdDelete_Click" : "cmdInsert_Click", error);
        // A record half made is no job: nothing else has changed.
        QString why;
        plat::removeFile(jobRecordPath(), why);
        plat::removeTemporary(jobTemp(), why);
        return out;
    }
    return run(j);
}

}  // namespace

QString jobRecordPath() {
    const QString host = plat::hostPath(userFileDatLayout().dosPath());
    return host.isEmpty() ? QString() : QFileInfo(host).absolutePath() + QStringLiteral("/USERFILE.JOB");
}

JobOutcome deleteUser(qint32 n) { return start(Kind::Delete, n); }

JobOutcome insertUser(qint32 n) { return start(Kind::Insert, n); }

JobOutcome finishPendingJob() {
    JobOutcome out;
    const QString record = jobRecordPath();
    QString error;
    if (record.isEmpty()) return out;
    const plat::PathState state = plat::pathState(record);
    if (state.unusable()) {
        out.ok = false;
        out.error = plat::unreadableText(state.reason, record);
        logFailure("FinishUserChange", out.error);
        return out;
    }
    if (state.missing()) {
        // A record a killed run was still writing: no job had begun.
        if (!plat::removeTemporary(jobTemp(), error)) {
            out.ok = false;
            out.error = error;
            logFailure("FinishUserChange", error);
        }
        return out;
    }
    QByteArray bytes;
    Job j;
    if (!plat::readWholeFile(record, bytes, error)) error = plat::unreadableText(error, record);
    if (!error.isEmpty() || !decode(bytes, j)) {
        out.ok = false;
        out.error = error.isEmpty() ? plat::fileFault(QStringLiteral("Cannot read the unfinished user change in"), record,
                                                      QStringLiteral("it holds no user change"))
                                    : error;
        logFailure("FinishUserChange", out.error);
        return out;
    }
    if (!judge(j, error)) {
        out.ok = false;
        out.refused = true;
        out.error = error;
        logFailure("FinishUserChange", error);
        return out;
    }
    return run(j);
}

}  // namespace users
