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

net::PollBatchValues values(const QString& network) {
    return {"C:\\BBS", network, "C:\\NET3", "7", "1", "192.0.2.1", "7", "SECRET"};
}

const QDateTime kNow(QDate(2026, 12, 14), QTime(5, 48, 6));

// The file for network 3 as the sysop gets it (the lines of network 1 are
// marked "+").
const char* const kGolden[] = {
    "@ECHO OFF",
    "REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026",
    "ECHO Begin program ...",
    "",
    "SET DSZLOG=C:\\BBS\\DSZ1.LOG",
    "",
    "CD /D C:\\BBS",
    "RAVL.EXE 0 /U NETWORKID=#",
    "",
    "CD /D C:\\NET3",
    "IF NOT EXIST Z0000000.001 GOTO Transfer",
    "IF EXIST OUT\\Z0000000.001 GOTO Transfer",
    "",
    "ECHO ... creating packet ...",
    "IF EXIST OUT\\*0000000.001 DEL OUT\\*0000000.001 > NUL.",
    "IF EXIST *0000000.001 COPY *0000000.001 OUT > NUL.",
    "IF EXIST *0000000.001 IF NOT ERRORLEVEL 1 DEL *0000000.001 > NUL.",
    "CD OUT",
    "IF EXIST ..\\*0000000.001 GOTO Not_Packed",
    "IF EXIST Y0000000.001 COPY Y0000000.001 .. > NUL.",
    "IF EXIST Y0000000.001 IF NOT ERRORLEVEL 1 DEL Y0000000.001 > NUL.",
    "IF EXIST Y0000000.001 GOTO Not_Packed",
    "PKZIP.EXE -m -ex Z0000000.001 *.* > NUL.",
    // No archive, nothing sent: the packets go back for the next run.
    "IF ERRORLEVEL 1 GOTO Not_Packed",
    "",
    "",
    "REM *** If you are using a mailer rather than FTP to send/receive packets,",
    "REM *** you can using the batch file by removing the \"Transfer\" section.",
    ":Transfer",
    "ECHO ... sending and receiving packets ...",
    "CD /D C:\\BBS",
    "",
    "REM *** Check the username and password below to ensure it is correct.",
    "ECHO OPEN 192.0.2.1 > QPOLL#.FTP",
    "REM *** Username...",
    "ECHO 7 >> QPOLL#.FTP",
    "REM *** Password...",
    "ECHO SECRET >> QPOLL#.FTP",
    "ECHO BINARY >> QPOLL#.FTP",
    // A line the script lacks changes nothing else: no transfer as text, no
    // delete on the host without its fetch.
    "FIND \"BINARY\" QPOLL#.FTP > NUL.",
    "IF ERRORLEVEL 1 GOTO Exit",
    "ECHO PUT C:\\NET3\\OUT\\Z0000000.001 >> QPOLL#.FTP",
    "ECHO GET Z0000000.007 C:\\NET3\\INCOMING.PKT >> QPOLL#.FTP",
    "FIND \"GET Z0000000.007 \" QPOLL#.FTP > NUL.",
    "IF NOT ERRORLEVEL 1 ECHO DEL Z0000000.007 >> QPOLL#.FTP",
    "+REM *** Get any RAVL updates...",
    "+ECHO GET RAVLUPD.ZIP C:\\NET3\\RAVLUPD.ZIP >> QPOLL#.FTP",
    "+FIND \"GET RAVLUPD.ZIP \" QPOLL#.FTP > NUL.",
    "+IF NOT ERRORLEVEL 1 ECHO DEL RAVLUPD.ZIP >> QPOLL#.FTP",
    "ECHO BYE >> QPOLL#.FTP",
    "",
    // The upload counts only when FTP reports it: find's error level.
    "FTP.EXE -s:C:\\BBS\\QPOLL#.FTP | find \"bytes sent\"",
    "IF ERRORLEVEL 1 GOTO Aft_Sent",
    "IF EXIST C:\\NET3\\OUT\\Z0000000.001 DEL C:\\NET3\\OUT\\Z0000000.001 > NUL.",
    "",
    "",
    ":Aft_Sent",
    "CD /D C:\\BBS",
    "IF NOT EXIST C:\\NET3\\INCOMING.PKT GOTO Exit",
    "RAVL.EXE 0 /IMPORT=C:\\NET3\\INCOMING.PKT NETWORKID=#",
    "+REM *** Process any RAVL updates...",
    "+CD /D C:\\NET3",
    "+IF NOT EXIST RAVLUPD.ZIP GOTO Exit",
    "+PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.",
    "+IF ERRORLEVEL 1 GOTO Exit",
    "+DEL RAVLUPD.ZIP > NUL.",
    "+CD /D C:\\BBS",
    "+RAVL.EXE /A NETWORKID=#",
    "",
    "",
    ":Exit",
    "ECHO ... cleaning up ...",
    "IF EXIST C:\\BBS\\QPOLL#.FTP DEL C:\\BBS\\QPOLL#.FTP > NUL.",
    // An archive not sent stays for the next run.
    "IF NOT EXIST C:\\NET3\\OUT\\Z0000000.001 IF EXIST C:\\NET3\\OUT\\*0000000.001 DEL C:\\NET3\\OUT\\*0000000.001 > NUL.",
    "GOTO Done",
    "",
    ":Not_Packed",
    "ECHO ... the packets could not be packed: they wait for the next run ...",
    "IF EXIST *0000000.001 MOVE *0000000.001 .. > NUL.",
    "",
    ":Done",
    "SET DSZLOG=",
    "ECHO ... Done!",
};

