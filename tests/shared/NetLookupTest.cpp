// Network lookups, the two address lists and the board log.
#include <gtest/gtest.h>

#include <QtEndian>

#include "shared/NetLookup.h"
#include "tests/common/TempBoard.h"
#include "tests/common/WrittenNames.h"

#include <QFileInfo>

namespace {

// A board with five user slots (1 Sysop, 2 Big Dog, 3 a freed slot, 4 no
// handle, 5 Ann Lee), network 1 with system id 0042, the FidoNet network's
// folder and the Internet network, and one usable auto-responder line.
struct NetBoard : TempBoard {
    // Five user records are written back to back, so user n is the nth record; the tests below
    // list neither slot 3, whose level is 0, nor slot 4, whose handle is blank.
    NetBoard() {
        write("dat/USERFILE.DAT", userImage("Sysop", 255) + userImage("Big Dog", 10) + userImage("Ghost", 0) + userImage("", 5) +
                                      userImage("Ann Lee", 20));
        // The blanks and leading zeros around the system id are not kept: the lists below carry it
        // as 42.
        write("dat/NET.1", dosLines({"NAME=Home", "SYSTEMID= 0042 "}));
        // NET.4 names the folder that takes HANDLES.FID and its backup; that folder is only made
        // on the constructor's last line.
        write("dat/NET.4", dosLines({"netdir=" + path("fido")}));
        write("dat/NET.9", dosLines({"NAME=Internet"}));
        // Of these lines only the first gives a list entry, Info; a line without a comma and one
        // whose name is blank give none.
        write("main/AUTORESP.CFG", dosLines({"Info,Sends the board's leaflet", "no fields here", "  ,nameless"}));
        QDir(root()).mkpath("fido");
    }
};

}  // namespace

