#include "cleaner/DailyMaint.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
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
    const plat::ResolvedPath r = plat::resolveDosPath(datFile(name));
    if (!r.ok()) {
        error = QStringLiteral("Path not found: ") + r.error;
        return false;
    }
    out = r.host;
    return true;
}

bool readAll(const QString& hostPath, QByteArray& bytes, QString& error) {
    QString why;
    if (plat::readWholeFile(hostPath, bytes, why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot read"), QFileInfo(hostPath).fileName(), why);
    return false;
}

bool appendBytes(const QString& hostPath, const QByteArray& bytes, QString& error) {
    QFile f(hostPath);
    if (!plat::openFile(f, QIODevice::WriteOnly | QIODevice::Append) || f.write(bytes) != bytes.size()) {
        error = plat::fileFault(QStringLiteral("Cannot write"), QFileInfo(hostPath).fileName(), f.errorString());
        return false;
    }
    return true;
}

// Every file the day's run will replace, move, append to or make, judged
// before the first of them moves: a file we may not change (the sysop made
// it read-only, it is not this account's to write, or the system lets it
// only grow or not change at all), or a dat folder in which we may not make
// and move files, stops the whole run, so the rotation is never left half
// done. False with `error` naming the first.
bool judgeDay(QString& error) {
    QString folder;
    if (!host(QStringLiteral("BBS.LOG"), folder, error)) return false;
    folder = QFileInfo(folder).absolutePath();
    if (!plat::mayCreateIn(folder, error)) return false;
    QStringList changed;
    auto there = [&](const QString& name, QString& file) { return host(name, file, error) && QFileInfo::exists(file); };
    for (const Rotation& r : kLogs) {
        const QString stem = QString::fromLatin1(r.stem);
        QString file;
        for (int g = 1; g <= 2; ++g) {
            if (there(stem + QString::number(g), file)) changed << stem + QString::number(g + 1);
            if (!error.isEmpty()) return false;
        }
        if (there(QString::fromLatin1(r.log), file)) changed << QString::fromLatin1(r.log) << stem + QLatin1Char('1');
        if (!error.isEmpty()) return false;
    }
    changed << kCallersListFile << kNetCallsListFile << QStringLiteral("DAYSTATS.LOG")
            << statKorbDatLayout().name;
    for (const QString& name : changed) {
        QString file;
        if (!host(name, file, error) || !plat::mayChange(file, error)) return false;
    }
    return true;
}

// Steps 1 to 3: generations move up, each log becomes its generation 1
// followed by an empty line, and the day starts with empty logs and lists.
bool rotateLogs(QString& error) {
    for (int g = 2; g >= 1; --g) {
        for (const Rotation& r : kLogs) {
            const QString stem = QString::fromLatin1(r.stem);
            QString from, to;
            if (!host(stem + QString::number(g), from, error) || !host(stem + QString::number(g + 1), to, error))
                return false;
            if (!QFileInfo(from).isFile()) continue;
            QByteArray bytes;
            // A generation made anew has the mode of the one it was made from.
            plat::AtomicWriteOptions generation;
            generation.modeOf = from;
            if (!readAll(from, bytes, error) || !plat::writeFileAtomic(to, bytes, error, generation)) return false;
        }
    }
    for (const Rotation& r : kLogs) {
        QString log, first;
        if (!host(QString::fromLatin1(r.log), log, error) ||
            !host(QString::fromLatin1(r.stem) + QLatin1Char('1'), first, error))
            return false;
        if (!QFileInfo(log).isFile()) continue;
        // The log itself becomes generation 1: a line a node writes while
        // this runs lands in the old day's file or in the new log, never
        // between a copy and a truncation.
        QString why;
        if (!plat::renameFile(log, first, why)) {
            error = plat::fileFault(QStringLiteral("Cannot rotate"), QFileInfo(log).fileName(), why);
            return false;
        }
        if (!appendBytes(first, "\r\n", error)) return false;
    }
    for (const Rotation& r : kLogs) {
        // The new day's log: created empty unless a node has already begun it.
        QString log;
        if (!host(QString::fromLatin1(r.log), log, error)) return false;
        const int fd = plat::openFile(log, O_WRONLY | O_CREAT);
        if (fd < 0) {
            error = plat::fileFault(QStringLiteral("Cannot create"), QFileInfo(log).fileName(), plat::systemReason(errno));
            return false;
        }
        ::close(fd);
    }
    ClearFile(datFile(kCallersListFile));
    ClearFile(datFile(kNetCallsListFile));
    return true;
}

// The statistics record, only when the file holds it whole and it reads.
bool readStats(StatKorbDat& stats) {
    const QString file = statKorbDatLayout().dosPath();
    if (rec::recordCount(file, StatKorbDat::kLength) < 1) return false;
    qint16 flag = 0;
    stats = GetStatKorbDat(flag);
    return flag == 0;
}

bool addDayLine(const QString& line, QString& error) {
    QString path;
    if (!host(QStringLiteral("DAYSTATS.LOG"), path, error)) return false;
    QByteArray old;
    if (QFileInfo::exists(path) && !readAll(path, old, error)) return false;
    QByteArray out;
    const QByteArray day = plat::toCp1252(line) + "\r\n";
    if (old.isEmpty()) {
        out = plat::toCp1252(dayStatsHeader()) + "\r\n" + day;
    } else {
        // The newest day goes in under the header.
        const QList<QByteArray> lines = plat::splitLineBytes(old);
        out.reserve(old.size() + day.size() + 2);
        out += lines.value(0) + "\r\n" + day;
        for (qsizetype i = 1; i < lines.size(); ++i) out += lines[i] + "\r\n";
    }
    return plat::writeFileAtomic(path, out, error);
}

}  // namespace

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

void RunDailyMaint() {
    QString error;
    auto fail = [&](const QString& why) {
        ErrorLog(QStringLiteral("RunDailyMaint"), ProgramVersion, QStringLiteral("modStartup"), why);
    };
    const QString untouched = QStringLiteral("; nothing was rotated and the day was not closed");
    if (!judgeDay(error)) return fail(error + untouched);
    // The statistics that close the day are read before any log moves: a
    // record that does not read, or a day number that cannot go on, leaves
    // the day as it was rather than rotated and never closed.
    StatKorbDat stats;
    if (!readStats(stats)) return fail(QStringLiteral("STATKORB.DAT could not be read") + untouched);
    if (stats.c[kDayNo] == std::numeric_limits<qint32>::max())
        return fail(QStringLiteral("Overflow of the day number in STATKORB.DAT") + untouched);
    if (!rotateLogs(error)) return fail(error);

    if (!readStats(stats)) return fail(QStringLiteral("STATKORB.DAT could not be read; the day was not closed"));
    if (!addDayLine(dayStatsLine(stats, plat::Clock::today()), error)) return fail(error);

    // The counters as they stand now: the nodes count on while this runs.
    if (!readStats(stats)) return fail(QStringLiteral("STATKORB.DAT could not be read; the day counters were not reset"));
    if (stats.c[kDayNo] == std::numeric_limits<qint32>::max()) return fail(QStringLiteral("Overflow of the day number"));
    for (int k : kDayCounters) stats.c[size_t(k)] = 0;
    stats.c[kDayNo] += 1;
    qint16 flag = 0;
    PutStatKorbDat(stats, flag);
}

}  // namespace mopper
