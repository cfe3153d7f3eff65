#include "shared/RecordsDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/Ui.h"

namespace {

const QString kModule = QStringLiteral("modZELK");

QString databaseFile() { return dataFile(BoardDir::Main, QStringLiteral("DATABASE.CFG")); }
QString groupFile() { return dataFile(BoardDir::Main, QStringLiteral("DBGROUP.CFG")); }

// One pass over DATABASE.CFG, setting each record's conference number from
// `number` (which returns false when it cannot decide). Stops at the first
// failure, which it logs under `procedure`.
template <class NumberFn>
bool renumber(const QString& procedure, NumberFn number) {
    const plat::ResolvedPath p = plat::resolveDosPath(databaseFile());
    if (!p.ok()) {
        ErrorLog(procedure, ProgramVersion, kModule, QStringLiteral("Path not found: ") + p.error);
        return false;
    }
    // Nothing to number in a board that has no databases yet; the file is
    // not created for that.
    if (!QFileInfo::exists(p.host)) return true;
    QFile f(p.host);
    if (!f.open(QIODevice::ReadWrite)) {
        ErrorLog(procedure, ProgramVersion, kModule, QStringLiteral("Permission denied: ") + databaseFile());
        return false;
    }
    const qint64 count = f.size() / DatabaseCfg::kLength;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 off = i * DatabaseCfg::kLength;
        QByteArray image;
        if (f.seek(off)) image = f.read(DatabaseCfg::kLength);
        if (image.size() != DatabaseCfg::kLength) {
            ErrorLog(procedure, ProgramVersion, kModule, QStringLiteral("Read error at record %1").arg(i + 1));
            return false;
        }
        DatabaseCfg r = rec::decodeRecord<DatabaseCfg>(image);
        qint16 conf = 0;
        if (!number(r, conf)) {
            ErrorLog(procedure, ProgramVersion, kModule,
                     QStringLiteral("Group of record %1 could not be read").arg(i + 1));
            return false;
        }
        r.DbQwkconfno = conf;
        if (!f.seek(off) || f.write(rec::encodeRecord(r)) != DatabaseCfg::kLength || !f.flush()) {
            ErrorLog(procedure, ProgramVersion, kModule, QStringLiteral("Write error at record %1").arg(i + 1));
            return false;
        }
        QCoreApplication::processEvents();
    }
    return true;
}

void tellRefused(const QString& firstLine) {
    ui::message(nullptr, QStringLiteral("ZELK - Automatic QWK Numbering"),
                firstLine + QStringLiteral("\nConfiguration files are in use by another program."),
                ui::Icon::Information);
}

}  // namespace

RecordFileLayout databaseCfgLayout() {
    return rec::layoutOf(BoardDir::Main, QStringLiteral("DATABASE.CFG"), &DatabaseCfg::DbDesc,
                         QStringLiteral("GetDatabaseCfg"), QStringLiteral("PutDatabaseCfg"));
}

RecordFileLayout dbGroupCfgLayout() {
    return rec::layoutOf(BoardDir::Main, QStringLiteral("DBGROUP.CFG"), &DbGroupCfg::DbDesc,
                         QStringLiteral("GetDbGroupCfg"), QStringLiteral("PutDbGroupCfg"));
}

bool plainFileStem(const QString& name) {
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (c.unicode() <= 32 || c.unicode() >= 127 || QStringLiteral("\\/:.*?\"<>|").contains(c)) return false;
    return true;
}

bool validDbFilename(const QString& name) {
    const QString n = name.trimmed();
    return n.size() <= 8 && plainFileStem(n);
}

DatabaseCfg GetDatabaseCfg(qint16 n, qint16& flag) {
    return rec::getRecord<DatabaseCfg>(databaseFile(), n, flag, "GetDatabaseCfg");
}

void PutDatabaseCfg(qint16 n, const DatabaseCfg& r, qint16& flag) {
    rec::putRecord(databaseFile(), n, r, flag, "PutDatabaseCfg");
}

DbGroupCfg GetDbGroupCfg(qint16 n, const QString& letter, qint16& flag) {
    if (n >= 1) return rec::getRecord<DbGroupCfg>(groupFile(), n, flag, "GetDbGroupCfg");
    flag = 0;
    const QString wanted = letter.trimmed().toUpper();
    auto fail = [&flag](const QString& error) {
        rec::recordFailed(flag, "GetDbGroupCfg", error);
        return DbGroupCfg{};
    };
    const plat::ResolvedPath p = plat::resolveDosPath(groupFile());
    if (!p.ok()) return fail(QStringLiteral("Path not found: ") + p.error);
    if (!QFileInfo(p.host).isFile()) return fail(QStringLiteral("File not found: ") + groupFile());
    QFile f(p.host);
    if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Permission denied: ") + groupFile());
    const qint64 count = f.size() / DbGroupCfg::kLength;
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray image = f.read(DbGroupCfg::kLength);
        if (image.size() != DbGroupCfg::kLength) return fail(QStringLiteral("Read error at record %1").arg(i + 1));
        DbGroupCfg g = rec::decodeRecord<DbGroupCfg>(image);
        if (g.DbTopic.toUpper() == wanted) return g;
    }
    return DbGroupCfg{};
}

void PutDbGroupCfg(qint16 n, const DbGroupCfg& r, qint16& flag) {
    rec::putRecord(groupFile(), n, r, flag, "PutDbGroupCfg");
}

bool ResetQwkNumbers() {
    if (IsFileLocked(databaseFile())) {
        tellRefused(QStringLiteral("Cannot reset database QWK numbers."));
        return false;
    }
    return renumber(QStringLiteral("ResetQwkNumbers"), [](const DatabaseCfg&, qint16& conf) {
        conf = 0;
        return true;
    });
}

bool SetQwkNumbers() {
    // The pass reads the groups as well, so a writer of either file refuses it.
    if (IsFileLocked(databaseFile()) || IsFileLocked(groupFile())) {
        tellRefused(QStringLiteral("Cannot set the QWK numbers."));
        return false;
    }
    qint16 next = 1;
    return renumber(QStringLiteral("SetQwkNumbers"), [&next](const DatabaseCfg& r, qint16& conf) {
        qint16 flag = 0;
        const DbGroupCfg g = GetDbGroupCfg(0, r.DbGroupId, flag);
        // A group that could not be read is not a group that does not exist:
        // numbering on would wrongly clear this database's number.
        if (flag != 0) return false;
        const QString kind = g.DbKind.toUpper();
        if (kind == QLatin1String("O") || kind == QLatin1String("M")) {
            ++next;
            conf = next;
        } else {
            conf = 0;
        }
        return true;
    });
}
