// The one-record read/write contract of the board's data files, the main
// configuration's time normalisation and update, data-file names and the
// cutting of record files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "platform/DosPath.h"
#include "platform/FileLock.h"
#include "shared/ErrorLog.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/HeldFile.h"
#include "tests/common/TempBoard.h"

namespace {

// Builds the start expected of an error-log line: a fixed time stamp, program name and version,
// two blanks, modZELK, the procedure, a dash and the description.
QString logLine(const char* procedure, const QString& description) {
    return QStringLiteral("Mon 2026-12-14 05:48:06 %1 v%2  modZELK %3 - %4")
        .arg(programName(), ProgramVersion, QLatin1String(procedure), description);
}

// The one line of a failed record access: what failed, on which file, why.
void expectFault(const QStringList& lines, const char* procedure, bool reader, const char* file, const char* reason) {
    // A failed access leaves exactly one line, starting Cannot read or Cannot write and ending
    // with the file's bare name and the reason, so control/CONTROL.DAT is matched as CONTROL.DAT.
    ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
    const QString start = logLine(procedure, reader ? QStringLiteral("Cannot read ") : QStringLiteral("Cannot write "));
    EXPECT_TRUE(lines[0].startsWith(start)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QFileInfo(QLatin1String(file)).fileName() + QStringLiteral(": ") + QLatin1String(reason)))
        << lines[0].toStdString();
}

// A reader or writer called through one signature: it returns the image of
// the record it read (empty for a writer).
using Call = std::function<QByteArray(qint16& flag)>;

// Each reader is wrapped to return its record's byte image, so one test can compare any record
// type with a run of zero bytes.
Call readNode(qint16 node) {
    return [node](qint16& f) { return rec::encodeRecord(GetNode(node, f)); };
}
Call readUser(qint32 user) {
    return [user](qint16& f) { return rec::encodeRecord(GetUser(user, f)); };
}
Call readStats() {
    return [](qint16& f) { return rec::encodeRecord(GetStatKorbDat(f)); };
}
Call readMain() {
    return [](qint16& f) { return rec::encodeRecord(GetMainCfg(f)); };
}

}  // namespace

// ---------------------------------------------------------------- reading

TEST(RecordContract, RecordPastTheEndReadsAsZeroWithoutError) {
    // Records are 106 bytes for a node, 1048 for a user and 88 for the statistics; node numbers
    // start at 0, so node 2 is the third record of a two-record file.
    const struct {
        const char* name;
        const char* file;
        QByteArray content;
        int length;
        Call call;
    } cases[] = {
        {"node past two records", "control/CONTROL.DAT", QByteArray(2 * 106, 'x'), 106, readNode(2)},
        {"user past two records", "dat/USERFILE.DAT", QByteArray(2 * 1048, 'x'), 1048, readUser(3)},
        {"user in a partial trailing record", "dat/USERFILE.DAT", QByteArray(1048 + 600, 'x'), 1048, readUser(2)},
        {"statistics of an empty file", "dat/STATKORB.DAT", QByteArray(), 88, readStats()},
    };
    // A user file of 1048 + 600 bytes holds one whole record; user 2 falls in the partial tail and
    // still reads as zeros with the flag 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        b.write(c.file, c.content);
        qint16 flag = 7;
        const QByteArray got = c.call(flag);
        EXPECT_EQ(flag, 0);
        // A read past the end gives an all-zero record, no log line and an unchanged file.
        EXPECT_EQ(got, QByteArray(c.length, '\0'));
        EXPECT_TRUE(b.errorLogLines().isEmpty());
        EXPECT_EQ(b.read(c.file), c.content);
    }
}

