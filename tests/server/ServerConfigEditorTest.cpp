#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/settings/ServerConfigEditor.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/DialogInput.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

// ZELK32.CFG laid out member by member, independent of the record codec.
struct Cfg {
    qint16 startnode = 1, telnetport = 23, maxconnections = 1, runminimized = 1, dailymaint = 1, eventbatch = 0;
    QByteArray eventbatchdate = "261214";
    qint16 lodestarenable = 0;
    QByteArray lodestarusername, lodestarpassword;
    qint16 savewindowpos = 0, mintotray = 0, networktossing = 1, beeponconnect = 0, resolvehostname = 0;
    qint32 maxlogsize = 1048576;
    qint16 zelkevents = 0, autoload = 1, netfosssleep = 20, netfossdelay = 100, netfossbuffer = 100, ipmode = 0,
           autoconfig = 1, showeventwindow = 0, pathchecked = 0, updatetype = 3;
    QByteArray updatecheckdate = "000000";
    qint16 monitortimezone = 1, updatefreq = 1, closetotaskbar = 0, refreshstatsinterval = 5;

    QByteArray image() const {
        return ByteImage(148)
            .i16(0, startnode).i16(2, telnetport).i16(4, maxconnections).i16(6, runminimized)
            .i16(8, dailymaint).i16(10, eventbatch).text(12, 6, eventbatchdate).i16(18, lodestarenable)
            .text(20, 40, lodestarusername).text(60, 40, lodestarpassword).i16(100, savewindowpos)
            .i16(102, mintotray).i16(104, networktossing).i16(106, beeponconnect).i16(108, resolvehostname)
            .i32(110, maxlogsize).i16(114, zelkevents).i16(116, autoload).i16(118, netfosssleep)
            .i16(120, netfossdelay).i16(122, netfossbuffer).i16(124, ipmode).i16(126, autoconfig)
            .i16(128, showeventwindow).i16(130, pathchecked).i16(132, updatetype).text(134, 6, updatecheckdate)
            .i16(140, monitortimezone).i16(142, updatefreq).i16(144, closetotaskbar).i16(146, refreshstatsinterval);
    }
};

class ServerConfigEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig = Zelk32Cfg{};
        DialogOpen = false;
        MainCfg m = rec::freshRecord<MainCfg>();
        m.maxchannelno = 100;
        b.write("main/MAIN.CFG", rec::encodeRecord(m));
    }
    // Puts the file in place and loads it as the server does at start.
    void load(const QByteArray& image) {
        b.write("main/ZELK32.CFG", image);
        ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    }
    std::unique_ptr<zelk32config> open(bool busy = false) {
        return std::make_unique<zelk32config>([busy] { return busy; });
    }
    QByteArray file() const { return b.read("main/ZELK32.CFG"); }

    TempBoard b;
    ui::Script script;
};

}  // namespace

// Every member goes through the form and back to the file unchanged: the
// ones shown in enabled, disabled and greyed controls, and the four no
// control shows.
TEST_F(ServerConfigEditorTest, EveryMemberRoundTripsByteExact) {
    Cfg a;
    a.startnode = 5, a.telnetport = 2323, a.maxconnections = 20, a.runminimized = 2, a.dailymaint = 0,
    a.eventbatch = 1, a.eventbatchdate = "261201", a.lodestarenable = 1, a.lodestarusername = "sysop name",
    a.lodestarpassword = "pa$$ word", a.savewindowpos = 1, a.mintotray = 1, a.networktossing = 0,
    a.beeponconnect = 1, a.resolvehostname = 1, a.maxlogsize = 500000, a.zelkevents = 1, a.netfosssleep = 30,
    a.netfossdelay = 150, a.netfossbuffer = 250, a.ipmode = 1, a.autoconfig = 0, a.showeventwindow = 1,
    a.pathchecked = 1, a.updatetype = 2, a.updatecheckdate = "261130", a.monitortimezone = 0, a.updatefreq = 3,
    a.closetotaskbar = 1, a.refreshstatsinterval = 7;
    // Controls disabled by the enabling rules still carry their values.
    Cfg off;
    off.runminimized = 0, off.dailymaint = 0, off.networktossing = 0, off.monitortimezone = 0,
    off.lodestarusername = "keep me", off.lodestarpassword = "hidden", off.autoload = 0, off.netfosssleep = 11,
    off.netfossdelay = 12, off.netfossbuffer = 13, off.updatetype = 0, off.updatefreq = 2, off.maxlogsize = 0,
    off.autoconfig = 0;
    Cfg greyed;  // autoload 2 is shown in the third state and kept
    greyed.autoload = 2;

    for (const Cfg& c : {a, off, greyed}) {
        load(c.image());
        auto form = open();
        ASSERT_FALSE(form->closeRequested());
        EXPECT_EQ(form->lodestarpassword->echoMode(), QLineEdit::Password);
        form->cmdOK->click();
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(file(), c.image()) << "lodestarusername " << c.lodestarusername.constData();
    }
    EXPECT_TRUE(script.asked.empty());
}

