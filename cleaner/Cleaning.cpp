#include "cleaner/Cleaning.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "cleaner/RunWindow.h"
#include "cleaner/Startup.h"
#include "msgbase/BasePack.h"
#include "msgbase/BaseStore.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MailHelpers.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/Wildcard.h"
#include "shared/FileSearch.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"
#include "shared/RecordsDatabase.h"
#include "shared/ReadableFiles.h"

namespace mopper {

namespace {

const QString kModStartup = QStringLiteral("modStartup");

// Whether this run has started MOPPER.LOG yet, and whether it could not:
// then the run's lines are lost, and the reason is logged once.
bool g_logStarted = false;
bool g_logRefused = false;
// Inside CleanDatabases (a base may also be cleaned on its own).
bool g_inRun = false;
// Whether this run has looked for an older packer's copies in temp.
bool g_oldCopiesLooked = false;

// The bases a job that stands names, with why: left as they are.
QMap<QString, QString>& leftBases() {
    static QMap<QString, QString> left;
    return left;
}

QString mopperLogFile() { return dataFile(BoardDir::Main, QStringLiteral("MOPPER.LOG")); }

void letEventsRun() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Whether the user file can tell a deleted user: it reads, and the sysop's
// own record (user 1), which no one deletes, reads as a live user. A file
// that reads all zero (or otherwise wiped) would make every user a deleted
// one and cost everyone's mail. False with the reason otherwise.
bool userFileSound(QString& why) {
    const qint32 count = mb::userFileCount(why);
    if (count < 1) {
        if (count == 0) why = QStringLiteral("File is empty: ") + userFileDatLayout().dosPath();
        why = QStringLiteral("the user file cannot be read: ") + why;
        return false;
    }
    QByteArray image;
    QString error;
    if (!rec::readRecordBytes(userFileDatLayout().dosPath(), User::kLength, 1, image, error)) {
        why = QStringLiteral("the user file cannot be read: ") + error + QStringLiteral(": ") +
              userFileDatLayout().dosPath();
        return false;
    }
    if (rec::decodeRecord<User>(image).securitylevel == 0) {
        why = QStringLiteral("the user file reads as damaged: user 1, the sysop, has security level 0 in ") +
              userFileDatLayout().dosPath();
        return false;
    }
    return true;
}

// The user file is judged once in a cleaning run, and a damaged one is
// logged once; a base cleaned on its own judges it for itself.
enum class UserFileJudged { NotYet, Sound, Unsound };
UserFileJudged g_userFile = UserFileJudged::NotYet;

bool userRuleUsable() {
    if (g_userFile != UserFileJudged::NotYet) return g_userFile == UserFileJudged::Sound;
    QString why;
    const bool sound = userFileSound(why);
    if (!sound)
        ErrorLog(QStringLiteral("CleanDB"), ProgramVersion, kModStartup,
                 QStringLiteral("Deleted-user rule off for this run, ") + why);
    if (g_inRun) g_userFile = sound ? UserFileJudged::Sound : UserFileJudged::Unsound;
    return sound;
}

// Whether each user of the user file is deleted, read once per base in one
// pass over the file.
class UserLevels {
public:
    // False (with the reason) when the user file is missing, empty or cannot
    // be read: then no user counts as deleted.
    bool open(QString& why) {
        const qint32 count = mb::userFileCount(why);
        if (count < 1) {
            if (count == 0) why = QStringLiteral("File is empty: ") + userFileDatLayout().dosPath();
            return false;
        }
        static const int level = rec::fieldOf(&User::securitylevel).offset;
        deleted_.clear();
        deleted_.reserve(size_t(count));
        rec::RecordScan how;
        how.count = count;
        const rec::ScanResult read = rec::scanBoardRecords(
            userFileDatLayout().dosPath(), User::kLength,
            [this](char* image, qint64) {
                deleted_.push_back(qFromLittleEndian<qint16>(image + level) == 0);
                return true;
            },
            how);
        // A file cut short while it is read keeps the users read before the
        // cut; those after it count as not deleted.
        if (read.ok() || read.fault == rec::ScanFault::CannotRead) return true;
        why = read.message(userFileDatLayout().dosPath());
        return false;
    }
    // A user is deleted when his record exists and reads with level 0. A
    // number outside the file, or a record that could not be read, is not.
    bool isDeleted(qint32 user) const { return user >= 1 && size_t(user) <= deleted_.size() && deleted_[size_t(user - 1)]; }

private:
    std::vector<bool> deleted_;
};

const ModuleLog logCleanDB{kModStartup, QStringLiteral("CleanDB")};

}  // namespace

DatabaseCfg builtInBase(int k) {
    static const char* names[] = {"EMAIL", "SNTEMAIL", "ONELINE", "UPLOADS"};
    DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
    r.DbFilename = QString::fromLatin1(names[k - 1]);
    r.DbKind = k == 4 ? QStringLiteral("F") : QStringLiteral("E");
    r.DbPrivate = k == 4 ? 0 : 1;
    return r;
}

void MopperLog(const QString& name, qint64 count) {
    const QString host = plat::hostPath(mopperLogFile());
    QString error;
    if (g_logRefused) return;
    // The log is begun anew at a run's start, or when it went meanwhile;
    // whatever else lies in its place is not written over.
    const plat::PathState state = plat::pathState(host);
    if (host.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), mopperLogFile());
    } else if (state.unusable()) {
        error = plat::fileFault(QStringLiteral("Cannot write"), plat::shownPath(mopperLogFile()), state.reason);
    } else if (!g_logStarted || state.missing()) {
        // The run's log replaces the last run's in one step.
        const QDateTime now = plat::Clock::now();
        const QString dashes(79, QLatin1Char('-'));
        const QString header = QStringLiteral("Mopper Log - ") +
                               QLocale::system().toString(now, QStringLiteral("ddd MMM dd, yyyy HH:mm:ss")) +
                               QLatin1Char(' ') + GetTimeZoneOffset() + QStringLiteral("\r\n") + dashes +
                               QStringLiteral("\r\nDatabase   Status\r\n") + dashes + QStringLiteral("\r\n");
        // Its temporary has a name of its own, with our mark
        // ("MOPPER.LOG.~zk32~TMP"), so that one a killed run left is taken
        // up, and gone, with the next run's log, and a sysop's MOPPER.TMP
        // is never written over.
        plat::AtomicWriteOptions options;
        options.tempPath = plat::temporaryPath(host, QStringLiteral("TMP"));
        if (plat::writeFileAtomic(host, plat::toCp1252(header), error, options)) g_logStarted = true;
    }
    if (!error.isEmpty() && !g_logStarted) g_logRefused = g_inRun;
    const QString padded = StrPad(name.trimmed(), 8, QStringLiteral(" "), QStringLiteral("PAD_RIGHT")).toUpper();
    if (error.isEmpty() && !padded.trimmed().isEmpty() && count != 0) {
        const QByteArray line = plat::toCp1252(padded + QStringLiteral(" - Removed ") + QString::number(count)) + "\r\n";
        plat::appendToFile(host, line, error);
    }
    if (!error.isEmpty()) ErrorLog(QStringLiteral("MopperLog"), ProgramVersion, QStringLiteral("modMopper"), error);
}

