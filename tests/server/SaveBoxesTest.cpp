// The box of every editor's refused save, in one table: each window is
// opened on a board whose drive C: is the board's root, its file is made
// read-only (its owner has no write bit: refused for root as well), and OK
// is pressed. The one box names the file in the board's form (C:\...) and
// the system's reason, never a host path nor the error log, and the window
// stays open with the sysop's values.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <utility>

#include "server/board/ChannelEditor.h"
#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/MainConfigEditor.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/NetworkWindows.h"
#include "server/settings/AddOnKit.h"
#include "server/users/UserEditDialog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

struct SaveWindow {
    const char* name;
    std::function<void(TempBoard&)> prepare;  // the files the window reads
    std::function<std::unique_ptr<QDialog>()> make;
    const char* file;  // the file its OK writes, below the board's root
    const char* ok;    // its OK button
    const char* headline;
};

QByteArray record(int length, std::initializer_list<std::pair<int, QByteArray>> texts) {
    QByteArray r(length, ' ');
    for (const auto& [offset, text] : texts) r.replace(offset, text.size(), text);
    return r;
}

template <class R>
QByteArray fresh(int count = 1) {
    QByteArray out;
    for (int k = 0; k < count; ++k) out += rec::encodeRecord(rec::freshRecord<R>());
    return out;
}

template <class D>
std::function<std::unique_ptr<QDialog>()> entryOne() {
    return [] { return std::make_unique<D>(nullptr, 1); };
}

template <class D>
std::function<std::unique_ptr<QDialog>()> opened(int record, const char* parameter = "") {
    return [record, parameter]() -> std::unique_ptr<QDialog> {
        RecordNumber = qint16(record);
        DialogParameter = QString::fromLatin1(parameter);
        return std::make_unique<D>();
    };
}

const QByteArray kNetworks = "3,1,Ravel,-\r\n4,4,FidoNet,-,1-6,NODELIST,NODEDIFF,1\r\n7,5,Seven,-\r\n"
                             "2,2,Sprig,-\r\n9,3,Inet,-\r\n";

const SaveWindow kWindows[] = {
    {"Doors", [](TempBoard& b) { b.write("main/DOORS.CFG", record(74, {{0, "Game"}, {32, "GAME.BAT"}})); },
     entryOne<board::zelkdoorsedit>(), "main/DOORS.CFG", "cmdOk", "Error saving door 1; it was not saved."},
    {"Events", [](TempBoard& b) { b.write("main/EVENTS.CFG", record(45, {{0, "04:30"}, {13, "NIGHTLY.BAT"}})); },
     entryOne<board::zelkeventsedit>(), "main/EVENTS.CFG", "cmdOk", "Error saving event 1; it was not saved."},
    {"QuickValidation", [](TempBoard& b) { b.write("main/QUICKVAL.CFG", QByteArray(72, '\0')); },
     entryOne<board::zelkquickvaledit>(), "main/QUICKVAL.CFG", "cmdOk", "Error saving "},
    {"RandomMessages", [](TempBoard& b) { b.write("main/RANDOM.CFG", record(210, {{0, "Hello"}})); },
     entryOne<board::zelkrandomedit>(), "main/RANDOM.CFG", "cmdOk", "Error saving "},
    {"Database",
     [](TempBoard& b) {
         QByteArray db(131, '\0');
         db.replace(0, 72, QByteArray(72, ' '));
         db.replace(0, 4, "MAIL");
         db.replace(40, 12, "General Chat");
         db.replace(74, 1, "B");
         db.replace(103, 1, "F");
         b.write("main/DATABASE.CFG", db);
     },
     []() -> std::unique_ptr<QDialog> {
         RecordNumber = 1;
         DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
         g.DbDesc = QStringLiteral("General");
         return std::make_unique<databases::zelkdatabaseedit>(databases::DatabaseEditArgs{1, 1, {1, g}});
     },
     "main/DATABASE.CFG", "cmdOk", "Error saving "},
    {"MainConfiguration", [](TempBoard& b) { b.write("main/MAIN.CFG", QByteArray(372, '\0')); },
     [] { return std::make_unique<board::zelkmain>([] {}); }, "main/MAIN.CFG", "cmdOK",
     "The configuration has not been saved."},
    {"Channels",
     [](TempBoard& b) {
         b.write("main/CHANNELX.CFG", fresh<ChannelXCfg>(2));
         b.write("main/CHANNELS.CFG", fresh<ChannelsCfg>(2));
     },
     [] { return std::make_unique<board::zelkchannel>(); }, "main/CHANNELX.CFG", "cmdOK",
     "Error saving node 1; it was not saved."},
    {"User",
     [](TempBoard& b) {
         User u = rec::freshRecord<User>();
         u.handle = QStringLiteral("SYSOP");
         b.write("dat/USERFILE.DAT", rec::encodeRecord(u));
         b.write("dat/USERFILE.IDX", fresh<UserIdx>());
     },
     [] { return std::make_unique<zelkusereditoredit>(1); }, "dat/USERFILE.DAT", "cmdOk",
     "Error saving user 1; it was not saved."},
    {"Sprigcast",
     [](TempBoard& b) {
         b.write("dat/NETWORKS.LST", kNetworks);
         b.write("dat/NET.2", "systemid=SPRIG\r\n");
     },
     opened<net::zelknetsprig>(1), "dat/NET.2", "cmdOk", "The settings could not be saved; the old settings file is unchanged."},
    {"QwkEntry",
     [](TempBoard& b) {
         b.write("dat/NETWORKS.LST", kNetworks);
         b.write("dat/NET.7", "systemid=SEVEN\r\n");
     },
     opened<net::zelknetqwkedit>(1, "7"), "dat/NET.7", "cmdOk",
     "The settings could not be saved; the old settings file is unchanged."},
    {"FidoSettings", [](TempBoard& b) { b.write("dat/NET.4", "systemid=1:2/3\r\nnetdir=C:\\FIDO\r\n"); },
     opened<net::zelknetfido>(1), "dat/NET.4", "cmdOk",
     "The settings could not be saved; the old settings file is unchanged."},
    {"InternetSettings", [](TempBoard& b) { b.write("dat/NET.9", "systemid=my.site\r\nnetdir=C:\\SPOOL\r\npss=7\r\n"); },
     opened<net::zelknetinet>(1), "dat/NET.9", "cmdOk",
     "The settings could not be saved; the old settings file is unchanged."},
    {"Tarnkit", [](TempBoard& b) { b.write("windows/KRT-INET.INI", "[TARN]\r\nSMTP=mail.example\r\n"); },
     [] { return std::make_unique<tarnconfig>(); }, "windows/KRT-INET.INI", "cmdOK",
     "The Tarnkit configuration was not saved."},
};

