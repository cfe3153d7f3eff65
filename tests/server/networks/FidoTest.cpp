// The FidoNet windows: the settings in NET.4 with their write order and kept
// lines, Uninstall, the AKA slots and the zone files written on closing,
// the routes and the dial list byte for byte, and the whole road from the
// Settings menu to the nodelist compile window.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <functional>

#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/ListEditForm.h"
#include "server/networks/CompileForm.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/FidoSettings.h"
#include "shared/NetLookup.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/common/ToolsSupport.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using dlginput::field;

using dlginput::child;
using dlginput::click;
using nettest::crlf;

// Collects every row's display text in list order, so whole lists can be compared in one check.
QStringList rowsOf(const forms::ListEditForm& f) {
    QStringList rows;
    for (int i = 0; i < f.list()->count(); ++i) rows << f.list()->item(i)->text();
    return rows;
}

// Members are built in declaration order and destroyed in reverse, so the board is removed before
// the globals guard restores its values.
class Fido : public ::testing::Test {
protected:
    ServerGlobalsGuard globals;
    TempBoard board;
};

// ---- Settings ----------------------------------------------------------------

TEST_F(Fido, SettingsWriteTheirKeysFirstAndKeepTheLists) {
    // old holds NET.4's lines before the dialog opens; the four typed values follow; written is
    // the whole file after OK; netDirShown is what the NetDir field shows afterwards. In the
    // second case, systemid "1:2/3 " is saved trimmed, "c:\fido\\" is saved as C:\FIDO while the
    // field shows c:\fido, the key-less line and the unchecked usealtzmodem are dropped, and the
    // other lines follow in their original order, trimmed. In the third, the inner blanks of the
    // system id become underscores.
    struct Case {
        const char* name;
        QStringList old;  // empty: no NET.4
        QString systemId, netDir;
        bool alt, pass;
        QStringList written;
        QString netDirShown;
    } cases[] = {
        {"no file", {}, "", "", false, false, {"systemid=", "netdir="}, ""},
        {"kept lines in their order, trimmed; a trailing blank is not kept as _",
         {"route=1:2/3 1:*/*", "SYSTEMID = 9:9/9", "  remote=1:2/3 555  ", "no key", "usealtzmodem=Y", "foo=bar",
          "ouralias=2:1/1"},
         "1:2/3 ", "c:\\fido\\\\", false, true,
         {"systemid=1:2/3", "netdir=C:\\FIDO", "passthru=Y", "route=1:2/3 1:*/*", "remote=1:2/3 555", "foo=bar",
          "ouralias=2:1/1"},
         "c:\\fido"},
        {"inner blanks", {}, " my node 1 ", " c:\\my dir ", true, false,
         {"systemid=my_node_1", "netdir=C:\\MY DIR", "usealtzmodem=Y"}, " c:\\my dir "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without NET.4, so Uninstall is enabled only when the case wrote an old
        // file.
        QFile::remove(board.path("dat", "NET.4"));
        if (!c.old.isEmpty()) board.write("dat/NET.4", crlf(c.old));
        net::zelknetfido d;
        d.show();
        EXPECT_EQ(d.cmdUninstall->isEnabled(), !c.old.isEmpty());
        d.SystemId->setText(c.systemId);
        field(d, "NetDir")->setText(c.netDir);
        field<QCheckBox>(d, "UseAltZmodem")->setChecked(c.alt);
        field<QCheckBox>(d, "PassThru")->setChecked(c.pass);
        d.cmdOk->click();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(board.read("dat/NET.4"), crlf(c.written));
        EXPECT_EQ(field(d, "NetDir")->text(), c.netDirShown);
    }
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

TEST_F(Fido, SettingsReadTheSwitchesAndTheListButtonsNeedAnAddress) {
    // Only a single y, in either case, checks a switch: usealtzmodem=y is checked while
    // passthru=yes is not.
    board.write("dat/NET.4", crlf({"usealtzmodem=y", "passthru=yes", "netdir=C:\\NONE"}));
    net::zelknetfido d;
    d.show();
    EXPECT_TRUE(field<QCheckBox>(d, "UseAltZmodem")->isChecked());
    EXPECT_FALSE(field<QCheckBox>(d, "PassThru")->isChecked());
    // With netdir naming C:\NONE, the field is shown with the base color 192,192,255.
    EXPECT_EQ(field(d, "NetDir")->palette().color(QPalette::Base), QColor(192, 192, 255));
    // The three list buttons follow SystemId: enabled while it has text and disabled again once it
    // is cleared.
    for (QPushButton* b : {d.cmdOurAlias, d.cmdRouting, d.cmdDialList}) EXPECT_FALSE(b->isEnabled());
    QTest::keyClicks(d.SystemId, "1");
    for (QPushButton* b : {d.cmdOurAlias, d.cmdRouting, d.cmdDialList}) EXPECT_TRUE(b->isEnabled());
    d.SystemId->clear();
    EXPECT_FALSE(d.cmdRouting->isEnabled());

    // Opening a list saves what is on screen, kept after Cancel.
    d.SystemId->setText("1:2/3");
    // Opening the dial list saved NET.4 first, and Cancel on the settings afterwards does not undo
    // it. passthru=yes is gone because the box was unchecked, and usealtzmodem is rewritten as Y.
    ModalWait dial("zelknetfidodial", [](QWidget* w) { click(w, "cmdCancel"); });
    d.cmdDialList->click();
    EXPECT_TRUE(dial.seen());
    d.cmdCancel->click();
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:2/3", "netdir=C:\\NONE", "usealtzmodem=Y"}));
}

// Each NETWORKS.LST line starts with a network number and a type. In the first two cases, NET and
// NETLIST files go for 4 and for each listed number, with 07 read as 7. In the third, 2, 9 and 5
// are listed with type 4, yet only NET.4 and NETLIST.4 go.
TEST_F(Fido, UninstallDeletesEveryFidoNetworksFilesButNoOtherTypes) {
    struct Case {
        const char* name;
        QStringList list;
        QStringList gone, kept;
    } cases[] = {
        {"the example", {"4,4,FidoNet,-,1-6,NODELIST,NODEDIFF,0", "7,4,OtherNet,-,21,NONE,NONE,0"},
         {"NET.4", "NETLIST.4", "NET.7", "NETLIST.7"}, {"NET.2", "NET.9", "NET.5"}},
        {"main entry numbered 1, a further one as 07", {"1,4,FidoNet,-,1", "07,4,Other,-,2"},
         {"NET.4", "NETLIST.4", "NET.1", "NET.7", "NETLIST.7"}, {"NET.2", "NET.9", "NET.5"}},
        {"numbers of other types", {"2,4,Two,-,2", "9,4,Nine,-,9", "5,4,Five,-,5", "5,1,Ravel,-"},
         {"NET.4", "NETLIST.4"}, {"NET.2", "NET.9", "NET.5", "NETLIST.5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir dat(board.path("dat"));
        // dat is emptied before each case, so no file can be left over from the case before.
        for (const QString& f : dat.entryList(QDir::Files)) dat.remove(f);
        board.write("dat/NETWORKS.LST", crlf(c.list));
        for (const char* f : {"NET.4", "NETLIST.4", "NET.1", "NET.2", "NET.5", "NETLIST.5", "NET.7", "NETLIST.7", "NET.9"})
            board.write(QStringLiteral("dat/") + f, "systemid=X\r\n");
        net::zelknetfido d;
        d.show();
        ui::Script script;
        // The first answer, No, leaves every file in place; the second, Yes, deletes the files and
        // closes the dialog, and NETWORKS.LST stays byte for byte.
        script.answer(ui::Answer::No);
        d.cmdUninstall->click();
        EXPECT_TRUE(board.exists("dat/NET.4"));
        script.answer(ui::Answer::Yes);
        d.cmdUninstall->click();
        ASSERT_EQ(script.asked.size(), 2u);
        EXPECT_EQ(script.asked[1].text, net::kUninstallQuestion);
        EXPECT_FALSE(d.isVisible());
        for (const QString& f : c.gone) EXPECT_FALSE(board.exists("dat/" + f)) << f.toStdString();
        for (const QString& f : c.kept) EXPECT_TRUE(board.exists("dat/" + f)) << f.toStdString();
        EXPECT_EQ(board.read("dat/NETWORKS.LST"), crlf(c.list));
    }
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// ---- AKAs ------------------------------------------------------------------------

TEST(FidoAkaSlots, ReadAndJoin) {
    // Splits on runs of blanks and always returns exactly 100 slots, with the unused ones empty.
    const QStringList s = net::akaSlots("  1:1/1   2:2/2 ");
    ASSERT_EQ(s.size(), 100);
    EXPECT_EQ(s.mid(0, 3), (QStringList{"1:1/1", "2:2/2", ""}));
    // Joining trims each slot, drops the empty ones and keeps the "-" placeholder, with single
    // blanks between.
    EXPECT_EQ(net::joinAkas({"1:1/1", "", " 3:3/3 ", "-", ""}), "1:1/1 3:3/3 -");
    QStringList many;
    for (int i = 1; i <= 102; ++i) many << QString::number(i);
    // With 102 numbers, the 100th slot takes everything left, rejoined with single blanks even
    // though the input used double ones; joining all the slots gives back the single-spaced list.
    const QStringList big = net::akaSlots(many.join("  "));
    EXPECT_EQ(big[98], "99");
    EXPECT_EQ(big[99], "100 101 102");  // the 100th slot takes the rest
    EXPECT_EQ(net::joinAkas(big), many.join(' '));
}

// "-3" and "5-" give a single zone; "6-2" keeps low 6 and high 2 and holds nothing; "2x" takes its
// leading number; "2.5" gives 2 and "3.5" gives 4, so halves round to even; an empty field gives 0
// to 0.
TEST(FidoAkaSlots, ZoneFields) {
    struct Case {
        const char* field;
        double low, high;
    } cases[] = {
        {"2", 2, 2},      {"1-6", 1, 6}, {"-3", 3, 3},   {"5-", 5, 5},         {"6-2", 6, 2},
        {"", 0, 0},       {"2x", 2, 2},  {"2.5", 2, 2},  {"3.5", 4, 4},        {"70000", 70000, 70000},
        {"1-99999", 1, 99999},
    };
    for (const Case& c : cases) {
        const net::ZoneRange r = net::zoneRange(c.field);
        EXPECT_EQ(r.low, c.low) << c.field;
        EXPECT_EQ(r.high, c.high) << c.field;
    }
    EXPECT_FALSE(net::zoneRange("6-2").holds(4));
    // Without a colon, the leading number 250 is taken as the zone.
    EXPECT_EQ(net::akaZone("250/1"), 250);
    EXPECT_EQ(net::akaZone("21:1/100"), 21);
    // Numbers far beyond 16 bits, or too big for any number, end nowhere worse
    // than in no match.
    EXPECT_FALSE(net::zoneRange("1e400").holds(1));
    EXPECT_TRUE(net::zoneRange("99999999999999999999").holds(99999999999999999999.0));
}

TEST_F(Fido, ClosingTheAkaListWritesTheZoneFiles) {
    struct Case {
        const char* name;
        QString ouralias;
        QStringList list;
        // Every listed file is first written with systemid=SPRIG, so a rewrite or a delete is
        // visible afterwards. In the first case, NET.7 (zones 1 to 6, listed first) takes 1:100/1,
        // and NET.8 is deleted even though 2:200/2 lies in its zone 2. In the fifth, NET.2, NET.9
        // and NET.7 keep SPRIG.
        QList<QPair<const char*, const char*>> files;  // file, systemid ("" deleted)
    } cases[] = {
        {"the example: network 7 comes first", "1:100/1 2:200/2",
         {"4,4,FidoNet,-,1-6,NODELIST,NONE,0", "7,4,Seven,-,1-6,NONE,NONE,0", "8,4,Eight,-,2,NONE,NONE,0"},
         {{"NET.7", "1:100/1"}, {"NET.8", ""}}},
        {"the lowest slot wins", "2:1/1 2:9/9", {"12,4,Two,-,2"}, {{"NET.12", "2:1/1"}}},
        {"placeholders and uncovered zones", "- 3:1/1 -", {"5,4,Five,-,5-", "6,4,Three,-,-3"},
         {{"NET.5", ""}, {"NET.6", "3:1/1"}}},
        {"huge zones", "70000:1/1 1:1/1", {"10,4,Big,-,70000", "11,4,Huge,-,1e400", "13,4,Wide,-,1-99999999999"},
         {{"NET.10", "70000:1/1"}, {"NET.11", ""}, {"NET.13", "1:1/1"}}},
        {"files of other types stay", "2:1/1 9:1/1 7:1/1", {"2,4,Two,-,2", "9,4,Nine,-,9", "7,1,Ravel,-", "7,4,Seven,-,7"},
         {{"NET.2", "SPRIG"}, {"NET.9", "SPRIG"}, {"NET.7", "SPRIG"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir dat(board.path("dat"));
        for (const QString& f : dat.entryList(QDir::Files)) dat.remove(f);
        const QByteArray net4 = crlf({"systemid=1:1/1", "route=1:1/1 *", "ouralias=" + c.ouralias});
        board.write("dat/NET.4", net4);
        board.write("dat/NETWORKS.LST", crlf(c.list));
        for (const auto& f : c.files) board.write(QStringLiteral("dat/") + f.first, "systemid=SPRIG\r\n");
        auto form = net::makeAkaList();
        form->show();
        form->findChild<QPushButton*>("cmdCancel")->click();
        EXPECT_FALSE(form->isVisible());
        for (const auto& f : c.files) {
            if (*f.second)
                EXPECT_EQ(board.read(QStringLiteral("dat/") + f.first), "systemid=" + QByteArray(f.second) + "\r\n")
                    << f.first;
            else
                EXPECT_FALSE(board.exists(QStringLiteral("dat/") + f.first)) << f.first;
        }
        // NET.4 keeps its lines; the placeholders are gone.
        QString kept = c.ouralias;
        // Removes each standalone "-" together with the blank before it; for example, "- 3:1/1 -"
        // becomes " 3:1/1", which is then trimmed to "3:1/1".
        kept.remove(QRegularExpression("(^| )-(?= |$)"));
        EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "route=1:1/1 *", "ouralias=" + kept.trimmed()}));
    }
    EXPECT_TRUE(board.errorLogLines().isEmpty());
    qint16 flag = 0;
    board.write("dat/NETWORKS.LST", crlf({"4,4,FidoNet,-,1", "7,4,Seven,-,1-6", "8,4,Eight,-,2"}));
    board.write("dat/NET.4", crlf({"ouralias=1:100/1 2:200/2"}));
    QString error;
    // The same closing step, run without the form, is read back through GetNetEntry.
    ASSERT_TRUE(net::closeAkaList(error));
    EXPECT_EQ(GetNetEntry(7, "SYSTEMID", flag), "1:100/1");
    EXPECT_EQ(GetNetEntry(8, "SYSTEMID", flag), "");
}

// Insert writes a "-" placeholder and saves NET.4 at once; AKA rows pad their number to three
// columns even with a single row.
TEST_F(Fido, AkaListInsertEditDelete) {
    board.write("dat/NET.4", crlf({"systemid=1:1/1", "ouralias="}));
    auto form = net::makeAkaList();
    form->show();
    EXPECT_EQ(child<QWidget>(form.get(), "fraAka")->property("title").toString(), "Aliases (0)");
    EXPECT_FALSE(child(form.get(), "cmdEdit")->isEnabled());
    click(form.get(), "cmdInsert");
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "ouralias=-"}));
    EXPECT_EQ(rowsOf(*form), QStringList{"  1: -"});
    {
        ModalWait edit("zelknetfidoakaedit", [](QWidget* d) {
            EXPECT_EQ(child<QWidget>(d, "fraAlias")->property("title").toString(), "FIDOnet Alias Configuration 1");
            auto* alias = child<QLineEdit>(d, "Alias");
            EXPECT_EQ(alias->text(), "");
            QTest::keyClicks(alias, "1:2/3 4");  // the blank is not taken
            EXPECT_EQ(alias->text(), "1:2/34");
            // Text set directly skips the key filter; the trailing blank is trimmed when saved.
            alias->setText("1:234/5 ");
            click(d, "cmdOk");
        });
        click(form.get(), "cmdEdit");
        EXPECT_TRUE(edit.seen());
    }
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "ouralias=1:234/5"}));
    {
        ModalWait edit("zelknetfidoakaedit", [](QWidget* d) {
            // "1:2/3 4", set past the key filter, is refused on OK with one question, and the edit
            // dialog stays open until Cancel.
            child<QLineEdit>(d, "Alias")->setText("1:2/3 4");
            ui::Script script;
            click(d, "cmdOk");
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_TRUE(d->isVisible());
            click(d, "cmdCancel");
        });
        click(form.get(), "cmdEdit");
        EXPECT_TRUE(edit.seen());
    }
    // The file is reloaded with ouralias first; deleting the middle alias saves systemid first,
    // with 3:3/3 moving up to slot 2.
    board.write("dat/NET.4", crlf({"ouralias=1:1/1 2:2/2 3:3/3", "systemid=1:1/1"}));
    form->reload();
    form->list()->setCurrentRow(1);
    click(form.get(), "cmdDelete");
    EXPECT_EQ(rowsOf(*form), (QStringList{"  1: 1:1/1", "  2: 3:3/3"}));
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "ouralias=1:1/1 3:3/3"}));
}

