// The node channel editor over CHANNELX.CFG and CHANNELS.CFG whose spare
// bytes carry a pattern: moving between nodes, Save writing the node's
// record of both files and nothing else, the hexadecimal base address, the
// telnet preset, a file shorter than the node, stored choices outside their
// lists, the automatic-configuration warning and the failed read and write.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "server/board/ChannelEditor.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

struct Channel {
    QByteArray init1, init2, init3, answer, dial, offhook;
    qint32 baudrate = 0;
    qint16 lockedbaud = 0, rtscts = 0, serialport = 0, baseaddy = 0, irq = 0;
    qint32 minbaud = 0;

    // The records as laid out on disk, over a pattern that marks the spares.
    QByteArray x(int seed) const {
        return ByteImage(204, seed)
            .text(0, 40, init1).text(40, 40, init2).text(80, 40, init3).text(120, 20, answer).text(140, 20, dial)
            .text(160, 20, offhook).i32(180, baudrate).i16(184, lockedbaud).i16(186, rtscts).i16(188, serialport)
            .i16(192, baseaddy).i16(194, irq).i32(196, minbaud);
    }
    QByteArray s(int seed) const {
        return ByteImage(64, seed)
            .text(0, 40, init1).i32(40, baudrate).i16(44, lockedbaud).i16(46, rtscts).i16(48, serialport)
            .i16(52, baseaddy).i16(54, irq).i32(56, minbaud);
    }
};

Channel modem(int node) {
    Channel c;
    c.init1 = "ATZ" + QByteArray::number(node);
    c.init2 = "AT&F";
    c.answer = "ATA";
    c.dial = "ATDT";
    c.offhook = "ATH1";
    c.baudrate = 38400;
    c.lockedbaud = 1;
    c.rtscts = 1;
    c.serialport = 2;
    c.baseaddy = 0x2F8;
    c.irq = 3;
    c.minbaud = 2400;
    return c;
}

using dlginput::child;
using dlginput::type;

// Writes beyond `bytes` fail while it lasts, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = old_;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

constexpr int kStored = 12;  // nodes in the fixture files

class ChannelEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig.autoconfig = 0;
        QByteArray x, s;
        for (int n = 1; n <= kStored; ++n) {
            x += modem(n).x(n);
            s += modem(n).s(n + 40);
        }
        b.write("main/CHANNELX.CFG", x);
        b.write("main/CHANNELS.CFG", s);
        x_ = x;
        s_ = s;
    }
    QByteArray xFile() const { return b.read("main/CHANNELX.CFG"); }
    QByteArray sFile() const { return b.read("main/CHANNELS.CFG"); }
    // The files with node n's records replaced.
    QByteArray xWith(int n, const QByteArray& rec) const { return QByteArray(x_).replace((n - 1) * 204, 204, rec); }
    QByteArray sWith(int n, const QByteArray& rec) const { return QByteArray(s_).replace((n - 1) * 64, 64, rec); }
    static void save(board::zelkchannel& f) { f.cmdOK->click(); }

    ServerGlobalsGuard globals;
    TempBoard b;
    ui::Script script;
    QByteArray x_, s_;
};

}  // namespace

// The window opens on node 1; the arrows and the scroll bar move one node at
// a time within 1 to 100 and drop unsaved edits.
TEST_F(ChannelEditorTest, MovesBetweenNodesDroppingUnsavedEdits) {
    board::zelkchannel f;
    ASSERT_FALSE(f.closeRequested());
    EXPECT_EQ(f.windowTitle(), "ZELK - Channel Configuration");
    EXPECT_EQ(f.fraNode->title(), "Node 1 / 100");
    EXPECT_EQ(f.scrNodeScroll->value(), 1);
    EXPECT_EQ(f.scrNodeScroll->maximum(), 100);
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "ATZ1");
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentText(), "COM2");
    EXPECT_EQ(child<QLineEdit>(&f, "baseaddy")->text(), "2F8");

    f.PreviousNode->click();
    EXPECT_EQ(f.currentNode(), 1);
    type(&f, "init1", "DROPPED");
    f.NextNode->click();
    EXPECT_EQ(f.currentNode(), 2);
    EXPECT_EQ(f.fraNode->title(), "Node 2 / 100");
    EXPECT_EQ(f.scrNodeScroll->value(), 2);
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "ATZ2");
    f.PreviousNode->click();
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "ATZ1");
    type(&f, "init1", "DROPPED");
    f.cmdReload->click();
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "ATZ1");

    f.scrNodeScroll->setValue(100);
    f.NextNode->click();
    EXPECT_EQ(f.currentNode(), 100);
    EXPECT_EQ(xFile(), x_);
    EXPECT_EQ(sFile(), s_);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_EQ(dlgcheck::unnamedOrShared(&f), QStringList{});
}

