// QPOLL<n>.BAT: the whole file for a network and for network 1, the values
// refused, what the command interpreter would misread written escaped, the
// packet names, and the file as written (CR LF, the sysops' only, OUT made).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "server/networks/PollBatch.h"
#include "tests/common/GlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// The valid values every PollBatch test starts from, before one field is changed. In the golden
// file the board's own node 7 names the fetched packet Z0000000.007, and the host's node 1 names
// the outgoing packets *0000000.001.
net::PollBatchValues values(const QString& network) {
    return {"C:\\BBS", network, "C:\\NET3", "7", "1", "192.0.2.1", "7", "SECRET"};
}

// A fixed clock keeps the REM line the same from run to run: 05:48:06 on 14 December 2026 is
// written as "@ 05:48:06 on 12-14-2026", with the month first.
const QDateTime kNow(QDate(2026, 12, 14), QTime(5, 48, 6));

// The file for network 3 as the sysop gets it (the lines of network 1 are
// marked "+").
const char* const kGolden[] = {
    "@ECHO OFF",
    "REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026",
    "ECHO Begin program ...",
    "",
    "SET DSZLOG=C:\\BBS\\DSZ1.LOG",
    "SET QPOLL_PKT=",
    "SET QPOLL_UPD=",
    "",
    "CD /D C:\\BBS",
    "IF EXIST C:\\BBS\\QPOLL#.FTP DEL C:\\BBS\\QPOLL#.FTP > NUL.",
    "IF EXIST C:\\BBS\\QPOLL#\\QPOLL#.FTP DEL C:\\BBS\\QPOLL#\\QPOLL#.FTP > NUL.",
    "RAVL.EXE 0 /U NETWORKID=#",
    "",
    "CD /D C:\\NET3",
    "IF EXIST OUT\\Z0000000.001 GOTO Transfer",
    "IF NOT EXIST OUT\\PACK\\NUL MD OUT\\PACK",
    "IF NOT EXIST OUT\\PACK\\NUL GOTO Transfer",
    "FOR %%F IN (*0000000.001) DO IF /I NOT \"%%F\"==\"Y0000000.001\" IF NOT EXIST \"OUT\\PACK\\%%F\" MOVE \"%%F\" OUT\\PACK > NUL.",
    "IF NOT EXIST OUT\\PACK\\*0000000.001 GOTO Transfer",
    "",
    "ECHO ... creating packet ...",
    "CD OUT\\PACK",
    "IF EXIST ..\\PACKED.ZIP DEL ..\\PACKED.ZIP > NUL.",
    "PKZIP.EXE -ex ..\\PACKED.ZIP *0000000.001 > NUL.",
    "IF ERRORLEVEL 1 GOTO Not_Packed",
    "IF NOT EXIST ..\\PACKED.ZIP GOTO Not_Packed",
    "REN ..\\PACKED.ZIP Z0000000.001",
    "IF EXIST ..\\Z0000000.001 GOTO Transfer",
    ":Not_Packed",
    "ECHO ... the packets could not be packed: they wait in OUT\\PACK for the next run ...",
    "IF EXIST ..\\PACKED.ZIP DEL ..\\PACKED.ZIP > NUL.",
    "",
    "REM *** If you are using a mailer rather than FTP to send/receive packets,",
    "REM *** you can using the batch file by removing the \"Transfer\" section.",
    ":Transfer",
    "ECHO ... sending and receiving packets ...",
    "CD /D C:\\BBS",
    "IF NOT EXIST C:\\BBS\\QPOLL#\\NUL GOTO No_Folder",
    "",
    "IF NOT EXIST C:\\NET3\\QPOLL#.PKT GOTO Fetch",
    "RAVL.EXE 0 /IMPORT=C:\\NET3\\QPOLL#.PKT NETWORKID=#",
    "IF NOT ERRORLEVEL 1 DEL C:\\NET3\\QPOLL#.PKT > NUL.",
    "FOR /L %%I IN (1,1,99) DO IF EXIST C:\\NET3\\QPOLL#.PKT IF NOT EXIST C:\\NET3\\QPOLL#.%%I REN C:\\NET3\\QPOLL#.PKT QPOLL#.%%I",
    "IF NOT EXIST C:\\NET3\\QPOLL#.PKT GOTO Fetch",
    "ECHO ... C:\\NET3\\QPOLL#.PKT could not be imported: nothing is fetched until it is ...",
    ":Fetch",
    "IF EXIST C:\\NET3\\QPOLL#.NEW DEL C:\\NET3\\QPOLL#.NEW > NUL.",
    "",
    "REM *** Check the username and password below to ensure it is correct.",
    "ECHO OPEN 192.0.2.1 > QPOLL#\\QPOLL#.FTP",
    "REM *** Username...",
    "ECHO 7 >> QPOLL#\\QPOLL#.FTP",
    "REM *** Password...",
    "ECHO SECRET >> QPOLL#\\QPOLL#.FTP",
    "ECHO BINARY >> QPOLL#\\QPOLL#.FTP",
    "FIND \"BINARY\" QPOLL#\\QPOLL#.FTP > NUL.",
    "IF ERRORLEVEL 1 GOTO Exit",
    "IF EXIST C:\\NET3\\OUT\\Z0000000.001 ECHO PUT C:\\NET3\\OUT\\Z0000000.001 >> QPOLL#\\QPOLL#.FTP",
    "IF NOT EXIST C:\\NET3\\QPOLL#.PKT ECHO GET Z0000000.007 C:\\NET3\\QPOLL#.NEW >> QPOLL#\\QPOLL#.FTP",
    "ECHO BYE >> QPOLL#\\QPOLL#.FTP",
    "",
    "FTP.EXE -s:C:\\BBS\\QPOLL#\\QPOLL#.FTP > QPOLL#\\QPOLL#.LOG",
    "TYPE QPOLL#\\QPOLL#.LOG | FIND \"bytes sent\"",
    "IF ERRORLEVEL 1 GOTO Aft_Sent",
    "IF NOT EXIST C:\\NET3\\OUT\\Z0000000.001 GOTO Aft_Sent",
    "IF EXIST C:\\NET3\\OUT\\PACK\\*0000000.001 DEL C:\\NET3\\OUT\\PACK\\*0000000.001 > NUL.",
    "IF EXIST C:\\NET3\\OUT\\Z0000000.001 DEL C:\\NET3\\OUT\\Z0000000.001 > NUL.",
    ":Aft_Sent",
    "TYPE QPOLL#\\QPOLL#.LOG | FIND \"bytes received\" > NUL.",
    "IF ERRORLEVEL 1 GOTO Not_Fetched",
    "IF EXIST C:\\NET3\\QPOLL#.PKT GOTO Not_Fetched",
    "IF NOT EXIST C:\\NET3\\QPOLL#.NEW GOTO Not_Fetched",
    "REN C:\\NET3\\QPOLL#.NEW QPOLL#.PKT",
    "IF EXIST C:\\NET3\\QPOLL#.PKT SET QPOLL_PKT=1",
    ":Not_Fetched",
    "IF EXIST C:\\NET3\\QPOLL#.NEW DEL C:\\NET3\\QPOLL#.NEW > NUL.",
    "+REM *** Get any RAVL updates...",
    "+IF NOT EXIST C:\\NET3\\RAVLUPD.ZIP GOTO Get_Update",
    "+CD /D C:\\NET3",
    "+PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.",
    "+CD /D C:\\BBS",
    "+IF ERRORLEVEL 1 GOTO Remove",
    "+RAVL.EXE /A NETWORKID=#",
    "+IF ERRORLEVEL 1 GOTO Remove",
    "+DEL C:\\NET3\\RAVLUPD.ZIP > NUL.",
    "+IF EXIST C:\\NET3\\RAVLUPD.ZIP GOTO Remove",
    "+:Get_Update",
    "+IF EXIST C:\\NET3\\RAVLUPD.NEW DEL C:\\NET3\\RAVLUPD.NEW > NUL.",
    "+ECHO OPEN 192.0.2.1 > QPOLL#\\QPOLL#.FTP",
    "+REM *** Username...",
    "+ECHO 7 >> QPOLL#\\QPOLL#.FTP",
    "+REM *** Password...",
    "+ECHO SECRET >> QPOLL#\\QPOLL#.FTP",
    "+ECHO BINARY >> QPOLL#\\QPOLL#.FTP",
    "+FIND \"BINARY\" QPOLL#\\QPOLL#.FTP > NUL.",
    "+IF ERRORLEVEL 1 GOTO Exit",
    "+ECHO GET RAVLUPD.ZIP C:\\NET3\\RAVLUPD.NEW >> QPOLL#\\QPOLL#.FTP",
    "+ECHO BYE >> QPOLL#\\QPOLL#.FTP",
    "+FTP.EXE -s:C:\\BBS\\QPOLL#\\QPOLL#.FTP > QPOLL#\\QPOLL#.LOG",
    "+TYPE QPOLL#\\QPOLL#.LOG | FIND \"bytes received\" > NUL.",
    "+IF ERRORLEVEL 1 GOTO Not_Updated",
    "+IF NOT EXIST C:\\NET3\\RAVLUPD.NEW GOTO Not_Updated",
    "+REN C:\\NET3\\RAVLUPD.NEW RAVLUPD.ZIP",
    "+IF EXIST C:\\NET3\\RAVLUPD.ZIP SET QPOLL_UPD=1",
    "+:Not_Updated",
    "+IF EXIST C:\\NET3\\RAVLUPD.NEW DEL C:\\NET3\\RAVLUPD.NEW > NUL.",
    ":Remove",
    "IF NOT DEFINED QPOLL_PKT IF NOT DEFINED QPOLL_UPD GOTO Import",
    "ECHO OPEN 192.0.2.1 > QPOLL#\\QPOLL#.FTP",
    "REM *** Username...",
    "ECHO 7 >> QPOLL#\\QPOLL#.FTP",
    "REM *** Password...",
    "ECHO SECRET >> QPOLL#\\QPOLL#.FTP",
    "IF DEFINED QPOLL_PKT ECHO DEL Z0000000.007 >> QPOLL#\\QPOLL#.FTP",
    "+IF DEFINED QPOLL_UPD ECHO DEL RAVLUPD.ZIP >> QPOLL#\\QPOLL#.FTP",
    "ECHO BYE >> QPOLL#\\QPOLL#.FTP",
    "FTP.EXE -s:C:\\BBS\\QPOLL#\\QPOLL#.FTP > QPOLL#\\QPOLL#.LOG",
    "",
    ":Import",
    "CD /D C:\\BBS",
    "IF NOT EXIST C:\\NET3\\QPOLL#.PKT GOTO Update",
    "RAVL.EXE 0 /IMPORT=C:\\NET3\\QPOLL#.PKT NETWORKID=#",
    "IF NOT ERRORLEVEL 1 DEL C:\\NET3\\QPOLL#.PKT > NUL.",
    "IF EXIST C:\\NET3\\QPOLL#.PKT ECHO ... C:\\NET3\\QPOLL#.PKT could not be imported: it is tried again at the next run ...",
    ":Update",
    "+REM *** Process any RAVL updates...",
    "+CD /D C:\\NET3",
    "+IF NOT EXIST RAVLUPD.ZIP GOTO Exit",
    "+PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.",
    "+IF ERRORLEVEL 1 GOTO Exit",
    "+CD /D C:\\BBS",
    "+RAVL.EXE /A NETWORKID=#",
    "+IF NOT ERRORLEVEL 1 DEL C:\\NET3\\RAVLUPD.ZIP > NUL.",
    "",
    ":Exit",
    "ECHO ... cleaning up ...",
    "IF EXIST C:\\BBS\\QPOLL#\\QPOLL#.FTP DEL C:\\BBS\\QPOLL#\\QPOLL#.FTP > NUL.",
    "IF EXIST C:\\BBS\\QPOLL#\\QPOLL#.LOG DEL C:\\BBS\\QPOLL#\\QPOLL#.LOG > NUL.",
    "GOTO Done",
    "",
    ":No_Folder",
    "ECHO ... the folder C:\\BBS\\QPOLL# for the FTP script is missing: create the batch file again ...",
    "",
    ":Done",
    "SET QPOLL_PKT=",
    "SET QPOLL_UPD=",
    "SET DSZLOG=",
    "ECHO ... Done!",
};

