// NET.<n>: reading keys, the three writers, failures that leave the old
// file, and the files each settings form uninstalls; the network line lists
// over them and the network list files: NETWORKS.LST made at opening, a
// failed write reported by its file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "server/core/ServerGlobals.h"
#include "server/forms/TextLineStore.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/KeyedList.h"
#include "server/networks/MailingLists.h"
#include "server/networks/NetFile.h"
#include "server/networks/NetworkList.h"
#include "server/networks/NetworkWindows.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/ui/Ui.h"
#include "server/networks/RavlWindows.h"
#include "server/networks/RemoteSystems.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

QString dat(const QString& name) { return dataFile(BoardDir::Dat, name); }

const QList<net::Setting> kFidoSettings{
    {"systemid", "1:234/5"}, {"netdir", "C:\\FIDO"}, {"usealtzmodem", "N"}, {"passthru", "Y"}};

TEST(NetFile, KeysReadInAnyCaseAndValuesKeepTheirEquals) {
    TempBoard b;
    b.write("dat/NET.3", crlf({"SYSTEMID = 1234", "", "no key here", "server=12 $A=B /0 ! ^", "Zip=1", "zip = 2 "}));
    net::NetFile f;
    QString error;
    ASSERT_TRUE(net::readNetFile(dat("NET.3"), f, error));
    EXPECT_TRUE(f.exists);
    EXPECT_EQ(f.lines.size(), 4);
    EXPECT_EQ(f.value("systemid"), QString("1234"));
    EXPECT_EQ(f.value("SERVER"), QString("12 $A=B /0 ! ^"));
    EXPECT_EQ(f.value("zip"), QString("2"));  // the form applies the last line
    EXPECT_FALSE(f.value("netdir").has_value());
    qint16 flag = 0;
    EXPECT_EQ(GetNetEntry(3, "systemid", flag), "1234");
    EXPECT_EQ(GetNetEntry(3, "zip", flag), "1");  // the lookup takes the first

    ASSERT_TRUE(net::rewriteNetSettings(dat("NET.3"), {{"systemid", "1234"}, {"zip", "2"}}, error));
    EXPECT_EQ(b.read("dat/NET.3"), crlf({"systemid=1234", "zip=2", "server=12 $A=B /0 ! ^"}));

    ASSERT_TRUE(net::readNetFile(dat("NET.5"), f, error));
    EXPECT_FALSE(f.exists);
    EXPECT_TRUE(f.lines.isEmpty());
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(NetFile, SettingsRewriteKeepsOtherKeysAfterTheFormsOwn) {
    // Switches that are off have no line, and their old lines go too.
    const QList<net::Setting> switchesOff{{"systemid", "1:234/5"},
                                          {"netdir", "C:\\FIDO"},
                                          {"usealtzmodem", "Y", false},
                                          {"passthru", "Y", false}};
    struct Case {
        QStringList old;
        QStringList written;
        bool off = false;
    } cases[] = {
        {{"UseAltZmodem=Y", "route=1:2/3 1:*/*", "passthru = Y"},
         {"systemid=1:234/5", "netdir=C:\\FIDO", "route=1:2/3 1:*/*"},
         true},
        // The old systemid goes; the list lines follow in their old order.
        {{"route=1:2/3 1:2/*", "systemid=1:999/9", "remote=1:2/3 555-1234"},
         {"systemid=1:234/5", "netdir=C:\\FIDO", "usealtzmodem=N", "passthru=Y", "route=1:2/3 1:2/*",
          "remote=1:2/3 555-1234"}},
        // A key no form owns survives, trimmed; blank lines and lines
        // without "=" are dropped; old copies of the own keys go whatever
        // their case.
        {{"  HandKey = a=b  ", "", "just words", "NETDIR=D:\\OLD", "  ", "ouralias=2:1/1 3:1/1"},
         {"systemid=1:234/5", "netdir=C:\\FIDO", "usealtzmodem=N", "passthru=Y", "HandKey = a=b",
          "ouralias=2:1/1 3:1/1"}},
        // A missing file gets the settings alone.
        {{}, {"systemid=1:234/5", "netdir=C:\\FIDO", "usealtzmodem=N", "passthru=Y"}},
    };
    for (const Case& c : cases) {
        TempBoard b;
        if (!c.old.isEmpty()) b.write("dat/NET.4", crlf(c.old));
        QString error;
        ASSERT_TRUE(net::rewriteNetSettings(dat("NET.4"), c.off ? switchesOff : kFidoSettings, error))
            << error.toStdString();
        EXPECT_EQ(b.read("dat/NET.4"), crlf(c.written)) << c.old.join('|').toStdString();
    }
}

TEST(NetFile, WholeFileWriteLeavesOnlyTheSystemId) {
    TempBoard b;
    b.write("dat/NET.2", crlf({"systemid=old", "hand=kept?"}));
    QString error;
    ASSERT_TRUE(net::writeNetFileWhole(net::sprigcastNetFilePath(), net::sprigcastSystemId("abc"), error));
    EXPECT_EQ(b.read("dat/NET.2"), QByteArray("systemid=ABC\r\n"));
    ASSERT_TRUE(net::writeNetFileWhole(net::sprigcastNetFilePath(), net::sprigcastSystemId("  "), error));
    EXPECT_EQ(b.read("dat/NET.2"), QByteArray("systemid=\r\n"));
    EXPECT_TRUE(net::networkInstalled("2"));
    EXPECT_EQ(net::netFilePath("007"), dat("NET.7"));
}

TEST(KeyedList, ReadsOneKeyAndRewritesItLast) {
    TempBoard b;
    b.write("dat/NET.3",
            crlf({"systemid=5", "CLIENT=4 $555-1234", "", "junk line", "ext=1", "  client = 2 ", "hand=x"}));
    net::KeyedList clients(dat("NET.3"), "client");
    QStringList held;
    QString error;
    ASSERT_TRUE(clients.read(held, error));
    EXPECT_EQ(held, (QStringList{"CLIENT=4 $555-1234", "  client = 2 "}));

    held.swapItemsAt(0, 1);
    held << "client=0" << "   ";
    ASSERT_TRUE(clients.write(held, error));
    EXPECT_EQ(b.read("dat/NET.3"),
              crlf({"systemid=5", "ext=1", "hand=x", "  client = 2 ", "CLIENT=4 $555-1234", "client=0"}));

    // A list saved into a missing file makes it with the list alone.
    net::KeyedList remotes(dat("NET.9"), "remote", 201);
    ASSERT_TRUE(remotes.write({"remote=a", "remote=b"}, error));
    EXPECT_EQ(b.read("dat/NET.9"), crlf({"remote=a", "remote=b"}));
}

TEST(KeyedList, LinesBeyondTheLimitAreCarried) {
    TempBoard b;
    QStringList lines{"systemid=1:1/1"};
    for (int i = 1; i <= 260; ++i) lines << QString("route=%1").arg(i);
    lines << "remote=x";
    b.write("dat/NET.4", crlf(lines));
    net::KeyedList routes(dat("NET.4"), "route");
    QStringList held;
    QString error;
    ASSERT_TRUE(routes.read(held, error));
    ASSERT_EQ(held.size(), 256);
    held.removeFirst();
    ASSERT_TRUE(routes.write(held, error));
    QStringList expected{"systemid=1:1/1", "remote=x"};
    for (int i = 2; i <= 260; ++i) expected << QString("route=%1").arg(i);
    EXPECT_EQ(b.read("dat/NET.4"), crlf(expected));
}

TEST(KeyedList, ListWindowStoreEditsOnlyItsKey) {
    TempBoard b;
    b.write("dat/NET.9", crlf({"systemid=me", "remote=a", "hand=x", "remote=b"}));
    forms::TextLineSetup s;
    s.source = std::make_shared<net::KeyedList>(dat("NET.9"), "remote");
    s.newLine = "remote=new";
    forms::TextLineStore store(s);
    forms::StoreError err;
    const struct {
        const char* step;
        std::function<bool()> run;
        QByteArray bytes;
    } steps[] = {
        {"insert", [&] { return store.insert(err); }, crlf({"systemid=me", "hand=x", "remote=a", "remote=b", "remote=new"})},
        {"swap", [&] { return store.swapWithNext(0, err); }, crlf({"systemid=me", "hand=x", "remote=b", "remote=a", "remote=new"})},
        {"remove", [&] { return store.remove(2, err); }, crlf({"systemid=me", "hand=x", "remote=b", "remote=a"})},
    };
    for (const auto& st : steps) {
        ASSERT_TRUE(st.run()) << st.step;
        EXPECT_EQ(b.read("dat/NET.9"), st.bytes) << st.step;
    }
    QStringList lines;
    ASSERT_TRUE(store.load(lines, err));
    EXPECT_EQ(lines, (QStringList{"remote=b", "remote=a"}));
}

TEST(NetFile, AFailedRewriteLeavesTheOldFileAndIsLogged) {
    // NET.7 is a link to a file whose name leaves no room for the
    // temporary name beside it: the write fails, even for root.
    using Writer = std::function<bool(QString&)>;
    const auto path = [] { return dat("NET.7"); };
    // A list source hands its error to the list window, which logs it.
    const struct {
        const char* name;
        Writer write;
        int logLines;
    } writers[] = {
        {"whole", [&](QString& e) { return net::writeNetFileWhole(path(), "NEW", e); }, 1},
        {"settings", [&](QString& e) { return net::rewriteNetSettings(path(), {{"systemid", "NEW"}}, e); }, 1},
        {"list", [&](QString& e) { return net::KeyedList(path(), "client").write({"client=9"}, e); }, 0},
    };
    for (const auto& w : writers) {
        TempBoard b;
        const QByteArray old = crlf({"systemid=OLD", "client=1"});
        const QString longName = QString(250, 'n');
        b.write("long/" + longName, old);
        ASSERT_TRUE(QFile::link(b.path("long", longName), b.path("dat", "NET.7")));
        QString error;
        EXPECT_FALSE(w.write(error)) << w.name;
        EXPECT_FALSE(error.isEmpty()) << w.name;
        EXPECT_EQ(b.read("dat/NET.7"), old) << w.name;
        EXPECT_EQ(QDir(b.path("long")).entryList(QDir::Files).size(), 1) << w.name;
        ASSERT_EQ(b.errorLogLines().size(), w.logLines) << w.name;
        if (w.logLines) {
            EXPECT_TRUE(b.errorLogLines()[0].contains("WriteNetFile"));
        }
    }
}

TEST(Uninstall, FilesEachFormDeletes) {
    const QStringList list{"4,4,FidoNet,-,1,NODELIST,NONE,0", "1,1,Ravel,-", "021,4,Zone 21,-,21", "2,2,Sprig,-"};
    struct Case {
        net::SettingsForm form;
        const char* number;
        QStringList files;
    } cases[] = {
        {net::SettingsForm::Sprigcast, "", {"NET.2"}},
        {net::SettingsForm::Internet, "", {"NET.9"}},
        {net::SettingsForm::Qwk, "07", {"NET.7"}},
        {net::SettingsForm::Qwk, "0", {}},
        {net::SettingsForm::Ravelnode, "3", {"NET.3", "NETLIST.3"}},
        {net::SettingsForm::Ravelnode, "", {}},
        {net::SettingsForm::Fidonet, "", {"NET.4", "NETLIST.4", "NET.21", "NETLIST.21"}},
    };
    TempBoard b;
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& f : c.files) expected << dat(f);
        EXPECT_EQ(net::uninstallFiles(c.form, QString::fromLatin1(c.number), list), expected) << c.number;
    }
    // FidoNet: NET.4 and NETLIST.4 whatever number the main entry carries;
    // never the files of a number that belongs to another type.
    struct FidoCase {
        QStringList list;
        QStringList files;
    } fido[] = {
        {{"1,4,Main,-,1,NODELIST,NONE,0", "07,4,Seven,-,2"}, {"NET.4", "NETLIST.4", "NET.1", "NETLIST.1", "NET.7", "NETLIST.7"}},
        {{}, {"NET.4", "NETLIST.4"}},
        {{"2,4,Two,-,2", "9,4,Nine,-,9", "7,4,Seven,-,7", "7,1,Ravel,-", "8,4,Eight,-,8"},
         {"NET.4", "NETLIST.4", "NET.8", "NETLIST.8"}},
    };
    for (const FidoCase& c : fido) {
        QStringList expected;
        for (const QString& f : c.files) expected << dat(f);
        EXPECT_EQ(net::uninstallFiles(net::SettingsForm::Fidonet, "", c.list), expected) << c.list.join('|').toStdString();
    }
}

