// The type-1 network windows headless: opened from their menu entries on a
// board, the exact NET.<n> after a save; the protocol boxes; the connection
// lists through the settings form and on their own (order, key case, the
// lines beyond the limit); the FTP batch button; uninstall; a settings file
// that cannot be read.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>

#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/PollBatch.h"
#include "server/networks/RavlWindows.h"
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

// A list row: the entry number, the node number, the address, the threshold.
QString row(int k, const QString& node, const QString& address, const QString& threshold) {
    return QString::number(k) + ": " + node.leftJustified(12) + " " + address.leftJustified(15) + " " + threshold;
}

QString frameTitle(QWidget* w, const char* frame) { return child<QGroupBox>(w, frame)->title(); }

QStringList rows(QWidget* w) {
    QStringList out;
    auto* list = child<QListWidget>(w, "lstRemote");
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

const QStringList kFresh{"systemid=0", "netdir=", "protocols=Y", "protocol=Y", "server=1 + /0 ! ^", "zip=100000"};
const QByteArray kList = crlf({"5,5,Qwk,-", "3,1,Ravel,-", "4,1,Other,-"});

class RavlWindows : public nettest::NetBoard {
protected:
    void SetUp() override {
        NetBoard::SetUp();
        board.write("dat/NETWORKS.LST", kList);
    }

    QStringList datFiles() const { return QDir(board.path("dat")).entryList(QDir::Files); }

    // The settings form of the first type-1 network (NET.3), as the
    // Ravelnode entry opens it.
    std::unique_ptr<net::zelknetravledit> openFirst() {
        RecordNumber = 1;
        DialogParameter.clear();
        auto d = std::make_unique<net::zelknetravledit>();
        d->show();
        return d;
    }
};

// Each entry opens its window with DialogOpen set, the save gives these
// bytes, and the links are compiled once the window has closed.
TEST_F(RavlWindows, EntriesOpenFromTheSettingsMenuAndSaveTheseBytes) {
    struct Case {
        const char* entry;
        const char* window;
        std::function<void(QWidget*)> act;
        const char* file;
        QByteArray bytes;
    };
    const Case cases[] = {
        // A fresh network saved as it opens.
        {"mnuSettingsZkconfigNetworkRavl", "zelknetravledit",
         [](QWidget* d) {
             EXPECT_EQ(frameTitle(d, "fraRavl"), "RAVL Configuration (Ravel)");
             EXPECT_EQ(child<QLineEdit>(d, "SystemId")->text(), "0");
             EXPECT_EQ(child<QLineEdit>(d, "ServerId")->text(), "1");
             EXPECT_EQ(child<QComboBox>(d, "ServerCall")->currentText(), "Local");
             EXPECT_EQ(child<QLineEdit>(d, "ServerThreshold")->text(), "0");
             EXPECT_EQ(child<QLineEdit>(d, "ZipTrigger")->text(), "100000");
             auto* y = child<QCheckBox>(d, "AllowYmodem");
             EXPECT_TRUE(y->isChecked());
             EXPECT_FALSE(y->isEnabled());
             EXPECT_TRUE(child<QRadioButton>(d, "ProtocolPrefer0")->isChecked());
             for (const char* b : {"cmdEditClients", "cmdEditExt", "cmdUninstall"})
                 EXPECT_FALSE(child(d, b)->isEnabled()) << b;
             EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, "SystemId"));
             click(d, "cmdOk");
         },
         "dat/NET.3", crlf(kFresh)},
        // The pick list's second row, a folder typed with a trailing
        // backslash and a node number.
        {"mnuSettingsZkconfigNetworkMiscRavl", "zelknetravl",
         [](QWidget* w) {
             auto* list = child<QListWidget>(w, "lstRavl");
             ASSERT_EQ(list->count(), 2);
             // NET.3 was saved by the case before.
             EXPECT_EQ(list->item(0)->text(), "3: Ravel                - Installed");
             EXPECT_EQ(frameTitle(w, "fraRavl"), "RAVL Networks (Type 1)");
             list->setCurrentRow(1);
             ModalWait edit(QStringLiteral("zelknetravledit"), [](QWidget* d) {
                 EXPECT_EQ(frameTitle(d, "fraRavl"), "RAVL Configuration (Other)");
                 auto* id = child<QLineEdit>(d, "SystemId");
                 id->clear();
                 QTest::keyClicks(id, "12x");
                 EXPECT_TRUE(child(d, "cmdEditClients")->isEnabled());
                 EXPECT_EQ(child<QLineEdit>(d, "FtpUsername")->text(), "12");
                 QTest::keyClicks(child<QLineEdit>(d, "NetDir"), "c:\\net\\main\\");
                 click(d, "cmdOk");
             });
             click(w, "cmdEdit");
             EXPECT_TRUE(edit.seen());
             EXPECT_EQ(list->item(1)->text(), "4: Other                - Installed");
             EXPECT_EQ(list->currentRow(), 1);
             click(w, "cmdCancel");
         },
         "dat/NET.4",
         crlf({"systemid=12", "netdir=C:\\NET\\MAIN", "protocols=Y", "protocol=Y", "server=1 + /0 ! ^",
               "zip=100000"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        compiles.clear();
        QMainWindow w;
        SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
        QAction* a = menu.action(QLatin1String(c.entry));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        nettest::openFromEntry(a, c.window, c.act);
        EXPECT_EQ(board.read(c.file), c.bytes);
        EXPECT_EQ(compiles, QStringList{"compile"});
        EXPECT_EQ(board.read("dat/NETWORKS.LST"), kList);
        EXPECT_TRUE(board.errorLogLines().isEmpty());
    }
}

// Without a type-1 network to edit the entry says so, shows no form, and
// writes nothing - no NET.0 for the list's new, unnumbered entry either.
TEST_F(RavlWindows, RavelnodeEntryWithoutANetworkSaysSoAndWritesNothing) {
    const struct {
        QByteArray list;
        const char* says;
    } cases[] = {
        {crlf({"5,5,Qwk,-", "7,1,,-"}), "There is no Ravelnode (type 1) network in the network list."},
        {crlf({"0,1,New Network,-", "3,1,Ravel,-"}), "The Ravelnode network New Network has no network number yet."},
        {QByteArray(), "There is no Ravelnode (type 1) network in the network list."},
        // A number no record can carry names no settings file (it once made NET.1e+20).
        {crlf({"99999999999999999999,1,Big,-"}),
         "The network Big has the number 1e+20, which is not a whole number from 1 to 32767."},
        {crlf({"40000,1,Wide,-"}), "The network Wide has the number 40000, which is not a whole number from 1 to 32767."},
        {crlf({"1.5,1,Half,-"}), "The network Half has the number 1.5, which is not a whole number from 1 to 32767."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        compiles.clear();
        QDir(board.path("dat")).remove("NETWORKS.LST");
        if (!c.list.isEmpty()) board.write("dat/NETWORKS.LST", c.list);
        QMainWindow w;
        SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
        ui::Script script;
        menu.action(QStringLiteral("mnuSettingsZkconfigNetworkRavl"))->trigger();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(script.asked[0].text.startsWith(c.says)) << script.asked[0].text.toStdString();
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        EXPECT_FALSE(DialogOpen);
        EXPECT_TRUE(compiles.isEmpty());
        EXPECT_EQ(datFiles(), QStringList{"NETWORKS.LST"});
        EXPECT_EQ(board.read("dat/NETWORKS.LST"), c.list);
    }
}

// The allowed protocols and the preferred one follow each other as the
// sysop clicks; a file's preference the boxes do not allow stays as read.
TEST_F(RavlWindows, ProtocolBoxesAndThePreference) {
    auto line = [this](const char* key) {
        for (const QByteArray& l : board.read("dat/NET.3").split('\n'))
            if (l.startsWith(QByteArray(key) + "=")) return QString::fromLatin1(l.trimmed());
        return QString();
    };
    {
        auto d = openFirst();
        d->AllowZmodem->click();
        d->AllowHslink->click();
        EXPECT_TRUE(d->ProtocolPrefer[2]->isEnabled());
        d->ProtocolPrefer[2]->click();
        d->cmdOk->click();
        EXPECT_EQ(line("protocols"), "protocols=YZH");
        EXPECT_EQ(line("protocol"), "protocol=H");
    }
    {
        auto d = openFirst();
        EXPECT_TRUE(d->ProtocolPrefer[2]->isChecked());
        d->AllowHslink->click();
        EXPECT_FALSE(d->ProtocolPrefer[2]->isEnabled());
        EXPECT_TRUE(d->ProtocolPrefer[0]->isChecked());
        d->cmdOk->click();
        EXPECT_EQ(line("protocols"), "protocols=YZ");
        EXPECT_EQ(line("protocol"), "protocol=Y");
    }
    board.write("dat/NET.3", crlf({"protocol=H", "protocols=Y"}));
    {
        auto d = openFirst();
        EXPECT_TRUE(d->ProtocolPrefer[2]->isChecked());
        EXPECT_FALSE(d->ProtocolPrefer[2]->isEnabled());
        EXPECT_FALSE(d->ProtocolPrefer[1]->isEnabled());
        d->cmdOk->click();
        EXPECT_EQ(line("protocol"), "protocol=H");
    }
}

// What a file holds is read by the connection rules; what it lacks leaves
// its boxes empty; a save writes the own keys first and keeps every other
// line in its old order.
TEST_F(RavlWindows, ReadsTheFileAndWritesTheOwnKeysFirst) {
    board.write("dat/NET.3", crlf({"ext=9", "SystemID=7", "client=1 +A /0 ! ^", "other=kept", "netdir=C:\\NET3",
                                   "server=2  /100   $555-1234", "  ext=8 $B /0 ! ^"}));
    auto d = openFirst();
    EXPECT_EQ(d->ServerId->text(), "2");
    EXPECT_EQ(d->ServerCall->currentText(), "Long Distance");
    EXPECT_EQ(d->ServerPhone->text(), "555-1234");
    EXPECT_EQ(field(*d, "ServerThreshold")->text(), "100");
    EXPECT_EQ(d->FtpUsername->text(), "7");
    // No zip, protocol or protocols line: empty box, no preference.
    EXPECT_EQ(field(*d, "ZipTrigger")->text(), "");
    EXPECT_EQ(d->ProtocolPrefer[0]->isChecked() || d->ProtocolPrefer[1]->isChecked() ||
                  d->ProtocolPrefer[2]->isChecked(),
              false);
    EXPECT_TRUE(d->cmdUninstall->isEnabled());
    d->ServerPhone->setText("my host");
    d->ServerPassword->setText("se cret");
    EXPECT_EQ(d->FtpPassword->text(), "se cret");
    d->cmdOk->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(board.read("dat/NET.3"),
              crlf({"systemid=7", "netdir=C:\\NET3", "protocols=Y", "protocol=Y", "server=2 $MY_HOST /100 ! ^SE_CRET",
                    "zip=0", "ext=9", "client=1 +A /0 ! ^", "other=kept", "ext=8 $B /0 ! ^"}));
    // The password reads back as written.
    EXPECT_EQ(openFirst()->ServerPassword->text(), "SE_CRET");

    // Without a server line the host boxes are empty and no call class is
    // chosen: the save writes long distance.
    board.write("dat/NET.3", crlf({"systemid=1"}));
    auto e = openFirst();
    EXPECT_EQ(e->ServerId->text(), "");
    EXPECT_EQ(e->ServerCall->currentIndex(), -1);
    e->cmdOk->click();
    EXPECT_EQ(board.read("dat/NET.3"),
              crlf({"systemid=1", "netdir=", "protocols=Y", "protocol=Y", "server=0 $ /0 ! ^", "zip=0"}));
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// Clients: the form saves first and hands "3,client" over; Insert, the edit
// dialog and the rows; after the list the form shows the file again.
TEST_F(RavlWindows, ClientsOpenFromTheFormAfterSavingIt) {
    board.write("dat/NET.3", crlf({"systemid=7", "ext=9 $X /0 ! ^"}));
    auto d = openFirst();
    ASSERT_TRUE(d->cmdEditClients->isEnabled());
    field(*d, "ZipTrigger")->setText("5");
    QString handedOver;
    ModalWait list(QStringLiteral("zelknetravlremote"), [&](QWidget* w) {
        handedOver = DialogParameter;
        EXPECT_EQ(frameTitle(w, "fraRemote"), "Client Entries (0)");
        for (const char* b : {"cmdEdit", "cmdDelete", "cmdMoveUp", "cmdMoveDown"})
            EXPECT_FALSE(child(w, b)->isEnabled()) << b;
        EXPECT_TRUE(child(w, "cmdInsert")->isEnabled());
        // Saved before the list opened.
        EXPECT_TRUE(board.read("dat/NET.3").contains("zip=5\r\n"));
        click(w, "cmdInsert");
        EXPECT_EQ(rows(w), QStringList{"1: 0" + QString(28, ' ') + "0"});
        EXPECT_EQ(rows(w), QStringList{row(1, "0", "", "0")});
        ModalWait edit(QStringLiteral("zelknetravlremoteedit"), [](QWidget* e) {
            EXPECT_EQ(frameTitle(e, "fraRemote"), "Client 1 / 1");
            child<QLineEdit>(e, "RemoteId")->setText("5");
            QTest::keyClicks(child<QLineEdit>(e, "RemotePhone"), "555-1234");
            child<QComboBox>(e, "RemoteCall")->setCurrentIndex(0);
            child<QLineEdit>(e, "RemoteThreshold")->setText("100");
            QTest::keyClicks(child<QLineEdit>(e, "RemotePassword"), "pw");
            click(e, "cmdOk");
        });
        click(w, "cmdEdit");
        EXPECT_TRUE(edit.seen());
        EXPECT_EQ(rows(w), QStringList{row(1, "5", "555-1234", "100")});
        click(w, "cmdCancel");
    });
    d->cmdEditClients->click();
    EXPECT_TRUE(list.seen());
    EXPECT_EQ(handedOver, "3,client");
    d->cmdCancel->click();
    // The file had no server line: the host boxes were empty.
    EXPECT_EQ(board.read("dat/NET.3").toStdString(), crlf({"systemid=7", "netdir=", "protocols=Y", "protocol=Y", "server=0 $ /0 ! ^",
                                             "zip=5", "ext=9 $X /0 ! ^", "client=5 +555-1234 /100 ! ^PW"}).toStdString());
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// The lists on their own: the lines of the other key stay first and in
// order; moves swap lines in the file; a line of another letter case is
// kept as it is until edited; a list beyond its 256 lines keeps the rest.
TEST_F(RavlWindows, ConnectionListsKeepOrderCaseAndTheLinesBeyond) {
    board.write("dat/NET.3", crlf({"ext=1 $A /0 ! ^", "systemid=7", "CLIENT=4 $555-1234", "ext=2 +B /5 ! ^"}));
    {
        DialogParameter = "3,ext";
        auto form = forms::makeListForm(net::connectionListEditor(DialogParameter));
        EXPECT_EQ(frameTitle(form.get(), "fraRemote"), "Extended Connection Entries (2)");
        EXPECT_TRUE(child(form.get(), "cmdMoveDown")->isEnabled());
        form->list()->setCurrentRow(0);
        click(form.get(), "cmdMoveDown");
        EXPECT_EQ(board.read("dat/NET.3"),
                  crlf({"systemid=7", "CLIENT=4 $555-1234", "ext=2 +B /5 ! ^", "ext=1 $A /0 ! ^"}));
        EXPECT_EQ(form->list()->currentRow(), 1);
    }
    {
        DialogParameter = "3,client";
        auto form = forms::makeListForm(net::connectionListEditor(DialogParameter));
        EXPECT_EQ(rows(form.get()), QStringList{row(1, "4", "555-1234", "0")});
        form->list()->setCurrentRow(0);
        ModalWait edit(QStringLiteral("zelknetravlremoteedit"), [](QWidget* e) {
            EXPECT_EQ(child<QComboBox>(e, "RemoteCall")->currentText(), "Long Distance");
            click(e, "cmdOk");
        });
        click(form.get(), "cmdEdit");
        EXPECT_TRUE(edit.seen());
        EXPECT_EQ(board.read("dat/NET.3"),
                  crlf({"systemid=7", "ext=2 +B /5 ! ^", "ext=1 $A /0 ! ^", "client=4 $555-1234 /0 ! ^"}));
    }
    {
        // ext=7 shown and written back unchanged but in full.
        board.write("dat/NET.3", crlf({"ext=7"}));
        DialogParameter = "3,ext";
        RecordNumber = 1;
        net::zelknetravlremoteedit e;
        EXPECT_EQ(field(e, "RemoteId")->text(), "7");
        EXPECT_EQ(e.RemoteCall->currentText(), "Long Distance");
        EXPECT_EQ(field(e, "RemoteThreshold")->text(), "0");
        EXPECT_EQ(
            field(e, "RemotePhone")->text() + field(e, "RemoteMacro")->text() + field(e, "RemotePassword")->text(), "");
        e.cmdOk()->click();
        EXPECT_EQ(board.read("dat/NET.3"), crlf({"ext=7 $ /0 ! ^"}));
    }
    {
        // 300 client lines: 256 listed, no Insert; a delete keeps the 44
        // beyond the list after it.
        QStringList lines{"systemid=7"};
        for (int i = 1; i <= 300; ++i) lines << QString("client=%1").arg(i);
        board.write("dat/NET.3", crlf(lines));
        DialogParameter = "3,client";
        auto form = forms::makeListForm(net::connectionListEditor(DialogParameter));
        EXPECT_EQ(form->list()->count(), 256);
        EXPECT_FALSE(child(form.get(), "cmdInsert")->isEnabled());
        form->list()->setCurrentRow(0);
        click(form.get(), "cmdDelete");
        lines.removeAt(1);
        EXPECT_EQ(board.read("dat/NET.3"), crlf(lines));
        EXPECT_EQ(form->list()->count(), 256);
        EXPECT_EQ(form->list()->currentRow(), 0);
    }
    EXPECT_TRUE(board.errorLogLines().isEmpty());
}

// Create FTP Batch writes QPOLL<n>.BAT from what the form shows, unsaved,
// asks before replacing one, and refuses what it cannot write.
TEST_F(RavlWindows, CreateFtpBatchWritesTheFileFromTheForm) {
    QDir().mkpath(board.path("net3"));
    const QString batch = "main/QPOLL3.BAT";
    struct Case {
        const char* name;
        const char* password;  // server password, copied to the FTP password
        const char* user;      // FTP user name, "" to keep the node number
        bool existsBefore;
        ui::Answer answer;     // to the replace question
        const char* says;      // start of the message shown
        bool written;
        bool scriptFolderAFile = false;  // a file where the FTP script's folder goes
    };
    const Case cases[] = {
        {"new", "a&b%", "", false, ui::Answer::Ok, "The batch file QPOLL3.BAT has been created.", true},
        {"replace: no", "pw", "", true, ui::Answer::No, "", false},
        {"replace: yes", "pw", "", true, ui::Answer::Yes, "The batch file QPOLL3.BAT has been created.", true},
        {"password ON", "on", "", false, ui::Answer::Ok, "The batch file could not be created.", false},
        {"user /?", "pw", "/?", false, ui::Answer::Ok, "The batch file could not be created.", false},
        {"the script's folder cannot be made", "pw", "", false, ui::Answer::Ok,
         "The batch file could not be created.\r\nCannot create the folder", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(board.path("main")).remove("QPOLL3.BAT");
        if (c.existsBefore) board.write(batch, "old\r\n");
        QDir(board.path("main", "QPOLL3")).removeRecursively();
        if (c.scriptFolderAFile) board.write("main/QPOLL3", "a file\r\n");
        auto d = openFirst();
        d->SystemId->setText("7");
        d->NetDir->setText(board.path("net3"));
        d->ServerPhone->setText("192.0.2.1");
        d->ServerPassword->setText(c.password);
        if (*c.user) d->FtpUsername->setText(c.user);
        ui::Script script;
        if (c.existsBefore) script.answer(c.answer);
        d->cmdCreateBatch->click();
        QStringList said;
        for (const ui::Asked& a : script.asked) said << a.text;
        if (c.existsBefore) {
            ASSERT_FALSE(said.isEmpty());
            EXPECT_EQ(said.takeFirst(), net::pollExistsQuestion("3"));
        }
        if (*c.says) {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].startsWith(c.says)) << said[0].toStdString();
            EXPECT_EQ(script.asked.back().title, net::kPollTitle);
        } else {
            EXPECT_TRUE(said.isEmpty());
        }
        const QByteArray bytes = board.exists(batch) ? board.read(batch) : QByteArray();
        if (c.written) {
            const QList<QByteArray> lines = bytes.split('\n');
            EXPECT_EQ(lines.size() - 1, 109);
            EXPECT_EQ(lines[51], "ECHO 7 >> QPOLL3\\QPOLL3.FTP\r");
            if (QString(c.password) == "a&b%") {
                EXPECT_EQ(lines[53], "ECHO a^&b%% >> QPOLL3\\QPOLL3.FTP\r");
            }
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ReadOther | QFileDevice::WriteOther;
            EXPECT_FALSE(QFile(board.path("main", "QPOLL3.BAT")).permissions() & others);
            // The folder of the FTP script the batch writes: the sysops' only.
            EXPECT_FALSE(QFile(board.path("main", "QPOLL3")).permissions() & (others | QFileDevice::ExeGroup | QFileDevice::ExeOther));
        } else {
            EXPECT_EQ(bytes, c.existsBefore ? QByteArray("old\r\n") : QByteArray());
        }
        // The form's values were not saved.
        EXPECT_FALSE(board.exists("dat/NET.3"));
        EXPECT_TRUE(d->isVisible());
    }
    // Only the write that failed is logged.
    EXPECT_EQ(board.errorLogLines().size(), 1);
}

// Uninstall asks; Yes deletes the network's settings and compiled nodelist
// and closes the form, No changes nothing.
TEST_F(RavlWindows, UninstallDeletesTheNetworksFilesOnYes) {
    for (const ui::Answer answer : {ui::Answer::No, ui::Answer::Yes}) {
        for (const char* f : {"dat/NET.3", "dat/NETLIST.3", "dat/NET.4"}) board.write(f, "systemid=1\r\n");
        auto d = openFirst();
        ASSERT_TRUE(d->cmdUninstall->isEnabled());
        ui::Script script;
        script.answer(answer);
        d->cmdUninstall->click();
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].text, net::kUninstallQuestion);
        EXPECT_EQ(script.asked[0].title, net::kUninstallTitle);
        const bool yes = answer == ui::Answer::Yes;
        EXPECT_EQ(board.exists("dat/NET.3"), !yes);
        EXPECT_EQ(board.exists("dat/NETLIST.3"), !yes);
        EXPECT_TRUE(board.exists("dat/NET.4"));
        EXPECT_EQ(d->isVisible(), !yes);
    }
}

// A settings file that cannot be read is reported, the form closes, and
// nothing is written over it.
TEST_F(RavlWindows, UnreadableSettingsFileClosesTheFormWithoutWriting) {
    QDir().mkpath(board.path("dat", "NET.3"));  // a folder in the file's place
    ui::Script script;
    auto d = openFirst();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 30000));
    EXPECT_TRUE(QFileInfo(board.path("dat", "NET.3")).isDir());
    EXPECT_FALSE(board.errorLogLines().isEmpty());
}

}  // namespace