// Builds the expected bytes from kGolden. A line marked "+" is kept only for network "1", with the
// sign dropped. Each '#' becomes the network number, and every line ends in CR LF. For example,
// "+RAVL.EXE /A NETWORKID=#" gives "RAVL.EXE /A NETWORKID=1\r\n" for network 1 and nothing for
// network 3.
QByteArray golden(const QString& network) {
    QByteArray out;
    for (const char* raw : kGolden) {
        QByteArray line(raw);
        // The '+' is checked before '#' is replaced, so a line for network 1 only is skipped whole
        // for any other network.
        if (line.startsWith('+')) {
            if (network != "1") continue;
            line.remove(0, 1);
        }
        out += line.replace('#', network.toLatin1()) + "\r\n";
    }
    return out;
}

// The two line counts differ by the 39 lines marked "+", which only network 1's update steps add.
TEST(PollBatch, WholeFileForANetworkAndForNetworkOne) {
    GlobalsGuard g;
    ProgramVersion = "3.0.060711";
    for (const auto& [network, count] : {std::pair<QString, int>{"3", 109}, {"1", 148}}) {
        SCOPED_TRACE(network.toStdString());
        // There is no file on disk here: the lines are joined with CR LF the way the writer ends
        // them, so a change in a single character or line ending shows up in the byte comparison.
        const auto batch = net::pollBatchLines(values(network), kNow);
        ASSERT_TRUE(batch.has_value());
        const QStringList& lines = batch->lines();
        EXPECT_EQ(lines.size(), count);
        QByteArray bytes;
        for (const QString& l : lines) bytes += l.toLatin1() + "\r\n";
        // The comparison is made as std::string so that a mismatch prints both texts in full.
        EXPECT_EQ(bytes.toStdString(), golden(network).toStdString());
    }
}

