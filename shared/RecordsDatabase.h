#pragma once
// The database configuration: DBGROUP.CFG (groups, or topics) and
// DATABASE.CFG (databases, each naming its group by letter), both in the
// main directory, and the automatic numbering of QWK conferences.
#include <QString>

#include "shared/Record.h"
#include "shared/RecordFile.h"

// One group of DBGROUP.CFG.
struct DbGroupCfg : rec::RecordImage<128> {
    QString DbKind;        // kind letter: "M" message, "F" file, "O" custom ("C" is tested too)
    QString DbTopic;       // the group's letter (upper case)
    QString DbDesc;        // name of the group
    qint32 DbFirstDb = 0;  // record number in DATABASE.CFG of the group's first database
    qint32 DbLastDb = 0;   // ... and of its last; kept by the database sorting
    template <class V> void fields(V& v) {
        v.text(0, 1, DbKind);
        v.text(1, 1, DbTopic);
        v.text(2, 65, DbDesc);
        v.i32(69, DbFirstDb);
        v.i32(73, DbLastDb);
        v.reserved(67, 2, rec::Reserved::Carry);
        v.reserved(77, 51, rec::Reserved::Carry);
    }
};

// One database of DATABASE.CFG, in list order.
struct DatabaseCfg : rec::RecordImage<131> {
    QString DbFilename;        // <db>\<name>.DAT, .BIN ...; unique, upper case
    QString DbFilepath;        // folder of a file database; upper case, no trailing backslash
    QString DbDesc;            // long name
    qint16 DbPrivate = 0;      // 1: private area
    QString DbGroupId;         // letter of its group (DbTopic), upper case
    qint16 DbMaxmsg = 0;
    qint16 DbMinreadsl = 0;
    qint16 DbMinwritesl = 0;
    qint16 DbAgelimit = 0;
    qint32 dbAccFlags = 0;     // access-flag mask required; 0 for none
    qint16 DbTagline = 0;
    qint16 DbDispname = 0;     // choice index: name used in the From field
    qint16 DbRandtitle = 0;
    qint16 DbQwkconfno = 0;    // QWK conference number; 0 none
    qint16 DbModerator = 0;    // user number of the moderator
    qint16 DbValidate = 0;     // 1: reviewed before going out to networks
    qint16 DbFreqable = 0;     // 1: files may be requested over FidoNet
    qint16 DbDevicetype = 0;   // choice index: storage medium
    QString DbKind;            // kind letter, set from the group by the sorting ("F" file base)
    template <class V> void fields(V& v) {
        v.text(0, 8, DbFilename);
        v.text(8, 32, DbFilepath);
        v.text(40, 32, DbDesc);
        v.i16(72, DbPrivate);
        v.text(74, 1, DbGroupId);
        v.i16(75, DbMaxmsg);
        v.i16(77, DbMinreadsl);
        v.i16(79, DbMinwritesl);
        v.i16(81, DbAgelimit);
        v.i32(83, dbAccFlags);
        v.i16(87, DbTagline);
        v.i16(89, DbDispname);
        v.i16(91, DbRandtitle);
        v.i16(93, DbQwkconfno);
        v.i16(95, DbModerator);
        v.i16(97, DbValidate);
        v.i16(99, DbFreqable);
        v.i16(101, DbDevicetype);
        v.text(103, 1, DbKind);
        v.reserved(104, 27, rec::Reserved::Carry);
    }
};

// The two files as their editors and routines see them; "##$$##" in the
// description marks a record for removal.
RecordFileLayout databaseCfgLayout();
RecordFileLayout dbGroupCfgLayout();

// A name read from a data file becomes part of a file name only when it is a
// plain name: no folder, no extension, no wildcard, no blank or control
// character, nothing outside ASCII.
bool plainFileStem(const QString& name);
// A database's DbFilename (trimmed) names its files in the db directory only
// when it is a plain name of 1 to 8 characters.
bool validDbFilename(const QString& name);

// Whether a file name names one of the board's own bases in the db
// directory (ONELINE, EMAIL, SNTEMAIL, UPLOADS and JUNK, any case), which
// no database's deletion or orphan check may take.
bool isBuiltInBase(const QString& name);

// The extension of a database's network link file, and that file's name
// for the database's file name: <db>\<name>.NET, lines "network=identifier".
inline const QString kDbLinkExtension = QStringLiteral("NET");
QString dbLinkFileName(const QString& name);

// What breaks the record's own rules, or empty when nothing does: a kind
// letter or group letter that is none of the letters the board uses (a
// blank or a zero byte, as a cleared or never-written record holds, is
// none), or a text holding a control byte. A file with such a record is
// damaged, however whole its length.
QString databaseCfgFault(const DatabaseCfg& r);
QString dbGroupCfgFault(const DbGroupCfg& r);

DatabaseCfg GetDatabaseCfg(qint16 n, qint16& flag);
void PutDatabaseCfg(qint16 n, const DatabaseCfg& r, qint16& flag);
// n >= 1: record n. n <= 0: the first group whose DbTopic (trimmed, upper
// case) equals the trimmed, upper-cased letter; an all-zero record and flag 0
// when none does.
DbGroupCfg GetDbGroupCfg(qint16 n, const QString& letter, qint16& flag);
void PutDbGroupCfg(qint16 n, const DbGroupCfg& r, qint16& flag);