// ---- Routes ------------------------------------------------------------------------

TEST_F(Fido, RoutesByteForByte) {
    // The original ROUTE line keeps its spelling and spacing in the file, while its row shows
    // single blanks. Once saved, route lines follow every other line, so remote=x moves ahead of
    // them.
    board.write("dat/NET.4", crlf({"systemid=1:1/1", "ROUTE = 1:1/1   2:*/*", "remote=x"}));
    auto form = forms::makeListForm(net::routingEditor());
    form->show();
    EXPECT_EQ(rowsOf(*form), QStringList{"1: 1:1/1 2:*/*"});
    click(form.get(), "cmdInsert");
    EXPECT_EQ(board.read("dat/NET.4"),
              crlf({"systemid=1:1/1", "remote=x", "ROUTE = 1:1/1   2:*/*", "route="}));
    EXPECT_EQ(rowsOf(*form), (QStringList{"1: 1:1/1 2:*/*", "2:  "}));
    EXPECT_EQ(form->selectedRow(), 1);
    struct Edit {
        const char* via;
        const char* destination;
        const char* line;
    } edits[] = {
        {"", "", "route=0:0/0 "},
        {"1:234/5", "1:*/*", "route=1:234/5 1:*/*"},
        {" 1:2/3 ", "1:* /*", "route=1:2/3 1:*_/*"},
    };
    for (const Edit& e : edits) {
        form->list()->setCurrentRow(1);
        ModalWait edit("zelknetfidoroutingedit", [&e](QWidget* d) {
            EXPECT_EQ(child<QWidget>(d, "fraRouting")->property("title").toString(), "Netmail Routing 2 / 2");
            child<QLineEdit>(d, "SystemId")->clear();
            QTest::keyClicks(child<QLineEdit>(d, "SystemId"), e.via);
            child<QLineEdit>(d, "Destination")->clear();
            QTest::keyClicks(child<QLineEdit>(d, "Destination"), e.destination);
            click(d, "cmdOk");
        });
        click(form.get(), "cmdEdit");
        EXPECT_TRUE(edit.seen());
        EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "remote=x", "ROUTE = 1:1/1   2:*/*", e.line}));
    }
    form->list()->setCurrentRow(1);
    // Moving up swaps the two lines in the file, and the ROUTE line still keeps its own spelling.
    click(form.get(), "cmdMoveUp");
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "remote=x", "route=1:2/3 1:*_/*", "ROUTE = 1:1/1   2:*/*"}));
    EXPECT_EQ(form->selectedRow(), 0);
    // Moving up from row 0 changes nothing; the two deletes then leave an empty list with no
    // selection and a count of 0 in the title.
    click(form.get(), "cmdMoveUp");  // the first does not move
    click(form.get(), "cmdDelete");
    click(form.get(), "cmdDelete");
    EXPECT_EQ(form->list()->count(), 0);
    EXPECT_EQ(form->selectedRow(), -1);
    EXPECT_EQ(child<QWidget>(form.get(), "fraRouting")->property("title").toString(), "Netmail Routing (0)");
}

