#include "server/databases/DatabaseSort.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "server/databases/DatabaseJobs.h"
#include "server/databases/DatabaseRun.h"
#include "server/forms/RecordJob.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Trap.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"

namespace {

const QString kProcedure = QStringLiteral("OptimizeDatabases");
const QString kModule = QStringLiteral("modZELK32");
const QString kTitle = QStringLiteral("ZELK - Database Optimization");
const QString kCannot = QStringLiteral("Cannot optimize the databases.\r\n");
constexpr qint64 kMaxRecords = 32767;

// The three kinds, in the order the board wants them.
constexpr int kKinds = 3;
const char kKindLetters[kKinds] = {'M', 'F', 'O'};
const char* const kKindNames[kKinds] = {"message", "file", "custom"};

const ModuleLog logLine{kModule, kProcedure};

// Upper case of a Windows-1252 byte, as the board's BASIC gives it.
const std::array<quint8, 256>& upperTable() {
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QByteArray up = plat::toCp1252(plat::fromCp1252(QByteArray(1, char(b))).toUpper());
            t[size_t(b)] = (up.size() == 1 && (up[0] != '?' || b == '?')) ? quint8(up[0]) : quint8(b);
        }
        return t;
    }();
    return table;
}
quint8 upper(char c) { return upperTable()[quint8(c)]; }

// 0, 1 or 2 for the kind letter M, F or O (after upper-casing); -1 otherwise.
int kindIndex(quint8 letter) {
    for (int k = 0; k < kKinds; ++k)
        if (letter == quint8(kKindLetters[k])) return k;
    return -1;
}

// A letter code that takes part in the order: the sort walks codes 1 to 254.
bool ordered(quint8 code) { return code != 0 && code != 255; }

QString letterText(quint8 code) { return plat::fromCp1252(QByteArray(1, char(code))); }

// What the groups say about one group letter.
struct LetterGroups {
    int firstKind = -2;           // kind of the first group in file order (-1 unknown kind, -2 no group)
    std::vector<int> validKinds;  // the known kinds of its groups, in order of first appearance
    int fallbacks = 0;            // databases of another kind placed by the first group
    bool ambiguous() const { return validKinds.size() > 1; }
};

class Sort {
public:
    bool run();
    // Why the run ended on an error it logged; empty when it finished or
    // refused in a box.
    const QString& failure() const { return failure_; }

private:
    bool fail(const QString& error) {
        logLine(error);
        failure_ = error;
        return false;
    }
    QString failure_;
    // The sysop is told why nothing was done (after "Cannot optimize the
    // databases."), and the log says it in full.
    bool refuse(const QString& told, const QString& logged) {
        logLine(logged);
        ui::message(dbrun::ownerWindow(), kTitle, kCannot + told, ui::Icon::Warning);
        return false;
    }
    // Reads one of the two files whole; a file that cannot be read, whose
    // length is not a whole number of records, or that holds a record
    // breaking its own rules (random bytes of a whole number of records,
    // say) is refused: neither file is written from a part of it.
    bool readFile(const QString& dosPath, const char* name, bool& existed, QByteArray& bytes,
                  const std::function<QString(const char*)>& fault, int recordLength);
    // Both files replaced as one job; a failure is told in a box.
    bool replaceBoth(const QString& dbPath, const QString& groupPath);
    void classifyDatabases();
    void sortedDatabases();
    void classifyGroups();
    void writeGroups(int kind);

    QByteArray databases_, groups_;                           // the files as read
    std::array<LetterGroups, 256> letters_;                   // by upper-cased letter code
    std::array<std::array<std::vector<QByteArray>, 256>, kKinds> dbBuckets_;   // [kind][letter]
    std::array<std::array<std::vector<DbGroupCfg>, 256>, kKinds> groupBuckets_;  // [kind][letter]
    QByteArray newDatabases_, newGroups_;
    QStringList dropped_;  // the databases no group carries, as the log names them
    QStringList changes_;  // what the run changes, logged once both files stand
    qint32 counter_ = 0;
    EventPacer pacer_;
};

