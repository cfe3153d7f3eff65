// What the server reads back of its own jobs is input. A database deletion's
// record (main\DATABASE.JOB) and a record editor's (<file>.~zk32~JOB), cut
// short, made by hand, naming a file outside its job or brought along with a
// copied board, never make the start or a list's opening remove, rename or
// write anything but that job's own files: a record that names anything
// else is refused, named in one line and set aside.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "server/board/SideFileJobs.h"
#include "server/board/VoteEditor.h"
#include "server/databases/DatabaseJobs.h"
#include "server/forms/RecordJob.h"
#include "server/forms/RecordListStore.h"
#include "shared/Globals.h"
#include "shared/JobRecord.h"
#include "shared/RecordsDatabase.h"
#include "tests/common/BoardCopy.h"
#include "tests/common/BoardPaths.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// Builds one encoded database configuration record named as given, with fixed description, group
// "A" and kind "M". Deletion records carry it as their image, and DATABASE.CFG is written from it.
QByteArray databaseImage(const char* name) {
    DatabaseCfg r = rec::freshRecord<DatabaseCfg>();
    r.DbFilename = QLatin1String(name);
    r.DbDesc = QStringLiteral("The base");
    r.DbGroupId = QStringLiteral("A");
    r.DbKind = QStringLiteral("M");
    return rec::encodeRecord(r);
}

// A record whole in its form, whatever it says: its lines and their check.
QByteArray whole(const QByteArray& lines) {
    // The CHECK line is the CRC-32 of every line before it, in hex, padded to eight digits (0x1a2b
    // gives "00001a2b"), so any byte changed above it leaves the check unmatched.
    return lines + "CHECK " + QByteArray::number(jobrec::crc32(lines), 16).rightJustified(8, '0') + "\r\n";
}

QByteArray deletionRecord(const QByteArray& name, const QByteArray& image, const QByteArray& files = {}) {
    // The image goes in as upper-case hex, and any FILE lines are appended after the IMAGE line,
    // so they fall under the check too.
    return whole("ZK32JOB DBDELETE\r\nNAME " + name + "\r\nNUMBER 1\r\nIMAGE " + image.toHex().toUpper() + "\r\n" + files);
}

QByteArray changeRecord(const QByteArray& steps) { return whole("ZK32JOB RECORD\r\n" + steps); }

// The board's own files that no job of these makes, a database's files, two
// questions with their answers, and a file outside the board.
struct Board {
    TempBoard b;
    // The parent of the board's root is the folder where this directory is made, so it sits beside
    // the board and a record naming it reaches outside the board.
    QTemporaryDir outside{QFileInfo(b.root()).absolutePath() + QStringLiteral("/outside-XXXXXX")};
    QString victim() const { return outside.path() + QStringLiteral("/VICTIM.DAT"); }

    Board() {
        // Each file holds "the bytes of " and its own path, so any file rewritten, swapped or
        // removed shows up when two files() maps are compared.
        for (const char* f : {"db/EMAIL.DAT", "db/EMAIL.BIN", "db/EMAIL.QSC", "dat/USERFILE.DAT", "main/MAIN.CFG",
                              "db/GENERAL.DAT", "db/GENERAL.BIN", "db/OTHER.DAT", "dat/VOTE1.DAT", "dat/VOTE2.DAT",
                              "db/SENDMAIL.LCK", "db/SENDMAIL.JOB", "db/SENDALL.JOB"})
            b.write(QLatin1String(f), QByteArray("the bytes of ") + f);
        DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
        g.DbKind = QStringLiteral("M");
        g.DbTopic = QStringLiteral("A");
        // The single group spans database 1 only, and DATABASE.CFG holds one record, OTHER's. So
        // OTHER counts as listed, while GENERAL, EMAIL and the rest do not.
        g.DbFirstDb = g.DbLastDb = 1;
        b.write("main/DBGROUP.CFG", rec::encodeRecord(g));
        b.write("main/DATABASE.CFG", databaseImage("OTHER"));
        // VOTE.CFG is two records of 546 bytes each, one of 'a' and one of 'b'.
        b.write("main/VOTE.CFG", QByteArray(546, 'a') + QByteArray(546, 'b'));
        QFile v(victim());
        EXPECT_TRUE(v.open(QIODevice::WriteOnly) && v.write("outside the board") > 0);
    }

