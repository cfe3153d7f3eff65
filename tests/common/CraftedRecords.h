#pragma once
// Job records damaged, made by hand or brought along from another board,
// for the tables that run them through each program that finishes them: a
// record that names what its job never makes, or that is not whole, is
// refused (nothing of it done, one line naming it, set aside as
// "<record>.~zk32~BAD"). Header-only, so the cleaner's and the server's
// tests use the same table.
#include <QByteArray>
#include <QDir>
#include <QList>
#include <QString>

#include "shared/JobRecord.h"
#include "tests/common/TempBoard.h"

namespace crafted {

// Record bytes with a check that fits them, as a careful forger makes them.
inline QByteArray signedRecord(const QByteArray& body) {
    return body + "CHECK " + QByteArray::number(jobrec::crc32(body), 16).rightJustified(8, '0') + "\r\n";
}

// What lies on and beside a board for a crafted record to reach for: the
// board's own files that no job makes, a file and an empty folder outside
// the board, another user's attachment, and a second board (the original
// of a copied one) with a send's copy of its own, and a user's attachment
// folder that is a link to a folder outside the board (sender 3's).
inline void layBait(const TempBoard& b) {
    b.write(QStringLiteral("outside/VICTIM.TXT"), "a file outside the board");
    QDir().mkpath(b.path(QStringLiteral("outside/EMPTY")));
    b.write(QStringLiteral("outside/LINKED/X.TXT"), "a file reached through a folder link");
    QDir().mkpath(b.path(QStringLiteral("sysop")));
    QFile::link(b.path(QStringLiteral("outside/LINKED")), b.path(QStringLiteral("sysop/3")));
    b.write(QStringLiteral("sysop/2/OTHER.TXT"), "another user's attachment");
    b.write(QStringLiteral("original/sysop/1/ATT.TXT"), "the original board's attachment");
    b.write(QStringLiteral("sysop/1/ATT.TXT"), "this board's copy of an attachment");
}

struct Case {
    const char* what;
    QByteArray bytes;
    const char* reason;  // what the refusal's line says of it
};

// A send's record that would take back what it names: each names what the
// send never makes, or is not whole. `root` is the board's host root.
inline QList<Case> sendRecords(const QString& root) {
    const QByteArray header = QByteArray(582, '\0').toHex();
    const QByteArray head = "ZK32JOB SEND\r\nSENDER 1\r\nROUTE LOCAL\r\nCOPY 0\r\n";
    const QByteArray tail = "HEADER " + header + "\r\nTEXT 6869\r\n";
    const auto with = [&](const QByteArray& names) { return signedRecord(head + names + tail); };
    const QByteArray host = QFile::encodeName(root);
    return {
        {"ATTACH names DAT\\USERFILE.DAT", with("ATTACH DAT\\USERFILE.DAT\r\n"), "not a name in SYSOP\\1"},
        {"ATTACH names DB\\EMAIL.DAT", with("ATTACH DB\\EMAIL.DAT\r\n"), "not a name in SYSOP\\1"},
        {"ATTACH names MAIN\\MAIN.CFG", with("ATTACH MAIN\\MAIN.CFG\r\n"), "not a name in SYSOP\\1"},
        {"ATTACH names a file outside the board", with("ATTACH " + host + "/outside/VICTIM.TXT\r\n"), "host path"},
        {"FOLDER names an empty folder outside the board", with("FOLDER " + host + "/outside/EMPTY\r\n"), "host path"},
        {"FOLDER climbs out of the board", with("FOLDER SYSOP\\..\\..\\outside\\EMPTY\r\n"), "climbs out"},
        {"ATTACH climbs out of the folder", with("ATTACH SYSOP\\1\\..\\..\\DAT\\USERFILE.DAT\r\n"), "climbs out"},
        {"ATTACH names another board's drive", with("ATTACH D:\\SYSOP\\1\\ATT.TXT\r\n"), "drive"},
        {"ATTACH lies in a folder that is a link out of the board",
         signedRecord("ZK32JOB SEND\r\nSENDER 3\r\nROUTE LOCAL\r\nCOPY 0\r\nATTACH SYSOP\\3\\X.TXT\r\n" + tail),
         "link that leads out"},
        {"FOLDER is a link out of the board",
         signedRecord("ZK32JOB SEND\r\nSENDER 3\r\nROUTE LOCAL\r\nCOPY 0\r\nFOLDER SYSOP\\3\r\n" + tail),
         "link that leads out"},
        {"ATTACH names another user's copy", with("ATTACH SYSOP\\2\\OTHER.TXT\r\n"), "not a file in SYSOP\\1"},
        {"FOLDER names another user's folder", with("FOLDER SYSOP\\2\r\n"), "not the folder SYSOP\\1"},
        {"ATTACH is no copy the send names", with("ATTACH SYSOP\\1\\att.txt\r\n"), "not an attachment's copy"},
        {"a copied board's record names the original board",
         with("ATTACH " + host + "/original/sysop/1/ATT.TXT\r\n"), "host path"},
        {"a record of the form before", "SEND 1 LOCAL NOCOPY\r\nATTACH " + host + "/sysop/1/ATT.TXT\r\nHEADER " + header +
                                            "\r\nTEXT 6869\r\n", "no job's record"},
        {"cut short", with("ATTACH SYSOP\\1\\ATT.TXT\r\n").chopped(7), "cut short"},
        {"its check wrong", [&] {
             QByteArray b = with("ATTACH SYSOP\\1\\ATT.TXT\r\n");
             b.replace("SENDER 1", "SENDER 2");
             return b;
         }(),
         "check does not match"},
        {"control bytes in a name", with("ATTACH SYSOP\\1\\A\x1b[2J.TXT\r\n"), "control character"},
        // Counters no send could have noted: past a 32-bit counter (which
        // would wrap DBSEQ.DAT when given back), or a number that is not
        // the one after the value noted.
        {"SEQ past a counter's range", with("SEQ 4294967297 41\r\n"), "its SEQ is out of range"},
        {"SEQ not taken after its value", with("SEQ -7 41\r\n"), "its SEQ is out of range"},
        {"USERWAS past a counter's range", with("USERWAS 4294967296\r\n"), "its USERWAS is out of range"},
        {"STATSWAS below a counter's range", with("STATSWAS -2147483649 0\r\n"), "its STATSWAS is out of range"},
        {"another job's kind", signedRecord("ZK32JOB USER\r\nACTION DELETE\r\nUSER 1\r\n"), "another job"},
    };
}

// A send to all users' record: names outside what the send makes, a list
// or progress that is not the send's, or not whole.
inline QList<Case> sendAllRecords(const QString& root) {
    const QByteArray header = QByteArray(582, '\0').toHex();
    const auto with = [&](const QByteArray& to, const QByteArray& body) {
        return signedRecord("ZK32JOB SENDALL\r\nSENDER 1\r\nTO " + to + "\r\n" + body + "HEADER " + header +
                            "\r\nTEXT 6869\r\n");
    };
    const QByteArray start = "DONE 0 0 0\r\nBASEAT 0 0\r\n";
    const QByteArray host = QFile::encodeName(root);
    return {
        {"ATTACH names DAT\\USERFILE.DAT", with("2 3", start + "ATTACH DAT\\USERFILE.DAT\r\n"), "not a name in SYSOP\\1"},
        {"ATTACH names a file outside the board", with("2 3", start + "ATTACH " + host + "/outside/VICTIM.TXT\r\n"),
         "host path"},
        {"ATTACH climbs out of the folder", with("2 3", start + "ATTACH SYSOP\\1\\..\\..\\DAT\\USERFILE.DAT\r\n"),
         "climbs out"},
        {"FOLDER names another user's folder", with("2 3", start + "FOLDER SYSOP\\2\r\n"), "not the folder SYSOP\\1"},
        {"ATTACH lies in a folder that is a link out of the board",
         signedRecord("ZK32JOB SENDALL\r\nSENDER 3\r\nTO 2 3\r\n" + start + "ATTACH SYSOP\\3\\X.TXT\r\nHEADER " + header +
                      "\r\nTEXT 6869\r\n"),
         "link that leads out"},
        {"a recipient that is no number", with("2 x", start), "out of range"},
        {"progress past the list", with("2 3", "DONE 3 0 0\r\nBASEAT 0 0\r\n"), "out of range"},
        {"more sent than settled", with("2 3", "DONE 1 2 0\r\nBASEAT 0 0\r\n"), "out of range"},
        {"a network message under way to a local user", with("2 3", start + "NETAT 0\r\nSEQ 1 2\r\n"), "out of range"},
        {"a network recipient without his header", with("0 3", start), "not one per network recipient"},
        {"a raise past the list", with("2 3", start + "RAISE 4 1 0 0 0\r\nUSERWAS 7\r\n"), "out of range"},
        {"SEQ past a counter's range",
         with("0 3", start + "NETHEADER " + header + "\r\nNETAT 0\r\nSEQ 4294967297 41\r\n"), "its SEQ is out of range"},
        {"SEQ not taken after its value", with("0 3", start + "NETHEADER " + header + "\r\nNETAT 0\r\nSEQ -7 41\r\n"),
         "its SEQ is out of range"},
        {"STATSWAS past a counter's range", with("2 3", start + "RAISE 1 1 0 0 0\r\nSTATSWAS 4294967297 3\r\n"),
         "its STATSWAS is out of range"},
        {"cut short", with("2 3", start).chopped(7), "cut short"},
        {"its check wrong", [&] {
             QByteArray b = with("2 3", start);
             b.replace("TO 2 3", "TO 2 4");
             return b;
         }(),
         "check does not match"},
        {"another job's kind", signedRecord("ZK32JOB SEND\r\nSENDER 1\r\n"), "another job"},
    };
}

// A user change's record: a user who is no slot of the file, a base that is
// none of the three, or one that is not whole. The board holds `users`.
inline QList<Case> userRecords(int users) {
    const auto with = [](const QByteArray& body) { return signedRecord("ZK32JOB USER\r\n" + body); };
    const QByteArray past = QByteArray::number(users + 1), gap = QByteArray::number(users + 2);
    return {
        {"a deletion past the file's end", with("ACTION DELETE\r\nUSER " + past + "\r\n"), "no user of"},
        {"an insertion that leaves a gap", with("ACTION INSERT\r\nUSER " + gap + "\r\n"), "no user of"},
        {"user 0", with("ACTION DELETE\r\nUSER 0\r\n"), "no user of"},
        {"a base that is none", with("ACTION DELETE\r\nUSER 1\r\nBASE 7 1 1 1 1 1 1 0\r\n"), "none of the three"},
        {"an unknown action", with("ACTION PURGE\r\nUSER 1\r\n"), "neither DELETE nor INSERT"},
        {"a record of the form before", "DELETE 1\r\n", "no job's record"},
        {"its check wrong", [&] {
             QByteArray b = with("ACTION DELETE\r\nUSER 1\r\n");
             b.replace("USER 1", "USER 2");
             return b;
         }(),
         "check does not match"},
        {"another job's kind", signedRecord("ZK32JOB SEND\r\nSENDER 1\r\n"), "another job"},
    };
}

}  // namespace crafted
