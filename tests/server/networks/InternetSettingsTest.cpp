// The Internet settings form over NET.9: the packet-size codes, what it
// reads and writes, the Remote Systems hand-over, Uninstall, a failed write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "server/core/ServerGlobals.h"
#include "server/forms/FieldForm.h"
#include "server/networks/InternetSettings.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using dlginput::field;

using nettest::crlf;

TEST(InternetPacketSize, StoredCodesSelectTheseRows) {
    const struct {
        const char* stored;
        int row;
    } cases[] = {
        {"2", 0}, {"4", 2}, {"7", 5},         // the six codes
        {"9", 0}, {"8", 0}, {"1", 0}, {"0", 0}, {"-3", 0}, {"", 0}, {"abc", 0},  // out of range: 64
        {"4.5", 2}, {"5.5", 4},                // a half goes to the even row
        {"1.4", 0}, {"7.6", 5},                // just inside the range stays within the list
        {" 6 ", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(net::packetRowOf(c.stored), c.row) << c.stored;
    for (int row = 0; row < 6; ++row) EXPECT_EQ(net::packetRowOf(net::packetCodeOf(row)), row);
}

TEST(InternetPacketSize, AFileWithoutASizeShowsTheRecommendedOne) {
    net::NetFile f;
    f.exists = true;
    f.lines << *net::parseKeyedLine("systemid=x");
    net::InternetSettings shown;
    shown.packetRow = 0;
    EXPECT_EQ(net::internetSettingsOf(f, shown).packetRow, net::kRecommendedPacketRow);
    f.lines << *net::parseKeyedLine("pss=3") << *net::parseKeyedLine("PSS = 6");
    EXPECT_EQ(net::internetSettingsOf(f, shown).packetRow, 4) << "the later line wins";
}

class InternetSettingsForm : public ::testing::Test {
protected:
    ServerGlobalsGuard globals;
    TempBoard board;
};

// No NET.9: the defaults, Uninstall off; OK writes the six lines.
TEST_F(InternetSettingsForm, WithoutTheFileShowsDefaultsAndOkWritesSixLines) {
    net::zelknetinet d;
    d.show();
    EXPECT_EQ(d.SystemId->text(), "");
    EXPECT_EQ(field<QComboBox>(d, "Pss")->currentText(), "2048");
    EXPECT_FALSE(field<QCheckBox>(d, "AllowRefeed")->isChecked());
    EXPECT_FALSE(field<QCheckBox>(d, "StripHdrs")->isChecked());
    EXPECT_FALSE(d.cmdUninstall->isEnabled());
    EXPECT_FALSE(d.cmdEditRemote->isEnabled());
    EXPECT_TRUE(board.exists("dat/NETWORKS.LST")) << "created empty";
    QTest::keyClicks(d.SystemId, "b");
    EXPECT_TRUE(d.cmdEditRemote->isEnabled());
    d.SystemId->clear();
    EXPECT_FALSE(d.cmdEditRemote->isEnabled());
    d.cmdOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(board.read("dat/NET.9"),
              crlf({"systemid=", "netdir=", "pss=7", "allowrefeed=N", "striphdrs=N", "suffix="}));
}

// What the form reads, and the file it writes back: its six keys first,
// then the remote lines in their order; lines without "=" go.
TEST_F(InternetSettingsForm, ReadsTheKeysAndRewritesThemBeforeTheRemoteLines) {
    board.write("dat/NET.9", crlf({"remote=one - - - - - - ME NNXXXXXX", "SYSTEMID = my_site", "no equals sign",
                                   "ALLOWREFEED=y", "striphdrs=yes", "pss=4", "handkey=kept",
                                   "  remote=two - - - - - - ME NNXXXXXX  ", "netdir=c:\\spool", "suffix=sfx"}));
    net::zelknetinet d;
    d.show();
    EXPECT_EQ(d.SystemId->text(), "my_site");
    EXPECT_EQ(field(d, "NetDir")->text(), "c:\\spool");
    EXPECT_EQ(field<QComboBox>(d, "Pss")->currentText(), "256");
    EXPECT_TRUE(field<QCheckBox>(d, "AllowRefeed")->isChecked());
    EXPECT_FALSE(field<QCheckBox>(d, "StripHdrs")->isChecked()) << "only y ticks the box";
    EXPECT_EQ(field(d, "Suffix")->text(), "sfx");
    EXPECT_TRUE(d.cmdUninstall->isEnabled());
    d.SystemId->setText(" my new site ");
    field(d, "NetDir")->setText("c:\\new spool\\\\ ");
    field<QComboBox>(d, "Pss")->setCurrentIndex(0);
    d.cmdOk->click();
    EXPECT_EQ(field(d, "NetDir")->text(), "c:\\new spool") << "the box shows what was saved";
    EXPECT_EQ(board.read("dat/NET.9"),
              crlf({"systemid=my_new_site", "netdir=C:\\NEW SPOOL", "pss=2", "allowrefeed=Y", "striphdrs=N",
                    "suffix=sfx", "remote=one - - - - - - ME NNXXXXXX", "handkey=kept",
                    "remote=two - - - - - - ME NNXXXXXX"}));
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// Remote Systems saves first, hands the trimmed system name to the list and
// leaves RecordNumber and DialogParameter as they were; Cancel afterwards
// keeps what was saved.
TEST_F(InternetSettingsForm, RemoteSystemsSavesFirstAndKeepsTheHandOverValues) {
    RecordNumber = 7;
    DialogParameter = "caller";
    net::zelknetinet d;
    d.show();
    d.SystemId->setText(" my site ");
    QString inside;
    qint16 recordAfterEdit = 0;
    QString parameterAfterEdit;
    ModalWait list("zelknetinetremote", [&](QWidget* w) {
        inside = DialogParameter;
        w->findChild<QPushButton*>("cmdInsert")->click();
        ModalWait edit("zelknetinetremoteedit", [](QWidget* e) {
            EXPECT_EQ(RecordNumber, 1);
            EXPECT_EQ(e->findChild<QLineEdit*>("KnowsAs")->text(), "my_site");
            e->findChild<QPushButton*>("cmdOk")->click();
        });
        w->findChild<QPushButton*>("cmdEdit")->click();
        EXPECT_TRUE(edit.seen());
        recordAfterEdit = RecordNumber;
        parameterAfterEdit = DialogParameter;
        w->findChild<QPushButton*>("cmdCancel")->click();
    });
    d.cmdEditRemote->click();
    ASSERT_TRUE(list.seen());
    EXPECT_EQ(inside, "my site");
    EXPECT_EQ(recordAfterEdit, 7);
    EXPECT_EQ(parameterAfterEdit, "my site");
    EXPECT_EQ(RecordNumber, 7);
    EXPECT_EQ(DialogParameter, "caller");
    EXPECT_TRUE(d.cmdUninstall->isEnabled());
    d.SystemId->setText("changed");
    d.cmdCancel->click();
    EXPECT_EQ(board.read("dat/NET.9"),
              crlf({"systemid=my_site", "netdir=", "pss=7", "allowrefeed=N", "striphdrs=N", "suffix=",
                    "remote=- - - - - - - my_site NNXXXXXX "}));
}

TEST_F(InternetSettingsForm, UninstallDeletesNet9OnlyOnYes) {
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        board.write("dat/NET.9", "systemid=x\r\nremote=a\r\n");
        board.write("dat/NET.2", "systemid=y\r\n");
        net::zelknetinet d;
        d.show();
        ui::Script script;
        script.answer(answer);
        d.cmdUninstall->click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].text, net::kUninstallQuestion);
        const bool yes = answer == ui::Answer::Yes;
        EXPECT_EQ(board.exists("dat/NET.9"), !yes);
        EXPECT_EQ(d.isVisible(), !yes);
        EXPECT_TRUE(board.exists("dat/NET.2"));
    }
}

