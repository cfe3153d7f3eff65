// Record layouts checked against byte images made by hand from the layout
// tables, the node/statistics/user files, the user index rebuild and the
// access-flag conversions.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>

#include "platform/CodePage.h"
#include "shared/ErrorLog.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/TempBoard.h"

namespace {

// Member values derived from the member's offset: a member decoded from the
// wrong place, or with the wrong width, shows a value that belongs elsewhere.
// Both signs occur, so sign handling is covered too.
qint16 iAt(int off) { return qint16(off * 7 - 2000); }
// lAt multiplies by 100003, so neighbouring offsets differ by far more than 16 bits and a
// half-read 32-bit member cannot match. For example, lAt(80) = 8000240 − 50000000 = −41999760.
qint32 lAt(int off) { return qint32(off) * 100003 - 50000000; }
// The text is cut to the member width, so it never spills into the next member. For example,
// tBytes(152, 3) builds "t152" and keeps "t15", while tBytes(135, 6) gives four bytes and leaves
// room for padding.
QByteArray tBytes(int off, int width) {
    // Wider texts start with a Windows-1252 letter (é) to cover the code page.
    const QByteArray b = (width >= 6 ? QByteArray("\xE9") : QByteArray("t")) + QByteArray::number(off);
    return b.left(width);
}
// The expected QString comes from the same bytes through the Windows-1252 conversion, so the é
// byte must decode the way the record decoder does it.
QString tAt(int off, int width) { return plat::fromCp1252(tBytes(off, width)); }

template <class R>
QByteArray zeros() {
    return QByteArray(R::kLength, '\0');
}

}  // namespace

// ---------------------------------------------------------------- layouts

