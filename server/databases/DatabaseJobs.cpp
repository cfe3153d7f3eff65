#include "server/databases/DatabaseJobs.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <utility>
#include <vector>

#include "msgbase/BaseStore.h"
#include "msgbase/SendAllJob.h"
#include "msgbase/SendJob.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/forms/RecordJob.h"
#include "shared/JobRecord.h"
#include "server/forms/RecordListStore.h"
#include "shared/ErrorLog.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsDatabase.h"

namespace databases {

namespace {

const ModuleLog logFailure{QStringLiteral("modZELK32")};
const QString kProcedure = QStringLiteral("FinishDatabaseJobs");

// A host path in a text as the board names it.
QString shownText(QString text, const QString& host) { return text.replace(host, plat::boardPath(host)); }

// The files of the base `name` in the db directory: every file called the
// name, a dot and an extension of one to three characters without a dot, in
// any case (the base's own files and its link file), and what a pack of ours
// left beside it (NAME.~zk32~PKB). The name is compared as it is, never used
// as a pattern; a sysop's copy beside them ("GENERAL.DAT.bak") is no file of
// the base. A db directory that is not there holds none; one that cannot be
// listed is an error, never a base without files.
// Whether `leaf` is what a pack or an append of ours left beside the base
// `name` (NAME.~zk32~PKB); another name with our mark (NAME.~zk32~old) is
// none of ours.
bool packLeftover(const QString& name, const QString& leaf) {
    return mb::baseOfJobFile(leaf).compare(name, Qt::CaseInsensitive) == 0;
}

// The files the board's own jobs keep in the db folder (the send's lock and
// records, with their temporaries): never a database's, whatever its name
// (a database named SENDMAIL owns no send's lock or record).
bool jobsOwn(const QString& leaf) {
    for (const QString& own : {mb::sendJobPlace().file, mb::sendAllPlace().file, mb::BoardJobLock::fileName()})
        if (leaf.compare(own, Qt::CaseInsensitive) == 0 || plat::isOwnTemporary(leaf, own)) return true;
    return false;
}

bool baseFiles(const QString& name, QFileInfoList& out, QString& error) {
    out.clear();
    switch (boardFolderState(boardDir(BoardDir::Db), error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    const QString dir = plat::hostPath(boardDir(BoardDir::Db));
    const QString prefix = name + QLatin1Char('.');
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (fi.fileName().startsWith(prefix, Qt::CaseInsensitive) && !jobsOwn(fi.fileName())) {
            const QString ext = fi.fileName().mid(prefix.size());
            if ((!ext.isEmpty() && ext.size() <= 3 && !ext.contains(QLatin1Char('.'))) || packLeftover(name, fi.fileName()))
                out << fi;
        }
    return true;
}

const QString kKind = QStringLiteral("DBDELETE");

jobrec::Place deletionPlace() { return {BoardDir::Main, QStringLiteral("DATABASE.JOB"), QStringLiteral("JBT")}; }

// Whether `leaf` is a file of the base `name` (baseFiles' form).
bool ofBase(const QString& name, const QString& leaf) {
    const QString prefix = name + QLatin1Char('.');
    if (!leaf.startsWith(prefix, Qt::CaseInsensitive) || jobsOwn(leaf)) return false;
    const QString ext = leaf.mid(prefix.size());
    return (!ext.isEmpty() && ext.size() <= 3 && !ext.contains(QLatin1Char('.'))) || packLeftover(name, leaf);
}

// A deletion's record read back: the database it names (a file name that
// may name a database's files, not one of the board's own bases, with the
// record that database had) and its files, each checked to be a file of
// that base in the db folder. Empty `why` when it is whole and in scope.
struct Deletion {
    QString name;
    std::vector<jobrec::CheckedName> files;
};

QString readDeletion(jobrec::Reader& r, Deletion& d) {
    const std::optional<QString> name = r.text(QStringLiteral("NAME"));
    const std::optional<qint64> number = r.number(QStringLiteral("NUMBER"));
    const std::optional<QByteArray> image = r.bytes(QStringLiteral("IMAGE"));
    if (!name || !number || !image) return r.error();
    d.name = *name;
    if (!validDbFilename(d.name) || d.name != d.name.trimmed().toUpper())
        return QStringLiteral("\"%1\" is no database's file name").arg(d.name);
    if (isBuiltInBase(d.name)) return QStringLiteral("%1 is one of the board's own bases, no database's").arg(d.name);
    if (*number < 1 || *number > 32767 || image->size() != DatabaseCfg::kLength)
        return QStringLiteral("it holds no database record for %1").arg(d.name);
    const DatabaseCfg db = rec::decodeRecord<DatabaseCfg>(*image);
    if (db.DbFilename.trimmed().toUpper() != d.name || !databaseCfgFault(db).isEmpty())
        return QStringLiteral("the database record it holds is not %1's").arg(d.name);
    const jobrec::Scope scope = jobrec::Scope::file(
        BoardDir::Db, QString(), [n = d.name](const QString& leaf) { return ofBase(n, leaf); },
        QStringLiteral("a file of the database %1").arg(d.name));
    for (int i = 0; i < r.count(QStringLiteral("FILE")); ++i) {
        std::optional<jobrec::CheckedName> file = r.name(QStringLiteral("FILE"), scope, i);
        if (!file) return r.error();
        d.files.push_back(*file);
    }
    return {};
}

// The files the record names go (judged first: none goes unless all may),
// then the record. `filesGone` tells whether only the record stayed.
bool removeNamed(const jobrec::Reader& r, const Deletion& d, bool& filesGone, QString& error) {
    filesGone = false;
    for (const jobrec::CheckedName& f : d.files)
        if (!plat::pathState(f.host()).missing() && !plat::mayReplace(f.host(), error)) {
            error = shownText(error, f.host());
            return false;
        }
    QStringList reasons;
    for (const jobrec::CheckedName& f : d.files) {
        QString why;
        // A pack's or an append's leftover only while no running one holds it.
        const bool leftover = packLeftover(d.name, QFileInfo(f.host()).fileName());
        if (!(leftover ? plat::removeTemporary(f.host(), why) : plat::removeFile(f.host(), why)))
            reasons << shownText(why, f.host());
    }
    if (!reasons.isEmpty()) {
        error = reasons.join(QStringLiteral("; "));
        return false;
    }
    filesGone = true;
    if (r.remove(error)) return true;
    error = shownText(shownText(error, r.place().host()), r.place().temporary());
    return false;
}

// The deletion's record finished: while a database of its file name is
// listed, the deletion had not gone through (or was put back), so its files
// stay and only the record goes; else the files it names go, then the
// record. A record refused is set aside, its line in `refused`.
bool finishDeletion(QString& error, QString* refused, bool* filesGone = nullptr) {
    auto fail = [&](const QString& why) {
        error = why;
        logFailure(kProcedure, why);
        return false;
    };
    jobrec::Reader r(deletionPlace());
    QString why;
    switch (r.read(kKind)) {
    case jobrec::Found::None:
        if (!r.removeTemporary(why)) return fail(shownText(why, r.place().temporary()));
        return true;
    case jobrec::Found::Unreadable: return fail(r.error());
    case jobrec::Found::Refused: {
        const QString line = r.refuse(logFailure, kProcedure);
        if (refused) *refused = line;
        return true;
    }
    case jobrec::Found::Whole: break;
    }
    Deletion d;
    if (const QString bad = readDeletion(r, d); !bad.isEmpty()) {
        const QString line = r.refuse(bad, logFailure, kProcedure);
        if (refused) *refused = line;
        return true;
    }
    const forms::RecordListFile file(databaseCfgLayout());
    QList<QByteArray> images;
    const BoardFile listState = file.state(why);
    if (listState == BoardFile::Unreadable || (listState == BoardFile::Present && !file.readAll(images, why)))
        return fail(why);
    bool listed = false;
    for (const QByteArray& image : images)
        listed = listed || rec::decodeRecord<DatabaseCfg>(image).DbFilename.trimmed().toUpper() == d.name;
    if (listed) {
        if (!r.remove(why)) return fail(shownText(why, r.place().host()));
        return true;
    }
    bool gone = false;
    const bool done = removeNamed(r, d, gone, why);
    if (filesGone) *filesGone = gone;
    return done || fail(why);
}

}  // namespace

QString databaseCfgHost() { return plat::hostPath(databaseCfgLayout().dosPath()); }
QString dbGroupCfgHost() { return plat::hostPath(dbGroupCfgLayout().dosPath()); }
QString databaseJobPath() { return deletionPlace().host(); }
QString databaseJobShown() { return deletionPlace().shown(); }

bool finishDatabaseJobs(QString& error, QString* refused) {
    // A change of both files cut short: put back as it was, or, marked past
    // its point of return, taken as done (a group's deletion keeps its
    // record beside DBGROUP.CFG, a database's and the sort theirs beside
    // DATABASE.CFG). One job at a time runs; each finishes these first.
    const QString groups = dbGroupCfgHost(), databases = databaseCfgHost();
    for (const auto& [host, partner] : {std::pair{groups, databases}, std::pair{databases, groups}}) {
        if (host.isEmpty()) continue;
        bool hadJob = false;
        QString why;
        if (!forms::finishRecordJob(host, {{partner}, {}, {}}, hadJob, why)) {
            error = shownText(why, host);
            return false;
        }
    }
    return finishDeletion(error, refused);
}

QList<QByteArray> carriedRanges(const QList<QByteArray>& groups, const QList<int>& newNumber) {
    QList<QByteArray> out;
    const qint64 count = newNumber.size();
    for (const QByteArray& image : groups) {
        DbGroupCfg g = rec::decodeRecord<DbGroupCfg>(image);
        const qint64 first = g.DbFirstDb, last = g.DbLastDb;
        if (first < 1 || last < first || first > count) {
            out << image;
            continue;
        }
        int lo = 0, hi = 0;
        for (qint64 i = first; i <= qMin(last, count); ++i) {
            const int n = newNumber[i - 1];
            if (n == 0) continue;
            if (lo == 0) lo = n;
            hi = n;
        }
        if (lo == 0) lo = hi = 1;
        if (lo == first && hi == last) {
            out << image;
            continue;
        }
        g.DbFirstDb = lo;
        g.DbLastDb = hi;
        out << rec::encodeRecord(g);
    }
    return out;
}

bool carryRanges(const QList<int>& newNumber, QString& error) {
    const forms::RecordListFile file(dbGroupCfgLayout());
    switch (file.state(error)) {
    case BoardFile::Missing: return true;  // no group holds a number
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    QList<QByteArray> groups;
    if (!file.readAll(groups, error)) return false;
    const QList<QByteArray> carried = carriedRanges(groups, newNumber);
    if (carried == groups) return true;
    // A record cut short at the end would be cut off by the rewrite.
    if (file.size() % file.length() != 0) {
        error = plat::fileFault(QStringLiteral("Cannot renumber the groups in"), dbGroupCfgLayout().dosPath(),
                                QStringLiteral("its length is not a whole number of records"));
        return false;
    }
    return file.replaceAll(carried, error);
}

bool writeDeletionRecord(const QString& name, int number, const QByteArray& image, QString& error) {
    QFileInfoList files;
    if (!baseFiles(name, files, error)) return false;
    jobrec::Writer w(kKind);
    w.set(QStringLiteral("NAME"), name).set(QStringLiteral("NUMBER"), qint64(number)).setBytes(QStringLiteral("IMAGE"), image);
    for (const QFileInfo& fi : files) w.name(QStringLiteral("FILE"), BoardDir::Db, fi.fileName());
    if (w.write(deletionPlace(), error)) return true;
    error = shownText(error, databaseJobPath());
    return false;
}

bool judgeBaseFiles(const QString& name, QString& error) {
    QFileInfoList files;
    if (!baseFiles(name, files, error)) return false;
    for (const QFileInfo& fi : files)
        if (!plat::mayReplace(fi.absoluteFilePath(), error)) {
            error = shownText(error, fi.absoluteFilePath());
            return false;
        }
    const QString record = databaseJobPath();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), databaseJobShown());
        return false;
    }
    if (plat::mayCreateIn(QFileInfo(record).absolutePath(), error) && plat::mayReplace(record, error)) return true;
    error = shownText(shownText(error, record), QFileInfo(record).absolutePath());
    return false;
}

bool finishOwnDeletion(bool& filesGone, QString& error) {
    filesGone = false;
    QString refused;
    // The record the step has just written is read back and finished as
    // the next run would: one way for both.
    if (!finishDeletion(error, &refused, &filesGone)) return false;
    if (refused.isEmpty()) return true;
    error = refused;
    return false;
}

}  // namespace databases
