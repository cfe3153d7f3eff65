// The nodelist compile: which networks qualify on a board, the batch file for
// a type-1 and a FidoNet network, and the compile started from the window,
// with the batch file run by our command interpreter and the compiler
// stand-in noting its call.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "server/networks/CompileForm.h"
#include "server/networks/NodelistCompile.h"
#include "tests/common/GlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/common/ToolsSupport.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using nettest::crlf;

void touch(const QString& hostPath) {
    QDir().mkpath(QFileInfo(hostPath).path());
    QFile f(hostPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QStringList names(const QList<net::CompilableNetwork>& list) {
    QStringList out;
    for (const auto& n : list) out << net::compileRow(n);
    return out;
}

TEST(NodelistCompile, WhichNetworksQualify) {
    TempBoard b;
    const QString r1 = b.root() + "/ravl1", r2 = b.root() + "/ravl2", fido = b.root() + "/fido";
    touch(r1 + "/bbslist.001");  // any letter case
    touch(r2 + "/BBSLIST.1234");  // more than three letters of extension
    touch(fido + "/NodeList.123");
    touch(r1 + "/NONE");  // not in the FidoNet directory
    const QStringList lines{
        "1,1,Ravel One,-",        // listed
        "  ",                     //
        "2,1,Ravel Two,-",        // no BBSLIST.??? in its directory
        "5,1,No Directory,-",     // NET.5 without netdir
        "6,1,Not Installed,-",    // no NET.6
        "03,4,Fido Zone,-,1,NODELIST,NODEDIFF,0",  // listed through NET.4
        "7,4,Fido None,-,2,NONE,NONE,0",           // no NONE.??? there
        "11,4,Fido Missing,-,3,NODELIST,NONE,0",   // no NET.11
        "12,4,Fido Empty,-,3, ,NONE,0",            // no nodelist named
        "9,3,Internet,-",                          // never
        "10,5,QWK,-",                              // never
        "4,4,FidoNet,-,1,nodelist,NONE,0",         // listed
    };
    b.write("dat/NETWORKS.LST", crlf(lines));
    b.write("dat/NET.1", crlf({"systemid=1", "NetDir = " + r1, "netdir=" + r2}));
    b.write("dat/NET.2", crlf({"netdir=" + r2}));
    b.write("dat/NET.5", crlf({"systemid=5"}));
    b.write("dat/NET.3", crlf({"systemid=1:2/3"}));
    b.write("dat/NET.4", crlf({"systemid=1:2/3", "netdir=" + fido}));
    b.write("dat/NET.7", crlf({"systemid=2:2/3"}));
    b.write("dat/NET.12", crlf({"systemid=3:2/3"}));
    b.write("dat/NET.9", crlf({"netdir=" + r1}));
    b.write("dat/NET.10", crlf({"netdir=" + r1}));

    EXPECT_EQ(names(net::compilableNetworks(lines)),
              QStringList({"Ravel One (1)", "Fido Zone (3)", "FidoNet (4)"}));

    // A nodelist named NONE counts once such a file is there.
    touch(fido + "/none.ab");
    EXPECT_EQ(names(net::compilableNetworks(lines)),
              QStringList({"Ravel One (1)", "Fido Zone (3)", "Fido None (7)", "FidoNet (4)"}));
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

TEST(NodelistCompile, BatchFileLines) {
    GlobalsGuard g;
    ProgramVersion = "3.0.060711";
    const QDateTime now(QDate(2026, 12, 14), QTime(5, 48, 6));
    const QString head = "@ECHO OFF|REM This file created by ZELK32 v3.0.060711 @ 05:48:06 on 12-14-2026|"
                         "SET DSZLOG=C:\\BBS\\DSZ1.LOG|CD /D C:\\BBS|";
    const QString tail = "|CD /D C:\\BBS|SET DSZLOG=|DEL C:\\BBS\\CMP%1.BAT > NUL.|EXIT";
    const struct {
        int number, type;
        QString lines;  // "" for none
    } cases[] = {
        {1, 1, head + "RAVL.EXE /A NETWORKID=1" + tail.arg(1)},
        {3, 4, head + "TOSSR.EXE /NC /NL NETWORKID=3" + tail.arg(3)},
        {0, 1, ""},
        {5, 5, ""},
    };
    for (const auto& c : cases) {
        const auto lines = net::compileBatchLines(" C:\\BBS ", c.number, c.type, now);
        EXPECT_EQ(lines ? lines->lines().join('|') : QString(), c.lines) << c.number;
    }
}

// The window lists the network; OK writes CMP<n>.BAT and starts it without
// waiting; the batch runs under our CMD.EXE, calls the compiler in the main
// directory and deletes itself.
TEST(NodelistCompile, StartedFromTheWindowRunsTheBatch) {
    const struct {
        const char* line;
        const char* net;
        const char* file;
        QString program;
        QStringList args;
    } cases[] = {
        {"1,1,Ravel One,-", "NET.1", "BBSLIST.001", "RAVL.EXE", {"/A", "NETWORKID=1"}},
        {"04,4,FidoNet,-,1,NODELIST,NONE,0", "NET.4", "NODELIST.123", "TOSSR.EXE", {"/NC", "/NL", "NETWORKID=4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        GlobalsGuard g;
        toolstest::ToolBoard b;
        const QString dir = b.root() + "/netdir";
        touch(dir + "/" + c.file);
        b.write("dat/NETWORKS.LST", crlf({c.line}));
        b.write(QString("dat/") + c.net, crlf({"netdir=" + dir}));

        net::CompileForm form;
        auto* list = form.findChild<QComboBox*>("NetList");
        auto* ok = form.findChild<QPushButton*>("cmdOk");
        ASSERT_TRUE(list && ok);
        ASSERT_EQ(list->count(), 1);
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        ASSERT_TRUE(b.waitForCalls(1, 20000));
        const toolstest::Call call = b.calls()[0];
        EXPECT_EQ(call.program, c.program);
        EXPECT_EQ(call.args, c.args);
        EXPECT_EQ(QDir(call.cwd).canonicalPath(), QDir(b.path("main")).canonicalPath());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !b.exists(QString("main/CMP%1.BAT").arg(c.args.last().section('=', 1))); },
                                    10000))
            << "the batch file deletes itself";
        EXPECT_TRUE(b.errorLogLines().isEmpty());
    }
}

TEST(NodelistCompile, NothingToCompile) {
    TempBoard b;  // no NETWORKS.LST: made empty
    net::CompileForm form;
    EXPECT_TRUE(b.exists("dat/NETWORKS.LST"));
    EXPECT_EQ(form.findChild<QComboBox*>("NetList")->count(), 0);
    EXPECT_FALSE(form.findChild<QPushButton*>("cmdOk")->isEnabled());

    // A listed network numbered 0 writes and starts nothing.
    QString error;
    EXPECT_EQ(net::startCompile({"0", "1", "Zero"}, error), net::CompileStart::Nothing);
    EXPECT_TRUE(QDir(b.path("main")).entryList({"CMP*"}).isEmpty());
}

}  // namespace