// The list shows at most 256 of the 260 routes and disables Insert at that count. Deleting row 0
// removes only the first route line, and the lines not shown stay in the file, so the list refills
// to 256. With this many rows, the row number is padded to three columns.
TEST_F(Fido, TwoHundredSixtyRoutesAreAllKept) {
    QStringList lines{"systemid=1:1/1"};
    for (int i = 1; i <= 260; ++i) lines << QString("route=1:1/%1 %1:*/*").arg(i);
    board.write("dat/NET.4", crlf(lines));
    auto form = forms::makeListForm(net::routingEditor());
    form->show();
    EXPECT_EQ(form->list()->count(), 256);
    EXPECT_EQ(form->list()->item(0)->text(), "  1: 1:1/1 1:*/*");
    EXPECT_FALSE(child(form.get(), "cmdInsert")->isEnabled());
    form->list()->setCurrentRow(0);
    click(form.get(), "cmdDelete");
    QStringList expected = lines;
    expected.removeAt(1);
    EXPECT_EQ(board.read("dat/NET.4"), crlf(expected));
    EXPECT_EQ(form->list()->count(), 256);
    EXPECT_FALSE(child(form.get(), "cmdInsert")->isEnabled());
}

// ---- Dial list --------------------------------------------------------------------

TEST(FidoDialList, StorageNumbers) {
    // The storage number is the fourth field. The next one is the smallest positive number not in
    // use: {1,2,4} gives 3, {2} gives 1, and text, "*", 0 and negative numbers are ignored. "1X"
    // counts as 1 and "2.5" as 2, so that case gives 3.
    const auto line = [](const char* storage) { return QString("remote=1:1/1 1- YY %1 * * * * * * *").arg(storage); };
    struct Case {
        QStringList storages;
        qint64 next;
    } cases[] = {
        {{}, 1},
        {{"000001", "000002", "000004"}, 3},
        {{"000002"}, 1},
        {{"ABC", "*", "0", "-3"}, 1},
        {{"1X", "2.5"}, 3},  // a leading number counts; halves to even
    };
    for (const Case& c : cases) {
        QStringList lines;
        for (const QString& s : c.storages) lines << line(s.toLatin1().constData());
        EXPECT_EQ(net::nextStorageNumber(lines), c.next) << c.storages.join(',').toStdString();
    }
    QStringList hundred;
    for (int i = 1; i <= 100; ++i) hundred << line(QByteArray::number(i).constData());
    EXPECT_EQ(net::nextStorageNumber(hundred), 101);  // no packet directory is shared
    // A new line gets its storage number padded to six digits, a 0:0/0 address and the fixed
    // default flags.
    EXPECT_EQ(net::newDialLine(101), "remote=0:0/0 1- YYNNNNNN 000101 * * * * * * *");
    // The eleventh field takes everything left, joined with single blanks.
    EXPECT_EQ(net::dialFields("remote= a b c d e f g h i j k l  m")[10], "k l m");
}