// What the sysop types lands in the member the control is named after.
TEST_F(ServerConfigEditorTest, ControlsWriteTheirMembers) {
    load(Cfg{}.image());
    auto form = open();
    field(*form, "startnode")->setText("7");
    form->telnetport->setText("2424");
    field(*form, "maxconnections")->setText("13");
    form->maxlogsize->setText("65536");
    field(*form, "refreshstatsinterval")->setText("9.6");  // rounded
    form->netfosssleep->setText("21");
    form->netfossdelay->setText("101");
    form->netfossbuffer->setText("102");
    form->runminimized->setCurrentIndex(2);
    form->updatetype->setCurrentIndex(1);
    form->updatefreq->setCurrentIndex(2);
    for (QCheckBox* box : {field<QCheckBox>(*form, "monitortimezone"), field<QCheckBox>(*form, "dailymaint"),
                           field<QCheckBox>(*form, "eventbatch"), field<QCheckBox>(*form, "networktossing"),
                           field<QCheckBox>(*form, "zelkevents"), form->lodestarenable,
                           field<QCheckBox>(*form, "closetotaskbar"), field<QCheckBox>(*form, "showeventwindow"),
                           field<QCheckBox>(*form, "savewindowpos"), field<QCheckBox>(*form, "mintotray"),
                           field<QCheckBox>(*form, "beeponconnect"), field<QCheckBox>(*form, "resolvehostname")})
        box->click();
    form->tbsOptions->setCurrentIndex(1);  // the Advanced page
    field<QCheckBox>(*form, "autoconfig")->click();
    form->autoload->click();
    form->lodestarusername->setText("  The Sysop  ");
    form->lodestarpassword->setText(QString(50, 'x'));  // cut to 40
    form->cmdOK->click();

    Cfg want;
    want.startnode = 7, want.telnetport = 2424, want.maxconnections = 13, want.maxlogsize = 65536,
    want.refreshstatsinterval = 10, want.netfosssleep = 21, want.netfossdelay = 101, want.netfossbuffer = 102,
    want.runminimized = 2, want.updatetype = 1, want.updatefreq = 2, want.monitortimezone = 0, want.dailymaint = 0,
    want.eventbatch = 1, want.networktossing = 0, want.zelkevents = 1, want.lodestarenable = 1,
    want.closetotaskbar = 1, want.showeventwindow = 1, want.savewindowpos = 1, want.mintotray = 1,
    want.beeponconnect = 1, want.resolvehostname = 1, want.autoconfig = 0, want.autoload = 0,
    want.lodestarusername = "The Sysop", want.lodestarpassword = QByteArray(40, 'x');
    EXPECT_EQ(file(), want.image());
    EXPECT_EQ(ServerConfig.telnetport, 2424) << "the configuration is reloaded";
}

