#include "server/databases/NetworkCompile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "server/databases/DatabaseRun.h"
#include "shared/FileSearch.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Trap.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/RecordsDatabase.h"
#include "shared/TextLines.h"
#include "shared/ui/Ui.h"

namespace {

const QString kProcedure = QStringLiteral("CompileNetworks");
const QString kModule = QStringLiteral("modZELK32");
const QString kTitle = QStringLiteral("ZELK - Network Compilation");
const QString kCannot = QStringLiteral("Cannot compile the network information.\r\n");
const QString kPrefix = QStringLiteral("DBNETCFG.");
constexpr qint64 kMaxRecords = 32767;

const ModuleLog logLine{kModule, kProcedure};

// One spelling per file, so that a file found in the folder and the same
// file named through the board's paths compare equal.
QString canonical(const QString& host) { return QDir::cleanPath(QFileInfo(host).absoluteFilePath()); }

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

class Compile {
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
    bool readNetworks(QString& error);
    bool snapshot(QString& error);
    // The records of one database's link file; false on a failure (logged).
    bool addLinks(const DatabaseCfg& db);

    QHash<int, QString> types_;            // network number -> its type, trimmed
    QMap<QString, QByteArray> compiled_;   // number text -> the records of DBNETCFG.<text>
    QMap<QString, QByteArray> previous_;   // host path -> what an existing DBNETCFG.* held
};

bool Compile::readNetworks(QString& error) {
    QList<QStringList> entries;
    if (!ReadNetworkList(entries, error)) return false;
    // The first line with a number is the network of that number, as every
    // single lookup finds it.
    for (const QStringList& e : entries) {
        const double v = ValNumber(e[1]);
        if (v < 1 || v > 32767 || v != std::floor(v)) continue;
        if (!types_.contains(int(v))) types_.insert(int(v), e[2].trimmed());
    }
    return true;
}

bool Compile::snapshot(QString& error) {
    // The files there now are what the compile replaces: a folder that
    // cannot be listed is no empty one.
    switch (boardFolderState(boardDir(BoardDir::Dat), error)) {
    case BoardFile::Missing:
        error = plat::fileFault(QStringLiteral("Cannot read"), plat::shownPath(boardDir(BoardDir::Dat)),
                                plat::systemReason(ENOENT));
        return false;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    const QString dir = plat::hostPath(boardDir(BoardDir::Dat));
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : files) {
        if (!fi.fileName().startsWith(kPrefix, Qt::CaseInsensitive)) continue;
        QByteArray bytes;
        bool existed = false;
        if (!dbrun::readWhole(fi.absoluteFilePath(), bytes, existed, error)) return false;
        previous_.insert(canonical(fi.absoluteFilePath()), bytes);
    }
    return true;
}

bool Compile::addLinks(const DatabaseCfg& db) {
    const QString name = dbLinkFileName(db.DbFilename);
    QByteArray bytes;
    bool existed = false;
    QString error;
    if (!dbrun::readWhole(dataFile(BoardDir::Db, name), bytes, existed, error)) return fail(error);
    if (!existed) return true;
    for (const QString& raw : splitTextLines(bytes)) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString number = line.left(eq).trimmed();
        const QString id = line.mid(eq + 1).trimmed();
        // Only a plain number names a network, and so a file: nothing else
        // may become part of the name DBNETCFG.<number>.
        if (!allDigits(number)) continue;
        QString digits = number;
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) digits.remove(0, 1);
        if (digits.size() > 5 || digits.toInt() > 32767)
            return fail(QStringLiteral("Network number %1 of %2 is out of range").arg(number, name));
        const int network = digits.toInt();
        if (id.isEmpty() || !types_.contains(network)) continue;
        const QString type = types_.value(network);
        QByteArray& out = compiled_[number];
        if (type == QLatin1String("0") || type == QLatin1String("3") || type == QLatin1String("4")) {
            DbNetCfgText r = rec::freshRecord<DbNetCfgText>();
            r.DbFilename = db.DbFilename;
            r.NetId = id.left(80);
            r.DbValidate = db.DbValidate;
            out += rec::encodeRecord(r);
        } else {
            // The identifier's leading number, rounded half to even (the
            // default rounding of the floating-point environment).
            const double value = RoundHalfEven(ValNumber(id));
            if (!(value >= double(std::numeric_limits<qint32>::min()) && value <= double(std::numeric_limits<qint32>::max())))
                return fail(QStringLiteral("Identifier %1 of %2 is out of range").arg(id, name));
            DbNetCfgNumber r = rec::freshRecord<DbNetCfgNumber>();
            r.DbFilename = db.DbFilename;
            r.NetId = qint32(value);
            r.DbValidate = db.DbValidate;
            out += rec::encodeRecord(r);
        }
    }
    return true;
}

bool Compile::run() {
    dbrun::RunGuard guard;
    const QString dbPath = databaseCfgLayout().dosPath();
    if (!dbrun::mayStart(guard, {dbPath}, kTitle, kCannot)) return false;
    QList<DatabaseCfg> databases;
    QString error;
    if (!dbrun::readRecords(dbPath, databases, error)) return fail(error);
    const qint64 count = databases.size();
    if (count > kMaxRecords)
        return fail(QStringLiteral("DATABASE.CFG holds %1 records; at most %2 are allowed").arg(count).arg(kMaxRecords));
    if (!readNetworks(error) || !snapshot(error)) return fail(error);

    dbrun::Progress progress(QStringLiteral("ZELK - Compile Database Network Information"), int(count));
    EventPacer pacer;
    pacer.yieldNow();
    for (const DatabaseCfg& db : std::as_const(databases)) {
        if (!addLinks(db)) return false;
        progress.step();
        pacer.tick();
    }

    // The new files replace the old ones; those of networks without links
    // any more go. All of it or, on a failure, none of it.
    QList<dbrun::FileChange> changes;
    QSet<QString> written;
    for (auto it = compiled_.cbegin(); it != compiled_.cend(); ++it) {
        const QString dos = dataFile(BoardDir::Dat, kPrefix + it.key());
        const plat::ResolvedPath p = plat::resolveDosPath(dos);
        if (!p.ok()) return fail(plat::pathFault(QStringLiteral("Cannot write"), dos));
        const QString host = canonical(p.host);
        const auto before = previous_.constFind(host);
        changes.append({host, it.value(), before == previous_.cend() ? std::nullopt : std::optional<QByteArray>(*before)});
        written.insert(host);
    }
    for (auto it = previous_.cbegin(); it != previous_.cend(); ++it)
        if (!written.contains(it.key())) changes.append({it.key(), std::nullopt, it.value()});
    if (!dbrun::applyChanges(changes, error)) return fail(error);
    return true;
}

}  // namespace

Written CompileNetworks() { return dbrun::runTrapped<Compile>(logLine); }