TEST(CoreLayout, MainCfgMembersAndUnnamedBytes) {
    // Each text member is written at its offset and width, and each 16-bit member holds iAt of its
    // own offset. The bytes between them, for example 226 to 237, belong to no member checked
    // here, so only the round trip below covers them.
    ByteImage img(372, 1);
    // The name fills all 40 bytes with no padding, so the decoder must keep the last byte when it
    // trims.
    const QByteArray fullName("Zelkboard of the Northern Lights BBS 40!");  // exactly 40 bytes
    ASSERT_EQ(fullName.size(), 40);
    img.text(0, 40, fullName).text(40, 40, "  Sysop Name").i32(80, lAt(80));
    for (auto [off, w] : {std::pair{135, 6}, {143, 12}, {161, 8}, {169, 16}, {205, 5}, {212, 5}, {217, 5}, {318, 6}})
        img.text(off, w, tBytes(off, w));
    for (int off : {133, 141, 155, 157, 159, 203, 210, 222, 224, 238, 240, 242, 244, 246, 248, 288, 290, 292, 294,
                    296, 298, 300, 314, 316, 324, 326, 328, 330, 332, 336, 338, 342, 344, 346, 348, 350, 352, 354,
                    356, 358, 360, 366, 368, 370})
        img.i16(off, iAt(off));
    // 2.5 is exact as a 32-bit float, so the float member can be compared with plain equality.
    img.f32(250, 2.5f);

    const MainCfg r = rec::decodeRecord<MainCfg>(img.bytes());
    EXPECT_EQ(r.bbsname, QString::fromLatin1(fullName));
    // The stored text has two leading blanks, yet the member compares equal to "Sysop Name", so
    // blanks are dropped at the front as well as the end.
    EXPECT_EQ(r.sysopname, "Sysop Name");
    EXPECT_EQ(r.timeout, lAt(80));
    EXPECT_EQ(r.sblank, iAt(133));
    EXPECT_EQ(r.maintdate, tAt(135, 6));
    EXPECT_EQ(r.reservekb, iAt(141));
    EXPECT_EQ(r.timezone, tAt(143, 12));
    EXPECT_EQ(r.creditcost, iAt(155));
    EXPECT_EQ(r.allowhandle, iAt(157));
    EXPECT_EQ(r.allowremote, iAt(159));
    EXPECT_EQ(r.newuserpw, tAt(161, 8));
    EXPECT_EQ(r.systempw, tAt(169, 16));
    EXPECT_EQ(r.nucredits, iAt(203));
    EXPECT_EQ(r.wfcdrives, tAt(205, 5));
    EXPECT_EQ(r.maxchannelno, iAt(210));
    EXPECT_EQ(r.netlowtime, tAt(212, 5));
    EXPECT_EQ(r.nethightime, tAt(217, 5));
    EXPECT_EQ(r.redials, iAt(222));
    EXPECT_EQ(r.polldelay, iAt(224));
    EXPECT_EQ(r.autopostsl, iAt(238));
    EXPECT_EQ(r.emlother, iAt(240));
    EXPECT_EQ(r.emlsysfile, iAt(242));
    EXPECT_EQ(r.emlotherfile, iAt(244));
    EXPECT_EQ(r.multimail, iAt(246));
    EXPECT_EQ(r.carboncopy, iAt(248));
    EXPECT_EQ(r.fileratio, 2.5f);
    EXPECT_EQ(r.autosysopsl, iAt(288));
    EXPECT_EQ(r.autosysoptime, iAt(290));
    EXPECT_EQ(r.qwklimit, iAt(292));
    EXPECT_EQ(r.needwfcpw, iAt(294));
    EXPECT_EQ(r.mailholdtime, iAt(296));
    EXPECT_EQ(r.newusersl, iAt(298));
    EXPECT_EQ(r.newusertime, iAt(300));
    EXPECT_EQ(r.maxtimebank, iAt(314));
    EXPECT_EQ(r.logdetail, iAt(316));
    EXPECT_EQ(r.qwkfilename, tAt(318, 6));
    EXPECT_EQ(r.forcefilename, iAt(324));
    EXPECT_EQ(r.inversebar, iAt(326));
    EXPECT_EQ(r.displaynet, iAt(328));
    EXPECT_EQ(r.logoffbat, iAt(330));
    EXPECT_EQ(r.ringtoanswer, iAt(332));
    EXPECT_EQ(r.forcefeedback, iAt(336));
    EXPECT_EQ(r.uploadscan, iAt(338));
    EXPECT_EQ(r.cbvsl, iAt(342));
    EXPECT_EQ(r.cbvtime, iAt(344));
    EXPECT_EQ(r.checkpolls, iAt(346));
    EXPECT_EQ(r.quillpost, iAt(348));
    EXPECT_EQ(r.credperpost, iAt(350));
    EXPECT_EQ(r.credperuplk, iAt(352));
    EXPECT_EQ(r.credperdlk, iAt(354));
    EXPECT_EQ(r.savemark, iAt(356));
    EXPECT_EQ(r.secuploads, iAt(358));
    EXPECT_EQ(r.detectfido, iAt(360));
    EXPECT_EQ(r.ignoreext, iAt(366));
    EXPECT_EQ(r.tossopt, iAt(368));
    EXPECT_EQ(r.sysfkey, iAt(370));

    // Written back unchanged: every byte as read, the unnamed ones included.
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());

    // Changing members touches their bytes only; texts are blank-padded or cut.
    MainCfg c = r;
    c.bbsname = "Short";
    c.newuserpw = "LONGERTHANEIGHT";
    c.savemark = 2;
    ByteImage want = img;
    // The expected bytes are "Short" padded to 40 bytes, only the first 8 bytes "LONGERTH" of the
    // password, and 2 at offset 356. Every other byte, unnamed ones included, must stay as read.
    want.text(0, 40, "Short").text(161, 8, "LONGERTH").i16(356, 2);
    EXPECT_EQ(rec::encodeRecord(c), want.bytes());
}

