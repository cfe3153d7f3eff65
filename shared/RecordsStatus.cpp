#include "shared/RecordsStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"

namespace {

QString userFileDat() { return userFileDatLayout().dosPath(); }
QString userFileIdx() { return userFileIdxLayout().dosPath(); }

constexpr int kLetters = 26;

bool isAccLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// The letter's bit number, 0 for A. Only plain ASCII letters are upper-cased:
// a general upper-casing would turn characters such as "ß" into letters.
int accIndex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? int(u - u'a') : int(u - u'A');
}

}  // namespace

RecordFileLayout controlDatLayout() {
    return rec::layoutOf<Node>(BoardDir::Control, QStringLiteral("CONTROL.DAT"), QStringLiteral("GetNode"),
                               QStringLiteral("PutControlDat"));
}

RecordFileLayout statKorbDatLayout() {
    return rec::layoutOf<StatKorbDat>(BoardDir::Dat, QStringLiteral("STATKORB.DAT"), QStringLiteral("GetStatKorbDat"),
                                      QStringLiteral("PutStatKorbDat"));
}

RecordFileLayout userFileDatLayout() {
    return rec::layoutOf<User>(BoardDir::Dat, QStringLiteral("USERFILE.DAT"), QStringLiteral("GetUser"),
                               QStringLiteral("PutUser"));
}

rec::RecordCount userCount() { return rec::recordCount(userFileDatLayout().dosPath(), User::kLength); }

RecordFileLayout userFileIdxLayout() {
    return rec::layoutOf<UserIdx>(BoardDir::Dat, QStringLiteral("USERFILE.IDX"), QStringLiteral("GetRecord"),
                                  QStringLiteral("PutUserIdx"));
}

Node idleNode(qint32 baudrate) {
    Node r = rec::freshRecord<Node>();
    r.baudrate = baudrate;
    r.status = QStringLiteral("Waiting...");
    r.activity = QStringLiteral("START");
    r.date = QStringLiteral("900101");
    r.board94 = QStringLiteral("0");
    return r;
}

Node GetNode(qint16 node, qint16& flag) {
    return rec::getRecord<Node>(controlDatLayout(), qint64(node) + 1, flag);
}

void PutControlDat(qint16 node, const Node& r, qint16& flag) {
    rec::putRecord(controlDatLayout(), qint64(node) + 1, r, flag);
}

StatKorbDat GetStatKorbDat(qint16& flag) {
    // A board that has no statistics yet has counted nothing: every counter
    // reads 0 and nothing is wrong. Only a file that is there is read.
    QString unreadable;
    if (boardFileState(statKorbDatLayout().dosPath(), unreadable) == BoardFile::Missing) {
        flag = 0;
        return rec::freshRecord<StatKorbDat>();
    }
    return rec::getRecord<StatKorbDat>(statKorbDatLayout(), 1, flag);
}

bool ReadWholeStatKorbDat(StatKorbDat& out, QString& error) {
    const QString path = statKorbDatLayout().dosPath();
    switch (boardFileState(path, error)) {
    case BoardFile::Unreadable: return false;
    case BoardFile::Missing:
        error = plat::fileFault(QStringLiteral("Cannot read"), path, plat::systemReason(ENOENT));
        return false;
    case BoardFile::Present: break;
    }
    const rec::RecordCount records = rec::recordCount(path, StatKorbDat::kLength);
    if (!records.counted()) {
        error = records.missing() ? plat::fileFault(QStringLiteral("Cannot read"), path, plat::systemReason(ENOENT))
                                  : records.error;
        return false;
    }
    if (records.value < 1) {
        error = plat::fileFault(QStringLiteral("Cannot read"), path, QStringLiteral("it holds no whole record"));
        return false;
    }
    QByteArray image;
    if (!rec::readRecordBytes(path, StatKorbDat::kLength, 1, image, error)) return false;
    out = rec::decodeRecord<StatKorbDat>(image.constData());
    return true;
}

void PutStatKorbDat(const StatKorbDat& r, qint16& flag) {
    rec::putRecord(statKorbDatLayout(), 1, r, flag);
}

User GetUser(qint32 user, qint16& flag) {
    return rec::getRecord<User>(userFileDatLayout(), user, flag);
}

void PutUser(qint32 user, const User& r, qint16& flag) {
    rec::putRecord(userFileDatLayout(), user, r, flag);
}

void PutUserIdx(qint32 user, const UserIdx& r, qint16& flag) {
    rec::putRecord(userFileIdxLayout(), user, r, flag);
}

void CreateUserfileIdx() {
    auto fail = [](const QString& why) {
        ErrorLog(QStringLiteral("CreateUserfileIdx"), ProgramVersion, QStringLiteral("modZELK"), why);
    };

    const plat::ResolvedPath idx = plat::resolveDosPath(userFileIdx());
    if (!idx.ok()) return fail(plat::fileFault(QStringLiteral("Cannot write"), userFileIdx(), QStringLiteral("Path not found")));

    // The new index is built beside the old one and renamed over it at the
    // end, so the board never finds the index missing or half written, and a
    // failed rebuild leaves the previous index in place. Index entries carry
    // 16-bit user numbers.
    QByteArray out;
    rec::RecordScan how;
    how.most = 32767;
    const rec::ScanResult read = rec::scanBoardRecords(
        userFileDat(), User::kLength,
        [&out](char* user, qint64 index) {
            // The names are copied as stored, byte for byte.
            QByteArray entry(UserIdx::kLength, '\0');
            std::memcpy(entry.data(), user + 40, 40);                     // real name
            std::memcpy(entry.data() + 40, user, 40);                     // handle
            qToLittleEndian<qint16>(qint16(index + 1), entry.data() + 80);  // user number
            out += entry;
            QCoreApplication::processEvents();
            return true;
        },
        how);
    if (!read.ok()) return fail(read.message(userFileDat()));
    QString why;
    if (!plat::writeFileAtomic(idx.host, out, why)) fail(why);
}

QString GetAccFlags(qint32 mask, qint16& flag) {
    flag = 0;
    // Bits above Z are never set by the board; should one be, it is ignored
    // rather than spread over letters it does not stand for.
    QString out;
    for (int k = 0; k < kLetters; ++k)
        if (mask & (qint32(1) << k)) out += QChar(u'A' + k);
    return out;
}

qint32 MakeAccFlags(const QString& text) {
    qint32 mask = 0;
    for (QChar c : text)
        if (isAccLetter(c)) mask |= qint32(1) << accIndex(c);
    return mask;
}

QString MakeAccString(const QString& text) {
    QString out(kLetters, QLatin1Char(' '));
    for (QChar c : text)
        if (isAccLetter(c)) out[accIndex(c)] = QChar(u'A' + accIndex(c));
    return out;
}

QString ReduceAccString(const QString& text) {
    QString out;
    bool seen[kLetters] = {};
    for (QChar c : text) {
        if (!isAccLetter(c)) continue;
        const int k = accIndex(c);
        if (seen[k]) continue;
        seen[k] = true;
        out += QChar(u'A' + k);
    }
    return out;
}