TEST_F(ServerConfigEditorTest, PortIsFixedWhileANodeIsBusy) {
    load(Cfg{}.image());
    int asked = 0;
    zelk32config form([&] { return ++asked, true; });
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(form.telnetport->isEnabled());
    EXPECT_FALSE(form.lblTelnetport->isEnabled());
    form.telnetport->setText("0");  // not taken, and not judged either
    field(form, "maxconnections")->setText("4");
    form.cmdOK->click();
    EXPECT_EQ(asked, 1) << "asked only while loading";
    Cfg want;
    want.maxconnections = 4;
    EXPECT_EQ(file(), want.image());

    auto idle = open(false);
    EXPECT_TRUE(idle->telnetport->isEnabled());
    EXPECT_TRUE(idle->lblTelnetport->isEnabled());
}

// A port the listener cannot use is refused; the form stays open and the
// file keeps what it had.
TEST_F(ServerConfigEditorTest, TelnetPortOutsideTheRangeIsRefused) {
    struct Case {
        const char* typed;
        qint16 stored;  // 0: refused
    } cases[] = {{"99999", 0}, {"32768", 0}, {"0", 0}, {"", 0}, {"-23", 0},
                 {"32767", 32767}, {"1", 1}, {"8023.4", 8023}};
    for (const Case& c : cases) {
        load(Cfg{}.image());
        ui::Script s;
        auto form = open();
        form->show();
        form->telnetport->setText(QString::fromLatin1(c.typed));
        form->cmdOK->click();
        if (c.stored == 0) {
            EXPECT_EQ(s.messages(), QStringList{"The telnet port must be a number from 1 to 32767."}) << c.typed;
            EXPECT_TRUE(form->isVisible()) << c.typed;
            EXPECT_EQ(file(), Cfg{}.image()) << c.typed;
            EXPECT_EQ(ServerConfig.telnetport, 23);
        } else {
            EXPECT_TRUE(s.asked.empty()) << c.typed;
            EXPECT_FALSE(form->isVisible()) << c.typed;
            Cfg want;
            want.telnetport = c.stored;
            EXPECT_EQ(file(), want.image()) << c.typed;
        }
    }
}

TEST_F(ServerConfigEditorTest, NodeCountIsCutTo100AndTheReloadLimitsTheRange) {
    load(Cfg{}.image());
    auto form = open();
    field(*form, "startnode")->setText("10");
    field(*form, "maxconnections")->setText("150");
    form->cmdOK->click();
    EXPECT_EQ(file().mid(4, 2), QByteArray("\x64\x00", 2));
    EXPECT_EQ(ServerConfig.startnode, 10);
    EXPECT_EQ(ServerConfig.maxconnections, 91);  // nodes 10-100, in memory only
}

TEST_F(ServerConfigEditorTest, CancelStoresNothing) {
    load(Cfg{}.image());
    auto form = open();
    form->telnetport->setText("2525");
    field<QCheckBox>(*form, "mintotray")->click();
    form->cmdCancel->click();
    EXPECT_EQ(file(), Cfg{}.image());
    EXPECT_EQ(ServerConfig.telnetport, 23);
    EXPECT_EQ(ServerConfig.mintotray, 0);
}

// The file holds the listing-service password: whatever its mode was, it is
// owner-only after OK.
TEST_F(ServerConfigEditorTest, FileIsOwnerOnlyAfterOk) {
    load(Cfg{}.image());
    QFile::setPermissions(b.path("main", "ZELK32.CFG"), QFileDevice::Permissions(0x6644));
    auto form = open();
    form->lodestarpassword->setText("TopSecret");
    form->cmdOK->click();
    EXPECT_EQ(modeOf(b.path("main", "ZELK32.CFG")), 0600);
    EXPECT_EQ(file().mid(60, 9), QByteArray("TopSecret"));
}

