#include "shared/RecordsDatabase.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "platform/DosPath.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"

namespace {

QString groupFile() { return dbGroupCfgLayout().dosPath(); }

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

bool isBuiltInBase(const QString& name) {
    static const QStringList kBuiltIn = {QStringLiteral("ONELINE"), QStringLiteral("EMAIL"), QStringLiteral("SNTEMAIL"),
                                         QStringLiteral("UPLOADS"), QStringLiteral("JUNK")};
    return kBuiltIn.contains(name.trimmed(), Qt::CaseInsensitive);
}

QString dbLinkFileName(const QString& name) { return name + QLatin1Char('.') + kDbLinkExtension; }

namespace {

// Group letters are letters; kind letters one of `kinds`, in either case.
bool groupLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool kindLetter(char c, const char* kinds) {
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return upper != '\0' && std::strchr(kinds, upper) != nullptr;
}
bool unset(char c) { return c == ' ' || c == '\0'; }

QString byteText(char c) { return QStringLiteral("0x") + QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper(); }

template <class R, class T>
char storedByte(const R& r, T R::*member) {
    return r.raw[size_t(rec::fieldOf(member).offset)];
}

template <class R>
QString letterFaults(const R& r, QString R::*kind, const char* kinds, QString R::*letter) {
    const char k = storedByte(r, kind), l = storedByte(r, letter);
    if (!unset(k) && !kindLetter(k, kinds))
        return QStringLiteral("its kind letter is the byte ") + byteText(k);
    if (!unset(l) && !groupLetter(l)) return QStringLiteral("its group letter is the byte ") + byteText(l);
    const rec::FieldSpan text = rec::textWithControlByte(r);
    if (text.found()) return QStringLiteral("its text at offset %1 holds a control byte").arg(text.offset);
    return {};
}

}  // namespace

// The sort gives databases the kinds M, F and O, the cleaner its e-mail
// bases E; groups are of the kinds M, F and O, and C is tested for.
QString databaseCfgFault(const DatabaseCfg& r) { return letterFaults(r, &DatabaseCfg::DbKind, "MFOE", &DatabaseCfg::DbGroupId); }
QString dbGroupCfgFault(const DbGroupCfg& r) { return letterFaults(r, &DbGroupCfg::DbKind, "MFOC", &DbGroupCfg::DbTopic); }

DatabaseCfg GetDatabaseCfg(qint16 n, qint16& flag) {
    return rec::getRecord<DatabaseCfg>(databaseCfgLayout(), n, flag);
}

void PutDatabaseCfg(qint16 n, const DatabaseCfg& r, qint16& flag) {
    rec::putRecord(databaseCfgLayout(), n, r, flag);
}

DbGroupCfg GetDbGroupCfg(qint16 n, const QString& letter, qint16& flag) {
    if (n >= 1) return rec::getRecord<DbGroupCfg>(dbGroupCfgLayout(), n, flag);
    flag = 0;
    const QString wanted = letter.trimmed().toUpper();
    auto fail = [&flag](const QString& error) {
        rec::recordFailed(flag, dbGroupCfgLayout().getName, error);
        return DbGroupCfg{};
    };
    DbGroupCfg found;
    const rec::ScanResult read = rec::eachRecord<DbGroupCfg>(groupFile(), [&](const DbGroupCfg& g, qint64) {
        if (g.DbTopic.toUpper() != wanted) return true;
        found = g;
        return false;
    });
    if (read.fault == rec::ScanFault::CannotRead)
        return fail(QStringLiteral("Read error at record %1").arg(read.failedAt + 1));
    if (!read.ok()) return fail(read.message(groupFile()));
    return found;
}

void PutDbGroupCfg(qint16 n, const DbGroupCfg& r, qint16& flag) {
    rec::putRecord(dbGroupCfgLayout(), n, r, flag);
}