    // Every file of the board and the one outside it.
    QMap<QString, QByteArray> files() const {
        QMap<QString, QByteArray> out;
        for (const char* dir : {"main", "dat", "db"})
            for (const QString& name : QDir(b.path(QLatin1String(dir))).entryList(QDir::Files))
                if (name != QLatin1String("Z32ERROR.LOG"))
                    out.insert(QLatin1String(dir) + QLatin1Char('/') + name, b.read(QLatin1String(dir) + QLatin1Char('/') + name));
        QFile v(victim());
        // A victim that can no longer be opened reads as "(gone)", so its removal differs from its
        // old bytes in the comparison.
        out.insert(QStringLiteral("outside"), v.open(QIODevice::ReadOnly) ? v.readAll() : QByteArray("(gone)"));
        return out;
    }
};

}  // namespace

TEST(JobRecords, ADatabaseDeletionsRecordRemovesOnlyTheFilesOfADatabaseItShowsWasListed) {
    ServerGlobalsGuard globals;
    struct Row {
        const char* name;
        QByteArray record;
        bool refused;
        QStringList gone;  // the files the finish may remove
    };
    const QByteArray general = databaseImage("GENERAL");
    QByteArray flipped = deletionRecord("GENERAL", general);
    // Byte 30 is the carriage return ending "NAME GENERAL" (18 bytes of the first line, 5 of "NAME
    // ", 7 of the name). Flipping its low bit changes the covered lines but not the CHECK.
    flipped[30] = flipped[30] ^ 1;
    // Refused rows expect the record set aside and nothing else touched. Accepted rows expect the
    // record removed plus exactly the files in gone. For OTHER, which is still listed, and
    // USERFILE, which names no FILE lines, gone is empty.
    const Row rows[] = {
        {"the old form naming EMAIL", "DELETE EMAIL\r\n", true, {}},
        {"a whole record naming EMAIL", deletionRecord("EMAIL", databaseImage("EMAIL")), true, {}},
        {"a name reaching out with ..", deletionRecord("..\\DAT\\USERFILE", general), true, {}},
        {"a host path", deletionRecord("/tmp/VICTIM", general), true, {}},
        {"the main configuration", deletionRecord("MAIN.CFG", general), true, {}},
        {"another database's record", deletionRecord("GENERAL", databaseImage("OTHER")), true, {}},
        {"a check that does not match", flipped, true, {}},
        {"a record cut short", deletionRecord("GENERAL", general).chopped(9), true, {}},
        {"no record image", whole("ZK32JOB DBDELETE\r\nNAME GENERAL\r\nNUMBER 1\r\n"), true, {}},
        {"another base's file", deletionRecord("GENERAL", general, "FILE DB\\EMAIL.DAT\r\n"), true, {}},
        {"the user file", deletionRecord("GENERAL", general, "FILE DAT\\USERFILE.DAT\r\n"), true, {}},
        {"a file reaching out with ..", deletionRecord("GENERAL", general, "FILE DB\\..\\DAT\\USERFILE.DAT\r\n"),
         true, {}},
        {"a file by its host path", deletionRecord("GENERAL", general, "FILE /tmp/GENERAL.DAT\r\n"), true, {}},
        {"another job's record", whole("ZK32JOB RECORD\r\nNONE DB\\GENERAL.DAT\r\n"), true, {}},
        {"a database still listed", deletionRecord("OTHER", databaseImage("OTHER")), false, {}},
        {"a base of the user file's name: only db\\USERFILE.*", deletionRecord("USERFILE", databaseImage("USERFILE")),
         false, {}},
        {"the send's lock, as a file of a database named SENDMAIL",
         deletionRecord("SENDMAIL", databaseImage("SENDMAIL"), "FILE DB\\SENDMAIL.LCK\r\n"), true, {}},
        {"the send's record, as a file of a database named SENDMAIL",
         deletionRecord("SENDMAIL", databaseImage("SENDMAIL"), "FILE DB\\SENDMAIL.JOB\r\n"), true, {}},
        {"the send to all's record, as a file of a database named SENDALL",
         deletionRecord("SENDALL", databaseImage("SENDALL"), "FILE DB\\SENDALL.JOB\r\n"), true, {}},
        {"a database no longer listed", deletionRecord("GENERAL", general, "FILE DB\\GENERAL.DAT\r\nFILE DB\\GENERAL.BIN\r\n"),
         false, {"db/GENERAL.DAT", "db/GENERAL.BIN"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh board, so the bytes one row's finish leaves behind never reach the
        // next row.
        Board board;
        board.b.write("main/DATABASE.JOB", row.record);
        QMap<QString, QByteArray> want = board.files();
        want.remove("main/DATABASE.JOB");
        for (const QString& g : row.gone) want.remove(g);
        // A refused record is kept byte for byte under the .~zk32~BAD suffix, and the plain
        // DATABASE.JOB name is freed.
        if (row.refused) want.insert("main/DATABASE.JOB.~zk32~BAD", row.record);
        QString error, refused;
        // A refusal still counts as success for the finish: the error string stays for real
        // failures, and the refusal is reported only through the log and the refused text.
        EXPECT_TRUE(databases::finishDatabaseJobs(error, &refused)) << error.toStdString();
        EXPECT_EQ(board.files(), want);
        const QStringList log = board.b.errorLogLines();
        if (row.refused) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(databases::databaseJobShown())) << log[0].toStdString();
            EXPECT_TRUE(refused.contains(databases::databaseJobShown()) && refused.contains("was refused and set aside"))
                << refused.toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
            EXPECT_TRUE(refused.isEmpty());
        }
        // Set aside, it is not read again.
        EXPECT_TRUE(databases::finishDatabaseJobs(error, &refused));
        // The second finish must add no log line, because a record under the .~zk32~BAD suffix is
        // not picked up as a pending job.
        EXPECT_EQ(board.b.errorLogLines().size(), log.size());
    }
}

