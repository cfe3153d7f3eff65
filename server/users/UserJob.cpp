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
#include "shared/JobRecord.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"

namespace users {

namespace {

const ModuleLog logFailure{QStringLiteral("zelkusereditor")};

using Kind = JobKind;
using Job = JobRecord;

// The record is a job record of kind USER (shared/JobRecord.h); its new
// content goes through a temporary of ours beside it,
// "USERFILE.JOB.~zk32~JBT": a sysop's file of any other name is never
// written over nor removed. It names no file: the files it changes are the
// board's fixed ones.
const QString kKind = QStringLiteral("USER");

jobrec::Place jobPlace() { return {BoardDir::Dat, QStringLiteral("USERFILE.JOB"), QStringLiteral("JBT")}; }

QString jobTemp() { return jobPlace().temporary(); }

jobrec::Writer encode(const Job& j) {
    jobrec::Writer w(kKind);
    w.set(QStringLiteral("ACTION"), j.kind == Kind::Delete ? QStringLiteral("DELETE") : QStringLiteral("INSERT"))
        .set(QStringLiteral("USER"), qint64(j.user));
    if (j.since.recorded) {
        const BaseStart& s = j.since;
        QList<qint64> v{j.base};
        for (quint64 n : {quint64(s.datThere), s.datDev, s.datIno, quint64(s.binThere), s.binDev, s.binIno,
                          quint64(s.binSize)})
            v << qint64(n);
        w.set(QStringLiteral("BASE"), v);
    }
    return w;
}

// Whether `user` is a slot of the user file for the job: a deletion within
// it, an insertion at most one past its end. The reader takes no other, so
// the job is never begun (its record never written) for another. False with
// `why` (`prefix` and "USER 9 is no user of USERFILE.DAT (it holds 4)", or
// why the file cannot be counted).
bool isSlot(Kind kind, qint64 user, const QString& prefix, QString& why) {
    const rec::RecordCount users = userCount();
    if (users.unreadable()) {
        why = users.error;
        return false;
    }
    const qint64 last = users.orNone() + (kind == Kind::Insert ? 1 : 0);
    if (user >= 1 && user <= last && user <= 0x7fffffff) return true;
    why = prefix + QStringLiteral("USER %1 is no user of %2 (it holds %3)")
              .arg(user)
              .arg(QFileInfo(plat::hostPath(userFileDatLayout().dosPath())).fileName())
              .arg(users.orNone());
    return false;
}

// The job a whole record tells of; false with `why` when it is none this
// editor makes: a user number that is no slot of the file (a deletion of
// a user past its end, an insertion that would leave a gap), or a base
// that is none of the three.
bool decode(jobrec::Reader& r, Job& j, QString& why) {
    const std::optional<QString> action = r.text(QStringLiteral("ACTION"));
    const std::optional<qint64> user = r.number(QStringLiteral("USER"));
    if (!action || !user) {
        why = r.error();
        return false;
    }
    if (*action != QLatin1String("DELETE") && *action != QLatin1String("INSERT")) {
        why = QStringLiteral("its ACTION is neither DELETE nor INSERT");
        return false;
    }
    j.kind = *action == QLatin1String("DELETE") ? Kind::Delete : Kind::Insert;
    if (!isSlot(j.kind, *user, QStringLiteral("its "), why)) return false;
    j.user = qint32(*user);
    if (!r.has(QStringLiteral("BASE"))) return true;
    const std::optional<QList<qint64>> b = r.numbers(QStringLiteral("BASE"), 8);
    if (!b) {
        why = r.error();
        return false;
    }
    const QList<qint64>& v = *b;
    if (v[0] < 0 || v[0] > 2) {
        why = QStringLiteral("its BASE is none of the three mail bases");
        return false;
    }
    j.base = int(v[0]);
    j.since = {true, v[1] != 0, v[4] != 0, quint64(v[2]), quint64(v[3]), quint64(v[5]), quint64(v[6]), v[7]};
    return true;
}

bool writeJob(const Job& j, QString& error) { return encode(j).write(jobPlace(), error); }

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
    // The slot is judged by the reader's own rule; an insertion is the
    // next after the last (one over a user would free that user's slot
    // without a deletion) and within what the list can count.
    const auto noInsertion = [&] {
        const rec::RecordCount users = userCount();
        if (kind != Kind::Insert || users.unreadable() || (qint64(n) == users.orNone() + 1 && n <= kMaxSlots)) return false;
        error = QStringLiteral("Cannot insert user %1: the next slot of %2 is %3")
                    .arg(n)
                    .arg(QFileInfo(plat::hostPath(userFileDatLayout().dosPath())).fileName())
                    .arg(users.orNone() + 1);
        if (n > kMaxSlots) error += QStringLiteral(", and the list holds at most %1").arg(kMaxSlots);
        return true;
    };
    const QString doing = kind == Kind::Delete ? QStringLiteral("Cannot delete: ") : QStringLiteral("Cannot insert: ");
    if (n < 1 || noInsertion() || !isSlot(kind, n, doing, error) || !judge(j, error) ||
        (kind == Kind::Delete && !userReadable(n, error))) {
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

QString jobRecordPath() { return jobPlace().host(); }

bool writeJobRecord(const JobRecord& job, QString& error) { return writeJob(job, error); }

JobOutcome deleteUser(qint32 n) { return start(Kind::Delete, n); }

JobOutcome insertUser(qint32 n) { return start(Kind::Insert, n); }

JobOutcome finishPendingJob() {
    JobOutcome out;
    const auto failed = [&](const QString& why) {
        out.ok = false;
        out.error = why;
        logFailure("FinishUserChange", why);
        return out;
    };
    if (jobRecordPath().isEmpty()) return out;
    jobrec::Reader r(jobPlace());
    Job j;
    QString why;
    switch (r.read(kKind)) {
    case jobrec::Found::None: {
        // A record a killed run was still writing: no job had begun.
        QString error;
        if (!r.removeTemporary(error)) return failed(error);
        return out;
    }
    case jobrec::Found::Unreadable:
        return failed(r.error());
    case jobrec::Found::Refused:
        why = r.error();
        break;
    case jobrec::Found::Whole:
        if (decode(r, j, why)) {
            QString error;
            if (!judge(j, error)) {
                out.refused = true;
                return failed(error);
            }
            return run(j);
        }
        break;
    }
    // Nothing of it is done; its line is in the log, and set aside it is
    // not read again.
    out.ok = false;
    out.setAside = true;
    out.error = r.refuse(why, logFailure, QStringLiteral("FinishUserChange"));
    return out;
}

}  // namespace users