// NET.9 is a link to a file whose name leaves no room for the temporary
// file beside it: the write fails, is reported and logged, the old file
// stays and the form stays open; Remote Systems then opens no list.
TEST_F(InternetSettingsForm, AFailedWriteIsReportedAndLeavesTheFileWhole) {
    const QString longName = QString(250, 'n');
    board.write("long/" + longName, "systemid=OLD\r\n");
    ASSERT_TRUE(QFile::link(board.path("long", longName), board.path("dat", "NET.9")));
    net::zelknetinet d;
    d.show();
    d.SystemId->setText("NEW");
    for (QPushButton* b : {d.cmdOk, d.cmdEditRemote}) {
        ui::Script script;
        b->click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_TRUE(d.isVisible());
    }
    EXPECT_EQ(board.read("dat/NET.9"), "systemid=OLD\r\n");
    ASSERT_EQ(board.errorLogLines().size(), 2);
    EXPECT_TRUE(board.errorLogLines()[0].contains("zelknetinet"));
}

// A NET.9 that cannot be read: one error box, the form closes as soon as it
// is shown, and nothing is written in the file's place.
TEST_F(InternetSettingsForm, AnUnreadableFileClosesTheFormWithoutWriting) {
    QDir().mkpath(board.path("dat", "NET.9"));  // a folder in the file's place
    ui::Script script;
    net::zelknetinet d;
    d.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 30000));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(QFileInfo(board.path("dat", "NET.9")).isDir());
}

}  // namespace
