// NETWORKS.LST: the line codec, the list rows, the dialog's checks, the held
// limit and the pick lists of the settings forms.
#include <gtest/gtest.h>

#include <optional>

#include "server/networks/FidoAkas.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetText.h"
#include "server/networks/NetworkList.h"
#include "server/networks/NodelistCompile.h"
#include "server/networks/PollBatch.h"
#include "shared/Globals.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

TEST(NetworkLine, RoundTripsOnExactBytes) {
    // Each line is read as the dialog reads it, optionally given another
    // type, written back and saved through the list file.
    struct Case {
        const char* line;
        // A nonzero value replaces the parsed type before the line is formatted again.
        int newType;  // 0: unchanged
        const char* written;
    } cases[] = {
        {"1,4,FidoNet,A,1-3,,,1", 0, "1,4,FidoNet,A,1-3,NONE,NONE,1"},
        {"3,4,Fido,B,2,NODELIST,NODEDIFF,1", 5, "3,5,Fido,B"},
        {"3,5,Fido,B", 4, "3,4,Fido,B,,NONE,NONE,0"},
        {"5,7,Odd,-", 0, "5,1,Odd,-"},
        {"6,4,Short,C", 0, "6,4,Short,C,,NONE,NONE,0"},
        {" 07 , 2 , Spaced , - ", 0, "7,2,Spaced,-"},
        {"8,4,Low,q,1:2,nodelist,none,2", 0, "8,4,Low,Q,1:2,NODELIST,NONE,0"},
        {"9,3,Bad flag,??", 0, "9,3,Bad flag,-"},
    };
    // The list file resolves its path under this temporary board, so it must exist before the list
    // file is made.
    TempBoard b;
    const auto list = net::networkListFile();
    for (const Case& c : cases) {
        net::NetworkEntry e = net::parseNetworkLine(QString::fromLatin1(c.line));
        if (c.newType) e.type = c.newType;
        QString error;
        // Writing one line replaces the whole file, so the previous case's line is gone before the
        // next comparison.
        ASSERT_TRUE(list->write({net::formatNetworkLine(e)}, error)) << error.toStdString();
        // Only CR LF ends a written line, and the file holds nothing besides it.
        EXPECT_EQ(b.read("dat/NETWORKS.LST"), QByteArray(c.written) + "\r\n") << c.line;
    }
}

// NONE in the list fields reads back as empty in any letter case, a line without Fido fields gives
// empty fields and no real names, and fields past the eighth are ignored.
TEST(NetworkLine, FidoFieldsReadBackEmpty) {
    struct Case {
        const char* line;
        const char* zone;
        const char* nodelist;
        const char* nodediff;
        bool realNames;
    } cases[] = {
        {"1,4,Fido,-,1-3,NONE,none,1", "1-3", "", "", true},
        {"6,4,Short,C", "", "", "", false},
        {"2,4,Fido,-,2,NL,ND,0,extra,more", "2", "NL", "ND", false},
    };
    for (const Case& c : cases) {
        const net::NetworkEntry e = net::parseNetworkLine(QString::fromLatin1(c.line));
        // All three lines are type 4, so their Fido fields are read.
        EXPECT_EQ(e.type, 4) << c.line;
        EXPECT_EQ(e.zone, QString::fromLatin1(c.zone)) << c.line;
        EXPECT_EQ(e.nodelist, QString::fromLatin1(c.nodelist)) << c.line;
        EXPECT_EQ(e.nodediff, QString::fromLatin1(c.nodediff)) << c.line;
        // Only "1" gives real names here; "0" and a missing field both give false.
        EXPECT_EQ(e.realNames, c.realNames) << c.line;
    }
}

// Numbers are right-aligned to the widest number as written: "07" alone still gives " 7:", and "1"
// alone gives "1:". Names are cut or padded to sixteen characters, and a row is Installed when its
// NET.<n> exists, for 0 as well.
TEST(NetworkRows, WidthsNamesAndInstalledState) {
    struct Case {
        QStringList entries;
        QStringList installed;  // NET.<n> files present
        QStringList rows;
    } cases[] = {
        {{"07,2,Sprig,-"}, {"NET.7"}, {" 7: [2] Sprig            - Installed"}},
        {{"7,4,FidoNet,-", "12,1,A network name longer than sixteen,A", "0,1,New Network,-"},
         {"NET.12", "NET.0"},
         {" 7: [4] FidoNet          - Not Installed", "12: [1] A network name l - Installed",
          " 0: [1] New Network      - Installed"}},
        {{"1,9,W,-", "1,7,Twice,-"}, {}, {"1: [9] W                - Not Installed", "1: [7] Twice            - Not Installed"}},
    };
    for (const Case& c : cases) {
        TempBoard b;
        // Only whether the file exists matters to a row; the settings inside are placeholders.
        for (const QString& f : c.installed) b.write("dat/" + f, "systemid=1\r\n");
        EXPECT_EQ(net::networkRows(c.entries), c.rows) << c.entries.join('|').toStdString();
    }
}

