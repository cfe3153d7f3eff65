// Every table-built edit dialog and settings form, built headless and shown
// on a board of sample files: the focus starts in an input (never a
// button), Tab visits every input once and then the window's buttons, every
// caption label is the buddy of what it names, the window fits a 1024 by 768
// screen below its title bar with its buttons whole inside it, and the title
// fits the window's width.
//
// A window built on the framework is one more row: how to make it, the
// files it reads, and its buttons in Tab order after the inputs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPoint>
#include <QRadioButton>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "server/board/AutoResponders.h"
#include "server/board/Bulletins.h"
#include "server/board/ChannelEditor.h"
#include "server/board/ChatServers.h"
#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/FunctionBlocks.h"
#include "server/board/MainConfigEditor.h"
#include "server/board/MultiFeedback.h"
#include "server/board/PathsEditor.h"
#include "server/board/ProtocolEditor.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/board/Scripts.h"
#include "server/board/TeleconActions.h"
#include "tests/server/DatabaseRecord.h"
#include "server/board/TeleconRooms.h"
#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/CompileForm.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/MailingLists.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/RavlWindows.h"
#include "server/networks/RemoteSystems.h"
#include "server/settings/AddOnKit.h"
#include "server/settings/IpListEditor.h"
#include "server/settings/ServerConfigEditor.h"
#include "server/settings/ShortcutsEditor.h"
#include "server/settings/StartupEventsEditor.h"
#include "server/settings/TriggersEditor.h"
#include "server/users/UserEditDialog.h"
#include "server/databases/DatabaseEditors.h"
#include "server/databases/NetDatabaseReport.h"
#include "shared/ui/DialogFit.h"
#include "shared/Globals.h"
#include "shared/RecordsDatabase.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

// The screen the windows must fit: 1024 by 768, less a title bar.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 740;

struct FormWindow {
    const char* name;
    // Writes the files the window reads (every board starts empty).
    std::function<void(TempBoard&)> prepare;
    std::function<std::unique_ptr<QWidget>(TempBoard&)> make;
    // The window's buttons, in Tab order after the inputs.
    QStringList buttons;
};

const QStringList kOkCancel{"cmdOk", "cmdCancel"};
const QStringList kOKCancel{"cmdOK", "cmdCancel"};
const QStringList kFileList{"cmdNew", "cmdOpen", "cmdDelete", "cmdCancel"};

QByteArray record(int length, std::initializer_list<std::pair<int, QByteArray>> texts) {
    QByteArray r(length, ' ');
    for (const auto& [offset, text] : texts) r.replace(offset, text.size(), text);
    return r;
}

template <class D>
std::function<std::unique_ptr<QWidget>(TempBoard&)> entryOne() {
    return [](TempBoard&) { return std::make_unique<D>(nullptr, 1); };
}

void write(TempBoard& b, const char* file, const QByteArray& bytes) { b.write(QLatin1String(file), bytes); }