TEST(Uninstall, DeletesWhatExistsAndMissingFilesAreQuiet) {
    TempBoard b;
    b.write("dat/NET.3", "systemid=1\r\n");
    b.write("dat/NET.4", "systemid=1\r\n");
    QString error;
    const QStringList files = net::uninstallFiles(net::SettingsForm::Ravelnode, "3", {});
    ASSERT_TRUE(net::deleteNetFiles(files, error));
    EXPECT_FALSE(b.exists("dat/NET.3"));
    EXPECT_TRUE(b.exists("dat/NET.4"));
    ASSERT_TRUE(net::deleteNetFiles(files, error));  // already gone
    EXPECT_TRUE(b.errorLogLines().isEmpty());

    QDir().mkpath(b.path("dat", "NET.9"));  // a folder cannot be deleted as a file
    EXPECT_FALSE(net::deleteNetFiles(net::uninstallFiles(net::SettingsForm::Internet, "", {}), error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(b.errorLogLines().size(), 1);
}

// The lists inside the network settings forms and their edit dialogs make
// an empty NETWORKS.LST when it is missing, as they open.
TEST(NestedNetworkForms, CreateAMissingNetworkList) {
    ServerGlobalsGuard globals;
    TempBoard b;
    struct Case {
        const char* name;
        std::function<forms::TextLineEditor()> list;
        std::function<void()> dialog;
    };
    const Case cases[] = {
        {"type-1 connections", [] { return net::connectionListEditor("3,client"); },
         [] { net::zelknetravlremoteedit d; }},
        {"Internet remote systems", [] { return net::remoteEditor("BBS"); }, [] { net::zelknetinetremoteedit d; }},
        {"FidoNet AKAs", [] { return net::akaEditor(); }, [] { net::zelknetfidoakaedit d; }},
        {"FidoNet routes", [] { return net::routingEditor(); }, [] { net::zelknetfidoroutingedit d; }},
        {"FidoNet dial list", [] { return net::dialEditor(); }, [] { net::zelknetfidodialedit d; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordNumber = 1;
        DialogParameter = "3,client";
        ui::Script script;
        QFile::remove(b.path("dat", "NETWORKS.LST"));
        { auto form = forms::makeListForm(c.list()); }
        EXPECT_TRUE(b.exists("dat/NETWORKS.LST")) << "by the list";
        EXPECT_EQ(b.read("dat/NETWORKS.LST"), "");
        QFile::remove(b.path("dat", "NETWORKS.LST"));
        c.dialog();
        EXPECT_TRUE(b.exists("dat/NETWORKS.LST")) << "by the dialog";
        EXPECT_EQ(b.read("dat/NETWORKS.LST"), "");
        EXPECT_EQ(QDir(b.path("dat")).entryList(QDir::Files), QStringList{"NETWORKS.LST"});
    }
}


// Every network list reports a write that fails by its own file, logs it
// under WriteEntries and its window's name, and goes on listing the file as
// it stands, which keeps every byte.
TEST(NetworkLists, AFailedWriteIsReportedByItsFile) {
    ServerGlobalsGuard globals;
    TempBoard b;
    b.write("spool/.keep", "");
    struct Case {
        const char* file;     // below the board
        const char* content;  // one entry
        const char* named;    // the file the message names
        const char* form;
        std::function<forms::TextLineEditor()> list;
    };
    const Case cases[] = {
        {"dat/NETWORKS.LST", "1,4,FIDO,\r\n", "NETWORKS.LST", "zelkneteditor", [] { return net::networkListEditor(); }},
        {"dat/TWIT.LST", "spam\r\n", "TWIT.LST", "zelkinettwit", [] { return net::twitEditor(); }},
        {"spool/LISTSERV.LST", "L1 o@x\r\n", "LISTSERV.LST", "zelkinetmaillist",
         [&b] { return net::mailListEditor(b.path("spool")); }},
        {"dat/NET.4", "route=1:1/1 *\r\n", "NET.4", "zelknetfidorouting", [] { return net::routingEditor(); }},
        {"dat/NET.4", "remote=1:1/1 1- NN 000001\r\n", "NET.4", "zelknetfidodial", [] { return net::dialEditor(); }},
        {"dat/NET.4", "ouralias=1:1/1\r\n", "NET.4", "zelknetfidoaka", [] { return net::akaEditor(); }},
        {"dat/NET.9", "remote=BBS x\r\n", "NET.9", "zelknetinetremote", [] { return net::remoteEditor("ME"); }},
        {"dat/NET.17", "client=1 $A /0 ! ^\r\n", "NET.17", "zelknetravlremote",
         [] { return net::connectionListEditor("017,client"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        for (const QString& f : QDir(b.path("dat")).entryList(QDir::Files)) QFile::remove(b.path("dat", f));
        QFile::remove(b.path("spool", "LISTSERV.LST"));
        QFile::remove(b.path("main", "Z32ERROR.LOG"));
        if (QString(c.file) != "dat/NETWORKS.LST") b.write("dat/NETWORKS.LST", "");
        b.write(c.file, c.content);
        const QString host = b.root() + "/" + c.file;
        ASSERT_TRUE(QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        auto form = forms::makeListForm(c.list());
        ASSERT_EQ(form->list()->count(), 1);
        ui::Script script;
        form->findChild<QPushButton*>("cmdInsert")->click();
        // The editor's text, then the file and the system's reason.
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].startsWith(QLatin1String(c.named) +
                                                    " could not be saved; the list shows the file as it is.\r\n"))
            << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(QStringLiteral(" is read-only"))) << script.messages()[0].toStdString();
        EXPECT_EQ(b.read(c.file), c.content);
        EXPECT_EQ(form->list()->count(), 1);
        EXPECT_FALSE(form->closeRequested());
        ASSERT_EQ(b.errorLogLines().size(), 1);
        EXPECT_TRUE(b.errorLogLines()[0].contains("WriteEntries")) << b.errorLogLines()[0].toStdString();
        EXPECT_TRUE(b.errorLogLines()[0].contains(c.form)) << b.errorLogLines()[0].toStdString();
        QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

}  // namespace
