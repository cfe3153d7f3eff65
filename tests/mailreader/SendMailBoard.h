#pragma once
// A small board for the sending tests: users with handles, real names,
// levels, flags and forwards; nodes with users on line; networks; counters.
// Expected header images are put together byte by byte from the layout, not
// with the record codec.
#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QMap>
#include <QtEndian>

#include "msgbase/MessageHeader.h"
#include "platform/CodePage.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"
#include "tests/common/BaseFixture.h"
#include "tests/common/TempBoard.h"

namespace sendfix {

struct UserSetup {
    QString handle, realname;
    qint16 level = 10;
    QString flags;
    qint32 accflags = 0;
    // forwarding
    qint16 forwardmail = 0;
    qint32 forwarduserno = 0;
    QString forwardhandle, forwardnode;
    qint16 forwardnetid = 0;
};

inline UserSetup user(const QString& handle, const QString& realname, qint16 level, const QString& flags = {},
                     qint32 accflags = 0) {
    UserSetup s;
    s.handle = handle, s.realname = realname, s.level = level, s.flags = flags, s.accflags = accflags;
    return s;
}

inline UserSetup forwarding(UserSetup s, qint32 userNo, const QString& handle, const QString& node, qint16 net) {
    s.forwardmail = 1, s.forwarduserno = userNo, s.forwardhandle = handle, s.forwardnode = node, s.forwardnetid = net;
    return s;
}

// Users 1..9: 1 the sysop, 3 a free slot that still holds a name.
inline QList<UserSetup> standardUsers() {
    return {
        user("Sysop", "Sys Op", 255, "AZ", 0x1 | 0x4),                                      // 1, access A C
        user("Bob", "Robert Brown", 10, "B", 0x2),                                           // 2, access B
        user("Ghost", "Gone Away", 0, "A", 0x1),                                             // 3, free
        user("Carol", "Carol Jones", 20, "", 0x4),                                           // 4, access C
        forwarding(user("Dave", "Dave Doe", 11), 9, "", "100", 1),                           // 5, to 9 here
        forwarding(user("Eve", "Eve Smith", 10, "a"), 0, "eve.smith", "1:2/3", 4),           // 6, to FidoNet
        user("Frank", "Frank Fox", 30, "QA", 0x2000000),                                     // 7, access Z
        user("Gina", "Gina Gray", 5),                                                        // 8
        user("Nina", "Nina North", 10),                                                      // 9
    };
}

inline QByteArray userImage(const UserSetup& s) {
    User u = rec::freshRecord<User>();
    u.handle = s.handle;
    u.realname = s.realname;
    u.securitylevel = s.level;
    u.flags = s.flags;
    u.accflags = s.accflags;
    u.forwardmail = s.forwardmail;
    u.forwarduserno = s.forwarduserno;
    u.forwardhandle = s.forwardhandle;
    u.forwardnode = s.forwardnode;
    u.forwardnetid = s.forwardnetid;
    u.totalemails = 7;
    return rec::encodeRecord(u);
}

inline void writeUsers(const TempBoard& b, const QList<UserSetup>& users) {
    QByteArray all;
    for (const UserSetup& s : users) all += userImage(s);
    b.write("dat/USERFILE.DAT", all);
}

// The user file with user n's totalemails raised by `by`.
inline QByteArray usersCounted(const QByteArray& users, qint32 n, qint32 by) {
    QByteArray out = users;
    char* p = out.data() + qint64(n - 1) * 1048 + 842;
    qToLittleEndian<qint32>(qFromLittleEndian<qint32>(p) + by, p);
    return out;
}

inline QByteArray counters(qint32 total, qint32 today) {
    QByteArray out(88, '\0');
    for (int k = 0; k < 22; ++k) qToLittleEndian<qint32>(1000 + k, out.data() + 4 * k);
    qToLittleEndian<qint32>(total, out.data() + 68);
    qToLittleEndian<qint32>(today, out.data() + 72);
    return out;
}

inline QByteArray seq(qint32 n) {
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(n, out.data());
    return out;
}

// The standard board: users, nodes 0..3 (user 2 on nodes 1 and 3, user 9 on
// node 2), networks 1, 4, 5 (FidoNet-type with full names) and 7 (no
// SYSTEMID), this board's address 100, counters and DBSEQ.DAT at 41.
inline void writeStandardBoard(const TempBoard& b, const QList<UserSetup>& users = standardUsers()) {
    writeUsers(b, users);
    MainCfg m = rec::freshRecord<MainCfg>();
    m.bbsname = QStringLiteral("Test Board");
    m.maxchannelno = 3;
    m.emlsysfile = 5;
    m.emlotherfile = 20;
    b.write("main/MAIN.CFG", rec::encodeRecord(m));
    MainConfig = m;
    QByteArray control;
    for (qint32 user : {0, 2, 9, 2}) {
        Node n = idleNode(0);
        if (user) n.status = QStringLiteral("Reading mail");
        n.usernumber = user;
        control += rec::encodeRecord(n);
    }
    b.write("control/CONTROL.DAT", control);
    b.write("dat/NETWORKS.LST",
            "1,1,ZelkNet,-\r\n"
            "\r\n"
            "4,4,FidoNet,-,1,NODELIST,NODEDIFF,0\r\n"
            "5,4,FullNet,-,2,NL,ND,1\r\n"
            "7,3,NoId,-\r\n"
            "8,2,OtherType,-\r\n");
    b.write("dat/NET.1", "SYSTEMID=100\r\n");
    b.write("dat/NET.4", "NetDir=C:\\FIDO\r\nSystemId = 1:2/100\r\n");
    b.write("dat/NET.5", "SYSTEMID=2:5/1\r\n");
    b.write("dat/NET.8", "SYSTEMID=8\r\n");
    b.write("dat/STATKORB.DAT", counters(1017, 1018));
    b.write("dat/DBSEQ.DAT", seq(41));
}

// TimeStamp of the test clock's moment: the local clock's seconds.
inline qint32 nowStamp() {
    return qint32(QDateTime(testNow().date(), testNow().time(), Qt::UTC).toSecsSinceEpoch());
}

inline QByteArray creationNow() {
    return plat::toCp1252(QLocale::system().toString(testNow(), QStringLiteral("ddd MMM dd, yyyy HH:mm:ss")) +
                          QLatin1Char(' ') + GetTimeZoneOffset());
}

// What one written message should hold.
struct Mail {
    qint32 from = 1;
    qint32 to = 0;
    QByteArray fromHandle = "Sysop";
    QByteArray toHandle;
    QByteArray toNode = "0";
    qint16 toNet = 1;
    QByteArray subject;
    QByteArray text;
    qint32 seqNo = 42;
    qint32 attSize = 0;
    QByteArray attName, attPath;
};

// The header image of `m` as written to `base` ("EMAIL", "SNTEMAIL", or
// "SPOOL" for a spool entry).
inline QByteArray headerImage(const Mail& m, const QString& base, qint32 msgPos) {
    const bool copy = base == QLatin1String("SNTEMAIL");
    ByteImage h(582);
    h.i32(0, m.from).i32(4, m.to);
    h.text(8, 40, m.fromHandle).text(48, 40, m.toHandle);
    h.text(88, 80, "100").text(168, 80, m.toNode);
    h.i16(248, 1).i16(250, m.toNet);
    h.i32(252, nowStamp()).i32(256, m.seqNo);
    h.text(268, 64, m.subject);
    h.text(334, 40, creationNow());
    h.i32(374, copy ? 1 : 0);
    h.i32(378, copy ? 0 : m.attSize);
    h.text(382, 12, copy ? QByteArray() : m.attName);
    h.text(394, 64, copy ? QByteArray() : m.attPath);
    h.text(470, 8, copy ? "SNTEMAIL" : "EMAIL");
    h.i32(478, msgPos).i32(482, qint32(m.text.size()));
    h.text(494, 24, {}).text(518, 64, {});
    return h.bytes();
}

// Every file of the board by relative path, lock files and the error log
// left out.
inline QMap<QString, QByteArray> snapshot(const TempBoard& b) {
    QMap<QString, QByteArray> out;
    QDirIterator it(b.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = p.mid(b.root().size() + 1);
        if (rel.endsWith(QLatin1String(".LCK")) || rel == QLatin1String("main/Z32ERROR.LOG")) continue;
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        out.insert(rel, f.readAll());
    }
    return out;
}

// The files that differ between two snapshots (new ones included; a
// removed file maps to a null array).
inline QMap<QString, QByteArray> changes(const QMap<QString, QByteArray>& before,
                                         const QMap<QString, QByteArray>& after) {
    QMap<QString, QByteArray> out;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()) || before.value(it.key()) != it.value()) out.insert(it.key(), it.value());
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key())) out.insert(it.key(), QByteArray());
    return out;
}