QByteArray golden(const QString& network) {
    QByteArray out;
    for (const char* raw : kGolden) {
        QByteArray line(raw);
        if (line.startsWith('+')) {
            if (network != "1") continue;
            line.remove(0, 1);
        }
        out += line.replace('#', network.toLatin1()) + "\r\n";
    }
    return out;
}

TEST(PollBatch, WholeFileForANetworkAndForNetworkOne) {
    GlobalsGuard g;
    ProgramVersion = "3.0.060711";
    for (const auto& [network, count] : {std::pair<QString, int>{"3", 71}, {"1", 83}}) {
        SCOPED_TRACE(network.toStdString());
        const auto batch = net::pollBatchLines(values(network), kNow);
        ASSERT_TRUE(batch.has_value());
        const QStringList& lines = batch->lines();
        EXPECT_EQ(lines.size(), count);
        QByteArray bytes;
        for (const QString& l : lines) bytes += l.toLatin1() + "\r\n";
        EXPECT_EQ(bytes, golden(network));
    }
}

TEST(PollBatch, PacketNames) {
    const struct {
        const char* node;
        const char* name;
    } cases[] = {{"1", "0000000.001"}, {" 12345 ", "0000012.345"}, {"12345678901", "1234567.890"}, {"7", "0000000.007"}};
    for (const auto& c : cases) EXPECT_EQ(net::packetName(c.node), c.name) << c.node;
}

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
    EXPECT_EQ(net::checkPollValues(values("3")), net::PollRefusal::None);
    net::PollBatchValues onion = values("3");
    onion.ftpUser = "ONION";  // only the whole word is a switch
    EXPECT_EQ(net::checkPollValues(onion), net::PollRefusal::None);
}

TEST(PollBatch, SpecialCharactersWrittenEscaped) {
    net::PollBatchValues v = values("3");
    v.ftpPassword = "a&b%PATH%|<c>^\"d";
    v.ftpUser = "me&you";
    v.serverPhone = "ftp.example.org";
    v.netDir = "C:\\NET 3&X";
    const auto batch = net::pollBatchLines(v, kNow);
    ASSERT_TRUE(batch.has_value());
    const QStringList* lines = &batch->lines();
    EXPECT_EQ(lines->at(37), "ECHO a^&b%%PATH%%^|^<c^>^^^\"d >> QPOLL3.FTP");
    EXPECT_EQ(lines->at(35), "ECHO me^&you >> QPOLL3.FTP");
    EXPECT_EQ(lines->at(9), "CD /D C:\\NET 3^&X");  // as typed, blank kept
}

TEST(PollBatch, WrittenOwnerOnlyWithCrLfAndOutMade) {
    GlobalsGuard g;
    TempBoard b;
    QDir(b.root()).mkpath("net3");
    net::PollBatchValues v = values("3");
    v.mainDir = b.path("main");
    v.netDir = b.root() + "/net3";
    v.ftpPassword = "p&ss%1";
    QString error;
    ASSERT_EQ(net::writePollBatch(v, kNow, error), net::PollWrite::Written) << error.toStdString();
    const QString file = b.path("main", "QPOLL3.BAT");
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                               QFileDevice::WriteOther),
              0);
    const QByteArray bytes = b.read("main/QPOLL3.BAT");
    EXPECT_EQ(bytes.count("\r\n"), 71);
    EXPECT_FALSE(bytes.contains("\n\n"));
    EXPECT_TRUE(bytes.contains("ECHO p^&ss%%1 >> QPOLL3.FTP\r\n"));
    EXPECT_TRUE(QFileInfo(b.root() + "/net3/OUT").isDir());

    // A missing network directory: refused, the old file stays.
    v.netDir = b.root() + "/missing";
    EXPECT_EQ(net::writePollBatch(v, kNow, error), net::PollWrite::Refused);
    EXPECT_EQ(b.read("main/QPOLL3.BAT"), bytes);
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

}  // namespace