// The node is trimmed, padded with zeros to ten digits and split seven-dot-three. " 12345 "
// becomes 0000012345, giving "0000012.345". An eleven-digit "12345678901" keeps its first ten
// digits, giving "1234567.890".
TEST(PollBatch, PacketNames) {
    const struct {
        const char* node;
        const char* name;
    } cases[] = {{"1", "0000000.001"}, {" 12345 ", "0000012.345"}, {"12345678901", "1234567.890"}, {"7", "0000000.007"}};
    for (const auto& c : cases) EXPECT_EQ(net::packetName(c.node), c.name) << c.node;
}

// Each case changes a single field of otherwise valid values. checkPollValues must then say
// Values, and pollBatchLines must give no lines at all, not a partial file.
TEST(PollBatch, RefusedValues) {
    const struct {
        const char* what;
        std::function<void(net::PollBatchValues&)> change;
    } cases[] = {
        {"node 0", [](auto& v) { v.systemId = "0"; }},
        {"node empty", [](auto& v) { v.systemId = ""; }},
        {"host node 0", [](auto& v) { v.serverId = "0"; }},
        {"host empty", [](auto& v) { v.serverPhone = "  "; }},
        {"user empty", [](auto& v) { v.ftpUser = ""; }},
        {"password empty", [](auto& v) { v.ftpPassword = ""; }},
        {"directory empty", [](auto& v) { v.netDir = " "; }},
        // ECHO would switch or show its help instead of writing these.
        {"user ON", [](auto& v) { v.ftpUser = "on"; }},
        {"password OFF", [](auto& v) { v.ftpPassword = " OFF "; }},
        {"host /?", [](auto& v) { v.serverPhone = "/?"; }},
    };
    for (const auto& c : cases) {
        net::PollBatchValues v = values("3");
        c.change(v);
        EXPECT_EQ(net::checkPollValues(v), net::PollRefusal::Values) << c.what;
        EXPECT_FALSE(net::pollBatchLines(v, kNow).has_value()) << c.what;
    }
    // The unchanged values pass, so each refusal above comes from its own change alone.
    EXPECT_EQ(net::checkPollValues(values("3")), net::PollRefusal::None);
    net::PollBatchValues onion = values("3");
    // A word that merely starts with ON is accepted.
    onion.ftpUser = "ONION";  // only the whole word is a switch
    EXPECT_EQ(net::checkPollValues(onion), net::PollRefusal::None);
}