TEST(CoreLayout, SysPathsCfgTenDirectories) {
    // The 400 bytes are ten directory texts of 40 bytes each.
    ByteImage img(400, 2);
    const char* dirs[] = {"C:\\BBS",      "C:\\BBS\\SCRIPT", "C:\\BBS\\DAT",  "C:\\BBS\\SPARE", "C:\\BBS\\TXT",
                          "C:\\BBS\\CTL", "C:\\BBS\\TEMP",   "C:\\BBS\\DB",   "C:\\BBS\\SYSOP", "C:\\BBS\\FDX"};
    // Entry 3 is the spare directory at offset 120. It is not compared after decoding, but it must
    // come back through encoding.
    for (int i = 0; i < 10; ++i) img.text(40 * i, 40, dirs[i]);
    // Spare is carried as stored, bytes the blanks would not give back included.
    img.raw(120 + 15, QByteArray("\x01\x02", 2));

    const SysPathsCfg r = rec::decodeRecord<SysPathsCfg>(img.bytes());
    EXPECT_EQ(r.main, dirs[0]);
    EXPECT_EQ(r.script, dirs[1]);
    EXPECT_EQ(r.dat, dirs[2]);
    EXPECT_EQ(r.txt, dirs[4]);
    EXPECT_EQ(r.control, dirs[5]);
    EXPECT_EQ(r.temp, dirs[6]);
    EXPECT_EQ(r.db, dirs[7]);
    EXPECT_EQ(r.sysop, dirs[8]);
    EXPECT_EQ(r.fdx, dirs[9]);
    // Equality here includes the bytes 1 and 2 at offsets 135 and 136, inside the spare text. So
    // spare is written back raw, not rebuilt as a blank-padded text.
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());
}

TEST(CoreLayout, NodeMembers) {
    ByteImage img(106, 3);
    // The members are baudrate (32-bit) at 0, status (24 bytes) at 4, usernumber at 28, handle (32
    // bytes) at 32 and a 32-bit value at 64. The image ends with the 4-byte text at 102, which
    // gives 106 bytes.
    img.i32(0, 11520).text(4, 24, "Reading mail").i32(28, 4711).text(32, 32, tBytes(32, 32)).i32(64, lAt(64));
    img.i16(68, iAt(68)).i16(70, iAt(70)).i16(72, iAt(72)).text(74, 8, "MAIL").text(82, 6, "261214");
    img.i16(88, iAt(88)).i16(90, iAt(90)).i16(92, iAt(92)).text(94, 8, tBytes(94, 8)).text(102, 4, tBytes(102, 4));

    const Node r = rec::decodeRecord<Node>(img.bytes());
    EXPECT_EQ(r.baudrate, 11520);
    EXPECT_EQ(r.status, "Reading mail");
    EXPECT_EQ(r.usernumber, 4711);
    EXPECT_EQ(r.handle, tAt(32, 32));
    EXPECT_EQ(r.board64, lAt(64));
    EXPECT_EQ(r.board68, iAt(68));
    EXPECT_EQ(r.board70, iAt(70));
    EXPECT_EQ(r.board72, iAt(72));
    EXPECT_EQ(r.activity, "MAIL");
    EXPECT_EQ(r.date, "261214");
    EXPECT_EQ(r.board88, iAt(88));
    EXPECT_EQ(r.board90, iAt(90));
    EXPECT_EQ(r.board92, iAt(92));
    EXPECT_EQ(r.board94, tAt(94, 8));
    EXPECT_EQ(r.board102, tAt(102, 4));
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());
}

TEST(CoreLayout, IdleNodeImage) {
    ByteImage want(106);
    // The expected idle record sets only baudrate and these texts. The remaining members must
    // encode to what ByteImage(106) already holds.
    want.i32(0, 19200).text(4, 24, "Waiting...").text(32, 32, "").text(74, 8, "START").text(82, 6, "900101");
    want.text(94, 8, "0").text(102, 4, "");
    EXPECT_EQ(rec::encodeRecord(idleNode(19200)), want.bytes());
    // The rate passed in is stored as given, zero included.
    EXPECT_EQ(idleNode(0).baudrate, 0);
}