// The form's values carry every line it writes: the lines of a settings
// record read back into empty values write the same lines again.
TEST(RavlFormValues, WhatIsWrittenReadsBackToTheSameLines) {
    net::RavlSettings full;
    full.systemId = QStringLiteral("12");
    full.netDir = QStringLiteral("C:\\RAVL NET");
    full.allowZmodem = true;
    full.preferred = 1;
    full.server = {QStringLiteral("3"), false, QStringLiteral("MY.HOST"), QStringLiteral("50"), QStringLiteral("LOGIN"),
                   QStringLiteral("PW")};
    full.zip = QStringLiteral("2000");
    net::RavlSettings hs = net::defaultRavlSettings();
    hs.allowHslink = true;
    hs.preferred = 2;
    auto text = [](const QList<net::Setting>& lines) {
        QStringList out;
        for (const net::Setting& l : lines) out << l.key + QLatin1Char('=') + l.value;
        return out;
    };
    for (const net::RavlSettings& s : {net::defaultRavlSettings(), full, hs}) {
        const QStringList written = text(net::ravlSettingLines(s));
        EXPECT_EQ(text(net::ravlSettingLines(net::ravlSettingsOf(net::ravlBoxes(s)))), written);
        net::RavlBoxes read;
        for (const QString& line : written)
            net::readRavlLine(read, line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        EXPECT_EQ(text(net::ravlSettingLines(net::ravlSettingsOf(read))), written) << written.join(' ').toStdString();
    }
}