// Each of & | < > ^ " gets a caret in front of it, and % is doubled. So "a&b%PATH%|<c>^\"d" is
// written as "a^&b%%PATH%%^|^<c^>^^^\"d", where ^ becomes ^^ and " becomes ^".
TEST(PollBatch, SpecialCharactersWrittenEscaped) {
    net::PollBatchValues v = values("3");
    v.ftpPassword = "a&b%PATH%|<c>^\"d";
    v.ftpUser = "me&you";
    v.serverPhone = "ftp.example.org";
    v.netDir = "C:\\NET 3&X";
    const auto batch = net::pollBatchLines(v, kNow);
    ASSERT_TRUE(batch.has_value());
    const QStringList* lines = &batch->lines();
    // Index 53 is the password line of the first FTP session for network 3, and index 51 is its
    // username line.
    EXPECT_EQ(lines->at(53), "ECHO a^&b%%PATH%%^|^<c^>^^^\"d >> QPOLL3\\QPOLL3.FTP");
    EXPECT_EQ(lines->at(51), "ECHO me^&you >> QPOLL3\\QPOLL3.FTP");
    // Index 13 is the CD to the network directory. A path with a blank or & in it is put in double
    // quotes rather than escaped with carets.
    EXPECT_EQ(lines->at(13), "CD /D \"C:\\NET 3&X\"");  // as typed, blank kept, one word
}