TEST(NetworkInfo, LineIsFoundByNumericFirstField) {
    TempBoard b;
    b.write("dat/NETWORKS.LST", dosLines({"1,1,Ravelnode,-", "   ", "03,4,FidoNet,A,1,NODELIST,NODEDIFF,1,extra,more",
                                       "9, 3 ,Internet"}));
    QStringList f;
    qint16 flag = 7;
    EXPECT_TRUE(GetNetworkInfo(3, f, flag));
    EXPECT_EQ(flag, 0);
    // Slot 0 stays empty and the fields fill slots 1 to 8, the eighth taking the rest of the line,
    // commas included.
    EXPECT_EQ(f, (QStringList{"", "03", "4", "FidoNet", "A", "1", "NODELIST", "NODEDIFF", "1,extra,more"}));

    EXPECT_TRUE(GetNetworkInfo(9, f, flag));
    // A line with fewer fields is padded with empty strings to the same nine slots.
    EXPECT_EQ(f, (QStringList{"", "9", " 3 ", "Internet", "", "", "", "", ""}));

    const QStringList none(9, QString());
    // A miss, zero and negatives included, gives false and replaces whatever the list held with
    // nine empty strings.
    for (qint16 n : {qint16(5), qint16(0), qint16(-1)}) {
        f = QStringList{"stale"};
        EXPECT_FALSE(GetNetworkInfo(n, f, flag)) << n;
        EXPECT_EQ(f, none);
        EXPECT_EQ(flag, 0);
    }
    // A missing list file is just another miss: false, the flag 0 and no error log line.
    QFile::remove(b.path("dat", "NETWORKS.LST"));
    EXPECT_FALSE(GetNetworkInfo(1, f, flag));
    EXPECT_EQ(f, none);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(NetworkInfo, EntryKeyMatchesTrimmedInAnyCase) {
    TempBoard b;
    b.write("dat/NET.2", dosLines({"NAME=Two", "no equals sign", "  NetDir = C:\\FIDO  ", "NETDIR=second",
                                "ADDRESS=1:2/3=4"}));
    qint16 flag = 7;
    // Keys match trimmed and in any case; the first match wins over the later NETDIR, and the
    // value is trimmed.
    EXPECT_EQ(GetNetEntry(2, QStringLiteral("netdir"), flag), QStringLiteral("C:\\FIDO"));
    EXPECT_EQ(flag, 0);
    // Only the first '=' splits a line, so 1:2/3=4 stays whole.
    EXPECT_EQ(GetNetEntry(2, QStringLiteral(" address "), flag), QStringLiteral("1:2/3=4"));
    // An absent key, a blank key and a network without a NET file all give an empty string and
    // leave the flag 0.
    EXPECT_EQ(GetNetEntry(2, QStringLiteral("missing"), flag), QString());
    EXPECT_EQ(GetNetEntry(2, QStringLiteral("  "), flag), QString());
    EXPECT_EQ(GetNetEntry(0, QStringLiteral("NAME"), flag), QString());
    EXPECT_EQ(GetNetEntry(3, QStringLiteral("NAME"), flag), QString());
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(AddressLists, FidoListHasEveryActiveUserWithTheirNames) {
    NetBoard b;
    b.write("fido/HANDLES.FID", "previous list\r\n");
    // The extra names are name,user pairs split by semicolons; the blank before 5 is trimmed and
    // Nobody is dropped, as user 9 has no record.
    EXPECT_TRUE(CreateHandlesFID(2, QStringLiteral("Doggy,2;Annie, 5;Nobody,9")).ok());
    // Users come in record order; user 2 gets its handle, Info, Doggy and its handle again, user 5
    // gets Ann Lee, Annie, Ann Lee, and user 1 only its handle.
    EXPECT_EQ(b.read("fido/HANDLES.FID"), dosLines({"Sysop,1,Sysop,42,1",
                                                 "Big Dog,2,Big Dog,42,1",
                                                 "Info,2,Info,42,1",
                                                 "Doggy,2,Doggy,42,1",
                                                 "Big Dog,2,Big Dog,42,1",
                                                 "Ann Lee,5,Ann Lee,42,1",
                                                 "Annie,5,Annie,42,1",
                                                 "Ann Lee,5,Ann Lee,42,1"}));
    EXPECT_EQ(b.read("fido/HANDLES.BAK"), QByteArray("previous list\r\n"));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(AddressLists, InternetListUsesAddressesAndADaemonLine) {
    NetBoard b;
    b.write("main/HANDLES.UIP", "previous list\r\n");
    EXPECT_TRUE(CreateHandlesUIP(2, QStringLiteral("Doggy,2;Annie, 5;Nobody,9")).ok());
    // The Internet list opens with a daemon line; names go to lower case with blanks made dots,
    // and each line is address, user number, system id and 1.
    EXPECT_EQ(b.read("main/HANDLES.UIP"), dosLines({"system-daemon,SYSTEM-DAEMON,42,1",
                                                 "sysop,1,42,1",
                                                 "big.dog,2,42,1",
                                                 "info,2,42,1",
                                                 "doggy,2,42,1",
                                                 "big.dog,2,42,1",
                                                 "ann.lee,5,42,1",
                                                 "annie,5,42,1",
                                                 "ann.lee,5,42,1"}));
    EXPECT_EQ(b.read("main/HANDLES.BAK"), QByteArray("previous list\r\n"));
}

// The backup is the programs' own: a link, a second name or a link to
// nothing at its name is replaced as itself, and the file outside the
// board stays as it was.
TEST(AddressLists, TheBackupIsNeverWrittenThroughWhatStandsAtItsName) {
    // Each kind is laid on a fresh board; nothing may appear at outside.txt.none either.
    for (const written::Stand s : {written::Stand::Symlink, written::Stand::SecondName, written::Stand::Dangling}) {
        SCOPED_TRACE(written::standName(s));
        NetBoard b;
        const QString outside = b.path("outside.txt");
        b.write("outside.txt", "somebody else's\r\n");
        b.write("fido/HANDLES.FID", "previous list\r\n");
        QString why;
        ASSERT_TRUE(written::lay(s, b.path("fido/HANDLES.BAK"), outside, &why)) << why.toStdString();
        EXPECT_TRUE(CreateHandlesFID(2, QString()).ok());
        EXPECT_EQ(b.read("outside.txt"), QByteArray("somebody else's\r\n"));
        EXPECT_FALSE(QFileInfo::exists(outside + ".none"));
        EXPECT_FALSE(QFileInfo(b.path("fido/HANDLES.BAK")).isSymLink());
        EXPECT_EQ(b.read("fido/HANDLES.BAK"), QByteArray("previous list\r\n"));
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

// A user number below 1 attaches the auto-responders to user 1; without a
// system id the lists carry 0.
TEST(AddressLists, DefaultsForAttachedUserAndSystemId) {
    NetBoard b;
    b.write("dat/NET.1", dosLines({"NAME=Home"}));
    EXPECT_TRUE(CreateHandlesFID(0, QString()).ok());
    EXPECT_EQ(b.read("fido/HANDLES.FID"), dosLines({"Sysop,1,Sysop,0,1", "Info,1,Info,0,1", "Sysop,1,Sysop,0,1",
                                                 "Big Dog,2,Big Dog,0,1", "Ann Lee,5,Ann Lee,0,1"}));
    // With no earlier list there is nothing to back up.
    EXPECT_FALSE(b.exists("fido/HANDLES.BAK"));
}

TEST(AddressLists, NothingIsWrittenWithoutTheirNetworks) {
    {
        NetBoard b;
        b.write("main/HANDLES.UIP", "previous list\r\n");
        QFile::remove(b.path("dat", "NET.9"));
        EXPECT_FALSE(CreateHandlesUIP(1, QString()).ok());
        EXPECT_FALSE(b.exists("main/HANDLES.UIP"));
        EXPECT_FALSE(b.exists("main/HANDLES.BAK"));
    }
    {
        NetBoard b;
        QFile::remove(b.path("dat", "NET.4"));
        EXPECT_FALSE(CreateHandlesFID(1, QString()).ok());
        EXPECT_FALSE(b.exists("fido/HANDLES.FID"));
    }
    {
        NetBoard b;
        // A NETDIR naming a missing folder fails without making it and without an error log line.
        b.write("dat/NET.4", dosLines({"NETDIR=" + b.path("nowhere")}));
        EXPECT_FALSE(CreateHandlesFID(1, QString()).ok());
        EXPECT_FALSE(b.exists("nowhere"));
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

// A list that cannot be built leaves the previous one in place.
TEST(AddressLists, FailedBuildKeepsThePreviousList) {
    NetBoard b;
    b.write("fido/HANDLES.FID", "previous list\r\n");
    // Removing the user file makes the build fail; its one log line names CreateHandlesFID.
    QFile::remove(b.path("dat", "USERFILE.DAT"));
    EXPECT_FALSE(CreateHandlesFID(1, QString()).ok());
    EXPECT_EQ(b.read("fido/HANDLES.FID"), QByteArray("previous list\r\n"));
    ASSERT_EQ(b.errorLogLines().size(), 1);
    EXPECT_TRUE(b.errorLogLines()[0].contains(QStringLiteral("modZELK CreateHandlesFID - ")));
}

TEST(BoardLog, LinesAreAppended) {
    TempBoard b;
    b.write("dat/BBS.LOG", "earlier\r\n");
    // Each call appends its text and CR LF; the é goes in as the single byte 0xE9, and a missing
    // log is created.
    BbsLog(QStringLiteral("ZELK32 Telnet Connection"));
    BbsLog(QString::fromUtf8("Caf\u00e9"));
    EXPECT_EQ(b.read("dat/BBS.LOG"), QByteArray("earlier\r\nZELK32 Telnet Connection\r\nCaf\xe9\r\n"));
    QFile::remove(b.path("dat", "BBS.LOG"));
    BbsLog(QStringLiteral("first"));
    EXPECT_EQ(b.read("dat/BBS.LOG"), QByteArray("first\r\n"));
}