inline QByteArray notice(const QByteArray& text) { return "\x03" "6*** \x03" "1" + text + "\r\n"; }

// The standard board with its counters, EMAIL (`emails` messages, one of
// them deleted) and SNTEMAIL with messages, the file to attach outside the
// board's folders, and the sysop's own look-alike files beside what a send
// makes and removes; `folderThere`: the sender's attachment folder holds a
// file of the sysop's already; `spoolThere`: SPOOL.NET holds an earlier
// entry.
inline void fillSendBoard(const TempBoard& b, int emails = 2, bool folderThere = false, bool spoolThere = false) {
    using fixture::Msg;
    writeStandardBoard(b);
    QList<Msg> mail = {Msg("earlier", 0, 2, 4), Msg("gone", 1, 2, 4)};
    while (mail.size() < emails) mail << Msg("and another", 0, 2, 4);
    fixture::writeBase(b, "EMAIL", mail);
    fixture::writeBase(b, "SNTEMAIL", {Msg("sent before", 0, 1, 2)});
    QByteArray attachment;
    while (attachment.size() < 6600) attachment += "attached line\r\n";
    b.write("outside/ATT.TXT", attachment.left(6600));
    b.write("sysop/ATT.TXT", "the sysop's own file");
    b.write("sysop/1.bak", "the sysop's own copy");
    b.write("dat/SPOOL.NET.bak", "the sysop's copy of a spool");
    b.write("db/SENDMAIL.JOB.bak", "the sysop's own file");
    if (folderThere) b.write("sysop/1/ATT.TXT", "an earlier attachment");
    if (spoolThere) b.write("dat/SPOOL.NET", QByteArray(582, 'h') + "an earlier entry");
}