// Writes QPOLL3.BAT into a real board, then checks the file's mode, its line endings, the OUT
// folder it makes and the guarded QPOLL3 script folder.
TEST(PollBatch, WrittenOwnerOnlyWithCrLfAndOutMade) {
    GlobalsGuard g;
    TempBoard b;
    QDir(b.root()).mkpath("net3");
    net::PollBatchValues v = values("3");
    v.mainDir = b.path("main");
    v.netDir = b.root() + "/net3";
    v.ftpPassword = "p&ss%1";
    QString error;
    // An empty why() means the write succeeded; comparing strings shows the reason when it fails.
    ASSERT_EQ(net::writePollBatch(v, kNow).why().toStdString(), "");
    const QString file = b.path("main", "QPOLL3.BAT");
    // Only the owner may read or write the file, since it holds the FTP password.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther),
              0);
    const QByteArray bytes = b.read("main/QPOLL3.BAT");
    // There are 109 line ends for network 3, as in the golden count. The absence of "\n\n" shows
    // that no line gets an extra bare LF after its CR LF.
    EXPECT_EQ(bytes.count("\r\n"), 109);
    EXPECT_FALSE(bytes.contains("\n\n"));
    // The password is written in two sessions for network 3: the transfer and the removal on the
    // host. Both times "%1" is doubled so the interpreter does not read it as a batch argument.
    EXPECT_EQ(bytes.count("ECHO p^&ss%%1 >> QPOLL3\\QPOLL3.FTP\r\n"), 2);
    EXPECT_TRUE(QFileInfo(b.root() + "/net3/OUT").isDir());
    // The FTP script's folder: no one but the board's account enters it.
    const QString scripts = b.path("main", "QPOLL3");
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(QFileInfo(scripts).isDir());
    EXPECT_EQ(QFileInfo(scripts).permissions() & others, 0);
    // One that others could enter is narrowed when the batch is made again;
    // a link in its place is refused, the batch not written.
    ASSERT_TRUE(QFile::setPermissions(scripts, QFileInfo(scripts).permissions() | QFileDevice::ReadOther | QFileDevice::ExeOther));
    ASSERT_EQ(net::writePollBatch(v, kNow).why().toStdString(), "");
    EXPECT_EQ(QFileInfo(scripts).permissions() & others, 0);
    QDir(scripts).removeRecursively();
    QDir(b.root()).mkpath("elsewhere");
    // A symbolic link replaces the folder. The old batch file is removed first, so that not
    // finding it afterwards shows the failed write created nothing.
    ASSERT_TRUE(QFile::link(b.root() + "/elsewhere", scripts));
    QFile::remove(file);
    const Written failed = net::writePollBatch(v, kNow);
    EXPECT_FALSE(failed.ok());
    // The reason names QPOLL3, so the sysop can tell which folder is in the way.
    EXPECT_TRUE(failed.why().contains("QPOLL3")) << failed.why().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    QFile::remove(scripts);
    ASSERT_EQ(net::writePollBatch(v, kNow).why().toStdString(), "");
    // Once the link is gone, the rewrite gives the same bytes as before: the file depends only on
    // the values and the clock.
    EXPECT_EQ(b.read("main/QPOLL3.BAT"), bytes);

    // A missing network directory: refused, the old file stays.
    v.netDir = b.root() + "/missing";
    // A network directory that does not exist gives the same reason as pollRefusalReason(), and
    // the earlier QPOLL3.BAT is left unchanged.
    EXPECT_EQ(net::writePollBatch(v, kNow).why(), net::pollRefusalReason());
    EXPECT_EQ(b.read("main/QPOLL3.BAT"), bytes);
}

}  // namespace
