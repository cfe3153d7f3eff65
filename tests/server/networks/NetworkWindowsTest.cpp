// The network windows headless: each opened from its menu entry on a board,
// one edit, the exact files after it; the network dialog's refusals; the
// uninstall question; a list write that fails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "server/console/SettingsMenu.h"
#include "server/console/ToolsMenu.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/NetworkWindows.h"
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

// Selects a row of the window's list and edits it in `edit`, then closes the
// list window.
std::function<void(QWidget*)> editRow(const char* list, int row, const char* dialog,
                                      std::function<void(QWidget*)> edit) {
    // The lambda captures the names and the edit by value, because it runs later, once the list
    // window has shown.
    return [=](QWidget* w) {
        child<QListWidget>(w, list)->setCurrentRow(row);
        // The wait is set up before the click, since the edit dialog shows while the click is
        // still running.
        ModalWait inner(QLatin1String(dialog), edit);
        click(w, "cmdEdit");
        EXPECT_TRUE(inner.seen()) << dialog;
        // Cancel closes the list window, so openFromEntry can check that DialogOpen is cleared
        // afterwards.
        click(w, "cmdCancel");
    };
}

// The box is cleared first, then typed into key by key, so it gets the same key events as when a
// sysop types.
void typeInto(QWidget* w, const char* box, const QString& text) {
    auto* e = child<QLineEdit>(w, box);
    e->clear();
    QTest::keyClicks(e, text);
}

class NetworkWindows : public nettest::NetBoard {
protected:

    // Empties the data directory between cases.
    void clearDat() {
        // Only files are removed, so the long and long2 directories of other cases are kept.
        QDir dat(board.path("dat"));
        for (const QString& f : dat.entryList(QDir::Files)) dat.remove(f);
    }
};