const FormWindow kWindows[] = {
    {"TeleconferenceActions", [](TempBoard& b) { write(b, "main/ACTION.CFG", "WAVE waves at %s\r\n"); },
     entryOne<board::zelkactionsedit>(), kOkCancel},
    {"TeleconferenceRooms", [](TempBoard& b) { write(b, "main/ROOM1.CFG", "Lobby,1\r\n"); },
     entryOne<board::zelkteleconedit>(), kOkCancel},
    {"IrcServers", [](TempBoard& b) { write(b, "main/IRC-S.CFG", "irc.example.net 6667 13\r\n"); },
     entryOne<board::zelkircedit>(), kOkCancel},
    {"Autoresponder", [](TempBoard& b) { write(b, "main/AUTORESP.CFG", "info,C:\\INFO.TXT\r\n"); },
     entryOne<board::zelkautorespedit>(), kOkCancel},
    {"FunctionBlockLine", [](TempBoard& b) { write(b, "script/MENU1.FB", "MAIN\r\nAB\r\nA 001 1 go\r\n"); },
     [](TempBoard&) { return std::make_unique<board::zelkfbeditoredit>(nullptr, 3, QStringLiteral("MENU1.FB")); },
     kOkCancel},
    // A list inside a form: the boxes above the list come first.
    {"FunctionBlock",
     [](TempBoard& b) { write(b, "script/MENU1.FB", "MAIN\r\nAB\r\nA 001 1 go\r\nB 002 2 come\r\n"); },
     [](TempBoard&) -> std::unique_ptr<QWidget> { return board::makeBlockEditor(QStringLiteral("MENU1.FB")); },
     {"cmdEdit", "cmdInsert", "cmdDelete", "cmdMoveUp", "cmdMoveDown", "cmdSave", "cmdCancel"}},
    // The file lists of the script directory: the list, then the name of a
    // new file below it.
    {"FunctionBlockFiles", [](TempBoard& b) { write(b, "script/MENU1.FB", "MAIN\r\n\r\n"); },
     [](TempBoard&) { return std::make_unique<board::ScriptFileList>(board::fb::blockFiles()); }, kFileList},
    {"ScriptFiles", [](TempBoard& b) { write(b, "script/HELLO.V", "HELLO\r\n\r\n"); },
     [](TempBoard&) { return std::make_unique<board::ScriptFileList>(board::scripts::scriptFiles()); }, kFileList},
    {"Doors", [](TempBoard& b) { write(b, "main/DOORS.CFG", record(74, {{0, "Game"}, {32, "GAME.BAT"}})); },
     entryOne<board::zelkdoorsedit>(), kOkCancel},
    {"Events", [](TempBoard& b) { write(b, "main/EVENTS.CFG", record(45, {{0, "04:30"}, {13, "NIGHTLY.BAT"}})); },
     entryOne<board::zelkeventsedit>(), kOkCancel},
    {"MultiFeedback", [](TempBoard& b) { write(b, "main/MULTIFBX.CFG", record(166, {{0, "Sysop"}})); },
     entryOne<board::zelkmultifbedit>(), kOkCancel},
    {"DownloadProtocols", [](TempBoard& b) { write(b, "main/DOWNLOAD.CFG", record(73, {{0, "Z"}, {1, "Zmodem"}})); },
     [](TempBoard&) { return std::make_unique<board::ProtocolEdit>(board::downloadProtocols(), nullptr, 1); },
     kOkCancel},
    {"UploadProtocols", [](TempBoard& b) { write(b, "main/UPLOAD.CFG", record(73, {{0, "Z"}, {1, "Zmodem"}})); },
     [](TempBoard&) { return std::make_unique<board::ProtocolEdit>(board::uploadProtocols(), nullptr, 1); },
     kOkCancel},
    {"QuickValidation", [](TempBoard& b) { write(b, "main/QUICKVAL.CFG", QByteArray(72, '\0')); },
     entryOne<board::zelkquickvaledit>(), kOkCancel},
    {"RandomMessages", [](TempBoard& b) { write(b, "main/RANDOM.CFG", record(210, {{0, "Hello"}})); },
     entryOne<board::zelkrandomedit>(), kOkCancel},
    {"TextSections", [](TempBoard& b) { write(b, "main/TEXTSECT.CFG", record(67, {{0, "News"}})); },
     entryOne<board::zelktextsectedit>(), kOkCancel},
    {"Bulletins",
     [](TempBoard& b) {
         b.write("txt/WELCOME.TXT", "hello");
         write(b, "main/TEXTSECT.CFG", record(67, {{0, "News"}, {32, QFile::encodeName(b.path("txt"))}}));
         write(b, "dat/TEXT1.DAT", record(44, {{0, "Welcome"}, {32, "WELCOME.TXT"}}));
     },
     [](TempBoard&) { return std::make_unique<board::zelktextsectbulletinsedit>(nullptr, 1, 1); }, kOkCancel},
    {"VotingBooth", [](TempBoard& b) { write(b, "main/VOTE.CFG", record(546, {{0, "Which?"}})); },
     entryOne<board::zelkvoteedit>(), kOkCancel},
    {"MainConfiguration", [](TempBoard& b) { write(b, "main/MAIN.CFG", QByteArray(372, '\0')); },
     [](TempBoard&) { return std::make_unique<board::zelkmain>([] {}); }, {"cmdOK", "cmdCancel", "tbsOptions"}},
    {"Channels", {}, [](TempBoard&) { return std::make_unique<board::zelkchannel>(); },
     {"PreviousNode", "NextNode", "setupnode", "cmdReload", "cmdOK", "cmdCancel"}},
    {"Paths", {}, [](TempBoard&) { return std::make_unique<board::zelkpaths>([] {}); }, kOKCancel},
};

// The network, user and settings windows. A window that reads
// RecordNumber or DialogParameter is given them as its list would.
template <class D>
std::function<std::unique_ptr<QWidget>(TempBoard&)> opened(int record, const char* parameter = "") {
    return [record, parameter](TempBoard&) -> std::unique_ptr<QWidget> {
        RecordNumber = qint16(record);
        DialogParameter = QString::fromLatin1(parameter);
        return std::make_unique<D>();
    };
}