TEST(RecordContract, RecordNumberBelowOneFailsWithOneLogLine) {
    User someone = rec::freshRecord<User>();
    someone.handle = "Someone";
    // Node -1, user 0 and user -3 lie before the first record; writers refuse such numbers as the
    // readers do.
    const struct {
        const char* procedure;
        const char* file;
        bool reader;
        Call call;
    } cases[] = {
        {"GetNode", "control/CONTROL.DAT", true, readNode(-1)},
        {"GetUser", "dat/USERFILE.DAT", true, readUser(0)},
        {"GetUser", "dat/USERFILE.DAT", true, readUser(-3)},
        {"PutControlDat", "control/CONTROL.DAT", false,
         [](qint16& f) { PutControlDat(-1, idleNode(0), f); return QByteArray(); }},
        {"PutUser", "dat/USERFILE.DAT", false, [&](qint16& f) { PutUser(0, someone, f); return QByteArray(); }},
        {"PutUserIdx", "dat/USERFILE.IDX", false,
         [](qint16& f) { PutUserIdx(0, rec::freshRecord<UserIdx>(), f); return QByteArray(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        TempBoard b;
        // The file is long enough for each case's first record, so the number alone is at fault.
        const QByteArray content(3 * 1048, 'x');
        b.write(c.file, content);
        qint16 flag = 7;
        const QByteArray got = c.call(flag);
        // Every case sets the flag to -1, a reader returns all zeros, one line says Bad record
        // number and the file is left as written.
        EXPECT_EQ(flag, -1);
        if (c.reader) {
            EXPECT_EQ(got.count('\0'), got.size());
        }
        expectFault(b.errorLogLines(), c.procedure, c.reader, c.file, "Bad record number");
        EXPECT_EQ(b.read(c.file), content);
    }
}

TEST(RecordContract, MissingFileFailsAndIsNotCreated) {
    const struct {
        const char* procedure;
        const char* file;
        Call call;
    } cases[] = {
        {"GetMainCfg", "main/MAIN.CFG", readMain()},
        {"GetNode", "control/CONTROL.DAT", readNode(0)},
        {"GetUser", "dat/USERFILE.DAT", readUser(1)},
    };
    // A missing file is a fault for these readers, unlike STATKORB.DAT below: flag -1, zero
    // record, File not found, and no file is made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        TempBoard b;
        qint16 flag = 7;
        const QByteArray got = c.call(flag);
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(got.count('\0'), got.size());
        expectFault(b.errorLogLines(), c.procedure, true, c.file, "File not found");
        EXPECT_FALSE(b.exists(c.file));
    }
}

// The board's statistics before anything was counted: every counter 0,
// nothing wrong, nothing made.
TEST(RecordContract, MissingStatisticsReadAsZeros) {
    TempBoard b;
    qint16 flag = 7;
    // Missing statistics are no fault: 88 zero bytes, flag 0, no log line and no file.
    const QByteArray got = readStats()(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(got, QByteArray(88, '\0'));
    EXPECT_TRUE(b.errorLogLines().isEmpty()) << b.errorLogLines().join("\n").toStdString();
    EXPECT_FALSE(b.exists("dat/STATKORB.DAT"));
}

// A record that cannot be read at every call of its reader is told once,
// and again when it fails after a read went through.
TEST(RecordContract, AReadThatFailsAgainAndAgainIsToldOnce) {
    TempBoard b;
    // A folder where CONTROL.DAT should be makes every read fail.
    ASSERT_TRUE(QDir(b.path("control")).mkdir("CONTROL.DAT"));
    qint16 flag = 0;
    for (int call = 0; call < 5; ++call) {
        GetNode(1, flag);
        EXPECT_EQ(flag, -1);
    }
    // Five failures in a row give one log line, not five.
    ASSERT_EQ(b.errorLogLines().size(), 1) << b.errorLogLines().join("\n").toStdString();
    EXPECT_TRUE(b.errorLogLines()[0].contains("GetNode - ")) << b.errorLogLines()[0].toStdString();
    ASSERT_TRUE(QDir(b.path("control")).rmdir("CONTROL.DAT"));
    b.write("control/CONTROL.DAT", QByteArray(3 * 106, ' '));
    // A read that succeeds ends the quiet spell, so the next failure is logged again.
    GetNode(1, flag);
    EXPECT_EQ(flag, 0);
    ASSERT_TRUE(QFile::remove(b.path("control", "CONTROL.DAT")));
    ASSERT_TRUE(QDir(b.path("control")).mkdir("CONTROL.DAT"));
    GetNode(1, flag);
    GetNode(2, flag);
    // The failures for node 1 and node 2 add one line between them, so the spell is not kept per
    // record.
    EXPECT_EQ(b.errorLogLines().size(), 2) << "said again when it failed again";
}

TEST(RecordContract, ReadFailureGivesAZeroRecordNotAStaleOne) {
    TempBoard b;
    qint16 flag = 0;
    const MainCfg r = GetMainCfg(flag);
    EXPECT_EQ(flag, -1);
    EXPECT_EQ(r.maxchannelno, 0);
    EXPECT_TRUE(r.netlowtime.isEmpty());  // not normalised: nothing was read
}

// ---------------------------------------------------------------- writing

// The records a write past the end creates are fresh ones, as the board
// makes them: texts blank, numbers 0.
TEST(RecordContract, WritingPastTheEndLengthensWithFreshRecords) {
    const struct {
        const char* name;
        const char* file;
        int length;
        int record;
        QByteArray fresh;
        std::function<void(qint16&)> put;
    } cases[] = {
        {"user 5", "dat/USERFILE.DAT", 1048, 5, rec::freshImage<User>(),
         [](qint16& f) {
             User u = rec::freshRecord<User>();
             u.handle = "Fifth";
             PutUser(5, u, f);
         }},
        {"node 4", "control/CONTROL.DAT", 106, 5, rec::freshImage<Node>(),
         [](qint16& f) { PutControlDat(4, idleNode(0), f); }},
        {"index 5", "dat/USERFILE.IDX", 82, 5, rec::freshImage<UserIdx>(),
         [](qint16& f) {
             UserIdx i = rec::freshRecord<UserIdx>();
             i.usernumber = 5;
             PutUserIdx(5, i, f);
         }},
    };
    // Node 4 is record 5, as node numbers start at 0, so every case ends with five records.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.fresh.size(), c.length);
        EXPECT_TRUE(c.fresh.contains(' '));  // its texts are blank, not zero bytes
        // The writer works both on an empty file and on none, creating it.
        for (bool existsEmpty : {true, false}) {
            TempBoard b;
            if (existsEmpty) b.write(c.file, QByteArray());
            qint16 flag = 7;
            c.put(flag);
            EXPECT_EQ(flag, 0);
            const QByteArray file = b.read(c.file);
            // For user 5 that is 5 × 1048 = 5240 bytes: four fresh records and the written one,
            // which differs from a fresh image.
            ASSERT_EQ(file.size(), c.record * c.length);
            EXPECT_EQ(file.left((c.record - 1) * c.length), c.fresh.repeated(c.record - 1));
            EXPECT_NE(file.right(c.length), c.fresh);
            EXPECT_TRUE(b.errorLogLines().isEmpty());
        }
    }
    // The padding users read back as the fresh image; the handle decodes empty though its raw
    // bytes are blanks, as the text is trimmed on reading.
    TempBoard b;
    qint16 flag = 7;
    User u = rec::freshRecord<User>();
    u.handle = "Fifth";
    PutUser(5, u, flag);
    for (int n = 1; n <= 4; ++n) {
        const User got = GetUser(n, flag);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(rec::encodeRecord(got), rec::freshImage<User>());
        EXPECT_TRUE(got.handle.isEmpty());
        EXPECT_EQ(QByteArray(got.raw.data() + rec::fieldOf(&User::handle).offset, rec::fieldOf(&User::handle).width),
                  QByteArray(rec::fieldOf(&User::handle).width, ' '));
        EXPECT_EQ(got.securitylevel, 0);
    }
}

TEST(RecordContract, WriterFailsInAMissingDirectory) {
    TempBoard b;
    // The data directory names a folder that is not there; the writer fails with Path not found
    // and does not make it.
    SysPaths.dat = b.path("nowhere");
    qint16 flag = 7;
    PutStatKorbDat(StatKorbDat{}, flag);
    EXPECT_EQ(flag, -1);
    expectFault(b.errorLogLines(), "PutStatKorbDat", false, "STATKORB.DAT", "Path not found");
    EXPECT_FALSE(QFileInfo::exists(b.path("nowhere")));
}

TEST(RecordContract, WriterDoesNotShortenTheFile) {
    TempBoard b;
    // One record of 88 bytes then a tail: writing record 1 replaces the 88 bytes and keeps the
    // tail.
    const QByteArray stats = ByteImage(88, 1).bytes() + QByteArray("tail");
    b.write("dat/STATKORB.DAT", stats);
    StatKorbDat s{};
    qint16 flag = 7;
    PutStatKorbDat(s, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/STATKORB.DAT"), QByteArray(88, '\0') + "tail");
}

// ---------------------------------------------------------------- names

TEST(DataFileNames, DirectoryIsTrimmedAndJoinedWithOneBackslash) {
    TempBoard b;
    // Trailing blanks of the directory are dropped before the backslash is added.
    SysPaths.main = QStringLiteral("C:\\BBS      ");
    EXPECT_EQ(dataFile(BoardDir::Main, "MAIN.CFG"), "C:\\BBS\\MAIN.CFG");
    // No check for a separator already there.
    SysPaths.dat = QStringLiteral("C:\\BBS\\DAT\\");
    EXPECT_EQ(dataFile(BoardDir::Dat, "USERFILE.DAT"), "C:\\BBS\\DAT\\\\USERFILE.DAT");

    // As read from the file: the blanks of the fixed width go.
    const SysPathsCfg p = rec::decodeRecord<SysPathsCfg>(ByteImage(400).text(0, 40, "C:\\BBS").bytes());
    SysPaths = p;
    EXPECT_EQ(dataFile(BoardDir::Main, "MAIN.CFG"), "C:\\BBS\\MAIN.CFG");
}

TEST(DataFileNames, DirectoryTableFromMainOrCurrentDirectory) {
    TempBoard b;
    // The current directory's copy names a different main directory than
    // the one the table in memory points at.
    b.write("main/SYSPATHS.CFG", ByteImage(400).text(0, 40, "FROM-CWD"));
    b.write("spare/SYSPATHS.CFG", ByteImage(400).text(0, 40, "FROM-MAIN"));
    SysPaths.main = b.path("spare");
    qint16 flag = 7;
    EXPECT_EQ(GetSysPathsCfg(true, flag).main, "FROM-CWD");
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(GetSysPathsCfg(false, flag).main, "FROM-MAIN");
    EXPECT_EQ(flag, 0);
}

// ---------------------------------------------------------------- times

TEST(TimeNormalisation, Table) {
    const struct {
        const char* stored;
        const char* normalised;
    } cases[] = {
        {"7:5", "07:05"},   {"12", "00:00"},    {"", "00:00"},      {"24:00", "00:00"}, {"23:60", "23:00"},
        {"1:5", "01:05"},   {"0930", "00:00"},  {"25:70", "00:00"}, {" 9:30 ", "09:30"}, {"-1:-5", "00:00"},
        {"12:30:45", "12:30"}, {":", "00:00"},  {"ab:cd", "00:00"}, {"00:00", "00:00"}, {"23:59", "23:59"},
        {"5x:7y", "05:07"},
    };
    // Digits before and after a colon become hour and minute, so 5x:7y gives 05:07 and 12:30:45
    // gives 12:30; no colon or an hour outside 0 to 23 gives 00:00, while a minute of 60 only
    // drops the minute, 23:60 becoming 23:00.
    for (const auto& c : cases) EXPECT_EQ(NormaliseTime(QString::fromLatin1(c.stored)), c.normalised) << c.stored;
}

TEST(TimeNormalisation, MainCfgNormalisesBothTimesButNotTheFile) {
    TempBoard b;
    // MAIN.CFG is 372 bytes with the low and high net times at offsets 212 and 217, five bytes
    // each.
    const QByteArray img = ByteImage(372, 3).text(212, 5, "1:5").text(217, 5, "0930");
    b.write("main/MAIN.CFG", img);
    qint16 flag = 7;
    const MainCfg r = GetMainCfg(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(r.netlowtime, "01:05");
    EXPECT_EQ(r.nethightime, "00:00");
    // The times are normalised in the returned record only; the file keeps 1:5 and 0930.
    EXPECT_EQ(b.read("main/MAIN.CFG"), img);
}

// ---------------------------------------------------------------- update

TEST(MainCfgUpdate, ChangesOneMemberAndKeepsAnotherProgramsChange) {
    TempBoard b;
    const QByteArray img = ByteImage(372, 4).text(0, 40, "Board").text(40, 40, "Old Sysop").text(135, 6, "261213");
    b.write("main/MAIN.CFG", img);
    qint16 flag = 7;
    MainConfig = GetMainCfg(flag);
    ASSERT_EQ(flag, 0);

    // Another program renames the sysop after our copy was taken.
    b.patch("main/MAIN.CFG", 40, ByteImage(40).text(0, 40, "New Sysop"));

    // UpdateMainCfg reads the file anew, applies the change and writes it, so the sysop name the
    // other program set after MainConfig was loaded survives.
    EXPECT_TRUE(UpdateMainCfg([](MainCfg& m) { m.maintdate = "261214"; }, flag));
    EXPECT_EQ(flag, 0);
    ByteImage want(372);
    want.raw(0, img).text(40, 40, "New Sysop").text(135, 6, "261214");
    EXPECT_EQ(b.read("main/MAIN.CFG"), want.bytes());
}

TEST(MainCfgUpdate, WritesNothingWhenTheReadFails) {
    TempBoard b;
    bool called = false;
    qint16 flag = 7;
    // When the read fails the change is never called and nothing is written; the one log line is
    // the reader's, GetMainCfg.
    EXPECT_FALSE(UpdateMainCfg([&](MainCfg& m) { called = true; m.maxchannelno = 4; }, flag));
    EXPECT_EQ(flag, -1);
    EXPECT_FALSE(called);
    EXPECT_FALSE(b.exists("main/MAIN.CFG"));
    expectFault(b.errorLogLines(), "GetMainCfg", true, "MAIN.CFG", "File not found");
}

TEST(MainCfgUpdate, StoredTimesGoBackAsStored) {
    TempBoard b;
    const QByteArray img = ByteImage(372, 5).text(212, 5, "1:5").text(217, 5, "xx");
    b.write("main/MAIN.CFG", img);
    qint16 flag = 7;
    EXPECT_TRUE(UpdateMainCfg([](MainCfg& m) { m.maxchannelno = 9; }, flag));
    ByteImage want(372);
    // Only the changed member, the 16-bit channel count at offset 210, differs afterwards; the
    // stored times 1:5 and xx go back unnormalised.
    want.raw(0, img).i16(210, 9);
    EXPECT_EQ(b.read("main/MAIN.CFG"), want.bytes());
}

// ---------------------------------------------------------------- truncate

TEST(TruncateRecords, Table) {
    // Twelve records of 392 bytes keeping nine are cut to 9 × 392 = 3528, and a partial tenth is
    // cut too; 90 × 400 = 36000 lies above 32767, so that cut is refused and the file kept.
    const struct {
        const char* name;
        qint64 size;  // -1: no file
        int length;
        int keep;
        bool result;
        qint64 after;
    } cases[] = {
        {"one record, keep one", 392, 392, 1, false, 392},
        {"twelve records, keep nine", 12 * 392, 392, 9, true, 3528},
        {"nine and a part, keep nine", 9 * 392 + 100, 392, 9, true, 3528},
        {"exactly two, keep two", 2 * 8, 8, 2, true, 16},
        {"fewer than keep", 5 * 8, 8, 9, false, 40},
        {"keep zero", 5 * 8, 8, 0, false, 40},
        {"record length zero", 40, 0, 1, false, 40},
        {"cut position above 32767", 100 * 400, 400, 90, false, 40000},
        {"missing file", -1, 8, 1, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempBoard b;
        if (c.size >= 0) b.write("main/LIST.DAT", QByteArray(c.size, 'r'));
        // The name carries trailing blanks, which do not stop the cut; no case writes to the error
        // log, and a missing file stays missing.
        EXPECT_EQ(TruncateRecords(dataFile(BoardDir::Main, "LIST.DAT") + "  ", c.length, c.keep), c.result);
        if (c.after < 0) {
            EXPECT_FALSE(b.exists("main/LIST.DAT"));
        } else {
            EXPECT_EQ(b.read("main/LIST.DAT").size(), c.after);
        }
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

TEST(TruncateRecords, RefusedWhileAnotherProcessHasTheFileOpen) {
    TempBoard b;
    b.write("main/SHORTCUT.DAT", QByteArray(12 * 8, 'r'));
    const QString host = b.path("main", "SHORTCUT.DAT");

    // HeldFile keeps the file open in another process; where such opens cannot be seen, the test
    // is skipped.
    HeldFile holder(host, QStringLiteral("<>"));
    ASSERT_TRUE(holder.ready());
    if (!plat::isOpenElsewhere(host)) {
        holder.release();
        GTEST_SKIP() << "other processes' open files cannot be seen here";
    }
    // While held the cut is refused and all twelve records stay; once released it cuts to 9 × 8 =
    // 72 bytes.
    EXPECT_FALSE(TruncateRecords(dataFile(BoardDir::Main, "SHORTCUT.DAT"), 8, 9));
    EXPECT_EQ(b.read("main/SHORTCUT.DAT").size(), 12 * 8);

    ASSERT_TRUE(holder.release());
    EXPECT_TRUE(TruncateRecords(dataFile(BoardDir::Main, "SHORTCUT.DAT"), 8, 9));
    EXPECT_EQ(b.read("main/SHORTCUT.DAT").size(), 9 * 8);
}