namespace {

// The clean was forced (/OVERRIDE): boards may be on line.
bool g_forced = false;

// The pack's settings for the base. False with `why` when it cannot be
// packed now: without the user count the pointers could not be moved with
// the messages.
bool packOptionsFor(const DatabaseCfg& db, mb::PackOptions& options, QString& why) {
    const QString name = db.DbFilename.trimmed();
    const QString kind = db.DbKind.trimmed().toUpper();
    // An index that is there but cannot be looked at still says the base
    // is indexed: it is not packed as if it were not.
    const BoardFile index = boardFileState(dataFile(BoardDir::Fdx, name + QStringLiteral(".FDX")), why);
    if (index == BoardFile::Unreadable) {
        why = name.toUpper() + QStringLiteral(" not packed: ") + why;
        return false;
    }
    const bool indexed = index == BoardFile::Present;
    options.keepPointers = !(indexed || kind == QLatin1String("F") || kind == QLatin1String("E"));
    if (options.keepPointers) {
        options.users = mb::userFileCount(why);
        if (options.users < 1) {
            if (options.users == 0) why = QStringLiteral("the user file is empty");
            why = name.toUpper() + QStringLiteral(" not packed, last-read pointers unknown: ") + why;
            return false;
        }
    }
    // A board appends without our lock: the pack waits for its messages and
    // watches the old files only where one can be on line.
    options.outsideWriters = [] { return g_forced || IsUserOnline(-1); };
    return true;
}

// Leftovers of the temporary copies an older packer kept in temp.
void removeOldCopies() {
    for (const char* leftover : {"PACKFILE.DAT", "PACKFILE.BIN"}) {
        const QString host = plat::hostPath(dataFile(BoardDir::Temp, QString::fromLatin1(leftover)));
        QString refused;
        if (!host.isEmpty() && QFileInfo(host).isFile()) plat::removeFile(host, refused);
    }
}

mb::PackResult runPack(const QString& name, const mb::PackOptions& options) {
    // No pack of ours makes them: a run looks for them once.
    if (!g_inRun || !g_oldCopiesLooked) removeOldCopies();
    g_oldCopiesLooked = g_inRun;
    // The files earlier packs replaced stay open until the run ends (their
    // freeing is then the work of a process of its own); the pack closes
    // them first where it may need their space.
    const mb::PackResult r = mb::packBase(name, options);
    if (!r.ok) ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup, r.error);
    // Mail appended outside the lock that could not join the new base is
    // kept beside it; the log says where.
    for (const QString& note : r.notes)
        ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup, name.toUpper() + QStringLiteral(": ") + note);
    if (r.textsCut > 0)
        ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup,
                 QString::number(r.textsCut) + QStringLiteral(" text(s) of ") + name.toUpper() +
                     QStringLiteral(" ran past the end of the text file and were cut to what was there"));
    return r;
}

}  // namespace