TEST(JobRecords, ARecordEditorsRecordActsOnlyOnItsRecordFileAndItsNumberedFiles) {
    ServerGlobalsGuard globals;
    struct Row {
        const char* name;
        const char* recordFile;
        QByteArray record;  // "%V" stands for the file outside the board
        bool refused;
    };
    const Row rows[] = {
        {"the old form with a host path", "main/VOTE.CFG", "RECORD JOB\r\nNONE %V\r\n", true},
        {"a host path", "main/VOTE.CFG", changeRecord("NONE %V\r\n"), true},
        {"the main configuration", "main/VOTE.CFG", changeRecord("NONE MAIN\\MAIN.CFG\r\n"), true},
        {"the user file", "main/VOTE.CFG", changeRecord("NONE DAT\\USERFILE.DAT\r\n"), true},
        {"the e-mail base", "main/VOTE.CFG", changeRecord("NONE DB\\EMAIL.DAT\r\n"), true},
        {"a name reaching out with ..", "main/VOTE.CFG", changeRecord("KEEP DAT\\..\\MAIN\\MAIN.CFG\r\n"), true},
        {"a numbered file written in place", "main/VOTE.CFG", changeRecord("TAIL 0 0 - DAT\\VOTE1.DAT\r\n"), true},
        {"a record file put back from a host path", "main/VOTE.CFG", changeRecord("KEEP %V\r\n"), true},
        {"a check that does not match", "main/VOTE.CFG", changeRecord("NONE DAT\\VOTE9.DAT\r\n").replace("VOTE9", "VOTE1"),
         true},
        {"the database file from the groups' job", "main/DBGROUP.CFG", changeRecord("NONE MAIN\\MAIN.CFG\r\n"), true},
        {"a numbered file the step made", "main/VOTE.CFG", changeRecord("NONE DAT\\VOTE9.DAT\r\n"), false},
        {"the partner of the groups' job", "main/DBGROUP.CFG", changeRecord("NONE MAIN\\DATABASE.CFG\r\n"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Board board;
        // VOTE9.DAT stands for a numbered file the editor's step created. Accepted VOTE rows must
        // remove it, and refused rows must leave it.
        board.b.write("dat/VOTE9.DAT", "made by the step");
        const QString recordFile = QLatin1String(row.recordFile);
        // The victim's path is put in as the file system encodes it, after the record and its
        // check are built, so a record using %V stays whole.
        const QByteArray record = QByteArray(row.record).replace("%V", QFile::encodeName(board.victim()));
        // An editor's record sits beside the file it edits, under that file's name plus
        // .~zk32~JOB.
        const QString jobFile = recordFile + QStringLiteral(".~zk32~JOB");
        board.b.write(jobFile, record);
        QMap<QString, QByteArray> want = board.files();
        want.remove(jobFile);
        if (row.refused) {
            want.insert(jobFile + QStringLiteral(".~zk32~BAD"), record);
        } else {
            // An accepted NONE step removes the file it names: VOTE9.DAT for the VOTE.CFG job, and
            // DATABASE.CFG for the DBGROUP.CFG job, which counts as that job's partner.
            want.remove(recordFile.startsWith("main/VOTE") ? "dat/VOTE9.DAT" : "main/DATABASE.CFG");
        }
        // The server's start finishes both kinds.
        board::finishRecordChanges();
        QString error;
        databases::finishDatabaseJobs(error);
        EXPECT_EQ(board.files(), want);
        const QStringList log = board.b.errorLogLines();
        if (row.refused) {
            ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
            // Named as the board names it: its folder's entry of SYSPATHS.CFG.
            EXPECT_TRUE(log[0].contains(QStringLiteral("was refused and set aside")) &&
                        log[0].contains(dataFile(BoardDir::Main, QFileInfo(jobFile).fileName())))
                << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
        }
    }
}

// A board copied with a job pending finishes the copy's own files: the
// original board, which went on meanwhile, is left alone.
TEST(JobRecords, ACopiedBoardFinishesItsOwnFiles) {
    ServerGlobalsGuard globals;
    Board original;
    forms::RecordJob job;
    QString error;
    const QString vote = original.b.path("main/VOTE.CFG");
    // Opening the job on VOTE.CFG with VOTE1.DAT among its numbered files records it, before the
    // step removes VOTE1.DAT just below.
    ASSERT_TRUE(job.begin(vote, -1, {original.b.path("dat/VOTE1.DAT")}, error)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(original.b.path("dat/VOTE1.DAT")));
    // A pending deletion of GENERAL, as database number 2, sits beside the editor's record. So the
    // copy carries both kinds of job.
    ASSERT_TRUE(databases::writeDeletionRecord(QStringLiteral("GENERAL"), 2, databaseImage("GENERAL"), error))
        << error.toStdString();
    TempBoard copy;
    copyBoard(original.b.root(), copy.root());
    // The original goes on: its question is back, its job is its own.
    original.b.write("dat/VOTE1.DAT", "the original's new answers");
    const QMap<QString, QByteArray> originalBefore = original.files();
    // Pointing SysPaths at the copy's root is what makes both finishers act on the copy. The
    // original's files must match originalBefore afterwards.
    SysPaths = boardSysPaths(copy.root() + QLatin1Char('/'));
    board::finishRecordChanges();
    ASSERT_TRUE(databases::finishDatabaseJobs(error)) << error.toStdString();
    EXPECT_EQ(original.files(), originalBefore);
    // The copy's VOTE1.DAT must come back with its bytes from before the job, not the original's
    // later answers.
    EXPECT_EQ(copy.read("dat/VOTE1.DAT"), QByteArray("the bytes of dat/VOTE1.DAT"));
    // In the copy, GENERAL's two files and the deletion record must be gone, while EMAIL and OTHER
    // must remain.
    EXPECT_FALSE(copy.exists("db/GENERAL.DAT") || copy.exists("db/GENERAL.BIN") || copy.exists("main/DATABASE.JOB"));
    EXPECT_TRUE(copy.exists("db/EMAIL.DAT") && copy.exists("db/OTHER.DAT"));
    EXPECT_TRUE(copy.errorLogLines().isEmpty()) << copy.errorLogLines().join('\n').toStdString();
}