// own is the index of the entry being edited. Its own number is no clash ("7" with own 0), but the
// same number anywhere else is, also when written with a leading zero ("07" against entry 0).
TEST(NetworkDialog, RefusesBadNumbers) {
    // The empty line and the "0" entry sit among the checked entries, and neither clashes with
    // "8".
    const QStringList entries{"7,1,Seven,-", "", "12,5,Twelve,-", "0,1,New Network,-"};
    struct Case {
        const char* typed;
        int own;
        net::NumberRefusal expected;
    } cases[] = {
        {"", 3, net::NumberRefusal::Empty},      {"  ", 3, net::NumberRefusal::Empty},
        {"0", 3, net::NumberRefusal::Zero},      {"000", 3, net::NumberRefusal::Zero},
        {"1.5", 3, net::NumberRefusal::NotWhole}, {"3.", 3, net::NumberRefusal::NotWhole},
        {"07", 3, net::NumberRefusal::InUse},    {"12", 0, net::NumberRefusal::InUse},
        {"7", 0, net::NumberRefusal::None},      {" 8 ", 3, net::NumberRefusal::None},
    };
    for (const Case& c : cases) {
        const net::NumberRefusal r = net::checkNetworkNumber(QString::fromLatin1(c.typed), entries, c.own);
        EXPECT_EQ(r, c.expected) << c.typed;
        // Every refusal has a text, and None is the only result without one.
        EXPECT_EQ(net::numberRefusalText(r, QString::fromLatin1(c.typed)).isEmpty(), r == net::NumberRefusal::None);
    }
    // The text names the number as a number, 7, not as typed.
    EXPECT_EQ(net::numberRefusalText(net::NumberRefusal::InUse, "07"),
              "Network number 7 is already used by another entry.");
}

// Network numbers are whole numbers within the 16 bits of the records that
// carry them; no other number names a file or passes the dialog.
TEST(NetworkNumbers, OnlyWholeNumbersWithinSixteenBitsNameFiles) {
    // The board is needed for the file paths and for the NET files written further down.
    TempBoard b;
    struct Case {
        const char* text;
        std::optional<int> value;
        const char* file;  // NET.<n>; empty: none
        net::NumberRefusal typed;
    } cases[] = {
        {"7", 7, "NET.7", net::NumberRefusal::None},
        {" 07 ", 7, "NET.7", net::NumberRefusal::None},
        {"32767", 32767, "NET.32767", net::NumberRefusal::None},
        {"0", 0, "NET.0", net::NumberRefusal::Zero},
        {"x", 0, "NET.0", net::NumberRefusal::NotWhole},
        {"32768", std::nullopt, "", net::NumberRefusal::TooLarge},
        {"99999999999999999999", std::nullopt, "", net::NumberRefusal::TooLarge},
        {"1e+20", std::nullopt, "", net::NumberRefusal::NotWhole},
        {"1.5", std::nullopt, "", net::NumberRefusal::NotWhole},
        {"-3", std::nullopt, "", net::NumberRefusal::NotWhole},
    };
    // Reading the cases: "x" reads as value 0 and names NET.0 but is refused as NotWhole; 32767 is
    // the largest number accepted, and 32768, a 20-digit number, "1e+20", "1.5" and "-3" give no
    // value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(net::networkNumberValue(text), c.value);
        EXPECT_EQ(net::netFileName(text), QString::fromLatin1(c.file));
        // A path exists exactly when the text has a value.
        EXPECT_EQ(net::netFilePath(text).isEmpty(), !c.value);
        EXPECT_EQ(net::netListPath(text).isEmpty(), !c.value);
        EXPECT_EQ(net::checkNetworkNumber(text, {}, 0), c.typed);
    }
    EXPECT_EQ(net::numberRefusalText(net::NumberRefusal::TooLarge, "40000"),
              "The network number may not be larger than 32767.");

    // What names files from the list passes such entries by: the FidoNet
    // uninstall, the zone files of the AKA list, the nodelist compile and
    // the poll batch.
    const QStringList lines{"4,4,Fido,-,1,NODELIST,NODEDIFF,0", "99999999999999999999,4,Big,-,2,BIG,NONE,0",
                            "40000,4,Wide,-,3,WIDE,NONE,0", "6,4,Six,-,2,SIX,NONE,0"};
    // Only networks 4 and 6 remain, each giving its settings file and its list file in list order;
    // 99999999999999999999 and 40000 are skipped.
    const QStringList uninstall = net::uninstallFiles(net::SettingsForm::Fidonet, {}, lines);
    EXPECT_EQ(uninstall, (QStringList{net::netFilePath("4"), net::netListPath("4"), net::netFilePath("6"),
                                      net::netListPath("6")}));
    // AKA "2:5/1" matches zone 2, held by Big and Six, but only Six has a usable number. "3:7/1"
    // matches only Wide, whose 40000 is too large, so one zone file remains.
    const QList<net::ZoneFile> zones = net::zoneFiles({"2:5/1", "3:7/1"}, lines);
    ASSERT_EQ(zones.size(), 1);
    EXPECT_EQ(zones[0].number, "6");
    EXPECT_EQ(zones[0].aka, "2:5/1");
    // Each NET file points its netdir at the board's net directory, where the nodelist BIG.001
    // lies.
    const QByteArray netDir = "netdir=" + (b.root() + "/net").toLocal8Bit() + "\r\n";
    for (const char* f : {"dat/NET.4", "dat/NET.6", "dat/NET.1e+20"}) b.write(f, netDir);
    b.write("net/BIG.001", "x");
    // Both entries name the nodelist BIG, but only network 6 has a usable number and a NET file,
    // so only 6 compiles.
    const QList<net::CompilableNetwork> compilable =
        net::compilableNetworks({"99999999999999999999,4,Big,-,2,BIG,NONE,0", "6,4,Six,-,2,BIG,NONE,0"});
    ASSERT_EQ(compilable.size(), 1);
    EXPECT_EQ(compilable[0].number, "6");
    net::PollBatchValues v{"C:\\BBS", "99999999999999999999", "C:\\NET", "5", "7", "host", "me", "pw"};
    // A poll network number too large for 16 bits refuses the values, and 3 in its place passes.
    EXPECT_EQ(net::checkPollValues(v), net::PollRefusal::Values);
    v.network = "3";
    EXPECT_EQ(net::checkPollValues(v), net::PollRefusal::None);
}