void setForcedClean(bool forced) { g_forced = forced; }

void PackIt(const DatabaseCfg& db) {
    const QString name = db.DbFilename.trimmed();
    const mb::BaseFiles files = mb::baseFiles(name);
    if (!files.ok()) return;
    // Nothing to pack in a missing or empty base; one that cannot be looked
    // at is told, and its marks stay for the next run.
    const plat::PathState state = plat::pathState(files.dat);
    if (state.unusable()) {
        ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup,
                 plat::unreadableText(state.reason, mb::headerFile(name)) + QStringLiteral("; not packed"));
        return;
    }
    if (state.missing() || QFileInfo(files.dat).size() == 0) return;
    mb::PackOptions options;
    QString why;
    if (!packOptionsFor(db, options, why)) {
        // The marks stay and the next run packs the base.
        ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup, why);
        return;
    }
    runPack(name, options);
}

void CleanDB(const DatabaseCfg& db) {
    const QString name = db.DbFilename.trimmed();
    if (name.isEmpty()) return;
    // Only a plain name names files in the db directory: one with a folder
    // in it ("..\..\AB") would reach outside the board.
    if (!validDbFilename(name)) {
        logCleanDB(QStringLiteral("Database file name \"") + name + QStringLiteral("\" is not a plain name; skipped"));
        return;
    }
    const QString upper = name.toUpper();
    if (const auto left = leftBases().constFind(upper); left != leftBases().constEnd()) {
        logCleanDB(upper + QStringLiteral(" not cleaned: ") + *left);
        return;
    }
    QString error;
    // A base the sysop made read-only, one we may not write or the system
    // will not let be replaced (append-only, immutable, or in such a folder),
    // is neither marked nor packed, and not even locked (a lock file would
    // be a change of ours beside it).
    const mb::BaseFiles named = mb::baseFiles(name);
    for (const QString& file : {named.dat, named.bin, named.qsc})
        if (!plat::mayReplace(file, error)) return logCleanDB(upper + QStringLiteral(" not cleaned: ") + error);

    // Marking and packing under one hold of the base's lock: no append of
    // ours falls between the count and the pack.
    mb::BaseLock lock;
    mb::io::Fd headers;
    const mb::Opened opened = mb::openExclusive(name, O_RDWR | O_CREAT, lock, headers, error);
    if (opened != mb::Opened::Yes) {
        // The opening's own text names the file and the reason once.
        logCleanDB(error);
        return;
    }
    const int fd = headers.get();
    const qint64 n = mb::headerCount(fd);

    const bool ageRule = db.DbPrivate > 0 && MainConfig.mailholdtime > 0;
    const qint64 now = UnixTime(0);
    const bool sentBase = upper == QLatin1String("SNTEMAIL");
    bool userRule = sentBase || upper == QLatin1String("EMAIL") || upper == QLatin1String("ONELINE");
    UserLevels users;
    if (userRule && n > 0) {
        QString why;
        if (!userRuleUsable()) {
            userRule = false;
        } else if (!users.open(why)) {
            // Without a readable user file nobody can be told deleted; the
            // rule waits for a run that has one.
            userRule = false;
            logCleanDB(upper + QStringLiteral(": deleted-user rule skipped, user file unusable: ") + why);
        }
    }
    // Rules 2 and 3 for a message not deleted yet.
    auto marked = [&](const char* h) {
        if (ageRule && (now - qFromLittleEndian<qint32>(h + mb::kOffTimeStamp)) / 86400 > MainConfig.mailholdtime)
            return true;
        if (!userRule) return false;
        const qint32 user = qFromLittleEndian<qint32>(h + (sentBase ? mb::kOffFromUserNo : mb::kOffToUserNo));
        // The sysop (user 1) never loses mail this way.
        return user >= 2 && users.isDeleted(user);
    };

    // Nothing is written into the base before it is packed: the one pass
    // over the headers both judges and packs, and a base that is not packed
    // stays byte for byte as it was (its marks are found again by the next
    // run). With a maximum to keep to, a first pass that only reads counts
    // what the other rules take, so that the pack's pass knows how many of
    // the oldest messages the maximum takes besides.
    qint64 excess = 0;
    if (db.DbMaxmsg > 0 && n - db.DbMaxmsg > 0) {
        qint64 counted = 0;
        mb::HeaderScan all;
        all.count = n;
        all.between = letEventsRun;
        if (!mb::scanHeaders(fd, [&](char* h, qint64) {
                if (qFromLittleEndian<qint16>(h + mb::kOffDeleted) != 0 || marked(h)) ++counted;
                return true;
            }, error, all))
            return logCleanDB(error);
        excess = n - counted - db.DbMaxmsg;
    }
    qint64 count = 0, removed = 0;
    auto judge = [&](const char* h, qint64 index) {
        const qint16 deleted = qFromLittleEndian<qint16>(h + mb::kOffDeleted);
        if (index >= n) return deleted != 0 ? mb::Verdict::DropIfPacked : mb::Verdict::Keep;  // came during the run
        if (deleted != 0 || marked(h)) {
            ++count;  // deleted before the run, or by the rules now
            return mb::Verdict::Drop;
        }
        // The oldest messages go first to keep to the maximum; those with
        // the keep flag stay.
        if (removed < excess && (qFromLittleEndian<qint32>(h + mb::kOffMsgFlags) & mb::kFlagKeep) == 0) {
            ++removed;
            ++count;
            return mb::Verdict::Drop;
        }
        return mb::Verdict::Keep;
    };

    mb::PackOptions options;
    QString unpackable;
    if (n > 0 && !packOptionsFor(db, options, unpackable)) {
        // A base whose index, pointers or user count cannot be had is not
        // packed, and so not changed at all; it is an error only when it
        // had messages to lose.
        mb::HeaderScan all;
        all.count = n;
        all.between = letEventsRun;
        if (!mb::scanHeaders(fd, [&](char* h, qint64 index) {
                judge(h, index);
                return true;
            }, error, all))
            return logCleanDB(error);
        if (count > 0) ErrorLog(QStringLiteral("PackIt"), ProgramVersion, kModStartup, unpackable);
        MopperLog(name, 0);
        return;
    }
    if (n > 0) {
        options.onlyIfDropping = true;
        options.judge = judge;
        // "Removed" is said only of a base the pack replaced: one whose pack
        // failed before that is as it was, and the error log says why.
        const mb::PackResult r = runPack(name, options);
        if (!r.packed) count = 0;
    }
    MopperLog(name, count);
}

