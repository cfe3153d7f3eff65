#pragma once
// Node status, statistics and user records: CONTROL.DAT, STATKORB.DAT,
// USERFILE.DAT and USERFILE.IDX, and the access-flag conversions.
#include <QString>
#include <array>

#include "shared/Record.h"
#include "shared/RecordFile.h"

// Record node+1 of <control>\CONTROL.DAT (node 0, the local node, is record 1).
struct Node : rec::RecordImage<106> {
    qint32 baudrate = 0;      // caller's rate; 0 local; 11520 stands for 115200
    QString status;           // "Waiting..." marks an idle node
    qint32 usernumber = 0;    // user on line
    QString handle;           // handle of the user on line
    qint32 board64 = 0;
    qint16 board68 = 0, board70 = 0, board72 = 0;
    QString activity;         // shown after the status in the node list ("START" when idle)
    QString date;             // "yymmdd"
    qint16 board88 = 0, board90 = 0, board92 = 0;
    QString board94;          // "0" when idle
    QString board102;
    template <class V> void fields(V& v) {
        v.i32(0, baudrate);
        v.text(4, 24, status);
        v.i32(28, usernumber);
        v.text(32, 32, handle);
        v.i32(64, board64);
        v.i16(68, board68);
        v.i16(70, board70);
        v.i16(72, board72);
        v.text(74, 8, activity);
        v.text(82, 6, date);
        v.i16(88, board88);
        v.i16(90, board90);
        v.i16(92, board92);
        v.text(94, 8, board94);
        v.text(102, 4, board102);
    }
};

// The idle record of a node: "Waiting...", "START", "900101", "0", blanks,
// and the given rate (the node's baudrate from CHANNELX.CFG; 0 for node 0).
Node idleNode(qint32 baudrate);

// Record 1 of <dat>\STATKORB.DAT: 22 counters; counter k at byte 4k.
struct StatKorbDat : rec::RecordImage<88> {
    std::array<qint32, 22> c{};
    template <class V> void fields(V& v) {
        for (int k = 0; k < 22; ++k) v.i32(4 * k, c[size_t(k)]);
    }
};

// Record n of <dat>\USERFILE.DAT is user n.
struct User : rec::RecordImage<1048> {
    QString handle, realname, address, city, state, zipcode, phone1, phone2, password;
    qint16 forwardmail = 0;      // 1: forward the user's e-mail
    QString forwardhandle;       // forward to this handle when forwarduserno is 0
    qint32 forwarduserno = 0;
    QString forwardnode;         // system address to forward to
    qint16 forwardnetid = 0;     // network to forward to
    qint16 pagebreak = 0;        // byte 335
    qint16 bdaymonth = 0, bdayday = 0, bdayyear = 0;
    QString flags;
    qint32 accflags = 0;
    qint16 securitylevel = 0;    // 0 for a free or deleted user
    QString laston;              // "yymmdd"
    qint16 maxtime = 0;
    qint16 timeused = 0;         // minutes used today (byte 383)
    qint32 totalcalls = 0, totaltime = 0;
    qint16 videomode = 0;        // 0 ASCII, 1 ANSI, 2 Enh. ANSI, 3 RIP, 4 ZTM
    qint16 ratioexempt = 0, verifybday = 0;
    std::array<QString, 8> extra;  // extra1..extra8
    qint32 filesuploaded = 0, uploadkb = 0, filesdownloaded = 0, downloadkb = 0, totalposts = 0,
           totalemails = 0;
    qint32 credits = 0;
    // The board's own data, shown by no window: a new slot sets these.
    std::array<quint8, 7> boardSettings{};  // bytes 399 to 405
    quint8 boardData872 = 0;
    qint16 boardData918 = 0;
    template <class V> void fields(V& v) {
        v.text(0, 40, handle);
        v.text(40, 40, realname);
        v.text(80, 40, address);
        v.text(120, 32, city);
        v.text(152, 3, state);
        v.text(155, 10, zipcode);
        v.text(165, 12, phone1);
        v.text(177, 12, phone2);
        v.text(189, 8, password);
        v.i16(197, forwardmail);
        v.text(199, 40, forwardhandle);
        v.i32(239, forwarduserno);
        v.text(243, 80, forwardnode);
        v.i16(323, forwardnetid);
        v.i16(335, pagebreak);
        v.i16(337, bdaymonth);
        v.i16(339, bdayday);
        v.i16(341, bdayyear);
        v.text(343, 26, flags);
        v.i32(369, accflags);
        v.i16(373, securitylevel);
        v.text(375, 6, laston);
        v.i16(381, maxtime);
        v.i16(383, timeused);
        v.i32(385, totalcalls);
        v.i32(389, totaltime);
        v.i16(393, videomode);
        v.i16(395, ratioexempt);
        v.i16(397, verifybday);
        for (int i = 0; i < 7; ++i) v.byte(399 + i, boardSettings[size_t(i)]);
        for (int i = 0; i < 8; ++i) v.text(406 + 12 * i, 12, extra[size_t(i)]);
        v.reserved(502, 160, rec::Reserved::Carry);
        v.reserved(662, 160, rec::Reserved::Carry);
        v.i32(822, filesuploaded);
        v.i32(826, uploadkb);
        v.i32(830, filesdownloaded);
        v.i32(834, downloadkb);
        v.i32(838, totalposts);
        v.i32(842, totalemails);
        v.i32(852, credits);
        v.reserved(856, 16, rec::Reserved::Carry);
        v.byte(872, boardData872);
        v.reserved(873, 3, rec::Reserved::Carry);
        v.reserved(876, 4, rec::Reserved::Carry);
        v.reserved(880, 22, rec::Reserved::Carry);
        v.reserved(902, 6, rec::Reserved::Carry);
        v.reserved(908, 6, rec::Reserved::Carry);
        v.i16(918, boardData918);
        v.reserved(920, 128, rec::Reserved::Carry);
    }
};