// A file of one blank record.
template <class R>
std::function<void(TempBoard&)> oneRecord(const char* file) {
    return [file](TempBoard& b) { write(b, file, rec::encodeRecord(rec::freshRecord<R>())); };
}

const QStringList kWithUninstall{"cmdOk", "cmdCancel", "cmdUninstall"};
const QByteArray kNetworks = "3,1,Ravel,-\r\n4,4,FidoNet,-,1-6,NODELIST,NODEDIFF,1\r\n7,5,Seven,-\r\n"
                             "2,2,Sprig,-\r\n9,3,Inet,-\r\n";

const FormWindow kNetworkWindows[] = {
    {"NetworkEntry", [](TempBoard& b) { write(b, "dat/NETWORKS.LST", kNetworks); },
     [](TempBoard&) { return std::make_unique<net::zelkneteditoredit>(nullptr, 2); }, kOkCancel},
    {"TwitEntry", [](TempBoard& b) { write(b, "dat/TWIT.LST", "SPAMMER\r\n"); }, opened<net::zelkinettwitedit>(1),
     kOkCancel},
    {"Sprigcast",
     [](TempBoard& b) {
         write(b, "dat/NETWORKS.LST", kNetworks);
         write(b, "dat/NET.2", "systemid=SPRIG\r\n");
     },
     opened<net::zelknetsprig>(1), kWithUninstall},
    {"QwkEntry",
     [](TempBoard& b) {
         write(b, "dat/NETWORKS.LST", kNetworks);
         write(b, "dat/NET.7", "systemid=SEVEN\r\n");
     },
     opened<net::zelknetqwkedit>(1, "7"), kWithUninstall},
    {"FidoSettings", [](TempBoard& b) { write(b, "dat/NET.4", "systemid=1:2/3\r\nnetdir=C:\\FIDO\r\n"); },
     opened<net::zelknetfido>(1), kWithUninstall},
    {"FidoAka", [](TempBoard& b) { write(b, "dat/NET.4", "systemid=1:2/3\r\nouralias=1:2/4\r\n"); },
     opened<net::zelknetfidoakaedit>(1), kOkCancel},
    {"FidoRouting", [](TempBoard& b) { write(b, "dat/NET.4", "systemid=1:2/3\r\nroute=1:2/3 1:*/*\r\n"); },
     opened<net::zelknetfidoroutingedit>(1), kOkCancel},
    {"FidoDialList",
     [](TempBoard& b) { write(b, "dat/NET.4", "systemid=1:2/3\r\nremote=1:2/5 555-1234 EY NNXXXXXX\r\n"); },
     opened<net::zelknetfidodialedit>(1), kOkCancel},
    {"InternetSettings",
     [](TempBoard& b) { write(b, "dat/NET.9", "systemid=my.site\r\nnetdir=C:\\SPOOL\r\npss=7\r\n"); },
     opened<net::zelknetinet>(1), kWithUninstall},
    {"InternetRemote",
     [](TempBoard& b) { write(b, "dat/NET.9", "systemid=my.site\r\nremote=one - - - - - - ME NNXXXXXX\r\n"); },
     opened<net::zelknetinetremoteedit>(1), kOkCancel},
    {"MailingListSubscriber",
     [](TempBoard& b) {
         b.write("spool/LISTSERV.LST", "NEWS owner@my.site a@b.c d@e.f\r\n");
         write(b, "dat/NET.9", "netdir=" + QFile::encodeName(b.path("spool")) + "\r\n");
     },
     opened<net::zelkinetmaillistedit>(1, "1"), kOkCancel},
    // A list inside a form: the list's name and owner above it come first.
    {"MailingList",
     [](TempBoard& b) { b.write("spool/LISTSERV.LST", "NEWS owner@my.site a@b.c d@e.f\r\n"); },
     [](TempBoard& b) -> std::unique_ptr<QWidget> { return net::makeMailListForm(b.path("spool"), 1, nullptr); },
     {"cmdEdit", "cmdInsert", "cmdDelete", "cmdSave", "cmdCancel"}},
    {"RavelnodeSettings",
     [](TempBoard& b) {
         write(b, "dat/NETWORKS.LST", kNetworks);
         write(b, "dat/NET.3", "systemid=5\r\nnetdir=C:\\NET\r\nprotocols=YZH\r\nprotocol=Z\r\n");
     },
     opened<net::zelknetravledit>(1),
     {"cmdOk", "cmdCancel", "cmdUninstall", "cmdEditClients", "cmdEditExt", "cmdCreateBatch"}},
    {"RavelnodeClient", [](TempBoard& b) { write(b, "dat/NET.3", "systemid=5\r\nclient=1 +A /0 ! ^\r\n"); },
     opened<net::zelknetravlremoteedit>(1, "3,client"), kOkCancel},
    {"RavelnodeExtendedConnection", [](TempBoard& b) { write(b, "dat/NET.3", "systemid=5\r\next=8 $B /0 ! ^\r\n"); },
     opened<net::zelknetravlremoteedit>(1, "3,ext"), kOkCancel},
    {"NodelistCompile",
     [](TempBoard& b) {
         write(b, "dat/NETWORKS.LST", "1,1,Ravel One,-\r\n");
         b.write("net/BBSLIST.001", "list");
         write(b, "dat/NET.1", "netdir=" + QFile::encodeName(b.path("net")) + "\r\n");
     },
     [](TempBoard&) { return std::make_unique<net::CompileForm>(); }, kOkCancel},
    {"NetworkDatabaseReport",
     [](TempBoard& b) {
         write(b, "dat/NETWORKS.LST", kNetworks);
         write(b, "dat/NET.7", "systemid=SEVEN\r\n");
     },
     [](TempBoard&) { return std::make_unique<zelknetdatabasereport>(nullptr); }, kOkCancel},
    {"Database",
     [](TempBoard& b) {
         write(b, "main/DATABASE.CFG", generalChatDatabase());
     },
     [](TempBoard&) -> std::unique_ptr<QWidget> {
         RecordNumber = 1;
         DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
         g.DbDesc = QStringLiteral("General");
         return std::make_unique<databases::zelkdatabaseedit>(databases::DatabaseEditArgs{1, 1, {1, g}});
     },
     kOkCancel},
    {"DatabaseGroup", oneRecord<DbGroupCfg>("main/DBGROUP.CFG"),
     [](TempBoard&) -> std::unique_ptr<QWidget> {
         RecordNumber = 1;
         return std::make_unique<databases::zelkdatabasegroupedit>(databases::kindOf(QStringLiteral("message")));
     },
     kOkCancel},
    {"DatabaseGlobal", oneRecord<DatabaseCfg>("main/DATABASE.CFG"),
     [](TempBoard&) -> std::unique_ptr<QWidget> {
         DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
         g.DbTopic = QStringLiteral("A");
         g.DbKind = QStringLiteral("M");
         return std::make_unique<databases::zelkdatabaseglobaledit>(databases::GroupRef{1, g});
     },
     kOkCancel},
    {"DatabaseLink",
     [](TempBoard& b) {
         oneRecord<DatabaseCfg>("main/DATABASE.CFG")(b);
         b.write("db/MAIL.NET", "1=ECHO\r\n");
     },
     [](TempBoard&) -> std::unique_ptr<QWidget> {
         RecordNumber = 1;
         DialogParameter = QStringLiteral("1");
         return std::make_unique<databases::zelkdatabasenetedit>(QStringLiteral("MAIL"));
     },
     kOkCancel},
    {"ServerSettings", {}, [](TempBoard&) { return std::make_unique<zelk32config>([] { return false; }); },
     kOKCancel},
};

