/*
 * Tests how the server loads, completes, clamps and saves its settings file, its window-position
 * file and the shared version file, each against a temporary board on disk. The fixture resets the
 * settings globals, clears the debug pane and writes a MAIN.CFG with 100 channels before every
 * test, because LoadCfg reads that file and the globals outlive each test. Expected settings
 * images are built by hand with Image rather than by the record codec. Each test calls LoadCfg,
 * SaveCfg, LoadDat, SaveDat or the stamp functions, then compares the globals in memory with the
 * bytes, size and mode of the files left on disk.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "server/core/DebugPane.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "shared/Z32Data.h"
#include "tests/common/TempBoard.h"

namespace {

// Little hand-built images, independent of the record codec.
struct Image {
    // The image being built; every setter writes into it in place and returns the Image so calls
    // chain.
    QByteArray b;
    explicit Image(int n, char fill = '\0') : b(n, fill) {}
    // Writes v little-endian at byte off; the caller keeps off plus the value's width inside the
    // image size.
    Image& i16(int off, qint16 v) { qToLittleEndian<qint16>(v, b.data() + off); return *this; }
    Image& i32(int off, qint32 v) { qToLittleEndian<qint32>(v, b.data() + off); return *this; }
    Image& text(int off, int width, const QByteArray& t) {
        // leftJustified with truncate set pads with blanks or cuts to exactly width bytes, so an
        // empty text becomes width spaces and memcpy always copies width bytes.
        QByteArray padded = t.leftJustified(width, ' ', true);
        std::memcpy(b.data() + off, padded.constData(), size_t(width));
        return *this;
    }
};

// ZELK32.CFG as a new one must be on the test board's day (2026-12-14).
QByteArray defaultCfgImage() {
    // A fresh 148-byte settings image: 16-bit fields, one 32-bit field at 110, and blank-padded
    // texts of fixed width at 12, 20, 60 and 134; tests compare whole files with it or splice its
    // tail.
    return Image(148)
        .i16(0, 1).i16(2, 23).i16(4, 1).i16(6, 1).i16(8, 1).i16(10, 0)
        .text(12, 6, "261214").i16(18, 0).text(20, 40, "").text(60, 40, "")
        .i16(100, 0).i16(102, 0).i16(104, 1).i16(106, 0).i16(108, 0).i32(110, 1048576)
        .i16(114, 0).i16(116, 1).i16(118, 20).i16(120, 100).i16(122, 100).i16(124, 0).i16(126, 1)
        .i16(128, 0).i16(130, 0).i16(132, 3).text(134, 6, "000000").i16(140, 1).i16(142, 1).i16(144, 0)
        .i16(146, 5)
        .b;
}

class ServerConfigTest : public ::testing::Test {
protected:
    // ServerConfig, WindowData and ProgramVersion are process-wide, so each test starts from empty
    // records and a known version; the MAIN.CFG written here is read by every LoadCfg below.
    void SetUp() override {
        ServerConfig = Zelk32Cfg{};
        WindowData = Zelk32Dat{};
        ProgramVersion = QStringLiteral("3.0.060711");
        DebugPane::instance().clear();
        writeMain(100);
    }
    // Writes a fresh MAIN.CFG that differs only in maxchannelno, the channel count LoadCfg's
    // clamps compare startnode and maxconnections with.
    void writeMain(qint16 maxchannelno) {
        MainCfg m = rec::freshRecord<MainCfg>();
        m.maxchannelno = maxchannelno;
        b.write("main/MAIN.CFG", rec::encodeRecord(m));
    }
    // Uses the record codec, so files written this way rely on the encoder;
    // RecordImagesRoundTripByteForByte checks that encoder against a hand-built image.
    void writeCfg(const Zelk32Cfg& c) { b.write("main/ZELK32.CFG", rec::encodeRecord(c)); }
    QString eventLog() const { return QString::fromLatin1(b.read("main/ZELK32.LOG")); }

    TempBoard b;
};

}  // namespace

// With no settings file, a startup load writes the default image, restricts it to its owner, asks
// nothing and moves into the board's main directory.
TEST_F(ServerConfigTest, MissingSettingsFileIsCreatedWithDefaultsOwnerOnly) {
    ui::Script script;
    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    EXPECT_EQ(b.read("main/ZELK32.CFG"), defaultCfgImage());
    // 0600 is read and write for the owner only.
    EXPECT_EQ(modeOf(b.path("main", "ZELK32.CFG")), 0600);
    EXPECT_EQ(ServerConfig.telnetport, 23);
    EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("261214"));
    EXPECT_EQ(ServerConfig.autoload, 1);
    EXPECT_TRUE(script.asked.empty());
    // Compared in canonical form, with links in the temporary path resolved.
    EXPECT_EQ(QDir::currentPath(), QDir(b.path("main")).canonicalPath());
}

TEST_F(ServerConfigTest, SaveCfgMakesAnExistingFileOwnerOnly) {
    writeCfg(defaultZelk32Cfg());
    // 0x6644 in Qt's permission flags is read and write for owner and user plus read for group and
    // others; SaveCfg must narrow it to 0600.
    QFile::setPermissions(b.path("main", "ZELK32.CFG"), QFileDevice::Permissions(0x6644));
    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    ServerConfig.lodestarpassword = QStringLiteral("TopSecret");
    SaveCfg();
    EXPECT_EQ(modeOf(b.path("main", "ZELK32.CFG")), 0600);
    // The 40-byte password text starts at byte 60, so its first nine bytes hold the new value.
    EXPECT_EQ(b.read("main/ZELK32.CFG").mid(60, 9), QByteArray("TopSecret"));
}

// A file cut short keeps the members it holds in full, takes upgrade values for the rest, and is
// written back at full length with owner-only mode.
TEST_F(ServerConfigTest, ShortFileIsUpgradedAndCompletedOnDisk) {
    Zelk32Cfg c = defaultZelk32Cfg();
    c.startnode = 3;
    c.telnetport = 2323;
    c.maxconnections = 2;
    c.lodestarusername = QStringLiteral("sysop");
    c.maxlogsize = 4096;
    c.zelkevents = 1;
    const QByteArray full = rec::encodeRecord(c);
    // 116 bytes keep every member before autoload, which starts at 116, so autoload and all later
    // members are missing.
    b.write("main/ZELK32.CFG", full.left(116));

    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    EXPECT_EQ(ServerConfig.startnode, 3);
    EXPECT_EQ(ServerConfig.telnetport, 2323);
    EXPECT_EQ(ServerConfig.lodestarusername, QStringLiteral("sysop"));
    EXPECT_EQ(ServerConfig.maxlogsize, 4096);
    EXPECT_EQ(ServerConfig.zelkevents, 1);
    // From autoload on, the upgrade values: autoload and autoconfig 0.
    EXPECT_EQ(ServerConfig.autoload, 0);
    EXPECT_EQ(ServerConfig.autoconfig, 0);
    EXPECT_EQ(ServerConfig.netfosssleep, 20);
    EXPECT_EQ(ServerConfig.updatetype, 3);
    EXPECT_EQ(ServerConfig.updatecheckdate, QStringLiteral("000000"));
    EXPECT_EQ(ServerConfig.refreshstatsinterval, 5);

    // The expected file is the 116 bytes as written plus the default image's tail, except autoload
    // at 116 and autoconfig at 126, whose upgrade value 0 differs from the new-file value 1.
    QByteArray expected = full.left(116) + defaultCfgImage().mid(116);
    qToLittleEndian<qint16>(0, expected.data() + 116);  // autoload
    qToLittleEndian<qint16>(0, expected.data() + 126);  // autoconfig
    EXPECT_EQ(b.read("main/ZELK32.CFG"), expected);
    EXPECT_EQ(modeOf(b.path("main", "ZELK32.CFG")), 0600);
}

TEST_F(ServerConfigTest, MemberCutByTheFileEndTakesItsUpgradeValue) {
    // Seven bytes: startnode 4 at 0, telnetport 2323 at 2, maxconnections 3 at 4, and one byte of
    // the 16-bit runminimized at 6; that half member is dropped, so runminimized takes its upgrade
    // value 1.
    b.write("main/ZELK32.CFG", Image(7).i16(0, 4).i16(2, 2323).i16(4, 3).b);  // runminimized half there
    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    EXPECT_EQ(ServerConfig.startnode, 4);
    EXPECT_EQ(ServerConfig.telnetport, 2323);
    EXPECT_EQ(ServerConfig.maxconnections, 3);
    EXPECT_EQ(ServerConfig.runminimized, 1);
    // The file is completed to 148 bytes, and the 40-byte text at 20, absent from the seven bytes,
    // is written as blanks.
    EXPECT_EQ(b.read("main/ZELK32.CFG").size(), 148);
    EXPECT_EQ(b.read("main/ZELK32.CFG").mid(20, 40), QByteArray(40, ' '));
}

// A complete file, even with trailing bytes, stays byte for byte; startnode 0 to 1 and maxlogsize
// 500 to 1024 change only ServerConfig, and the date text is kept as stored.
TEST_F(ServerConfigTest, FullOrLongerFileIsNeverRewrittenByLoading) {
    Zelk32Cfg c = defaultZelk32Cfg();
    c.startnode = 0;        // clamped in memory only
    c.maxlogsize = 500;
    c.eventbatchdate = QStringLiteral("990101");
    const QByteArray longer = rec::encodeRecord(c) + QByteArray("extra tail");
    b.write("main/ZELK32.CFG", longer);
    ui::Script script;
    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    EXPECT_EQ(ServerConfig.startnode, 1);
    EXPECT_EQ(ServerConfig.maxlogsize, 1024);
    EXPECT_EQ(ServerConfig.eventbatchdate, QStringLiteral("990101"));
    EXPECT_EQ(b.read("main/ZELK32.CFG"), longer);
}

// Each row writes a channel count and settings values, loads at startup, and checks the clamped
// values, the unchanged file, and either one information box or none.
TEST_F(ServerConfigTest, ClampTable) {
    struct Case {
        qint16 startnode, maxconnections;
        qint32 maxlogsize;
        qint16 sleep, delay, buffer, maxchannelno;
        qint16 wantStart, wantMax;
        qint32 wantLog;
        qint16 wantSleep, wantDelay, wantBuffer, wantChannels;
        const char* box;
    } cases[] = {
        {0, 1, 0, 5, 6, 7, 10, 1, 1, 0, 5, 6, 7, 10, "Starting node is less than one!"},
        {-5, 1, 1024, 0, 0, 0, 10, 1, 1, 1024, 20, 100, 100, 10, "Starting node is less than one!"},
        {100, 1, 500, 1, 1, 1, 100, 1, 1, 1024, 1, 1, 1, 100,
         "Starting node is greater than the maximum number of connections!"},
        {95, 10, -1, 1, 1, 1, 100, 95, 6, 1048576, 1, 1, 1, 100, nullptr},
        {60, 5, 1023, 1, 1, 1, 50, 60, -9, 1024, 1, 1, 1, 50, nullptr},  // no telnet node left
        {5, 0, 1, 1, 1, 1, 100, 5, 1, 1024, 1, 1, 1, 100, nullptr},
        {2, 32767, 0, 1, 1, 1, 100, 2, 99, 0, 1, 1, 1, 100, nullptr},     // no 16-bit overflow
        {1, 120, 0, 1, 1, 1, 150, 1, 100, 0, 1, 1, 1, 100, nullptr},      // nodes cut to 100
    };
    // Rows show the rules: startnode below 1 or above 99 becomes 1 with a box; maxconnections 0
    // becomes 1, then is cut to channels minus startnode plus 1 (100 - 95 + 1 = 6, 100 - 2 + 1 =
    // 99 from 32767, 50 - 60 + 1 = -9); maxlogsize -1 becomes 1048576, 1 to 1023 become 1024, 0
    // stays; netfoss values 0 become 20, 100, 100; 150 channels become 100.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "startnode " << k.startnode << " maxconnections " << k.maxconnections);
        // Rewritten per row because maxchannelno feeds the connection limit.
        writeMain(k.maxchannelno);
        Zelk32Cfg c = defaultZelk32Cfg();
        c.startnode = k.startnode;
        c.maxconnections = k.maxconnections;
        c.maxlogsize = k.maxlogsize;
        c.netfosssleep = k.sleep;
        c.netfossdelay = k.delay;
        c.netfossbuffer = k.buffer;
        writeCfg(c);
        // Snapshot showing the clamps never reach the file.
        const QByteArray before = b.read("main/ZELK32.CFG");
        // Declared inside the loop so asked holds only this row's boxes.
        ui::Script script;
        ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
        EXPECT_EQ(ServerConfig.startnode, k.wantStart);
        EXPECT_EQ(ServerConfig.maxconnections, k.wantMax);
        EXPECT_EQ(ServerConfig.maxlogsize, k.wantLog);
        EXPECT_EQ(ServerConfig.netfosssleep, k.wantSleep);
        EXPECT_EQ(ServerConfig.netfossdelay, k.wantDelay);
        EXPECT_EQ(ServerConfig.netfossbuffer, k.wantBuffer);
        EXPECT_EQ(MainConfig.maxchannelno, k.wantChannels);
        EXPECT_EQ(b.read("main/ZELK32.CFG"), before);  // clamps stay in memory
        if (k.box) {
            ASSERT_EQ(script.asked.size(), 1u);
            EXPECT_EQ(script.asked[0].text, QString::fromLatin1(k.box));
            EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Information"));
            EXPECT_EQ(script.asked[0].icon, ui::Icon::Information);
        } else {
            EXPECT_TRUE(script.asked.empty());
        }
    }
}

TEST_F(ServerConfigTest, ClampBoxIsShownOncePerDistinctValue) {
    Zelk32Cfg c = defaultZelk32Cfg();
    ui::Script script;
    // Writes startnode, loads, checks it was kept when 1 to 99 or clamped to 1, and returns the
    // running message count.
    auto loadWith = [&](qint16 startnode, CfgLoad kind) {
        c.startnode = startnode;
        writeCfg(c);
        EXPECT_EQ(LoadCfg(kind), LoadCfgResult::Loaded);
        EXPECT_EQ(ServerConfig.startnode, startnode >= 1 && startnode <= 99 ? startnode : 1);
        return script.messages().size();
    };
    // The count rises only when a box shows: 0 at startup (1); 0 again on reload stays quiet; -1
    // is a new bad value (2); after the good 3, -1 counts as new (3); 100 shows once on reload
    // (4), not on its repeat, and a startup load shows it again (5).
    EXPECT_EQ(loadWith(0, CfgLoad::Startup), 1);
    EXPECT_EQ(loadWith(0, CfgLoad::Reload), 1);   // the minute's reload: quiet
    EXPECT_EQ(loadWith(0, CfgLoad::Reload), 1);
    EXPECT_EQ(loadWith(-1, CfgLoad::Reload), 2);  // another value: told again
    EXPECT_EQ(loadWith(3, CfgLoad::Reload), 2);
    EXPECT_EQ(loadWith(-1, CfgLoad::Reload), 3);  // back after a good value
    EXPECT_EQ(loadWith(100, CfgLoad::Reload), 4);
    EXPECT_EQ(loadWith(100, CfgLoad::Reload), 4);
    EXPECT_EQ(loadWith(100, CfgLoad::Startup), 5);  // a new start tells again
}

// Each row breaks one board file in a fresh TempBoard; startup must then show one critical error
// box and end the program.
TEST_F(ServerConfigTest, StartupEndsOnMissingBoardFiles) {
    struct Case {
        const char* name;
        std::function<void(TempBoard&)> breakIt;
        std::function<QString(TempBoard&)> text;
    } cases[] = {
        {"no SYSPATHS.CFG", [](TempBoard& t) { QFile::remove(t.path("main", "SYSPATHS.CFG")); },
         [](TempBoard&) { return QStringLiteral("Cannot find SYSPATHS.CFG! Make sure ZELK32 is in your ZELK main directory."); }},
        {"no main directory",
         [](TempBoard& t) {
             SysPathsCfg p = SysPaths;
             p.main = t.path("nowhere");
             t.write("main/SYSPATHS.CFG", rec::encodeRecord(p));
         },
         [](TempBoard& t) { return t.path("nowhere") + QStringLiteral(" is an invalid directory! Check your path settings in Setmoor."); }},
        {"a main directory with a double quote",
         [](TempBoard& t) {
             SysPathsCfg p = SysPaths;
             p.main = t.path("say \"hi\"");
             // MAIN.CFG is copied into the quoted folder so the double quote is the only thing
             // left to refuse.
             t.write("say \"hi\"/MAIN.CFG", t.read("main/MAIN.CFG"));
             t.write("main/SYSPATHS.CFG", rec::encodeRecord(p));
         },
         [](TempBoard& t) {
             return QStringLiteral("The main directory of SYSPATHS.CFG, ") + t.path("say \"hi\"") +
                    QStringLiteral(", holds a double quote: the command interpreter that runs the board's batch "
                                   "files cannot read such a folder name. Check your path settings in Setmoor.");
         }},
        {"an index folder with a double quote",
         [](TempBoard& t) {
             SysPathsCfg p = SysPaths;
             // A quote in an entry other than main is refused too, and the message names that
             // entry.
             p.fdx = QStringLiteral("C:\\F\"D X");
             t.write("main/SYSPATHS.CFG", rec::encodeRecord(p));
         },
         [](TempBoard&) {
             return QStringLiteral("The fdx directory of SYSPATHS.CFG, C:\\F\"D X, holds a double quote: the command "
                                   "interpreter that runs the board's batch files cannot read such a folder name. "
                                   "Check your path settings in Setmoor.");
         }},
        {"zero bytes for a directory table",
         [](TempBoard& t) { t.write("main/SYSPATHS.CFG", QByteArray(400, '\0')); },
         [](TempBoard&) {
             return QStringLiteral("SYSPATHS.CFG names no main directory: its main entry is blank. Check your path "
                                   "settings in Setmoor.");
         }},
        {"no MAIN.CFG", [](TempBoard& t) { QFile::remove(t.path("main", "MAIN.CFG")); },
         [](TempBoard& t) { return QStringLiteral("Cannot find ") + t.path("main") + QStringLiteral("\\MAIN.CFG! Check your path settings in Setmoor."); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempBoard t;
        k.breakIt(t);
        ui::Script script;
        EXPECT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::EndProgram);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
        EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
        EXPECT_EQ(script.asked[0].text, k.text(t));
        // Startup ends before the settings file would be created.
        EXPECT_FALSE(t.exists("main/ZELK32.CFG"));
    }
}

TEST_F(ServerConfigTest, FailedReloadKeepsTheConfigurationAndTriesAgain) {
    Zelk32Cfg c = defaultZelk32Cfg();
    c.telnetport = 2323;
    writeCfg(c);
    // 12 channels mark MAIN.CFG's values so a failed reload can be seen keeping them.
    writeMain(12);
    ASSERT_EQ(LoadCfg(CfgLoad::Startup), LoadCfgResult::Loaded);
    // Snapshots of paths and working directory that every failed reload must leave as they are.
    const QByteArray pathsBefore = rec::encodeRecord(SysPaths);
    const QString cwd = QDir::currentPath();

    // Kept so the cut-short row can restore the exact bytes.
    const QByteArray mainBefore = b.read("main/MAIN.CFG");
    // Each names the settings file that failed (the event log's line).
    struct Case {
        const char* name;
        const char* file;
        std::function<void()> breakIt, repair;
    } cases[] = {
        {"MAIN.CFG gone", "MAIN.CFG", [&] { QFile::rename(b.path("main", "MAIN.CFG"), b.path("main", "MAIN.SAV")); },
         [&] { QFile::rename(b.path("main", "MAIN.SAV"), b.path("main", "MAIN.CFG")); }},
        {"MAIN.CFG cut short", "MAIN.CFG", [&] { b.write("main/MAIN.CFG", mainBefore.left(40)); },
         [&] { b.write("main/MAIN.CFG", mainBefore); }},
        {"SYSPATHS.CFG gone", "SYSPATHS.CFG",
         [&] { QFile::rename(b.path("main", "SYSPATHS.CFG"), b.path("main", "SYSPATHS.SAV")); },
         [&] { QFile::rename(b.path("main", "SYSPATHS.SAV"), b.path("main", "SYSPATHS.CFG")); }},
        {"main directory moved", "SYSPATHS.CFG",
         [&] {
             SysPathsCfg p = SysPaths;
             p.main = b.path("moved");
             b.write("main/SYSPATHS.CFG", rec::encodeRecord(p));
         },
         [&] { b.write("main/SYSPATHS.CFG", pathsBefore); }},
        {"new main directory without MAIN.CFG", "MAIN.CFG",
         [&] {
             // The spare folder has no MAIN.CFG, so this row's failure names MAIN.CFG although
             // SYSPATHS.CFG was changed.
             SysPathsCfg p = SysPaths;
             p.main = b.path("spare");
             b.write("main/SYSPATHS.CFG", rec::encodeRecord(p));
         },
         [&] { b.write("main/SYSPATHS.CFG", pathsBefore); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DebugPane::instance().clear();
        // Counted first because the error log grows over the rows.
        const int errorLinesBefore = b.errorLogLines().size();
        k.breakIt();
        ui::Script script;
        // A reload failure returns Failed, not EndProgram, and shows no box; the loaded values
        // stay in memory.
        EXPECT_EQ(LoadCfg(CfgLoad::Reload), LoadCfgResult::Failed);
        EXPECT_TRUE(script.asked.empty());
        EXPECT_EQ(ServerConfig.telnetport, 2323);
        EXPECT_EQ(MainConfig.maxchannelno, 12);
        EXPECT_EQ(rec::encodeRecord(SysPaths), pathsBefore);
        EXPECT_EQ(QDir::currentPath(), cwd);
        const QString file = QLatin1String(k.file);
        // The failure is written as one line to the debug pane, the event log and the error log,
        // each naming the file.
        EXPECT_EQ(DebugPane::instance().text(), QStringLiteral("Error: Error While Loading ") + file + QStringLiteral("\r\n"));
        EXPECT_TRUE(eventLog().endsWith(QStringLiteral("  Error While Loading ") + file + QStringLiteral("\r\n")));
        const QStringList errors = b.errorLogLines();
        ASSERT_GT(errors.size(), errorLinesBefore);
        EXPECT_TRUE(errors.last().contains(QStringLiteral("modZELK32 LoadCfg - "))) << errors.last().toStdString();

        // Each repair must let the next reload succeed, so no row passes its breakage on to the
        // next.
        k.repair();
        EXPECT_EQ(LoadCfg(CfgLoad::Reload), LoadCfgResult::Loaded);
    }
    // The next good reload takes the file's new values.
    c.telnetport = 2424;
    // After the failures, a changed file still loads and replaces the old values.
    writeCfg(c);
    EXPECT_EQ(LoadCfg(CfgLoad::Reload), LoadCfgResult::Loaded);
    EXPECT_EQ(ServerConfig.telnetport, 2424);
}

TEST_F(ServerConfigTest, RecordImagesRoundTripByteForByte) {
    QByteArray cfg(148, '\0');
    // (i * 37 + 11) & 0xFF fills every byte, text members included, with varied values, so a
    // member re-encoded at the wrong offset, width or byte order changes the output.
    for (int i = 0; i < 148; ++i) cfg[i] = char((i * 37 + 11) & 0xFF);
    std::memcpy(cfg.data() + 20, "sysop   ", 8);
    const Zelk32Cfg r = rec::decodeRecord<Zelk32Cfg>(cfg);
    EXPECT_EQ(rec::encodeRecord(r), cfg);
    const QByteArray known = defaultCfgImage();
    const Zelk32Cfg d = rec::decodeRecord<Zelk32Cfg>(known);
    EXPECT_EQ(d.maxlogsize, 1048576);
    EXPECT_EQ(d.updatecheckdate, QStringLiteral("000000"));
    EXPECT_EQ(d.refreshstatsinterval, 5);
    EXPECT_EQ(rec::encodeRecord(d), known);

    QByteArray z(96, '\0');
    // Letters A to Z repeating, so member1 is the first six bytes and member[1] the 15 bytes from
    // 21, known without the codec.
    for (int i = 0; i < 96; ++i) z[i] = char(0x41 + i % 26);
    const Z32Dat zr = rec::decodeRecord<Z32Dat>(z);
    EXPECT_EQ(zr.member1, QStringLiteral("ABCDEF"));
    EXPECT_EQ(zr.member[1], QString::fromLatin1(z.mid(21, 15)));
    EXPECT_EQ(rec::encodeRecord(zr), z);

    // A 12-byte window record: two 32-bit positions, one negative and one beyond 16-bit range,
    // then two 16-bit flags.
    const QByteArray dat = Image(12).i32(0, -300).i32(4, 70000).i16(8, 1).i16(10, 2).b;
    const Zelk32Dat w = rec::decodeRecord<Zelk32Dat>(dat);
    EXPECT_EQ(w.Top, -300);
    EXPECT_EQ(w.Left, 70000);
    EXPECT_EQ(rec::encodeRecord(w), dat);
}

TEST_F(ServerConfigTest, VersionStampWritesOnlyTheProgramsMember) {
    UpdateZ32Dat();
    // With no file, a 96-byte file is created, zero bytes except the program's 15-byte member at
    // 21, padded with blanks.
    QByteArray expected(96, '\0');
    std::memcpy(expected.data() + 21, "3.0.060711     ", 15);
    EXPECT_EQ(b.read("main/Z32DATA.DAT"), expected);

    // Bytes of 'x' fill the other members, which UpdateZ32Dat must leave as they are.
    QByteArray others(96, 'x');
    b.write("main/Z32DATA.DAT", others);
    QString error;
    ASSERT_TRUE(StampZ32Dat(Z32Member::Ferro, QStringLiteral("1.0.060711"), error));
    // A version longer than 15 characters is cut to its first 15.
    ASSERT_TRUE(StampZ32Dat(Z32Member::Mopper, QStringLiteral("a-version-longer-than-15"), error));
    UpdateZ32Dat();
    QByteArray want = others;
    std::memcpy(want.data() + 21, "3.0.060711     ", 15);
    std::memcpy(want.data() + 66, "1.0.060711     ", 15);
    std::memcpy(want.data() + 81, "a-version-longe", 15);
    EXPECT_EQ(b.read("main/Z32DATA.DAT"), want);
}

namespace {

// A window frame with fixed sizes in twips that records each setShrunk call and resizes its window
// width to match, so LoadDat's centring can be traced by hand.
class FakeFrame : public WindowFrame {
public:
    QSize screen{20480, 15360}, window{10200, 7000};
    std::vector<bool> shrunkCalls;
    QSize screenTwips() const override { return screen; }
    QSize windowTwips() const override { return window; }
    void setShrunk(bool s) override {
        shrunkCalls.push_back(s);
        window.setWidth(s ? kShrunkWidthTwips : kFullWidthTwips);
    }
};

}  // namespace

TEST_F(ServerConfigTest, WindowDataFollowsSaveWindowPos) {
    FakeFrame frame;
    // Centred on the 20480 by 15360 screen: top (15360 - 7000) / 2 = 4180, left (20480 - 10200) /
    // 2 = 5140.
    const QByteArray centred = Image(12).i32(0, 4180).i32(4, 5140).b;

    // Position saving off: the file goes, the window is centred.
    b.write("main/ZELK32.DAT", centred);
    // With saving off, LoadDat deletes the file and centres without shrinking, and SaveDat deletes
    // any file again.
    ServerConfig.savewindowpos = 0;
    LoadDat(frame);
    EXPECT_FALSE(b.exists("main/ZELK32.DAT"));
    EXPECT_EQ(WindowData.Top, 4180);
    EXPECT_EQ(WindowData.Left, 5140);
    EXPECT_TRUE(frame.shrunkCalls.empty());
    b.write("main/ZELK32.DAT", centred);
    SaveDat(frame);
    EXPECT_FALSE(b.exists("main/ZELK32.DAT"));

    // On: a missing file is created centred.
    ServerConfig.savewindowpos = 1;
    // With saving on, a missing file is written with the centred position.
    LoadDat(frame);
    EXPECT_EQ(b.read("main/ZELK32.DAT"), centred);

    // A stored position off the screen opens centred; the file keeps it.
    const QByteArray offScreen = Image(12).i32(0, 20000).i32(4, 100).i16(8, 1).i16(10, 1).b;
    // Top 20000 lies beyond the 15360-twip screen height, so the stored position is not used; both
    // flags are 1.
    b.write("main/ZELK32.DAT", offScreen);
    LoadDat(frame);
    // One call came from the load of the missing file, one from this load, and the last one
    // shrinks the frame.
    ASSERT_EQ(frame.shrunkCalls.size(), 2u);
    EXPECT_TRUE(frame.shrunkCalls.back());
    EXPECT_EQ(WindowData.Top, 4180);
    // Top stays 4180 because the height is unchanged; left is centred on the narrowed width.
    EXPECT_EQ(WindowData.Left, (20480 - kShrunkWidthTwips) / 2);  // centred at the narrow width
    EXPECT_EQ(WindowData.Minimized, 1);
    EXPECT_EQ(b.read("main/ZELK32.DAT"), offScreen);

    // Shut-down takes over an on-screen tracked position, rounded ...
    LastTop = 100.4f;
    LastLeft = 200.6f;
    SaveDat(frame);
    EXPECT_EQ(b.read("main/ZELK32.DAT"), Image(12).i32(0, 100).i32(4, 201).i16(8, 1).i16(10, 1).b);
    // ... and ignores one off the screen.
    LastTop = 16000;
    SaveDat(frame);
    EXPECT_EQ(b.read("main/ZELK32.DAT"), Image(12).i32(0, 100).i32(4, 201).i16(8, 1).i16(10, 1).b);
}