// Record n of <dat>\USERFILE.IDX indexes user n.
struct UserIdx : rec::RecordImage<82> {
    QString realname;
    QString handle;  // "!-*<DELETED>*-!" for a deleted user
    qint16 usernumber = 0;
    template <class V> void fields(V& v) {
        v.text(0, 40, realname);
        v.text(40, 40, handle);
        v.i16(80, usernumber);
    }
};

// The status files as their routines and every other reader see them: the
// one place their names and routine names are written. CONTROL.DAT lies in
// the control directory, the others in the dat directory.
RecordFileLayout controlDatLayout();
RecordFileLayout statKorbDatLayout();
RecordFileLayout userFileDatLayout();
RecordFileLayout userFileIdxLayout();

// The number of users: whole records in USERFILE.DAT, or that the file is
// missing or cannot be counted (rec::RecordCount).
rec::RecordCount userCount();

// Readers and writers of one record (shared open, error flag 0 / -1 and one
// error-log line under the routine's name on failure).
Node GetNode(qint16 node, qint16& flag);                            // record node+1
void PutControlDat(qint16 node, const Node& r, qint16& flag);       // record node+1
// A missing STATKORB.DAT reads as zeros (nothing counted yet), flag 0 and
// no line.
StatKorbDat GetStatKorbDat(qint16& flag);
void PutStatKorbDat(const StatKorbDat& r, qint16& flag);
// The statistics record, only when STATKORB.DAT holds it whole: a missing,
// short or unreadable file is no statistics at all (its zeros are never to
// be taken for a reset or written back). False with `error` naming the file
// and why.
bool ReadWholeStatKorbDat(StatKorbDat& out, QString& error);
User GetUser(qint32 user, qint16& flag);
void PutUser(qint32 user, const User& r, qint16& flag);
void PutUserIdx(qint32 user, const UserIdx& r, qint16& flag);

// Rebuilds USERFILE.IDX from USERFILE.DAT: entry i holds user i's real name
// and handle as stored, and i. Every user gets an entry, deleted ones too.
// Pending events run after each user. The new index replaces the old one
// only when complete; on a failure (logged under "CreateUserfileIdx") the old
// index stays as it was. At most 32767 users.
void CreateUserfileIdx();

// Today's callers, local and networked: <dat>\CALLERS.LST and
// <dat>\NETCALLS.LST, shown by the console and emptied by the daily
// maintenance.
inline const QString kCallersListFile = QStringLiteral("CALLERS.LST");
inline const QString kNetCallsListFile = QStringLiteral("NETCALLS.LST");

// Access flags: bit k of the mask stands for the letter 'A'+k (A..Z).
// The letters of the set bits in alphabetical order; "" for 0. The flag is
// always 0 (kept for the callers' error handling).
QString GetAccFlags(qint32 mask, qint16& flag);
// Mask of the letters A-Z (either case) in the text, each counted once;
// every other character is ignored.
qint32 MakeAccFlags(const QString& text);
// 26 characters: each letter of the text, upper case, at its alphabet
// position (A first), blanks elsewhere.
QString MakeAccString(const QString& text);
// The letters A-Z of the text, upper case, each once, in the order of their
// first appearance; everything else dropped.
QString ReduceAccString(const QString& text);