// Save on node 12 writes record 12 of both files and nothing else: the
// short copy takes init1 and the port settings, both keep their spares; the
// window stays open on the node.
TEST_F(ChannelEditorTest, SaveWritesTheNodesRecordOfBothFiles) {
    board::zelkchannel f;
    f.scrNodeScroll->setValue(12);
    type(&f, "init1", "ATZ12X");
    type(&f, "init3", "ATS0=1");
    type(&f, "dial", "ATDP");
    type(&f, "baudrate", "57600");
    child<QCheckBox>(&f, "lockedbaud")->setChecked(false);
    child<QComboBox>(&f, "rtscts")->setCurrentIndex(2);
    child<QComboBox>(&f, "serialport")->setCurrentIndex(9);
    type(&f, "baseaddy", "2e8");
    type(&f, "irq", "5");
    type(&f, "minbaud", "9600.5");
    save(f);

    Channel want = modem(12);
    want.init1 = "ATZ12X", want.init3 = "ATS0=1", want.dial = "ATDP", want.baudrate = 57600, want.lockedbaud = 0,
    want.rtscts = 2, want.serialport = 9, want.baseaddy = 0x2E8, want.irq = 5, want.minbaud = 9600;
    EXPECT_EQ(xFile(), xWith(12, want.x(12)));
    EXPECT_EQ(sFile(), sWith(12, want.s(12 + 40)));
    EXPECT_EQ(f.currentNode(), 12);
    EXPECT_FALSE(f.closeRequested());
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentText(), "DigiBoard Port 1");
    EXPECT_TRUE(script.asked.empty());
}

// The base address in hexadecimal: what it saves and shows after Reload;
// what cannot be read so is refused with a message, nothing written, the
// window open on the node with the sysop's edits.
TEST_F(ChannelEditorTest, BaseAddressIsHexadecimal) {
    struct Case {
        const char* typed;
        std::optional<qint16> stored;
        const char* shown;
    };
    const Case cases[] = {
        {"3f8", 1016, "3F8"}, {"FFFF", -1, "FFFF"}, {"003F8", 1016, "3F8"},
        {"", std::nullopt, ""}, {"2E8X", std::nullopt, "2E8X"}, {"10000", std::nullopt, "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        b.write("main/CHANNELX.CFG", x_);
        b.write("main/CHANNELS.CFG", s_);
        ui::Script s;
        board::zelkchannel f;
        f.NextNode->click();
        type(&f, "init2", "EDITED");
        type(&f, "baseaddy", QLatin1String(c.typed));
        save(f);
        if (c.stored) {
            EXPECT_TRUE(s.asked.empty());
            Channel want = modem(2);
            want.init2 = "EDITED";
            want.baseaddy = *c.stored;
            EXPECT_EQ(xFile(), xWith(2, want.x(2)));
            EXPECT_EQ(sFile(), sWith(2, want.s(42)));
            f.cmdReload->click();
        } else {
            EXPECT_EQ(s.messages(), QStringList{"The base address must be a hexadecimal number from 0 to FFFF."});
            EXPECT_EQ(s.asked[0].title, "ZELK - Channel Configuration");
            EXPECT_EQ(xFile(), x_);
            EXPECT_EQ(sFile(), s_);
            EXPECT_FALSE(f.closeRequested());
            EXPECT_EQ(f.currentNode(), 2);
            EXPECT_EQ(child<QLineEdit>(&f, "init2")->text(), "EDITED");
        }
        EXPECT_EQ(child<QLineEdit>(&f, "baseaddy")->text(), QLatin1String(c.shown));
    }
}

// The link writes the telnet preset into both records of the node at once,
// the spares kept.
TEST_F(ChannelEditorTest, PresetLinkSavesTheTelnetPreset) {
    board::zelkchannel f;
    f.scrNodeScroll->setValue(3);
    emit f.setupnode->linkActivated(QStringLiteral("setup"));
    Channel preset;
    preset.baudrate = 115200, preset.serialport = 65, preset.baseaddy = 1016, preset.irq = 4;
    EXPECT_EQ(xFile(), xWith(3, preset.x(3)));
    EXPECT_EQ(sFile(), sWith(3, preset.s(43)));
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentText(), "Fossil Device 0");
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "");
    EXPECT_FALSE(f.closeRequested());
}

// The preset on a node past the end of both files writes its records as the
// server's own automatic setup does: blank init strings, not zero bytes;
// the bytes no member names stay zero.
TEST_F(ChannelEditorTest, PresetPastTheEndWritesBlankTexts) {
    board::zelkchannel f;
    f.scrNodeScroll->setValue(20);
    emit f.setupnode->linkActivated(QStringLiteral("setup"));
    Channel preset;
    preset.baudrate = 115200, preset.serialport = 65, preset.baseaddy = 1016, preset.irq = 4;
    ASSERT_EQ(xFile().size(), 20 * 204);
    ASSERT_EQ(sFile().size(), 20 * 64);
    EXPECT_EQ(xFile().mid(19 * 204), preset.x(0));
    EXPECT_EQ(sFile().mid(19 * 64), preset.s(0));
    EXPECT_EQ(xFile().mid(0, kStored * 204), x_);
    EXPECT_EQ(sFile().mid(0, kStored * 64), s_);
}