// How the log names a database: its file name and its letter.
QString droppedName(qint64 record, const DatabaseCfg& db, char stored) {
    const QString name = db.DbFilename.trimmed();
    const QString letter = stored == ' ' || stored == '\0' ? QStringLiteral("no letter")
                                                           : QStringLiteral("letter ") + letterText(quint8(stored));
    return (name.isEmpty() ? QStringLiteral("record %1").arg(record) : name) + QStringLiteral(" (") + letter +
           QLatin1Char(')');
}

void Sort::classifyDatabases() {
    rec::eachRecordIn<DatabaseCfg>(databases_, [this](DatabaseCfg db, const char* bytes, qint64 i) {
        const QByteArray image(bytes, DatabaseCfg::kLength);
        const char stored = image[74];
        // A blank letter names no group; a NUL letter finds no place in the order.
        if (stored == ' ' || stored == '\0') {
            dropped_ << droppedName(i + 1, db, stored);
            return true;
        }
        const quint8 code = upper(stored);
        LetterGroups& lg = letters_[code];
        const quint8 own = db.DbKind.isEmpty() ? 0 : upper(plat::toCp1252(db.DbKind.left(1)).at(0));
        int kind = lg.firstKind;
        if (lg.ambiguous()) {
            kind = -1;
            for (int k : lg.validKinds)
                if (own == quint8(kKindLetters[k])) kind = k;
            if (kind < 0) {
                kind = lg.validKinds.front();
                ++lg.fallbacks;
            }
        }
        if (kind < 0 || !ordered(code)) {
            dropped_ << droppedName(i + 1, db, stored);
            return true;
        }
        QByteArray out = image;
        if (own != quint8(kKindLetters[kind])) {
            db.DbKind = QString(QLatin1Char(kKindLetters[kind]));
            out = rec::encodeRecord(db);
        }
        dbBuckets_[size_t(kind)][code].push_back(out);
        pacer_.tick();
        return true;
    });
    for (int code = 1; code < 255; ++code) {
        const LetterGroups& lg = letters_[size_t(code)];
        if (!lg.ambiguous()) continue;
        QStringList kinds;
        for (int k : lg.validKinds) kinds << QLatin1String(kKindNames[k]);
        QString note = QStringLiteral("Group letter %1 is used by %2 groups: its databases go to the group of their own kind")
                           .arg(letterText(quint8(code)), kinds.join(QStringLiteral(" and ")));
        if (lg.fallbacks > 0)
            note += QStringLiteral("; %1 of another kind went to the %2 group")
                        .arg(lg.fallbacks)
                        .arg(QLatin1String(kKindNames[lg.validKinds.front()]));
        changes_ << note;
    }
}

void Sort::sortedDatabases() {
    newDatabases_.reserve(databases_.size());
    for (int kind = 0; kind < kKinds; ++kind)
        for (int code = 1; code < 255; ++code)
            for (const QByteArray& image : dbBuckets_[size_t(kind)][size_t(code)]) newDatabases_ += image;
}

void Sort::classifyGroups() {
    rec::eachRecordIn<DbGroupCfg>(groups_, [this](const DbGroupCfg& g, const char*, qint64) {
        const int kind = kindIndex(upper(g.raw[0]));
        const quint8 code = upper(g.raw[1]);
        if (kind >= 0 && ordered(code)) groupBuckets_[size_t(kind)][code].push_back(g);
        pacer_.tick();
        return true;
    });
}