// From the cases: number 2 is fixed to type 2, 4 to type 4 ("04" too), and 9 to type 3. A fixed
// number given another type warns; 7 and 3 have no fixed file and never warn.
TEST(NetworkDialog, WarnsWhenAFixedFileGoesToAnotherType) {
    struct Case {
        const char* number;
        int type;
        bool warns;
    } cases[] = {
        {"2", 2, false}, {"2", 1, true},  {"4", 4, false}, {"04", 5, true},
        {"9", 3, false}, {"9", 9, true},  {"7", 1, false}, {"3", 4, false},
    };
    for (const Case& c : cases) {
        const QString w = net::fixedFileWarning(QString::fromLatin1(c.number), c.type);
        EXPECT_EQ(!w.isEmpty(), c.warns) << c.number << " " << c.type;
    }
    EXPECT_TRUE(net::fixedFileWarning("4", 1).contains("NET.4"));
    EXPECT_TRUE(net::fixedFileWarning("4", 1).contains("FIDOnet"));
    // A comma would split the name into another field of the line, so names holding one are
    // refused.
    EXPECT_FALSE(net::nameRefusal("Fido, Zone 2").isEmpty());
    EXPECT_TRUE(net::nameRefusal("Fido Zone 2").isEmpty());
}

// 205 entries with a blank line after every fiftieth: reading skips the blank lines and holds only
// the first 201 entries.
TEST(NetworkListFile, HoldsTwoHundredAndOneAndCarriesTheRest) {
    TempBoard b;
    QStringList lines;
    for (int i = 1; i <= 205; ++i) {
        lines << QString("%1,1,Net %1,-").arg(i);
        if (i % 50 == 0) lines << "   ";
    }
    b.write("dat/NETWORKS.LST", crlf(lines));
    const auto list = net::networkListFile();
    QStringList held;
    QString error;
    ASSERT_TRUE(list->read(held, error));
    ASSERT_EQ(held.size(), 201);
    EXPECT_EQ(held.last(), "201,1,Net 201,-");

    // An emptied row is dropped on write.
    held[0].clear();  // Delete
    // The write keeps entries 202 to 205, which were never held, after the held ones and drops the
    // blank lines, so 2 to 205 remain.
    ASSERT_TRUE(list->write(held, error));
    QStringList expected;
    for (int i = 2; i <= 205; ++i) expected << QString("%1,1,Net %1,-").arg(i);
    EXPECT_EQ(b.read("dat/NETWORKS.LST"), crlf(expected));
}

TEST(NetworkListFile, MissingFileIsCreatedEmptyAndTakesTheNewLine) {
    TempBoard b;
    const auto list = net::networkListFile();
    QString error;
    // prepare creates the missing file with no bytes at all.
    ASSERT_TRUE(list->prepare(error));
    EXPECT_EQ(b.read("dat/NETWORKS.LST"), QByteArray());
    QStringList held;
    ASSERT_TRUE(list->read(held, error));
    EXPECT_TRUE(held.isEmpty());
    // kNewNetworkLine is the "0,1,New Network,-" line that an insert adds.
    ASSERT_TRUE(list->write(held << net::kNewNetworkLine, error));
    EXPECT_EQ(b.read("dat/NETWORKS.LST"), QByteArray("0,1,New Network,-\r\n"));
}