// Network editor: row 0 (network 7) is renamed and made FIDOnet, and its nodelist, typed in lower
// case, is saved upper case. Twit list: an insert adds NEW TWIT. The Sprigcast and QWK forms write
// only their NET file and run the link compile once.
TEST_F(NetworkWindows, EachOpensFromItsMenuEntryAndLeavesTheseFiles) {
    const QByteArray qwkList = crlf({"7,5,Seven,-", "100,1,Ravel,-", "12,5,Twelve,-", "9,3,Inet,-"});
    struct Case {
        const char* entry;
        bool settingsMenu;
        const char* window;
        std::function<void(QWidget*)> act;
        const char* file;
        QByteArray bytes;
        bool compiled;
    };
    const Case cases[] = {
        {"mnuToolsNetworkEdit", false, "zelkneteditor",
         editRow("lstNetworks", 0, "zelkneteditoredit",
                 [](QWidget* d) {
                     typeInto(d, "NetName", "Renamed");
                     // Index 3 of the type box is type 4, as the written line shows.
                     child<QComboBox>(d, "NetType")->setCurrentIndex(3);  // FIDOnet
                     typeInto(d, "NetZone", "1-3");
                     typeInto(d, "NetNodelist", "nodelist");
                     click(d, "cmdOk");
                 }),
         "dat/NETWORKS.LST", crlf({"7,4,Renamed,-,1-3,NODELIST,NONE,0", "100,1,Ravel,-", "12,5,Twelve,-", "9,3,Inet,-"}),
         false},
        {"mnuToolsNetworkInetTwit", false, "zelkinettwit",
         [](QWidget* w) {
             click(w, "cmdInsert");
             click(w, "cmdCancel");
         },
         "dat/TWIT.LST", crlf({"NEW TWIT"}), false},
        {"mnuSettingsZkconfigNetworkSprig", true, "zelknetsprig",
         [](QWidget* d) {
             typeInto(d, "SystemId", " abc ");
             click(d, "cmdOk");
         },
         "dat/NET.2", "systemid=ABC\r\n", true},
        {"mnuSettingsZkconfigNetworkQwk", true, "zelknetqwk",
         editRow("lstQwk", 1, "zelknetqwkedit",
                 [](QWidget* d) {
                     // Row 1 of the QWK list is network 12, and the frame title names it.
                     EXPECT_EQ(child<QWidget>(d, "fraQwk")->property("title").toString(), "QWK Configuration (Twelve)");
                     typeInto(d, "SystemId", "my bb");
                     click(d, "cmdOk");
                 }),
         "dat/NET.12", "systemid=MY_BB\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Each case starts from the same list with no NET files, so files from an earlier case
        // cannot decide this one.
        clearDat();
        TempBoard& b = board;
        b.write("dat/NETWORKS.LST", qwkList);
        compiles.clear();
        // A new window and menu for each case, built only after the board has been set up.
        nettest::MenuWindow w(c.settingsMenu);
        QAction* a = w.entry(c.entry);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        nettest::openFromEntry(a, c.window, c.act);
        EXPECT_EQ(b.read(c.file), c.bytes);
        // "compile" and not "compile inside": the compile is noted only after the window has
        // closed, and only for the two settings forms.
        EXPECT_EQ(compiles, c.compiled ? QStringList{"compile"} : QStringList{});
        // Only the network editor may change the list; the other windows must leave it byte for
        // byte.
        if (QString(c.file) != "dat/NETWORKS.LST") {
            EXPECT_EQ(b.read("dat/NETWORKS.LST"), qwkList);
        }
        // Network 7 is never touched: the QWK edit went to row 1, which is 12.
        EXPECT_FALSE(b.exists("dat/NET.7"));
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

// The network dialog refuses what would break the list or another form's
// settings file, and saves once the sysop has put it right.
TEST_F(NetworkWindows, NetworkDialogRefusesBadNumbersAndNames) {
    // Row 2, New Network, is the one each case edits.
    board.write("dat/NETWORKS.LST", crlf({"3,1,Ravel,-", "0,1,New Network,-"}));
    struct Case {
        const char* number;
        const char* name;
        int typeRow;
        std::vector<ui::Answer> answers;
        const char* asked;  // start of the box shown; "" for none
        bool saved;
    };
    const Case cases[] = {
        {"", "Net", 0, {}, "Please enter a network number.", false},
        {"0", "Net", 0, {}, "The network number may not be 0.", false},
        {"1.5", "Net", 0, {}, "The network number must be a whole number.", false},
        {"03", "Net", 0, {}, "Network number 3 is already used", false},
        {"5", "Net, Two", 0, {}, "A network name may not contain a comma.", false},
        {"4", "Net", 0, {ui::Answer::No}, "NET.4 is always the settings file of the FIDOnet network.", false},
        {"4", "Net", 0, {ui::Answer::Yes}, "NET.4 is always the settings file of the FIDOnet network.", true},
        {"9", "Net", 2, {}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " " + c.name);
        // Rewritten for each case, since a saved case replaces row 2.
        board.write("dat/NETWORKS.LST", crlf({"3,1,Ravel,-", "0,1,New Network,-"}));
        // RecordNumber is 1-based: 2 opens the second line, as the frame title shows.
        RecordNumber = 2;
        net::zelkneteditoredit d;
        d.show();
        EXPECT_EQ(d.findChild<QWidget*>("fraNetworks")->property("title").toString(), "Network 2 / 2 (New Network)");
        d.NetNo->setText(c.number);
        field(d, "NetName")->setText(c.name);
        d.NetType->setCurrentIndex(c.typeRow);
        // The script takes the questions the dialog asks and answers them in order; a case without
        // answers expects no question.
        ui::Script script;
        for (ui::Answer a : c.answers) script.answer(a);
        d.cmdOk()->click();
        if (*c.asked) {
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_TRUE(script.asked[0].text.startsWith(c.asked)) << script.asked[0].text.toStdString();
        } else {
            EXPECT_TRUE(script.asked.empty());
        }
        // The dialog stays open after a refusal or after No to the warning, and closes once it has
        // saved.
        EXPECT_EQ(d.isVisible(), !c.saved);
        // A saved row keeps the number as typed and gets type 3 from type row 2, otherwise type 1.
        const QString line = QString("%1,%2,Net,-").arg(QString::fromLatin1(c.number)).arg(c.typeRow == 2 ? 3 : 1);
        EXPECT_EQ(board.read("dat/NETWORKS.LST"),
                  crlf({"3,1,Ravel,-", c.saved ? line : QString("0,1,New Network,-")}));
    }
}

// Uninstall through the question: No changes nothing and leaves the form
// open; Yes deletes the network's own file, also when it is already gone.
TEST_F(NetworkWindows, UninstallAsksAndDeletesOnlyThisNetwork) {
    struct Case {
        const char* name;
        bool qwk;
        ui::Answer answer;
        bool goneBefore;
        bool deleted;
    };
    const Case cases[] = {
        {"sprig no", false, ui::Answer::No, false, false},
        {"sprig yes", false, ui::Answer::Yes, false, true},
        {"sprig yes, file gone meanwhile", false, ui::Answer::Yes, true, true},
        {"qwk yes", true, ui::Answer::Yes, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearDat();
        TempBoard& b = board;
        b.write("dat/NETWORKS.LST", crlf({"7,5,Seven,-", "12,5,Twelve,-", "2,2,Sprig,-"}));
        for (const char* f : {"dat/NET.2", "dat/NET.7", "dat/NET.12"}) b.write(f, "systemid=X\r\n");
        // For the QWK form, RecordNumber 2 and DialogParameter 12 agree with the second QWK
        // network, 12; the Sprigcast form always works on NET.2.
        RecordNumber = 2;
        DialogParameter = "12";
        std::unique_ptr<net::SystemIdDialog> d;
        if (c.qwk)
            d = std::make_unique<net::zelknetqwkedit>();
        else
            d = std::make_unique<net::zelknetsprig>();
        d->show();
        ASSERT_TRUE(d->cmdUninstall->isEnabled());
        const char* own = c.qwk ? "dat/NET.12" : "dat/NET.2";
        // Deletes the own file after the form has opened, so Yes finds it already gone; mid(4)
        // strips "dat/".
        if (c.goneBefore) QFile::remove(b.path("dat", QString(own).mid(4)));
        ui::Script script;
        script.answer(c.answer);
        d->cmdUninstall->click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].text, net::kUninstallQuestion);
        EXPECT_EQ(script.asked[0].title, net::kUninstallTitle);
        // Yes is the default button of the uninstall question.
        EXPECT_EQ(script.asked[0].defaultAnswer, ui::Answer::Yes);
        EXPECT_EQ(b.exists(own), !c.deleted);
        // Yes closes the form; No leaves it open with its file kept.
        EXPECT_EQ(d->isVisible(), !c.deleted);
        for (const char* f : {"dat/NET.2", "dat/NET.7", "dat/NET.12"})
            if (QString(f) != own) {
                EXPECT_TRUE(b.exists(f)) << f;
            }
        // A file that is already gone is no error to log.
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

// The QWK dialog for a row whose network has moved on disk edits nothing.
TEST_F(NetworkWindows, QwkDialogForAChangedListWritesNothing) {
    board.write("dat/NETWORKS.LST", crlf({"7,5,Seven,-", "12,5,Twelve,-"}));
    board.write("dat/NET.7", "systemid=SEVEN\r\n");
    RecordNumber = 1;
    // The form looks up the first QWK network, finds 7 instead of 12, and so neither fills in nor
    // offers uninstall.
    DialogParameter = "12";  // the row showed 12; the first QWK network is now 7
    net::zelknetqwkedit d;
    d.show();
    EXPECT_EQ(field(d, "SystemId")->text(), "");
    EXPECT_FALSE(d.cmdUninstall->isEnabled());
    field(d, "SystemId")->setText("NEW");
    // OK still closes the dialog, but writes neither NET.7 nor NET.12.
    d.cmdOk->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(board.read("dat/NET.7"), "systemid=SEVEN\r\n");
    EXPECT_FALSE(board.exists("dat/NET.12"));
}

// A QWK network whose number is no network number is not opened: the
// sysop is told, nothing is read, written or deleted.
TEST_F(NetworkWindows, QwkDialogRefusesANumberNoRecordCanCarry) {
    // Both numbers are too large for 16 bits, one far past the 64-bit range.
    for (const char* number : {"99999999999999999999", "32768"}) {
        SCOPED_TRACE(number);
        clearDat();
        const QByteArray list = crlf({QString::fromLatin1(number) + ",5,Big,-"});
        board.write("dat/NETWORKS.LST", list);
        RecordNumber = 1;
        // The parameter is the number as the list rows would pass it.
        DialogParameter = net::normaliseNetworkNumber(QString::fromLatin1(number));
        ui::Script script;
        net::zelknetqwkedit d;
        // The refusal is asked while the dialog is being built, before it is shown.
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(script.asked[0].text.startsWith("The network Big has the number ")) << script.asked[0].text.toStdString();
        EXPECT_EQ(d.exec(), QDialog::Rejected);
        // Nothing but the list file exists afterwards, so no NET file was made.
        EXPECT_EQ(QDir(board.path("dat")).entryList(QDir::Files), QStringList{"NETWORKS.LST"});
        EXPECT_EQ(board.read("dat/NETWORKS.LST"), list);
    }
}

// A settings write or list write that fails is reported, logged, and leaves
// the old file whole.
TEST_F(NetworkWindows, FailedWritesAreReportedAndLogged) {
    // NET.2 and TWIT.LST are links to files whose names leave no room for
    // the temporary name beside them.
    const QString longName = QString(250, 'n');
    // The 250-character target name leaves no room for a temporary name beside it, so a write
    // through the link fails before the file is replaced.
    board.write("long/" + longName, "systemid=OLD\r\n");
    ASSERT_TRUE(QFile::link(board.path("long", longName), board.path("dat", "NET.2")));
    {
        net::zelknetsprig d;
        d.show();
        // Reading through the link works, so the old id shows.
        EXPECT_EQ(field(d, "SystemId")->text(), "OLD");
        field(d, "SystemId")->setText("NEW");
        ui::Script script;
        d.cmdOk->click();
        ASSERT_EQ(script.asked.size(), 1u);
        // The failure is shown as a critical box, the form stays open for another try, and the
        // error log gets one line naming the form.
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(board.read("dat/NET.2"), "systemid=OLD\r\n");
        ASSERT_EQ(board.errorLogLines().size(), 1);
        EXPECT_TRUE(board.errorLogLines()[0].contains("zelknetsprig"));
    }
    board.write("long2/" + longName, "spam\r\n");
    ASSERT_TRUE(QFile::link(board.path("long2", longName), board.path("dat", "TWIT.LST")));
    // The twit list form is built directly, without its menu entry.
    auto form = forms::makeListForm(net::twitEditor());
    ui::Script script;
    form->findChild<QPushButton*>("cmdInsert")->click();
    ASSERT_EQ(script.asked.size(), 1u);
    // Insert fails on writing: the old row is the only one, the file keeps "spam", and a second
    // log line names the twit window.
    EXPECT_EQ(form->list()->count(), 1);
    EXPECT_EQ(board.read("dat/TWIT.LST"), "spam\r\n");
    ASSERT_EQ(board.errorLogLines().size(), 2);
    EXPECT_TRUE(board.errorLogLines()[1].contains("zelkinettwit"));
}

}  // namespace