void Sort::writeGroups(int kind) {
    for (int code = 1; code < 255; ++code) {
        std::vector<DbGroupCfg>& bucket = groupBuckets_[size_t(kind)][size_t(code)];
        // A blank group letter is no letter: such a group counts no databases.
        const qint32 count = code == ' ' ? 0 : qint32(dbBuckets_[size_t(kind)][size_t(code)].size());
        for (size_t i = 0; i < bucket.size(); ++i) {
            DbGroupCfg& g = bucket[i];
            if (i == 0 && count > 0) {
                g.DbFirstDb = counter_ + 1;
                g.DbLastDb = counter_ + count;
                counter_ += count;
            } else {
                g.DbFirstDb = 1;
                g.DbLastDb = 1;
            }
            newGroups_ += rec::encodeRecord(g);
            pacer_.tick();
        }
        if (bucket.size() > 1 && code != ' ')
            changes_ << QStringLiteral("%1 %2 groups have the letter %3: the first keeps its databases, the others get 1 and 1")
                            .arg(bucket.size())
                            .arg(QLatin1String(kKindNames[kind]), letterText(quint8(code)));
    }
}

bool Sort::readFile(const QString& dosPath, const char* name, bool& existed, QByteArray& bytes,
                    const std::function<QString(const char*)>& fault, int recordLength) {
    dbrun::WholeRefusal refusal;
    if (dbrun::readWholeRecordFile(dosPath, QLatin1String(name), recordLength, fault, bytes, existed, refusal)) return true;
    return refuse(refusal.told + QStringLiteral(" Nothing was changed."),
                  refusal.logged + QStringLiteral("; neither DATABASE.CFG nor DBGROUP.CFG was changed"));
}

bool Sort::run() {
    dbrun::RunGuard guard;
    const QString dbPath = databaseCfgLayout().dosPath();
    const QString groupPath = dbGroupCfgLayout().dosPath();
    if (!dbrun::mayStart(guard, {dbPath, groupPath}, kTitle, kCannot)) return false;
    // Copies an older version made in the temporary directory have no use.
    for (const char* name : {"DATABASE.TMP", "DBGROUP.TMP"}) {
        const QString host = plat::hostPath(dataFile(BoardDir::Temp, QLatin1String(name)));
        QString ignored;
        if (!host.isEmpty()) plat::removeFile(host, ignored);
    }

    bool dbExisted = false, groupsExisted = false;
    QString error;
    // A job of these files a kill cut short is finished first.
    QString refused;
    if (!databases::finishDatabaseJobs(error, &refused))
        return refuse(error + QStringLiteral("\r\nNothing was changed."), error + QStringLiteral("; neither file was changed"));
    if (!refused.isEmpty()) ui::message(dbrun::ownerWindow(), kTitle, refused, ui::Icon::Warning);
    auto dbFault = [](const char* image) { return databaseCfgFault(rec::decodeRecord<DatabaseCfg>(image)); };
    auto groupFault = [](const char* image) { return dbGroupCfgFault(rec::decodeRecord<DbGroupCfg>(image)); };
    if (!readFile(dbPath, "DATABASE.CFG", dbExisted, databases_, dbFault, DatabaseCfg::kLength) ||
        !readFile(groupPath, "DBGROUP.CFG", groupsExisted, groups_, groupFault, DbGroupCfg::kLength))
        return false;
    const qint64 dbCount = rec::RecordImages(databases_, DatabaseCfg::kLength).count();
    const qint64 groupCount = rec::RecordImages(groups_, DbGroupCfg::kLength).count();
    if (dbCount > kMaxRecords) return fail(QStringLiteral("DATABASE.CFG holds %1 records; at most %2 are allowed").arg(dbCount).arg(kMaxRecords));
    if (groupCount > kMaxRecords) return fail(QStringLiteral("DBGROUP.CFG holds %1 records; at most %2 are allowed").arg(groupCount).arg(kMaxRecords));

    // What each letter's groups are, in file order.
    bool anyGroup = false;
    rec::eachRecordIn<DbGroupCfg>(groups_, [&](const DbGroupCfg&, const char* image, qint64) {
        const int kind = kindIndex(upper(image[0]));
        LetterGroups& lg = letters_[upper(image[1])];
        if (lg.firstKind == -2) lg.firstKind = kind;
        if (kind < 0) return true;
        anyGroup = true;
        if (std::find(lg.validKinds.begin(), lg.validKinds.end(), kind) == lg.validKinds.end()) lg.validKinds.push_back(kind);
        return true;
    });
    if (dbCount > 0 && !anyGroup) {
        logLine(QStringLiteral("DBGROUP.CFG holds no database group; DATABASE.CFG (%1 databases) was left as it is").arg(dbCount));
        ui::information(dbrun::ownerWindow(), kTitle,
                        kCannot + QStringLiteral("There are no database groups, so every database would be removed; "
                                                 "nothing was changed."));
        return false;
    }

    dbrun::Progress progress(QStringLiteral("ZELK - Optimizing Databases"), 8);
    pacer_.yieldNow();
    classifyDatabases();
    // However its groups came to be lost, a run never leaves the board
    // without a database that had some.
    if (dbCount > 0 && dropped_.size() == dbCount)
        return refuse(QStringLiteral("No group carries the letter of any database, so every database would be removed; "
                                     "nothing was changed."),
                      QStringLiteral("No group of DBGROUP.CFG carries the letter of any of the %1 databases of "
                                     "DATABASE.CFG (%2); neither file was changed")
                          .arg(dbCount)
                          .arg(dropped_.join(QStringLiteral(", "))));
    progress.step();
    sortedDatabases();
    progress.step();
    progress.step();  // the new DATABASE.CFG stands complete in memory
    classifyGroups();
    progress.step();
    progress.step();  // the groups are ordered by their buckets
    newGroups_.reserve(groups_.size());
    for (int kind = 0; kind < kKinds; ++kind) {
        writeGroups(kind);
        progress.step();
    }

    // What the run changed is logged once both files stand, never before.
    if (!replaceBoth(dbPath, groupPath)) return false;
    for (const QString& change : changes_) logLine(change);
    // Removing them is how a deleted group's databases go; a group lost any
    // other way takes its databases along, so the log names every one.
    if (!dropped_.isEmpty())
        logLine(QStringLiteral("%1 removed from DATABASE.CFG, as no group carries their letter: %2")
                    .arg(dropped_.size() == 1 ? QStringLiteral("1 database was")
                                              : QStringLiteral("%1 databases were").arg(dropped_.size()),
                         dropped_.join(QStringLiteral(", "))));
    return true;
}