// QWK networks 7 and 12 among others; a type-5 line without a name is
// neither listed nor counted.
const QStringList kQwkBoard{"7,5,Seven QWK,-", "100,1,Ravel,-", "13,5,,-", "12,5,Twelve QWK,-", "9,3,Inet,-"};

// NET.12 starts with a second, hand-written line, to show that the write replaces the file whole.
TEST(QwkPickList, RowTwoEditsNet12) {
    TempBoard b;
    b.write("dat/NET.12", "systemid=OLD\r\nhand=kept?\r\n");
    // Only type 5 entries with a name are rows: "13,5,,-" is left out, and 12 shows Installed
    // because its NET file exists.
    EXPECT_EQ(net::pickRows(kQwkBoard, net::kQwkType),
              (QStringList{" 7: Seven QWK            - Not Installed", "12: Twelve QWK           - Installed"}));
    EXPECT_EQ(net::pickRows(kQwkBoard, net::kRavelnodeType), (QStringList{"100: Ravel                - Not Installed"}));

    const QList<net::PickedNetwork> shown = net::networksOfType(kQwkBoard, net::kQwkType);
    ASSERT_EQ(shown.size(), 2);
    // findPicked looks up row 2 again in the current list before anything is written.
    const std::optional<net::PickedNetwork> found = net::findPicked(kQwkBoard, net::kQwkType, shown[1]);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Twelve QWK");
    QString error;
    // The system id is trimmed, upper-cased and its blank changed to "_", so " ab cd " becomes
    // AB_CD.
    ASSERT_TRUE(net::writeNetFileWhole(net::netFilePath(found->number), net::qwkSystemId(" ab cd "), error));
    EXPECT_EQ(b.read("dat/NET.12"), QByteArray("systemid=AB_CD\r\n"));
    // Only the picked network's file is written; the other QWK numbers get no file.
    EXPECT_FALSE(b.exists("dat/NET.7"));
    EXPECT_FALSE(b.exists("dat/NET.13"));
}

// A pick is found again only while the same row of the same type still holds the same network.
TEST(QwkPickList, AnEntryThatNoLongerMatchesFindsNothing) {
    const QList<net::PickedNetwork> shown = net::networksOfType(kQwkBoard, net::kQwkType);
    struct Case {
        QStringList now;
        bool found;
    } cases[] = {
        {kQwkBoard, true},
        {{"12,5,Twelve QWK,-", "7,5,Seven QWK,-"}, false},  // reordered: row 2 is now network 7
        {{"7,5,Seven QWK,-"}, false},                       // network 12 gone
        {{"7,5,Seven QWK,-", "12,1,Twelve QWK,-"}, false},   // no longer a QWK network
    };
    for (const Case& c : cases) {
        EXPECT_EQ(net::findPicked(c.now, net::kQwkType, shown[1]).has_value(), c.found)
            << c.now.join('|').toStdString();
    }
    // With no number and no list, the QWK form names no file to delete.
    EXPECT_TRUE(net::uninstallFiles(net::SettingsForm::Qwk, QString(), {}).isEmpty());
}

// A typed address or field made one word of its settings line: trimmed
// first, then every blank an "_"; letters and other characters as typed.
TEST(SettingsValues, OneWordOfALine) {
    // Only spaces become "_": the inner tab stays, while tabs and CR LF at the ends are trimmed
    // away.
    const struct {
        const char* typed;
        const char* word;
    } cases[] = {
        {"my node 1", "my_node_1"}, {" 1:2/3 ", "1:2/3"}, {"a  b", "a__b"}, {"\t1:2/3\r\n", "1:2/3"},
        {"a\tb", "a\tb"},          {"   ", ""},          {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(net::lineWord(c.typed), QString(c.word)) << c.typed;
}

// Sprigcast ids are only trimmed and upper-cased; QWK ids also turn blanks into "_", keep two
// blanks as two, and leave the non-ASCII é as typed while the ASCII x becomes X.
TEST(SettingsValues, SystemAddresses) {
    EXPECT_EQ(net::sprigcastSystemId("  abc "), "ABC");
    EXPECT_EQ(net::sprigcastSystemId(""), "");
    EXPECT_EQ(net::qwkSystemId("my bbs"), "MY_BBS");
    EXPECT_EQ(net::qwkSystemId(" a  b "), "A__B");
    EXPECT_EQ(net::qwkSystemId(QString(QChar(0xE9)) + "x"), QString(QChar(0xE9)) + "X");
}

}  // namespace