TEST(CoreLayout, StatKorbDatCounters) {
    ByteImage img(88);
    // 22 counters of 4 bytes make up all 88 bytes, and counter 10 holds a fixed value instead of a
    // derived one.
    for (int k = 0; k < 22; ++k) img.i32(4 * k, k == 10 ? -123456 : lAt(4 * k));
    const StatKorbDat r = rec::decodeRecord<StatKorbDat>(img.bytes());
    for (int k = 0; k < 22; ++k) EXPECT_EQ(r.c[size_t(k)], k == 10 ? -123456 : lAt(4 * k)) << "counter " << k;
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());
}

TEST(CoreLayout, UserMembersAndUnnamedBytes) {
    ByteImage img(1048, 4);
    // Each pair is the offset and width of one text member of User.
    const std::pair<int, int> texts[] = {{0, 40},   {40, 40},  {80, 40},  {120, 32}, {152, 3}, {155, 10},
                                         {165, 12}, {177, 12}, {189, 8},  {199, 40}, {243, 80}, {343, 26},
                                         {375, 6}};
    for (auto [off, w] : texts) img.text(off, w, tBytes(off, w));
    // The eight extra texts are 12 bytes each, running from 406 to 502.
    for (int i = 0; i < 8; ++i) img.text(406 + 12 * i, 12, tBytes(406 + 12 * i, 12));
    for (int off : {197, 323, 335, 337, 339, 341, 373, 381, 383, 393, 395, 397}) img.i16(off, iAt(off));
    // These are the 32-bit members. Gaps such as 846 to 851 are unnamed and are checked only by
    // the round trip.
    for (int off : {239, 369, 385, 389, 822, 826, 830, 834, 838, 842, 852}) img.i32(off, lAt(off));

    const User r = rec::decodeRecord<User>(img.bytes());
    EXPECT_EQ(r.handle, tAt(0, 40));
    EXPECT_EQ(r.realname, tAt(40, 40));
    EXPECT_EQ(r.address, tAt(80, 40));
    EXPECT_EQ(r.city, tAt(120, 32));
    EXPECT_EQ(r.state, tAt(152, 3));
    EXPECT_EQ(r.zipcode, tAt(155, 10));
    EXPECT_EQ(r.phone1, tAt(165, 12));
    EXPECT_EQ(r.phone2, tAt(177, 12));
    EXPECT_EQ(r.password, tAt(189, 8));
    EXPECT_EQ(r.forwardmail, iAt(197));
    EXPECT_EQ(r.forwardhandle, tAt(199, 40));
    EXPECT_EQ(r.forwarduserno, lAt(239));
    EXPECT_EQ(r.forwardnode, tAt(243, 80));
    EXPECT_EQ(r.forwardnetid, iAt(323));
    EXPECT_EQ(r.pagebreak, iAt(335));
    EXPECT_EQ(r.bdaymonth, iAt(337));
    EXPECT_EQ(r.bdayday, iAt(339));
    EXPECT_EQ(r.bdayyear, iAt(341));
    EXPECT_EQ(r.flags, tAt(343, 26));
    EXPECT_EQ(r.accflags, lAt(369));
    EXPECT_EQ(r.securitylevel, iAt(373));
    EXPECT_EQ(r.laston, tAt(375, 6));
    EXPECT_EQ(r.maxtime, iAt(381));
    EXPECT_EQ(r.timeused, iAt(383));
    EXPECT_EQ(r.totalcalls, lAt(385));
    EXPECT_EQ(r.totaltime, lAt(389));
    EXPECT_EQ(r.videomode, iAt(393));
    EXPECT_EQ(r.ratioexempt, iAt(395));
    EXPECT_EQ(r.verifybday, iAt(397));
    // extra[i] sits at 406 + 12·i.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.extra[size_t(i)], tAt(406 + 12 * i, 12)) << "extra" << i + 1;
    EXPECT_EQ(r.filesuploaded, lAt(822));
    EXPECT_EQ(r.uploadkb, lAt(826));
    EXPECT_EQ(r.filesdownloaded, lAt(830));
    EXPECT_EQ(r.downloadkb, lAt(834));
    EXPECT_EQ(r.totalposts, lAt(838));
    EXPECT_EQ(r.totalemails, lAt(842));
    EXPECT_EQ(r.credits, lAt(852));
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());

    User c = r;
    c.credits = 5;
    c.extra[7] = "x";
    ByteImage want = img;
    // extra[7] is at 406 + 7·12 = 490, and credits is at 852. No other byte may change.
    want.i32(852, 5).text(490, 12, "x");
    EXPECT_EQ(rec::encodeRecord(c), want.bytes());
}