void leaveBase(const QString& name, const QString& why) { leftBases().insert(name.trimmed().toUpper(), why); }

void CleanDatabases() {
    g_logStarted = false;
    g_logRefused = false;
    g_inRun = true;
    g_oldCopiesLooked = false;
    g_userFile = UserFileJudged::NotYet;
    const QString cfg = databaseCfgLayout().dosPath();
    auto finish = [] {
        g_inRun = false;
        g_userFile = UserFileJudged::NotYet;
        // A run that never reached a base leaves no log of an earlier run;
        // one we may not change stays (its refusal is logged already).
        const QString host = plat::hostPath(mopperLogFile());
        QString refused;
        if (!g_logStarted && !host.isEmpty() && QFileInfo(host).isFile()) plat::removeFile(host, refused);
    };
    auto fail = [&](const QString& error) {
        ErrorLog(QStringLiteral("CleanDatabases"), ProgramVersion, kModStartup, error);
        finish();
    };

    // A missing list of bases is made empty; one that is there but cannot
    // be read is not taken for an empty one.
    QString cfgError;
    const BoardFile cfgState = boardFileState(cfg, cfgError);
    if (cfgState == BoardFile::Unreadable) return fail(cfgError);
    if (cfgState == BoardFile::Missing && !CreateFile(cfg, false)) return finish();
    // The run cleans the bases the file lists when it starts.
    QList<DatabaseCfg> listed;
    const rec::ScanResult listing = rec::readRecords(cfg, listed);
    if (!listing.ok() && listing.fault != rec::ScanFault::CannotRead)
        return fail(plat::fileFault(QStringLiteral("Cannot open"), cfg, listing.reason));
    const qint64 total = listing.total + 4;
    auto progress = [&](qint64 k, const QString& name) {
        showCleanProgress(QString::number(k) + QLatin1Char('/') + QString::number(total), name.trimmed().toUpper());
    };

    for (int k = 1; k <= 4; ++k) {
        const DatabaseCfg db = builtInBase(k);
        progress(k, db.DbFilename);
        CleanDB(db);
    }
    for (qint64 i = 0; i < listed.size(); ++i) {
        progress(i + 5, listed[i].DbFilename);
        CleanDB(listed[i]);
        letEventsRun();
    }
    if (!listing.ok()) return fail(listing.message(cfg));

    // An index file we may not change stays, with its line; the others go.
    // A folder that cannot be listed is told as such, never taken for empty.
    QStringList indexes;
    QString unlisted;
    if (!findFiles(dataFile(BoardDir::Fdx, QStringLiteral("*.FDX")), indexes, unlisted))
        ErrorLog(QStringLiteral("CleanDatabases"), ProgramVersion, kModStartup, unlisted);
    for (const QString& index : indexes) {
        QString error;
        if (!plat::removeFile(index, error))
            ErrorLog(QStringLiteral("CleanDatabases"), ProgramVersion, kModStartup, error);
    }
    finish();
}

}  // namespace mopper