// A node beyond the end of the files shows an empty record; Save makes
// both files grow to it, with fresh records (blank init strings) between.
TEST_F(ChannelEditorTest, FileShorterThanTheNodeGrows) {
    board::zelkchannel f;
    f.scrNodeScroll->setValue(20);
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "");
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentText(), "Local");
    EXPECT_EQ(child<QComboBox>(&f, "rtscts")->currentText(), "No");
    type(&f, "init1", "ATZ20");
    save(f);
    const QByteArray x = xFile(), s = sFile();
    ASSERT_EQ(x.size(), 20 * 204);
    ASSERT_EQ(s.size(), 20 * 64);
    EXPECT_EQ(x.left(kStored * 204), x_);
    EXPECT_EQ(x.mid(kStored * 204, 7 * 204), rec::freshImage<ChannelXCfg>().repeated(7));
    EXPECT_EQ(s.mid(kStored * 64, 7 * 64), rec::freshImage<ChannelsCfg>().repeated(7));
    EXPECT_EQ(x.mid(19 * 204, 40), QByteArray("ATZ20").leftJustified(40, ' '));
    EXPECT_EQ(s.mid(19 * 64, 40), QByteArray("ATZ20").leftJustified(40, ' '));
}

// rtscts 3 and serialport 81 show no line, are kept, and are noted once
// each; -1 is kept without a note.
TEST_F(ChannelEditorTest, StoredChoicesOutsideTheirListsAreKept) {
    Channel odd = modem(1);
    odd.rtscts = 3, odd.serialport = 81;
    Channel none = modem(2);
    none.serialport = -1;
    b.write("main/CHANNELX.CFG", odd.x(1) + none.x(2));
    b.write("main/CHANNELS.CFG", odd.s(41) + none.s(42));
    board::zelkchannel f;
    EXPECT_EQ(child<QComboBox>(&f, "rtscts")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentIndex(), -1);
    save(f);
    f.NextNode->click();
    EXPECT_EQ(child<QComboBox>(&f, "serialport")->currentIndex(), -1);
    save(f);
    EXPECT_EQ(xFile(), odd.x(1) + none.x(2));
    EXPECT_EQ(sFile(), odd.s(41) + none.s(42));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 2) << log.join('\n').toStdString();
    EXPECT_TRUE(log[0].endsWith("zelkchannel Form_Load - Node 1: rtscts 3 is not in the list; kept as stored"));
    EXPECT_TRUE(log[1].endsWith("zelkchannel Form_Load - Node 1: serialport 81 is not in the list; kept as stored"));
}

// The warning about automatic node configuration, once, when it is on (1).
TEST_F(ChannelEditorTest, AutomaticConfigurationWarning) {
    for (int autoconfig : {0, 1, 2}) {
        ServerConfig.autoconfig = qint16(autoconfig);
        ui::Script s;
        board::zelkchannel f;
        if (autoconfig == 1) {
            ASSERT_EQ(s.asked.size(), 1u);
            EXPECT_EQ(s.asked[0].title, "ZELK32 - Message");
            EXPECT_EQ(s.asked[0].text, "Automatic Node Configuration is active.\r\n"
                                       "Any changes to ZELK32 nodes will be lost when a user connects.");
        } else {
            EXPECT_TRUE(s.asked.empty()) << autoconfig;
        }
    }
}

// A node that cannot be read closes the window; a record that cannot be
// written is reported, CHANNELS.CFG is left alone, and the window stays open
// on the node with the edits.
TEST_F(ChannelEditorTest, FailedReadClosesFailedWriteKeepsTheWindowOpen) {
    QDir(b.path("main")).remove("CHANNELX.CFG");
    QDir(b.path("main")).mkdir("CHANNELX.CFG");
    {
        board::zelkchannel f;
        EXPECT_TRUE(f.closeRequested());
        EXPECT_EQ(script.messages(), QStringList{"Error reading node 1, closing configuration."});
    }
    QDir(b.path("main")).rmdir("CHANNELX.CFG");
    b.write("main/CHANNELX.CFG", x_);
    script.asked.clear();

    board::zelkchannel f;
    f.scrNodeScroll->setValue(20);
    type(&f, "init1", "ATZ20");
    {
        FileSizeLimit full(rlim_t(x_.size()));
        save(f);
    }
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
    EXPECT_TRUE(script.asked[0].text.startsWith("Error saving node 20; it was not saved.\r\n")) << script.asked[0].text.toStdString();
    EXPECT_TRUE(script.asked[0].text.contains("CHANNELX.CFG: File too large")) << script.asked[0].text.toStdString();
    EXPECT_FALSE(f.closeRequested());
    EXPECT_EQ(f.currentNode(), 20);
    EXPECT_EQ(child<QLineEdit>(&f, "init1")->text(), "ATZ20");
    EXPECT_EQ(sFile(), s_);
}