// A save the system refuses (a folder in the file's place, a file made
// read-only): the box names ZELK32.CFG and the reason, the error is logged,
// the window stays open with what the sysop typed, and the server goes on
// with the settings it had. Before, "An error occurred; closing
// configuration." closed the window and lost the values.
TEST_F(ServerConfigEditorTest, ARefusedSaveNamesTheFileAndKeepsTheWindowOpen) {
    struct Case {
        const char* name;
        std::function<void()> refuse;
    } cases[] = {{"a folder in its place",
                  [&] {
                      QFile::remove(b.path("main", "ZELK32.CFG"));
                      QDir(b.path("main")).mkdir("ZELK32.CFG");
                  }},
                 {"made read-only", [&] { QFile::setPermissions(b.path("main", "ZELK32.CFG"), QFileDevice::ReadOwner); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(b.path("main")).rmdir("ZELK32.CFG");
        QFile::setPermissions(b.path("main", "ZELK32.CFG"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        load(Cfg{}.image());
        QFile::remove(b.path("main", "Z32ERROR.LOG"));
        ui::Script s;
        auto form = open();
        form->show();
        form->telnetport->setText("2525");
        c.refuse();
        form->cmdOK->click();
        ASSERT_EQ(s.asked.size(), 1u);
        EXPECT_TRUE(s.asked[0].text.startsWith(QStringLiteral("The settings could not be saved.\r\n"))) << s.asked[0].text.toStdString();
        EXPECT_TRUE(s.asked[0].text.contains(QStringLiteral("ZELK32.CFG"))) << s.asked[0].text.toStdString();
        EXPECT_EQ(s.asked[0].title, QStringLiteral("ZELK32 - Error"));
        EXPECT_EQ(s.asked[0].icon, ui::Icon::Critical);
        const QStringList log = b.errorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains("zelk32config cmdOK_Click - ")) << log[0].toStdString();
        EXPECT_TRUE(log[0].contains("ZELK32.CFG")) << log[0].toStdString();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->telnetport->text(), QStringLiteral("2525"));
        EXPECT_EQ(ServerConfig.telnetport, 23);
        form->cmdCancel->click();
    }
    QFile::setPermissions(b.path("main", "ZELK32.CFG"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A member the form cannot show stops the load: the box, a log line, and
// the form closes as soon as it is shown.
TEST_F(ServerConfigEditorTest, UnshowableMemberClosesTheForm) {
    struct Case {
        const char* name;
        int offset;
        qint16 value;
    } cases[] = {{"runminimized", 6, 3}, {"updatetype", 132, 4}, {"updatefreq", 142, -1}, {"autoload", 116, 3}};
    for (const Case& c : cases) {
        QByteArray image = Cfg{}.image();
        qToLittleEndian<qint16>(c.value, image.data() + c.offset);
        load(image);
        QFile::remove(b.path("main", "Z32ERROR.LOG"));
        ui::Script s;
        auto form = open();
        EXPECT_TRUE(form->closeRequested()) << c.name;
        ASSERT_EQ(s.messages().size(), 1) << c.name;
        EXPECT_TRUE(s.messages()[0].startsWith("An error occurred; closing configuration.")) << c.name;
        ASSERT_EQ(b.errorLogLines().size(), 1) << c.name;
        EXPECT_TRUE(b.errorLogLines()[0].contains("zelk32config Form_Load - Invalid property value")) << c.name;
        form->show();
        QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 2000);
        EXPECT_EQ(file(), image) << c.name;
    }
}

TEST_F(ServerConfigEditorTest, EnablingRules) {
    load(Cfg{}.image());  // autoload 1, lodestarenable 0, updatetype 3
    auto form = open();
    const std::pair<QLabel*, QLineEdit*> netfoss[] = {{form->lblNetfosssleep, form->netfosssleep},
                                                      {form->lblNetfossdelay, form->netfossdelay},
                                                      {form->lblNetfossbuffer, form->netfossbuffer}};
    const std::pair<QLabel*, QLineEdit*> lodestar[] = {{form->lblLodestarusername, form->lodestarusername},
                                                       {form->lblLodestarpassword, form->lodestarpassword}};
    // Enabled of itself: the page of the other tab is disabled as a whole.
    auto self = [](QWidget* w) { return w->isEnabledTo(w->parentWidget()); };
    auto enabled = [&](const auto& pairs, bool on) {
        for (const auto& [lbl, box] : pairs) {
            EXPECT_EQ(self(lbl), on) << lbl->objectName().toStdString();
            EXPECT_EQ(self(box), on) << box->objectName().toStdString();
        }
    };
    enabled(netfoss, true);
    enabled(lodestar, false);
    EXPECT_TRUE(self(form->updatefreq));

    form->lodestarenable->click();
    form->tbsOptions->setCurrentIndex(1);
    form->autoload->click();
    form->updatetype->setCurrentIndex(0);
    enabled(netfoss, false);
    enabled(lodestar, true);
    EXPECT_FALSE(self(form->updatefreq));

    form->cmdOK->click();
    Cfg want;
    want.autoload = 0, want.lodestarenable = 1, want.updatetype = 0;  // the frequency keeps its position
    EXPECT_EQ(file(), want.image());
}

TEST_F(ServerConfigEditorTest, CtrlTabCyclesThePages) {
    load(Cfg{}.image());
    auto form = open();
    form->show();
    EXPECT_EQ(form->tbsOptions->currentIndex(), 0);
    EXPECT_TRUE(form->picOptions[0]->isVisible());
    EXPECT_FALSE(form->picOptions[1]->isVisible());
    QTest::keyClick(form->maxlogsize, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->tbsOptions->currentIndex(), 1);
    EXPECT_FALSE(form->picOptions[0]->isVisible());
    EXPECT_TRUE(form->picOptions[1]->isVisible());
    EXPECT_TRUE(form->picOptions[1]->isEnabled());
    QTest::keyClick(field<QCheckBox>(*form, "autoconfig"), Qt::Key_Tab,
                    Qt::ControlModifier);  // after the last, the first
    EXPECT_EQ(form->tbsOptions->currentIndex(), 0);
    EXPECT_TRUE(form->picOptions[0]->isVisible());
    EXPECT_FALSE(form->picOptions[1]->isEnabled());
}

TEST_F(ServerConfigEditorTest, NumberBoxesTakeOnlyDigitsAndThePoint) {
    load(Cfg{}.image());
    auto form = open();
    form->show();
    field(*form, "refreshstatsinterval")->clear();
    QTest::keyClicks(field(*form, "refreshstatsinterval"), "1a-2.5 x");
    EXPECT_EQ(field(*form, "refreshstatsinterval")->text(), QStringLiteral("12.5"));
    QTest::keyClick(field(*form, "refreshstatsinterval"), Qt::Key_Backspace);
    EXPECT_EQ(field(*form, "refreshstatsinterval")->text(), QStringLiteral("12."));
}

// The main window's follow-ups run after the form closes, in their order,
// with the settings as just stored.
TEST_F(ServerConfigEditorTest, FollowUpsRunInOrder) {
    struct Case {
        bool busy;
        bool ok;  // OK with changes, else Cancel
        std::vector<std::string> calls;
    } cases[] = {
        {false, true, {"busy?", "busy?", "open port", "node list", "tray on", "node setup off", "updater on"}},
        {true, true, {"busy?", "busy?", "node list", "tray on", "node setup off", "updater on"}},
        {false, false, {"busy?", "busy?", "open port", "node list", "tray off", "node setup off", "updater on"}},
    };
    for (const Case& c : cases) {
        load(Cfg{}.image());  // mintotray 0, autoconfig 1, updatetype 3
        std::vector<std::string> calls;
        bool openDuring = false;
        Zelk32ConfigHooks hooks;
        hooks.anyNodeBusy = [&] { calls.push_back("busy?"); return c.busy; };
        hooks.openListenPort = [&] { calls.push_back("open port"); EXPECT_FALSE(DialogOpen); };
        hooks.refillNodeList = [&] { calls.push_back("node list"); };
        hooks.trayIcon = [&](bool on) { calls.push_back(on ? "tray on" : "tray off"); };
        hooks.enableAutoNodeSetup = [&](bool on) { calls.push_back(on ? "node setup on" : "node setup off"); };
        hooks.enableUpdaterTimer = [&](bool on) { calls.push_back(on ? "updater on" : "updater off"); };
        hooks.showModal = [&](QDialog& d) {
            openDuring = DialogOpen;
            auto& form = static_cast<zelk32config&>(d);
            field<QCheckBox>(form, "mintotray")->click();
            if (c.ok)
                form.cmdOK->click();
            else
                form.cmdCancel->click();
            return d.result();
        };
        ShowZelk32Config(nullptr, hooks);
        EXPECT_TRUE(openDuring);
        EXPECT_FALSE(DialogOpen);
        EXPECT_EQ(calls, c.calls) << "busy " << c.busy << " ok " << c.ok;
    }

    // autoconfig 0 and no update type: the node set-up entry on, the timer off.
    Cfg other;
    other.autoconfig = 0, other.updatetype = 0;
    load(other.image());
    std::vector<std::string> calls;
    Zelk32ConfigHooks hooks;
    hooks.enableAutoNodeSetup = [&](bool on) { calls.push_back(on ? "node setup on" : "node setup off"); };
    hooks.enableUpdaterTimer = [&](bool on) { calls.push_back(on ? "updater on" : "updater off"); };
    hooks.showModal = [](QDialog& d) { return d.result(); };
    ShowZelk32Config(nullptr, hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"node setup on", "updater off"}));
}

// Basic, Advanced, Basic - by mouse or by Ctrl+Tab - leaves the window the
// size it opened with, OK and Cancel where they were.
TEST_F(ServerConfigEditorTest, PageSwitchesKeepTheWindowsSize) {
    load(Cfg{}.image());
    for (const bool mouse : {true, false}) {
        SCOPED_TRACE(mouse ? "mouse" : "Ctrl+Tab");
        auto form = open();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const QSize before = form->size();
        const int okBottom = form->cmdOK->geometry().bottom();
        for (const int page : {1, 0}) {
            if (mouse)
                QTest::mouseClick(form->tbsOptions, Qt::LeftButton, {}, form->tbsOptions->tabRect(page).center());
            else
                QTest::keyClick(form->maxlogsize, Qt::Key_Tab, Qt::ControlModifier);
            QCoreApplication::processEvents();
            ASSERT_EQ(form->tbsOptions->currentIndex(), page);
            EXPECT_EQ(form->size(), before) << "after page " << page;
        }
        EXPECT_EQ(form->cmdOK->geometry().bottom(), okBottom);
        form->reject();
    }
}

// The form opens on its first box; Tab runs down the frames as the table
// lists them. Every box is named by its own label or, without one, its tool
// tip; the password shows "*".
TEST_F(ServerConfigEditorTest, FirstFocusTabOrderAndNames) {
    Cfg c;
    c.lodestarenable = 1;
    load(c.image());
    auto form = open();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QStringList order{"maxlogsize", "startnode", "telnetport", "maxconnections", "runminimized",
                            "monitortimezone", "dailymaint", "eventbatch", "networktossing", "zelkevents",
                            "lodestarenable", "lodestarusername", "lodestarpassword", "refreshstatsinterval",
                            "closetotaskbar", "showeventwindow", "savewindowpos", "mintotray", "beeponconnect",
                            "resolvehostname", "cmdOK", "cmdCancel"};
    EXPECT_EQ(dlgcheck::tabWalk(int(order.size())), order);
    EXPECT_EQ(dlgcheck::unnamedOrShared(form.get()), QStringList());
    EXPECT_EQ(dlgcheck::accessibleName(form->maxlogsize), "Maximum Log Size:");
    EXPECT_EQ(form->updatetype->accessibleName(),
              "ZELK32 can notify you if there are any Z32 updates available for download.");
    EXPECT_EQ(dlgcheck::maskOf(form->lodestarpassword), QChar('*'));
    form->reject();
}