void PrintTo(const FormWindow& w, std::ostream* os) { *os << w.name; }

// What takes the Tab key in the shown window: every visible, enabled widget
// with a Tab focus policy, the parts of a list or other scrolled view and
// the page strip of a tabbed window left aside.
QList<QWidget*> tabStops(QWidget* window) {
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        // A tabbed widget hands its focus to its page strip.
        if (qobject_cast<QTabWidget*>(w)) continue;
        bool inside = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p)) inside = true;
        if (!inside) out << w;
    }
    return out;
}

// A label that names a control: not a value shown beside a caption (another
// label's buddy) and not a link.
bool isCaption(const QLabel* l, const QList<QLabel*>& all) {
    if (l->text().contains(QLatin1String("<a "))) return false;
    // A value the sysop can select and copy is not a caption.
    if (l->textInteractionFlags() & Qt::TextSelectableByMouse) return false;
    for (const QLabel* other : all)
        if (other->buddy() == l) return false;
    return !l->text().isEmpty();
}

class FormWindows : public ::testing::TestWithParam<FormWindow> {
protected:
    ServerGlobalsGuard globals;
    TempBoard board;
    ui::Script script;
};

TEST_P(FormWindows, FocusTabOrderLabelsAndSize) {
    const FormWindow& c = GetParam();
    if (c.prepare) c.prepare(board);
    std::unique_ptr<QWidget> w = c.make(board);
    w->show();
    // On an X display without a window manager nothing else gives a new
    // window the focus.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    // The first focus is an input of the window, never a button.
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(w->isAncestorOf(first));
    EXPECT_FALSE(c.buttons.contains(first->objectName())) << first->objectName().toStdString();
    EXPECT_TRUE(!qobject_cast<QAbstractButton*>(first) || qobject_cast<QCheckBox*>(first) ||
                qobject_cast<QRadioButton*>(first))
        << first->objectName().toStdString();

    // Tab: every input once, then the buttons in their order - on every
    // page of a window with pages, entered from its page strip.
    const auto walkTabs = [&](const QString& page) {
        SCOPED_TRACE(page.toStdString());
        QStringList inputs;
        for (QWidget* stop : tabStops(w.get()))
            if (!c.buttons.contains(stop->objectName()) && !qobject_cast<QTabBar*>(stop))
                inputs << stop->objectName();
        ASSERT_FALSE(inputs.isEmpty());
        const QStringList walk = dlgcheck::tabWalk(int(inputs.size() + c.buttons.size()));
        QStringList visited = walk.mid(0, inputs.size());
        QStringList expected = inputs;
        visited.sort();
        expected.sort();
        EXPECT_EQ(visited, expected) << walk.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(walk.mid(inputs.size()), c.buttons) << walk.join(QLatin1Char(' ')).toStdString();
    };
    walkTabs(QStringLiteral("first page"));
    for (QTabBar* pages : w->findChildren<QTabBar*>()) {
        if (!pages->isVisible()) continue;
        for (int i = 1; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            pages->setFocus();
            QTest::keyClick(pages, Qt::Key_Tab);
            walkTabs(pages->tabText(i));
        }
    }

    // Every caption is the buddy of what it names.
    const QList<QLabel*> labels = w->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        if (isCaption(l, labels)) {
            EXPECT_NE(l->buddy(), nullptr) << l->objectName().toStdString();
        }
    }
    // Every box can be found by what it is.
    EXPECT_EQ(dlgcheck::unnamedOrShared(w.get()), QStringList());

    // It fits the screen, and its title fits it.
    const QSize hint = w->sizeHint();
    EXPECT_LE(hint.width(), kScreenWidth);
    EXPECT_LE(hint.height(), kScreenHeight);
    EXPECT_LE(w->width(), kScreenWidth);
    EXPECT_LE(w->height(), kScreenHeight);
    EXPECT_GE(w->width(), fit::titleWidth(w.get()));
    // Its buttons lie whole inside it.
    for (const QString& name : c.buttons) {
        const QWidget* b = w->findChild<QWidget*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        EXPECT_TRUE(b->isVisible()) << name.toStdString();
        EXPECT_TRUE(w->rect().contains(QRect(b->mapTo(w.get(), QPoint(0, 0)), b->size()))) << name.toStdString();
    }
}