TEST_F(Fido, DialListInsertAndEditByteForByte) {
    board.write("dat/NET.4", crlf({"systemid=1:1/1"}));
    auto form = forms::makeListForm(net::dialEditor());
    form->show();
    click(form.get(), "cmdInsert");
    // Insert saves NET.4 at once and adds the new line at the end of the file.
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "remote=0:0/0 1- YYNNNNNN 000001 * * * * * * *"}));
    EXPECT_EQ(rowsOf(*form), QStringList{"1: 0:0/0        1-"});
    click(form.get(), "cmdInsert");
    form->list()->setCurrentRow(0);
    click(form.get(), "cmdDelete");
    click(form.get(), "cmdInsert");
    // Deleting 000001 frees it, so the third Insert reuses 000001 and appends it after 000002.
    EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "remote=0:0/0 1- YYNNNNNN 000002 * * * * * * *",
                                             "remote=0:0/0 1- YYNNNNNN 000001 * * * * * * *"}));

    // before is the line under test, act is run inside the edit dialog, and after is the line
    // saved by OK.
    struct Edit {
        const char* name;
        QString before;
        std::function<void(net::zelknetfidodialedit*)> act;
        QString after;
    } edits[] = {
        {"unchanged: flags 7 and 8 stay", "remote=0:0/0 1- YYNNNNNN 000001 * * * * * * *",
         [](net::zelknetfidodialedit* d) {
             EXPECT_TRUE(field<QCheckBox>(*d, "FidoEmsi")->isChecked());
             EXPECT_TRUE(field<QCheckBox>(*d, "FidoYoohoo")->isChecked());
             EXPECT_FALSE(field<QCheckBox>(*d, "FidoDefaultEcho")->isChecked());
             EXPECT_EQ(field<QComboBox>(*d, "FidoAutodial")->currentText(), "Disabled");
             EXPECT_EQ(field<QComboBox>(*d, "FidoCompression")->currentText(), "Disabled");
             EXPECT_EQ(field(*d, "FidoSession")->text(), "");
         },
         "remote=0:0/0 1- YYNNNNNN 000001 * * * * * * *"},
        {"typed values", "remote=0:0/0 1- YYNNNNNN 000001 * * * * * * *",
         [](net::zelknetfidodialedit* d) {
             field(*d, "FidoAddress")->clear();
             QTest::keyClicks(field(*d, "FidoAddress"), "1:234/56");
             field(*d, "FidoPhone")->clear();
             QTest::keyClicks(field(*d, "FidoPhone"), "bbs.example.org");
             QTest::keyClicks(field(*d, "FidoSession"), "secret");
             QTest::keyClicks(field(*d, "FidoAka"), "1:2/3  2:3/4");
             field<QComboBox>(*d, "FidoAutodial")->setCurrentIndex(2);
             field<QComboBox>(*d, "FidoCompression")->setCurrentIndex(2);
             field<QCheckBox>(*d, "FidoDefaultEcho")->setChecked(true);
             field(*d, "FidoStorage")->clear();
         },
         "remote=1:234/56 BBS.EXAMPLE.ORG YYYNNDNN * SECRET 1:2/3,2:3/4 * 2 * * *"},
        {"empties", "remote=1:1/1 555 YY 000003 A B C 1 D E F",
         [](net::zelknetfidodialedit* d) {
             EXPECT_EQ(field<QComboBox>(*d, "FidoAutodial")->currentIndex(), -1);
             EXPECT_EQ(field<QComboBox>(*d, "FidoCompression")->currentText(), "ZIP");
             for (QLineEdit* b : {field(*d, "FidoAddress"), field(*d, "FidoPhone"), field(*d, "FidoStorage"),
                                  field(*d, "FidoSession"), field(*d, "FidoAka"), field(*d, "FidoEmsiAka"),
                                  field(*d, "FidoPacket"), field(*d, "FidoAreafix"), field(*d, "FidoAllfix")})
                 b->clear();
         },
         "remote=0:0/0 1- YYNNN * * * * 1 * * *"},
        {"lower-case h, unknown letters and methods kept", "remote=1:1/1 555 yynnnh 1 * 1:2/3,2:3/4 * 7 * * *",
         [](net::zelknetfidodialedit* d) {
             EXPECT_EQ(field<QComboBox>(*d, "FidoAutodial")->currentText(), "Hourly/Local");
             EXPECT_EQ(field(*d, "FidoAka")->text(), "1:2/3,2:3/4");
             EXPECT_EQ(field<QComboBox>(*d, "FidoCompression")->currentIndex(), -1);
         },
         "remote=1:1/1 555 YYNNNH 1 * 1:2/3,2:3/4 * 7 * * *"},
        {"an unknown sixth letter stays", "remote=1:1/1 555 YNYNNXQZ 1", [](net::zelknetfidodialedit*) {},
         "remote=1:1/1 555 YNYNNXQZ 1 * * * * * * *"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        // The line under test always sits behind a fixed first remote line, so it is row 1 and the
        // title reads "2 / 2".
        board.write("dat/NET.4", crlf({"systemid=1:1/1", "remote=9:9/9 1- NN 000009", e.before}));
        form->reload();
        form->list()->setCurrentRow(1);
        ModalWait edit("zelknetfidodialedit", [&e](QWidget* w) {
            EXPECT_EQ(child<QWidget>(w, "fraDial")->property("title").toString(), "Remote Entry 2 / 2");
            e.act(static_cast<net::zelknetfidodialedit*>(w));
            click(w, "cmdOk");
        });
        click(form.get(), "cmdEdit");
        EXPECT_TRUE(edit.seen());
        EXPECT_EQ(board.read("dat/NET.4"), crlf({"systemid=1:1/1", "remote=9:9/9 1- NN 000009", e.after}));
    }
    board.write("dat/NET.4", crlf({"remote=1:234/5678.9012 1-"}));
    form->reload();
    // The row shows the address cut to 1:234/5678.9, while the file keeps the full address.
    EXPECT_EQ(rowsOf(*form), QStringList{"1: 1:234/5678.9 1-"});
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// ---- From the menu ------------------------------------------------------------------

TEST_F(Fido, HeadlessFromTheMenuThenCompileAndNodelist) {
    // The third database task is replaced by a recorder that notes whether DialogOpen was set when
    // the compile ran; a single "compile" means it ran after the dialog had closed.
    QStringList compiles;
    settings::setDatabaseTasks({{}, {}, [&compiles] {
                                    compiles << (DialogOpen ? "compile inside" : "compile");
                                    return Written::from(true);
                                }});
    // Network 7 covers zone 21, so the alias 21:1/100 entered below is written into NET.7 when the
    // AKA list closes.
    board.write("dat/NETWORKS.LST", crlf({"4,4,FidoNet,-,1-6,NODELIST,NONE,0", "7,4,OtherNet,-,21,NONE,NONE,0"}));
    const QString fido = board.root() + "/FIDO";
    QDir().mkpath(fido);
    QMainWindow w;
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
    QAction* a = menu.action(QStringLiteral("mnuSettingsZkconfigNetworkFido"));
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    bool openInside = false;
    ModalWait wait("zelknetfido", [&](QWidget* d) {
        openInside = DialogOpen;
        child<QLineEdit>(d, "SystemId")->setText("1:234/5");
        child<QLineEdit>(d, "NetDir")->setText(fido);
        ModalWait akas("zelknetfidoaka", [](QWidget* l) {
            click(l, "cmdInsert");
            ModalWait edit("zelknetfidoakaedit", [](QWidget* e) {
                child<QLineEdit>(e, "Alias")->setText("21:1/100");
                click(e, "cmdOk");
            });
            click(l, "cmdEdit");
            click(l, "cmdCancel");
        });
        click(d, "cmdOurAlias");
        EXPECT_TRUE(akas.seen());
        click(d, "cmdOk");
    });
    a->trigger();
    EXPECT_TRUE(wait.seen());
    EXPECT_TRUE(openInside);
    EXPECT_FALSE(DialogOpen);
    EXPECT_EQ(compiles, QStringList{"compile"});
    // The network directory is saved upper-cased.
    EXPECT_EQ(board.read("dat/NET.4"),
              crlf({"systemid=1:234/5", "netdir=" + fido.toUpper(), "ouralias=21:1/100"}));
    EXPECT_EQ(board.read("dat/NET.7"), "systemid=21:1/100\r\n");

    {
        // Before any nodelist file exists in the FIDO directory, the compile window lists no
        // network; an empty NODELIST.123 in that directory is enough to make FidoNet (4) appear.
        net::CompileForm before;
        EXPECT_TRUE(before.networks().isEmpty());
    }
    QFile nodelist(fido + "/NODELIST.123");
    ASSERT_TRUE(nodelist.open(QIODevice::WriteOnly));
    nodelist.close();
    net::CompileForm after;
    ASSERT_EQ(after.networks().size(), 1);
    EXPECT_EQ(net::compileRow(after.networks()[0]), "FidoNet (4)");
    EXPECT_TRUE(board.errorLogLines().isEmpty());
    // The database tasks are reset to empty, so the recorder does not carry over to later tests.
    settings::setDatabaseTasks({});
}

}  // namespace