// The board of a send to all users: twelve users, the sender (1) and six
// others above 20, one of whom (5) forwards his mail to user 9 here and one
// (6) over FidoNet, so that a network message goes in the middle of the
// send; five at 20 or below; a free record (3).
inline QList<UserSetup> sendAllUsers() {
    return {
        user("Sysop", "Sys Op", 255, "AZ", 0x1 | 0x4),                 // 1, the sender
        user("Bob", "Robert Brown", 10, "B", 0x2),                     // 2, on line
        user("Ghost", "Gone Away", 0, "A", 0x1),                       // 3, free
        user("Carol", "Carol Jones", 30),                              // 4
        forwarding(user("Dave", "Dave Doe", 40), 9, "", "100", 1),     // 5, to 9
        forwarding(user("Eve", "Eve Smith", 21, "a"), 0, "eve.smith", "1:2/3", 4),  // 6, to FidoNet
        user("Frank", "Frank Fox", 10, "QA", 0x2000000),               // 7
        user("Gina", "Gina Gray", 50),                                 // 8
        user("Nina", "Nina North", 10),                                // 9, on line
        user("Hank", "Hank Hill", 25),                                 // 10
        user("Ivy", "Ivy Ives", 20),                                   // 11, one short
        user("Jack", "Jack Jones", 99),                                // 12
    };
}

// The sysop's own files beside everything a send to all makes or removes.
inline const QStringList kSendAllSysopsOwn = {
    "sysop/1/ATT.TXT",          "sysop/1/ATT.TXT.261214", "sysop/1/ATT~1.TXT.261214", "sysop/1/BBS.LOG.261214",
    "db/BBS.LOG.261214",        "db/SENDALL.JOB.261214",  "db/SENDALL.JOB.bak",       "db/EMAIL.DAT.261214",
    "dat/BBS.LOG.261214",       "dat/USERFILE.DAT.261214", "main/BBS.LOG.261214",     "outside/BBS.LOG.261214",
};

inline QByteArray sendAllAttachment() {
    QByteArray bytes;
    while (bytes.size() < 5000) bytes += "attached line\r\n";
    return bytes.left(5000);
}

// The name of the earlier messages' sender on the send-to-all board.
inline const QString kSendAllEarlier = QStringLiteral("earlier");

// A full board as a sysop has it: the users, the nodes (users 2 and 9 on
// line), the counters, EMAIL and SNTEMAIL with messages, the sender's
// attachment folder with a file of the sysop's own, the file to attach
// outside the board's folders, and the sysop's look-alikes.
inline void fillSendAllBoard(const TempBoard& b) {
    using fixture::Msg;
    writeStandardBoard(b, sendAllUsers());
    fixture::writeBase(b, "EMAIL", {Msg("earlier", 0, 2, 4, 0, 0, kSendAllEarlier), Msg("gone", 1, 2, 7, 0, 0, kSendAllEarlier),
                                    Msg("and another", 0, 4, 1, 0, 0, kSendAllEarlier)});
    fixture::writeBase(b, "SNTEMAIL", {Msg("sent before", 0, 1, 2)});
    b.write("outside/ATT.TXT", sendAllAttachment());
    for (const QString& own : kSendAllSysopsOwn) b.write(own, "the sysop's own file: " + own.toLatin1());
}

}  // namespace sendfix