const FormWindow kSettingsWindows[] = {
    {"AddOnKit", {}, [](TempBoard&) { return std::make_unique<tarnconfig>(); }, kOKCancel},
    {"ShortcutEntry", oneRecord<Shortcut>("main/ZELK32SH.DAT"), opened<frmShortcutsEdit>(1), kOkCancel},
    {"StartupEventEntry", oneRecord<StartupEvent>("main/ZELK32ST.DAT"), opened<frmStartupEventsEdit>(1),
     kOkCancel},
    {"TriggerEntry", oneRecord<Trigger>("main/ZELK32TR.DAT"), opened<frmTriggersEdit>(1), kOkCancel},
    {"UserEntry", oneRecord<User>("dat/USERFILE.DAT"), opened<zelkusereditoredit>(1),
     {"cmdOk", "cmdCancel", "qt_tabwidget_tabbar"}},
    // The address row with its Add, the list with Remove and the mode:
    // Close is the window's own button.
    {"IpList", [](TempBoard& b) { write(b, "main/ZELK32IP.DAT", "10.0.0.*\r\n"); },
     [](TempBoard&) { return std::make_unique<frmIpConfig>(); }, {"cmdCancel"}},
};

INSTANTIATE_TEST_SUITE_P(Board, FormWindows, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<FormWindow>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(NetworksUsersSettings, FormWindows, ::testing::ValuesIn(kNetworkWindows),
                         [](const ::testing::TestParamInfo<FormWindow>& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(ServerSettings, FormWindows, ::testing::ValuesIn(kSettingsWindows),
                         [](const ::testing::TestParamInfo<FormWindow>& i) { return std::string(i.param.name); });

}  // namespace
