#include "cleaner/DailyMaint.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <climits>
#include <limits>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "platform/posix/Settings.h"
#include "shared/CommonFunctions.h"
#include "shared/DayEnd.h"
#include "shared/ErrorLog.h"
#include "shared/JobRecord.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"

namespace mopper {

namespace {

// Counters of STATKORB.DAT by index (byte offset / 4).
enum Counter {
    kCalls = 1,     // 4
    kNets = 3,      // 12
    kActive = 5,    // 20
    kIdle = 7,      // 28
    kFurther = 9,   // 36
    kDayNo = 10,    // 40
    kDownloads = 12,
    kUploads = 14,
    kPosts = 16,
    kEmails = 18,
};
const int kDayCounters[] = {kCalls, kNets, kActive, kIdle, kFurther, kDownloads, kUploads, kPosts, kEmails};

struct Rotation {
    const char* log;
    const char* stem;
};
const Rotation kLogs[] = {
    {"BBS.LOG", "BBSLOG."}, {"NETWORK.LOG", "NETLOG."}, {"FIDO.LOG", "FIDOLOG."}, {"UUCP.LOG", "UUCPLOG."}};

QString datFile(const QString& name) { return dataFile(BoardDir::Dat, name); }

// Host path of a file in dat; an unmapped directory is an error.
bool host(const QString& name, QString& out, QString& error) {
    return plat::hostOf(datFile(name), out, error);
}

// Whether a day's file is there: `there` false for a missing one. False
// with `error` naming the file when something is there that is no file to
// be read (a folder in its place, a folder on the way that may not be
// entered): the day takes it for neither missing nor its file.
bool lookAt(const QString& hostPath, bool& there, QString& error) {
    const plat::PathState state = plat::pathState(hostPath);
    there = state.file();
    if (!state.unusable()) return true;
    error = plat::unreadableText(state.reason, plat::boardPath(hostPath));
    return false;
}

bool readAll(const QString& hostPath, QByteArray& bytes, QString& error,
             plat::MissingFile missing = plat::MissingFile::Fails) {
    QString why;
    if (plat::readWholeFile(hostPath, bytes, why, missing)) return true;
    error = plat::fileFault(QStringLiteral("Cannot read"), plat::boardPath(hostPath), why);
    return false;
}

// The day's record of its steps, in dat (a job record of kind DAY): made
// before the first change and removed after the last, so that a run killed
// or failed half way is finished by the next run, to the same files an
// uninterrupted run leaves, and a day is never rotated twice. Its STEP is
// the progress, written anew (whole, through its temporary) before the
// first change of each step that changes something, with ASIDE, the length
// the old day's log had when it was set aside. A rerun starts again at that
// step; the steps before it are done, those after it not begun. DAYNO is
// the day number being closed, LINE the day line that closes it (it begins
// with the day's "yymmdd"). The last step names the day closed in
// MOPPER.END (dayend), which outlives the record: a day it names is never
// rotated again.
const QString kJournal = dayend::journalPlace().file;
const QString kDayEnd = QStringLiteral("MOPPER.END");
const QString kDayKind = dayend::journalKind();

jobrec::Place journalPlace() { return dayend::journalPlace(); }

// The old day's log while it turns into generation 1: set aside under this
// name first, so a rerun can tell the old day's log from the new one.
QString setAside(const Rotation& r) { return QString::fromLatin1(r.stem) + QLatin1Char('0'); }

using Day = DaySteps;

// The steps, in order. Each one, done again after a kill in its middle,
// gives what it gave the first time; one that finds nothing to do is not
// recorded, and finds nothing again as long as no later step has begun.
enum Steps {
    kCopies = 0,                 // 8: generations 2, then 1, of each family move up
    kAside = kCopies + 8,        // 3 a family: set aside, close with an empty line, becomes generation 1
    kNewLogs = kAside + 12,     // the new day's logs
    kCallers,                    // CALLERS.LST emptied
    kNetCalls,                   // NETCALLS.LST emptied
    kDayLine,                    // DAYSTATS.LOG
    kCounters,                   // STATKORB.DAT
};

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Every file of dat the day names: judged, cleaned of temporaries.
QStringList dayFiles() {
    QStringList names;
    for (const Rotation& r : kLogs) {
        names << QString::fromLatin1(r.log);
        for (int g = 0; g <= 3; ++g) names << QString::fromLatin1(r.stem) + QString::number(g);
    }
    names << kCallersListFile << kNetCallsListFile << QStringLiteral("DAYSTATS.LOG") << statKorbDatLayout().name
          << kJournal << kDayEnd;
    return names;
}

// Every file the day's run will replace, move, append to or make, judged
// before the first of them moves: a file we may not change (the sysop made
// it read-only, it is not this account's to write, or the system lets it
// only grow or not change at all), a dat folder in which we may not make
// and move files, a name the system cannot take with a temporary's ending,
// or (for a new day) too little space for what the day writes, stops the
// whole run, so the rotation is never left half done. False with `error`
// naming the first.
bool judgeDay(bool resumed, QString& error) {
    QString folder;
    if (!host(QStringLiteral("BBS.LOG"), folder, error)) return false;
    folder = QFileInfo(folder).absolutePath();
    if (!plat::mayCreateIn(folder, error)) return false;
    // A replacement is written beside its file under the name, our
    // temporaries' mark and six characters more.
    for (const QString& name : dayFiles()) {
        QString file;
        if (!host(name, file, error)) return false;
        const qsizetype length = QFile::encodeName(plat::temporaryPath(file, QStringLiteral("XXXXXX"))).size();
        if (length >= PATH_MAX) {
            error = plat::fileFault(QStringLiteral("Cannot write"), file,
                                    QStringLiteral("File name too long (%1 bytes with a temporary's ending, at most %2)")
                                        .arg(length)
                                        .arg(PATH_MAX - 1));
            return false;
        }
    }
    QStringList changed;
    QMap<QString, qint64> sizeOf;
    auto there = [&](const QString& name, QString& file) {
        bool present = false;
        if (!host(name, file, error) || !lookAt(file, present, error)) return false;
        // The day reads what it copies and moves: a file it may not read
        // stops the day before anything changes, not half way.
        if (present) {
            const int fd = plat::openFile(file, O_RDONLY);
            if (fd < 0) {
                const QString why = sysError();  // before anything else sets errno
                error = plat::unreadableText(why, plat::boardPath(file));
                return false;
            }
            ::close(fd);
        }
        sizeOf[name] = present ? QFileInfo(file).size() : -1;
        return present;
    };
    qint64 growth = 0, largest = 0;
    auto writes = [&](qint64 newSize, const QString& over) {
        growth += std::max<qint64>(0, newSize - std::max<qint64>(0, sizeOf.value(over, -1)));
        largest = std::max(largest, newSize);
    };
    for (const Rotation& r : kLogs) {
        const QString stem = QString::fromLatin1(r.stem);
        QString file;
        for (int g = 3; g >= 1; --g) {
            there(stem + QString::number(g), file);
            if (!error.isEmpty()) return false;
        }
        for (int g = 1; g <= 2; ++g)
            if (sizeOf[stem + QString::number(g)] >= 0) {
                changed << stem + QString::number(g + 1);
                writes(sizeOf[stem + QString::number(g)], stem + QString::number(g + 1));
            }
        if (there(setAside(r), file) && !resumed) {
            error = QStringLiteral("Cannot rotate %1: %2 is in the way").arg(QString::fromLatin1(r.log), plat::boardPath(file));
            return false;
        }
        if (!error.isEmpty()) return false;
        if (there(QString::fromLatin1(r.log), file)) {
            changed << QString::fromLatin1(r.log) << setAside(r) << stem + QLatin1Char('1');
            growth += 2;
        }
        if (!error.isEmpty()) return false;
    }
    QString stats;
    if (!there(QStringLiteral("DAYSTATS.LOG"), stats) && !error.isEmpty()) return false;
    // The history is read whole and written back late in the day: a read
    // that fails (an I/O error) is found before the logs move.
    if (QByteArray history; sizeOf[QStringLiteral("DAYSTATS.LOG")] >= 0 && !readAll(stats, history, error)) return false;
    writes(std::max<qint64>(0, sizeOf[QStringLiteral("DAYSTATS.LOG")]) + 2 * (dayStatsHeader().size() + 2), QStringLiteral("DAYSTATS.LOG"));
    writes(256, kJournal);
    // The lists emptied and the counters rewritten later in the day are
    // judged now too: a folder in the place of one stops the day before the
    // logs move, not after.
    for (const QString& name : {kCallersListFile, kNetCallsListFile, statKorbDatLayout().name}) {
        QString file;
        there(name, file);
        if (!error.isEmpty()) return false;
    }
    changed << kCallersListFile << kNetCallsListFile << QStringLiteral("DAYSTATS.LOG") << statKorbDatLayout().name
            << kJournal << kDayEnd;
    for (const QString& name : changed) {
        QString file;
        if (!host(name, file, error) || !plat::mayChange(file, error)) return false;
    }
    if (resumed) return true;
    // A full disk found now stops nothing half way: the copies of the
    // generations, the statistics history and the day's record must fit
    // beside the files they replace.
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0) {
        const qint64 block = qint64(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
        const qint64 free = qint64(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail) * block;
        const qint64 need = growth + largest + block * (changed.size() + 2);
        if (need > free) {
            error = QStringLiteral("Cannot rotate the logs in %1: No space left on device (%2 bytes needed, %3 free)")
                        .arg(plat::boardPath(folder))
                        .arg(need)
                        .arg(free);
            return false;
        }
    }
    return true;
}

// Removes what a killed run of the day left beside the day's files: the
// fresh temporaries of their replacements, which carry our mark after the
// day file's name ("BBS.LOG.~zk32~a1B2c3"). A sysop's own copy beside them
// (BBS.LOG.261214, CALLERS.LST.backup, BBS.LOG.~zk32~old) is none of them
// and stays; so does one a running program still holds (a save of the
// server's, a day another program runs).
void removeTemporaries() {
    QString folder, error;
    if (!host(kJournal, folder, error)) return;
    folder = QFileInfo(folder).absolutePath();
    const QStringList days = dayFiles();
    // The records' own temporaries too: a record is written whole or not at
    // all, so what its temporary holds is a writing cut short.
    const QStringList records = {QFileInfo(journalPlace().temporary()).fileName(),
                                 QFileInfo(dayend::place().temporary()).fileName()};
    const QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : all) {
        const bool ours = records.contains(entry) ||
                          (plat::isReplacementTemporary(entry) &&
                           std::any_of(days.begin(), days.end(),
                                       [&](const QString& day) { return plat::isOwnTemporary(entry, day); }));
        if (!ours) continue;
        plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
        if (!plat::removeTemporary(QDir(folder).filePath(entry), error, &how) && how == plat::TemporaryRemoval::Failed)
            ErrorLog(QStringLiteral("RunDailyMaint"), ProgramVersion, QStringLiteral("modStartup"), error);
    }
}

// Writes the day's record whole, naming `step` as the one under way.
bool writeJournal(const Day& day, int step, QString& error) {
    return jobrec::Writer(kDayKind)
        .set(QStringLiteral("STEP"), step)
        .set(QStringLiteral("ASIDE"), day.asideLength)
        .set(QStringLiteral("DAYNO"), day.dayNo)
        .set(QStringLiteral("LINE"), day.line)
        .write(journalPlace(), error);
}

// The day's record as a resumed run finds it: Whole, or Refused (`error`
// says why) when it is not a day's record.
jobrec::Found readJournal(jobrec::Reader& reader, Day& day, QString& error) {
    const jobrec::Found found = reader.read(kDayKind);
    if (found != jobrec::Found::Whole) {
        error = reader.error();
        return found;
    }
    const std::optional<qint64> step = reader.number(QStringLiteral("STEP"));
    const std::optional<qint64> aside = reader.number(QStringLiteral("ASIDE"));
    const std::optional<qint64> dayNo = reader.number(QStringLiteral("DAYNO"));
    const std::optional<QString> line = reader.text(QStringLiteral("LINE"));
    if (!step || !aside || !dayNo || !line) {
        error = reader.error();
        return jobrec::Found::Refused;
    }
    // Any day number the statistics hold but the largest (which the run
    // refuses before it writes the record) is one a run writes.
    if (*step < 0 || *step > kCounters || *aside < 0 || *dayNo < std::numeric_limits<qint32>::min() ||
        *dayNo >= std::numeric_limits<qint32>::max() ||
        !dayend::isStamp(line->left(6))) {
        error = QStringLiteral("it does not hold a day's steps");
        return jobrec::Found::Refused;
    }
    day.step = int(*step);
    day.asideLength = *aside;
    day.dayNo = qint32(*dayNo);
    day.line = *line;
    return jobrec::Found::Whole;
}

// The record's progress, written before a step changes its first file.
class Progress {
public:
    explicit Progress(Day& day) : day_(day), step_(day.step), length_(day.asideLength) {}
    // Step `step` is about to change a file.
    bool begin(int step, QString& error) {
        if (step == step_ && day_.asideLength == length_) return true;
        if (!writeJournal(day_, step, error)) return false;
        step_ = step;
        length_ = day_.asideLength;
        return true;
    }

private:
    Day& day_;
    int step_;
    qint64 length_;
};

// The statistics record, only when the file holds it whole and it reads.

// DAYSTATS.LOG with the day's line under the header, unless it is there
// already (a rerun after a kill).
bool addDayLine(const QString& line, const std::function<bool(QString&)>& begin, QString& error) {
    QString path;
    if (!host(QStringLiteral("DAYSTATS.LOG"), path, error)) return false;
    QByteArray old;
    if (!readAll(path, old, error, plat::MissingFile::ReadsEmpty)) return false;
    const QList<QByteArray> lines = plat::splitLineBytes(old);
    const QByteArray day = plat::toCp1252(line);
    if (lines.size() >= 2 && lines[1] == day) return true;
    QByteArray out;
    if (old.isEmpty()) {
        out = plat::toCp1252(dayStatsHeader()) + "\r\n" + day + "\r\n";
    } else {
        // The newest day goes in under the header.
        out.reserve(old.size() + day.size() + 4);
        out += lines.value(0) + "\r\n" + day + "\r\n";
        for (qsizetype i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
    }
    return begin(error) && plat::writeFileAtomic(path, out, error);
}

// One step of the day, recorded as begun before its first change.
bool doStep(int step, Day& day, Progress& progress, QString& error) {
    if (step < kAside) {
        const int g = 2 - (step - kCopies) / 4;
        const QString stem = QString::fromLatin1(kLogs[(step - kCopies) % 4].stem);
        QString from, to;
        if (!host(stem + QString::number(g), from, error) || !host(stem + QString::number(g + 1), to, error))
            return false;
        bool present = false;
        if (!lookAt(from, present, error)) return false;
        if (!present) return true;
        QByteArray bytes;
        // A generation is ours: a link or anything else standing at its name
        // is replaced as itself, never written through. It is made anew
        // with the mode of the one it was made from.
        plat::AtomicWriteOptions generation = plat::ownFile();
        generation.modeOf = from;
        return readAll(from, bytes, error) && progress.begin(step, error) &&
               plat::writeFileAtomic(to, bytes, error, generation);
    }
    if (step < kNewLogs) {
        const Rotation& r = kLogs[(step - kAside) / 3];
        QString log, aside, first;
        if (!host(QString::fromLatin1(r.log), log, error) || !host(setAside(r), aside, error) ||
            !host(QString::fromLatin1(r.stem) + QLatin1Char('1'), first, error))
            return false;
        bool asideThere = false, logThere = false;
        if (!lookAt(aside, asideThere, error) || !lookAt(log, logThere, error)) return false;
        switch ((step - kAside) % 3) {
        case 0:
            // The old day's log is set aside by a rename: a line a node
            // writes meanwhile lands in the old day's file or in the new
            // log, never between a copy and a truncation.
            if (asideThere || !logThere) return true;
            if (!progress.begin(step, error)) return false;
            if (plat::renameFile(log, aside, error)) return true;
            error = plat::fileFault(QStringLiteral("Cannot rotate"), log, error);
            return false;
        case 1: {
            // The closing empty line, once: a rerun finds it where the log
            // ended.
            if (!asideThere) return true;
            QFile f(aside);
            // Where the old day's log ended: measured now, or, when this
            // step was begun by a run that was stopped, as that run found it.
            if (day.step != step) {
                day.asideLength = f.size();
            } else if (f.size() >= day.asideLength + 2 && plat::openFile(f, QIODevice::ReadOnly) &&
                       f.seek(day.asideLength) && f.read(2) == "\r\n") {
                return true;
            }
            return progress.begin(step, error) && plat::appendToFile(aside, "\r\n", error, false);
        }
        default:
            if (!asideThere) return true;
            if (!progress.begin(step, error)) return false;
            if (plat::renameFile(aside, first, error)) return true;
            error = plat::fileFault(QStringLiteral("Cannot rotate"), aside, error);
            return false;
        }
    }
    switch (step) {
    case kNewLogs:
        for (const Rotation& r : kLogs) {
            // The new day's log: created empty unless a node has already begun it.
            QString log;
            if (!host(QString::fromLatin1(r.log), log, error)) return false;
            bool logThere = false;
            if (!lookAt(log, logThere, error)) return false;
            if (logThere) continue;
            if (!progress.begin(step, error)) return false;
            const int fd = plat::openFile(log, O_WRONLY | O_CREAT);
            if (fd < 0 || ::close(fd) != 0) {
                error = plat::fileFault(QStringLiteral("Cannot create"), log, sysError());
                return false;
            }
        }
        return true;
    case kCallers:
    case kNetCalls: {
        QString list;
        if (!host(step == kCallers ? kCallersListFile : kNetCallsListFile, list, error)) return false;
        // Made anew each day, an empty one too: it is then the file of the
        // account that ran the day, as every file the day makes.
        return progress.begin(step, error) && plat::writeFileAtomic(list, QByteArray(), error);
    }
    case kDayLine: return addDayLine(day.line, [&](QString& why) { return progress.begin(step, why); }, error);
    default: {
        // The counters as they stand now: the nodes count on while this
        // runs. A day number already past the day closed is this step done.
        StatKorbDat stats;
        if (!ReadWholeStatKorbDat(stats, error)) {
            error += QStringLiteral("; the day counters were not reset");
            return false;
        }
        if (stats.c[kDayNo] != day.dayNo) return true;
        if (!progress.begin(step, error)) return false;
        for (int k : kDayCounters) stats.c[size_t(k)] = 0;
        stats.c[kDayNo] += 1;
        qint16 flag = 0;
        PutStatKorbDat(stats, flag);
        if (flag == 0) return true;
        error = QStringLiteral("STATKORB.DAT could not be written; the day counters were not reset");
        return false;
    }
    }
}

}  // namespace

int lastDayStep() { return kCounters; }

bool writeDaySteps(const DaySteps& day, int step, QString& error) { return writeJournal(day, step, error); }

jobrec::Found readDaySteps(jobrec::Reader& reader, DaySteps& day, QString& error) { return readJournal(reader, day, error); }

QString dayStatsHeader() {
    return QStringLiteral("Date   Day #  Calls  Nets  Posts Email D/Ls  U/Ls   Active Idle Duty Cycle");
}

QString dayStatsLine(const StatKorbDat& s, const QDate& date) {
    auto col = [&](int counter, int width) { return QString::number(s.c[size_t(counter)]).rightJustified(width, QLatin1Char(' ')); };
    const qint64 total = qint64(s.c[kActive]) + s.c[kIdle];
    const float duty = total > 0 ? float(double(s.c[kActive]) / double(total) * 100.0) : float(total);
    const QString dutyText = QLocale::system().toString(double(duty), 'f', 1);
    const QLatin1Char b(' ');
    return date.toString(QStringLiteral("yyMMdd")).leftJustified(6, b) + b + col(kDayNo, 5) + QStringLiteral("  ") +
           col(kCalls, 5) + b + col(kNets, 5) + b + col(kPosts, 5) + b + col(kEmails, 5) + b + col(kDownloads, 5) + b +
           col(kUploads, 5) + QStringLiteral("    ") + col(kActive, 4) + b + col(kIdle, 4) + QStringLiteral("   ") +
           dutyText.rightJustified(5, b) + QLatin1Char('%');
}

namespace {

// Steps `day` to its end from the step its record names: every step, the
// day named closed, the record removed. False with `error`.
bool finishDay(Day& day, QString& error) {
    Progress progress(day);
    for (int step = day.step; step <= kCounters; ++step)
        if (!doStep(step, day, progress, error)) return false;
    // Once the day is closed in MOPPER.END, the record may go: a run stopped
    // in between finds every step done and names the same day again.
    return dayend::write({day.line.left(6), day.dayNo}, error) && jobrec::Reader(journalPlace()).remove(error);
}

// A record of the day that the run cannot take (damaged by a byte, cut
// short, no day's record) tells no more than one that cannot be read: which
// day was rotated last, or how far a day went, is unknown, and rotating now
// might rotate a day a second time. So nothing is rotated: the record is set
// aside for the sysop with one line that names it and what he can do, and
// today is named settled in MOPPER.END without a rotation, so that another
// run today rotates nothing either and the next day goes on (its rotation
// takes in today's logs and figures). Should MOPPER.END not take that, the
// record is put back, and the next run refuses it again.
void settleWithoutRotation(jobrec::Reader& record, const QString& why, const QString& today, const ModuleLog& log) {
    const QString procedure = QStringLiteral("RunDailyMaint");
    const QString advice =
        QStringLiteral("; nothing was rotated, and today is named settled in %1, so the next day's run rotates today's "
                       "logs and figures with its own (to rotate today after all, when DAYSTATS.LOG holds no line of "
                       "today, remove %1 and run Mopper /DAILY)")
            .arg(dayend::place().shown());
    record.refuse(why + advice, log, procedure);
    QString error;
    dayend::Day last;
    jobrec::Reader ended(dayend::place());
    if (dayend::read(ended, last, error) == jobrec::Found::Whole && last.stamp == today) return;
    if (const QString host = record.place().host(); !host.isEmpty() && !plat::pathState(host).missing()) return;
    StatKorbDat stats;
    QString unread;
    const qint32 dayNo = ReadWholeStatKorbDat(stats, unread) ? stats.c[kDayNo] : 0;
    error.clear();
    if (dayend::write({today, dayNo, false}, error)) return;
    QString back;
    const bool putBack = plat::renameFile(record.place().setAside(), record.place().host(), back);
    log(procedure, error + (putBack ? QStringLiteral("; %1 was put back, and the next run rotates nothing either")
                                          .arg(record.place().shown())
                                    : QStringLiteral("; %1 could not be put back (%2)").arg(record.place().shown(), back)));
}

// The day the server stamped and whose batch was stopped before this run
// could close it, when the server runs that batch again on a later day
// (ZELK_MAINT_DAY, "yymmdd"): it is closed as its own day, its line under
// its own date, before today's. Invalid when none is named, or the value is
// no day before `today` (said once).
QDate stampedDayBefore(const QDate& today) {
    const std::optional<std::string> raw = plat::posix::textSetting("ZELK_MAINT_DAY", "only today is closed");
    if (!raw) return {};
    const QDate day = dayend::dayOf(QString::fromStdString(*raw).trimmed());
    if (day.isValid() && day < today) return day;
    plat::posix::refuseSetting("ZELK_MAINT_DAY", *raw, "names no day before today (yymmdd)", "only today is closed");
    return {};
}

}  // namespace

void RunDailyMaint() {
    QString error;
    const ModuleLog log{QStringLiteral("modStartup")};
    auto fail = [&](const QString& why) { log(QStringLiteral("RunDailyMaint"), why); };
    removeTemporaries();
    const QDate date = plat::Clock::today();
    const QString today = date.toString(QStringLiteral("yyMMdd"));
    const QString unfinished = QStringLiteral("; the next run finishes the day");
    const QString untouched = QStringLiteral("; nothing was rotated and the day was not closed");
    // Rotates the logs and closes the day `on` (its line under that date).
    // The statistics that close it are read before any log moves: a record
    // that does not read, or a day number that cannot go on, leaves the day
    // as it was rather than rotated and never closed. False when it failed
    // (said).
    const auto failed = [&](const QString& why) {
        fail(why);
        return false;
    };
    const auto closeDay = [&](const QDate& on) {
        error.clear();  // the judge tells its failure by an error it sets
        if (!judgeDay(false, error)) return failed(error + untouched);
        StatKorbDat stats;
        QString unread;
        if (!ReadWholeStatKorbDat(stats, unread)) return failed(unread + untouched);
        if (stats.c[kDayNo] == std::numeric_limits<qint32>::max())
            return failed(QStringLiteral("Overflow of the day number in STATKORB.DAT") + untouched);
        Day day;
        day.dayNo = stats.c[kDayNo];
        day.line = dayStatsLine(stats, on);
        if (!writeJournal(day, 0, error)) return failed(error + untouched);
        if (!finishDay(day, error)) return failed(error + unfinished);
        return true;
    };
    {
        // A day begun is finished first, as it began: its own date and day
        // number, without rotating again. A record that is no day's is set
        // aside and named; what it had begun is left for the sysop (the
        // old day's log set aside stops the next day, said).
        jobrec::Reader journal(journalPlace());
        Day day;
        switch (readJournal(journal, day, error)) {
        case jobrec::Found::Unreadable: return fail(error);
        case jobrec::Found::Refused: return settleWithoutRotation(journal, error, today, log);
        case jobrec::Found::None: break;
        case jobrec::Found::Whole:
            error.clear();
            if (!judgeDay(true, error)) return fail(error);
            if (!finishDay(day, error)) return fail(error + unfinished);
            if (day.line.left(6) == today) return;
            break;
        }
    }

    // A stamped day whose batch was stopped before its cleaner began, run
    // again by the server on a later day, is closed as its own day first:
    // its figures under its own date, not today's. Unless the day it names
    // (or a later one) is closed already.
    if (const QDate stamped = stampedDayBefore(date); stamped.isValid()) {
        // Only a record of the days closed tells that the named day is
        // still open; without one, today alone is closed, the named day's
        // logs and figures with today's (never two rotations on one day's
        // logs), and the log says so.
        const QString stamp = stamped.toString(QStringLiteral("yyMMdd"));
        QString unknown;
        if (dayend::stampedDayOpen(stamp, &unknown)) {
            if (!closeDay(stamped)) return;
        } else if (!unknown.isEmpty()) {
            fail(QStringLiteral("The day %1 cannot be told closed or open (%2); it is closed with today's, in one "
                                "rotation, its figures under today's date")
                     .arg(stamp, unknown));
        }
        error.clear();
    }

    // A day closed (or settled) already is never rotated again: a batch run
    // a second time (one stopped after its cleaner's end) finds nothing to
    // do. A record that cannot be read leaves the day as it is rather than
    // risk a second rotation; so does one the run cannot take, which is set
    // aside and named, today settled without a rotation.
    jobrec::Reader ended(dayend::place());
    dayend::Day last;
    switch (dayend::read(ended, last, error)) {
    case jobrec::Found::Whole:
        if (last.stamp == today) return;
        break;
    case jobrec::Found::Unreadable:
        return fail(error + untouched +
                    QStringLiteral("; once it can be read (or is removed, when DAYSTATS.LOG holds no line of today) "
                                   "the next run rotates the day"));
    case jobrec::Found::Refused: return settleWithoutRotation(ended, error, today, log);
    case jobrec::Found::None: break;
    }
    closeDay(date);
}

}  // namespace mopper