TEST(CoreLayout, UserIdxMembers) {
    ByteImage img(82, 5);
    // A negative user number and the deleted marker are stored and returned as they are.
    img.text(0, 40, "Real Name").text(40, 40, "!-*<DELETED>*-!").i16(80, -2);
    const UserIdx r = rec::decodeRecord<UserIdx>(img.bytes());
    EXPECT_EQ(r.realname, "Real Name");
    EXPECT_EQ(r.handle, "!-*<DELETED>*-!");
    EXPECT_EQ(r.usernumber, -2);
    EXPECT_EQ(rec::encodeRecord(r), img.bytes());
}

// Through the files: each reader finds its record where the board keeps it,
// and each writer puts back exactly the bytes it was given.
TEST(CoreLayout, FilesRoundTripThroughReadersAndWriters) {
    TempBoard b;
    // The flag starts at 7, so each later check for 0 shows that the call itself set success.
    qint16 flag = 7;

    const QByteArray mainImg = ByteImage(372, 6).text(0, 40, "Board").text(212, 5, "07:05").text(217, 5, "23:59");
    b.write("main/MAIN.CFG", mainImg);
    // GetMainCfg finds MAIN.CFG under the board's main directory.
    MainCfg m = GetMainCfg(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(m.bbsname, "Board");
    PutMainCfg(m, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("main/MAIN.CFG"), mainImg);

    // The main path stored is the temp board's real directory in local 8-bit encoding, so the
    // decoded path can be compared with b.path("main").
    const QByteArray pathsImg = ByteImage(400, 7).text(0, 40, b.path("main").toLocal8Bit());
    b.write("main/SYSPATHS.CFG", pathsImg);
    const SysPathsCfg p = GetSysPathsCfg(true, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(p.main, b.path("main"));
    PutSysPathsCfg(p, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("main/SYSPATHS.CFG"), pathsImg);

    // There are three node records, and the second one is marked. GetNode(1) must return it,
    // because the record read is the node number plus one.
    const QByteArray nodes = ByteImage(106, 8).bytes() + ByteImage(106, 9).text(4, 24, "Node one").bytes() +
                             ByteImage(106, 10).bytes();
    b.write("control/CONTROL.DAT", nodes);
    const Node n = GetNode(1, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(n.status, "Node one");
    // Writing node 1 back changes only the second record, so the whole file stays byte for byte
    // the same.
    PutControlDat(1, n, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("control/CONTROL.DAT"), nodes);

    // Counter 1 sits at bytes 4 to 7.
    const QByteArray stats = ByteImage(88, 11).i32(4, 42);
    b.write("dat/STATKORB.DAT", stats);
    const StatKorbDat s = GetStatKorbDat(flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(s.c[1], 42);
    PutStatKorbDat(s, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/STATKORB.DAT"), stats);

    // User numbers count from 1, so GetUser(2) reads the second 1048-byte record.
    const QByteArray users = ByteImage(1048, 12).bytes() + ByteImage(1048, 13).text(0, 40, "Second").bytes();
    b.write("dat/USERFILE.DAT", users);
    const User u = GetUser(2, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(u.handle, "Second");
    PutUser(2, u, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/USERFILE.DAT"), users);

    const QByteArray idx = ByteImage(82, 14).text(40, 40, "Handle").i16(80, 1);
    // USERFILE.IDX does not exist beforehand, so the write creates it holding exactly one 82-byte
    // record.
    PutUserIdx(1, rec::decodeRecord<UserIdx>(idx), flag);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.read("dat/USERFILE.IDX"), idx);
}

// The board's configuration and status files: what is written where the
// layout says is the file the routines read, and the layout names the
// routines the error log names.
TEST(CoreLayout, TheLayoutIsTheRoutinesFile) {
    struct {
        RecordFileLayout (*layout)();
        const char* file;
        int length;
        const char* getName;
        const char* putName;
    } rows[] = {
        {mainCfgLayout, "main/MAIN.CFG", MainCfg::kLength, "GetMainCfg", "PutMainCfg"},
        {sysPathsCfgLayout, "main/SYSPATHS.CFG", SysPathsCfg::kLength, "GetSysPathsCfg", "PutSysPathsCfg"},
        {controlDatLayout, "control/CONTROL.DAT", Node::kLength, "GetNode", "PutControlDat"},
        {statKorbDatLayout, "dat/STATKORB.DAT", StatKorbDat::kLength, "GetStatKorbDat", "PutStatKorbDat"},
        {userFileDatLayout, "dat/USERFILE.DAT", User::kLength, "GetUser", "PutUser"},
        {userFileIdxLayout, "dat/USERFILE.IDX", UserIdx::kLength, "GetRecord", "PutUserIdx"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        TempBoard b;
        // The layout supplies the record length, the routine names for the error log and the path
        // the routines use.
        const RecordFileLayout layout = row.layout();
        EXPECT_EQ(layout.length, row.length);
        EXPECT_EQ(layout.getName, QLatin1String(row.getName));
        EXPECT_EQ(layout.putName, QLatin1String(row.putName));
        // The text "written" in the first 8 bytes marks the image apart from a blank file.
        const QByteArray image = ByteImage(row.length, 3).text(0, 8, "written");
        QString error;
        // The record is written through the layout's DOS path and read back by its board-relative
        // name. So that path must lead to the same file in a fresh board.
        ASSERT_TRUE(rec::writeRecordBytes(layout.dosPath(), layout.length, 1, image, layout.fresh, error)) << error.toStdString();
        EXPECT_EQ(b.read(row.file), image);
    }
}

// ---------------------------------------------------------------- node numbers

TEST(NodeRecords, NodeNumberSelectsRecordNodePlusOne) {
    TempBoard b;
    QByteArray file;
    // The five records hold usernumber 10, 20, 30, 40 and 50 at offset 28.
    for (int rec = 1; rec <= 5; ++rec) file += ByteImage(106).i32(28, rec * 10).bytes();
    b.write("control/CONTROL.DAT", file);
    qint16 flag = 7;
    EXPECT_EQ(GetNode(0, flag).usernumber, 10);  // the local node is record 1
    EXPECT_EQ(flag, 0);
    // Node 3 selects record 4, whose usernumber is 4·10 = 40.
    EXPECT_EQ(GetNode(3, flag).usernumber, 40);  // the fourth record
    EXPECT_EQ(flag, 0);

    PutControlDat(3, idleNode(2400), flag);
    EXPECT_EQ(flag, 0);
    const QByteArray after = b.read("control/CONTROL.DAT");
    // Node 3's record starts at 3·106 = 318. Only those 106 bytes change; the records before and
    // after must stay intact.
    EXPECT_EQ(after.mid(3 * 106, 106), rec::encodeRecord(idleNode(2400)));
    EXPECT_EQ(after.left(3 * 106), file.left(3 * 106));
    EXPECT_EQ(after.mid(4 * 106), file.mid(4 * 106));
}

// ---------------------------------------------------------------- access flags

TEST(AccessFlags, GetAccFlags) {
    // Bit n stands for the (n+1)th letter. For example, 5 = bits 0 and 2 gives "AC", and 33554432
    // = 1<<25 gives "Z".
    const struct {
        qint32 mask;
        const char* letters;
    } cases[] = {
        {0, ""},
        {5, "AC"},
        {1, "A"},
        {33554432, "Z"},
        {0x03FFFFFF, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        // Bits above Z stand for no letter and are ignored.
        {1 << 26, ""},
        {(1 << 27) | 2, "B"},
    };
    for (const auto& c : cases) {
        qint16 flag = 7;
        // The flag is reset to 0 for every mask, including masks with unused high bits.
        EXPECT_EQ(GetAccFlags(c.mask, flag), c.letters) << c.mask;
        EXPECT_EQ(flag, 0);
    }
}

TEST(AccessFlags, MakeAccFlags) {
    // Case, repeats and non-letters do not matter. "zZzA" gives (1<<25)|1 = 33554433, and "A1-B"
    // gives 1|2 = 3.
    const struct {
        const char* text;
        qint32 mask;
    } cases[] = {
        {"c a a", 5}, {"A1-B", 3}, {"", 0}, {"   ", 0}, {"z", 33554432}, {"zZzA", 33554433},
        // Only the plain letters count; "ß" is no pair of S.
        {"\xC3\x9F", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAccFlags(QString::fromUtf8(c.text)), c.mask) << c.text;
}

TEST(AccessFlags, MakeAccString) {
    // The result is always 26 characters, with each letter in its own position (A at 0, Z at 25)
    // and blanks elsewhere. So "ca" puts A at 0 and C at 2.
    const struct {
        const char* text;
        const char* string;
    } cases[] = {
        {"ca", "A C                       "},
        {"", "                          "},
        {"z 1 y", "                        YZ"},
        {"AAa", "A                         "},
    };
    for (const auto& c : cases) {
        const QString s = MakeAccString(QString::fromLatin1(c.text));
        EXPECT_EQ(s.size(), 26);
        EXPECT_EQ(s, c.string) << c.text;
    }
}

TEST(AccessFlags, ReduceAccString) {
    // Each letter is kept once, in upper case and in the order first seen. In "dcd  c1a", D and C
    // come first, the repeated d and c are dropped, and A follows, giving "DCA".
    const struct {
        const char* text;
        const char* reduced;
    } cases[] = {{"dcd  c1a", "DCA"}, {"", ""}, {" 1-2 ", ""}, {"cCdD", "CD"}};
    for (const auto& c : cases) EXPECT_EQ(ReduceAccString(QString::fromLatin1(c.text)), c.reduced) << c.text;
}

TEST(AccessFlags, LettersSurviveTheRoundTrip) {
    qint16 flag = 0;
    // Letters come back sorted, without repeats and in upper case, whatever order and case went
    // in.
    EXPECT_EQ(GetAccFlags(MakeAccFlags("q x b q"), flag), "BQX");
}

// ---------------------------------------------------------------- user index

namespace {

// A user record has the handle at offset 0 and the real name at 40.
QByteArray userImage(const QByteArray& handle, const QByteArray& realname, int seed) {
    return ByteImage(1048, seed).text(0, 40, handle).text(40, 40, realname);
}

// An index entry reverses that order: real name at 0, handle at 40, then the 16-bit user number at
// 80.
QByteArray idxImage(const QByteArray& realname, const QByteArray& handle, qint16 n) {
    return ByteImage(82).text(0, 40, realname).text(40, 40, handle).i16(80, n);
}

// Hidden files are listed too, so any temporary file left by the rebuild would show up here.
QStringList leftovers(const TempBoard& b) {
    return QDir(b.path("dat")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(UserIndex, RebuildWritesOneEntryPerUser) {
    TempBoard b;
    b.write("dat/USERFILE.DAT", userImage("Sysop", "Real Sysop", 1) + userImage("!-*<DELETED>*-!", "Gone", 2));
    // A longer stale index is replaced as a whole.
    b.write("dat/USERFILE.IDX", QByteArray(5 * 82, 'x'));

    CreateUserfileIdx();

    const QByteArray idx = b.read("dat/USERFILE.IDX");
    // Two users make 2·82 = 164 bytes, less than the stale 410. The old file must be cut to this
    // length, not only overwritten at the start.
    ASSERT_EQ(idx.size(), 164);
    EXPECT_EQ(idx.left(82), idxImage("Real Sysop", "Sysop", 1));
    EXPECT_EQ(idx.mid(82), idxImage("Gone", "!-*<DELETED>*-!", 2));
    // The deleted user still gets an entry, numbered 2, and no extra file remains in dat.
    EXPECT_EQ(leftovers(b), (QStringList{"USERFILE.DAT", "USERFILE.IDX"}));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(UserIndex, NamesAreCopiedAsStoredAndPartialRecordIgnored) {
    TempBoard b;
    // A never-written user (all zero) and a trailing partial record.
    b.write("dat/USERFILE.DAT", QByteArray(1048, '\0') + userImage("H", "R", 3) + QByteArray(500, 'p'));
    // The file is 2·1048 + 500 bytes. The last 500 bytes do not form a full record and get no
    // entry.
    CreateUserfileIdx();
    const QByteArray idx = b.read("dat/USERFILE.IDX");
    ASSERT_EQ(idx.size(), 164);
    // The all-zero user still gets an entry, numbered 1, with its name bytes copied as stored.
    EXPECT_EQ(idx.left(82), ByteImage(82).i16(80, 1).bytes());
    EXPECT_EQ(idx.mid(82), idxImage("R", "H", 2));
}

TEST(UserIndex, PendingEventsRunDuringTheRebuild) {
    TempBoard b;
    b.write("dat/USERFILE.DAT", userImage("A", "B", 1) + userImage("C", "D", 2));
    bool ran = false;
    // The test runs no event loop of its own before the check, so the zero-delay timer can only
    // fire if CreateUserfileIdx processes pending events.
    QTimer::singleShot(0, [&] { ran = true; });
    CreateUserfileIdx();
    EXPECT_TRUE(ran);
}

TEST(UserIndex, MissingUserFileKeepsTheOldIndex) {
    TempBoard b;
    const QByteArray old = idxImage("R", "H", 1);
    b.write("dat/USERFILE.IDX", old);
    // Without USERFILE.DAT the rebuild leaves the old index untouched and creates no files.
    CreateUserfileIdx();
    EXPECT_EQ(b.read("dat/USERFILE.IDX"), old);
    EXPECT_FALSE(b.exists("dat/USERFILE.DAT"));
    // The logged line names the routine and the user file's DOS path, after the program name and
    // version.
    EXPECT_EQ(b.errorLogLines(),
              QStringList{QStringLiteral("Mon 2026-12-14 05:48:06 %1 v%2  modZELK CreateUserfileIdx - File not found: %3")
                              .arg(programName(), ProgramVersion, userFileDatLayout().dosPath())});
    EXPECT_EQ(leftovers(b), QStringList{"USERFILE.IDX"});
}

TEST(UserIndex, EmptyUserFileGivesEmptyIndex) {
    TempBoard b;
    b.write("dat/USERFILE.DAT", QByteArray());
    b.write("dat/USERFILE.IDX", idxImage("R", "H", 1));
    CreateUserfileIdx();
    EXPECT_TRUE(b.exists("dat/USERFILE.IDX"));
    // An empty user file leaves USERFILE.IDX in place but cut to zero bytes.
    EXPECT_EQ(b.read("dat/USERFILE.IDX").size(), 0);
}