bool Sort::replaceBoth(const QString& dbPath, const QString& groupPath) {
    QString dbHost, groupHost, error;
    if (!plat::hostOf(dbPath, dbHost, error) || !plat::hostOf(groupPath, groupHost, error))
        return refuse(error + QStringLiteral("\r\nNothing was changed."), error);
    // Both files are kept before the first rename: a run cut short between
    // the two, or a second replacement that fails, gives both back as they
    // were, here or at the next opening of the database lists or the
    // server's start (databases::finishDatabaseJobs).
    forms::RecordJob job;
    if (!job.begin(dbHost, -1, {groupHost}, error)) {
        for (const QString& host : {dbHost, groupHost}) error.replace(host, plat::boardPath(host));
        return refuse(error + QStringLiteral("\r\nNothing was changed."), error + QStringLiteral("; neither file was changed"));
    }
    if (dbrun::replaceFile(dbHost, newDatabases_, error) && dbrun::replaceFile(groupHost, newGroups_, error) &&
        job.end(error))
        return true;
    QString why;
    const bool back = job.undo(why);
    for (const QString& host : {dbHost, groupHost}) {
        error.replace(host, plat::boardPath(host));
        why.replace(host, plat::boardPath(host));
    }
    if (back)
        return refuse(error + QStringLiteral("\r\nBoth files were left as they were."),
                      error + QStringLiteral("; both files were put back as they were"));
    return refuse(error + QStringLiteral("\r\n") + why +
                      QStringLiteral("\r\nThe next opening of the database editor or the next start of ZELK32 puts "
                                     "both files back."),
                  error + QStringLiteral("; not put back yet: ") + why);
}

}  // namespace

Written OptimizeDatabases() { return dbrun::runTrapped<Sort>(logLine); }