void PrintTo(const SaveWindow& w, std::ostream* os) { *os << w.name; }

class SaveBoxes : public ::testing::TestWithParam<SaveWindow> {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        // No box of the window's own at its opening: the channels' note on
        // automatic node configuration stays out of the count.
        ServerConfig.autoconfig = 0;
        QDir(b.root()).mkdir("windows");
        windir.set(QFile::encodeName(b.path("windows")));
        drive.set(QFile::encodeName(b.root()));
    }
    ServerGlobalsGuard globals;
    TempBoard b;
    EnvScope windir{"ZELK_WINDIR"};
    EnvScope drive{"ZELK_DRIVE_C"};
};

TEST_P(SaveBoxes, ARefusedSaveNamesTheFileAndTheReasonAndKeepsTheWindow) {
    const SaveWindow& w = GetParam();
    w.prepare(b);
    ui::Script script;
    std::unique_ptr<QDialog> d = w.make();
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    ASSERT_TRUE(script.asked.empty()) << script.messages().join('|').toStdString();
    const QString rel = QLatin1String(w.file);
    const QString host = b.root() + QLatin1Char('/') + rel;
    const QByteArray before = b.read(rel);
    ASSERT_TRUE(QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    auto* ok = d->findChild<QPushButton*>(QLatin1String(w.ok));
    ASSERT_NE(ok, nullptr);
    ok->click();
    QFile::setPermissions(host, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ASSERT_EQ(script.asked.size(), 1u) << script.messages().join('|').toStdString();
    const QString box = script.asked[0].text;
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(box.startsWith(QLatin1String(w.headline))) << box.toStdString();
    // The file as the board names it, and the system's reason.
    const QString shown = QStringLiteral("C:\\") + QString(rel).replace(QLatin1Char('/'), QLatin1Char('\\'));
    EXPECT_TRUE(box.contains(shown + QStringLiteral(" is read-only"))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Permission denied"))) << box.toStdString();
    EXPECT_FALSE(box.contains(b.root())) << box.toStdString();
    EXPECT_FALSE(box.contains(QStringLiteral("Z32ERROR.LOG"))) << box.toStdString();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(b.read(rel), before);
    EXPECT_FALSE(b.errorLogLines().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Editors, SaveBoxes, ::testing::ValuesIn(kWindows),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
