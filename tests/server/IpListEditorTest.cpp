#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "server/core/IpList.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/settings/IpListEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

// The list file as 15-byte records, built without the record codec.
QByteArray records(const QStringList& entries) {
    QByteArray out;
    for (const QString& e : entries) out += e.toLatin1().leftJustified(15, ' ', true);
    return out;
}

class IpListEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        ServerConfig = defaultZelk32Cfg();
    }
    void writeList(const QStringList& entries) { b.write("main/ZELK32IP.DAT", records(entries)); }
    QByteArray list() const { return b.read("main/ZELK32IP.DAT"); }
    bool listExists() const { return b.exists("main/ZELK32IP.DAT"); }
    std::unique_ptr<frmIpConfig> open() { return std::make_unique<frmIpConfig>(); }
    static void type(frmIpConfig& f, const QStringList& octets) {
        for (int i = 0; i < 4; ++i) f.txtIp[i]->setText(octets.value(i));
    }
    static QStringList lines(const frmIpConfig& f) {
        QStringList out;
        for (int i = 0; i < f.lstIp->count(); ++i) out << f.lstIp->item(i)->text();
        return out;
    }

    TempBoard b;
    ui::Script script;
};

}  // namespace

// Add rewrites the whole list sorted octet by octet, every entry normalised.
TEST_F(IpListEditorTest, AddTable) {
    struct Case {
        const char* name;
        QStringList before;  // records as another program may have left them
        QStringList typed;
        QStringList after;   // records of the file
    } cases[] = {
        {"sorted into place", {"192.168.1.5", "10.0.0.7"}, {"10", "0", "0", "*"},
         {"10.0.0.*", "10.0.0.7", "192.168.1.5"}},
        {"leading zeros dropped", {}, {"192", "168", "010", "5"}, {"192.168.10.5"}},
        {"all wildcards", {}, {"*", "*", "*", "*"}, {"*.*.*.*"}},
        {"numeric, not text, order", {"100.0.0.1", "20.0.0.1"}, {"3", "0", "0", "1"},
         {"3.0.0.1", "20.0.0.1", "100.0.0.1"}},
        {"blocked entries normalised", {"192.168.001.005", " 10.1.1.1", "10.1.1"}, {"9", "9", "9", "9"},
         {"9.9.9.9", "10.1.1.0", "10.1.1.1", "192.168.1.5"}},
        {"duplicates kept", {"1.1.1.1"}, {"1", "1", "1", "1"}, {"1.1.1.1", "1.1.1.1"}},
        {"wildcard before zero", {"10.0.0.0"}, {"10", "0", "0", "*"}, {"10.0.0.*", "10.0.0.0"}},
        {"widest address fills the record", {}, {"255", "255", "255", "255"}, {"255.255.255.255"}},
    };
    for (const Case& c : cases) {
        if (c.before.isEmpty())
            QFile::remove(b.path("main", "ZELK32IP.DAT"));
        else
            writeList(c.before);
        ui::Script s;
        auto f = open();
        type(*f, c.typed);
        f->cmdAdd->click();
        EXPECT_EQ(list(), records(c.after)) << c.name;
        EXPECT_EQ(lines(*f), c.after) << c.name;
        EXPECT_EQ(f->lstIp->currentRow(), f->lstIp->count() - 1) << c.name;
        for (QLineEdit* box : f->txtIp) EXPECT_TRUE(box->text().isEmpty()) << c.name;
        EXPECT_TRUE(s.asked.empty()) << c.name;
        EXPECT_TRUE(QDir(b.path("main")).entryList({"*.~zk32~*"}, QDir::Files).isEmpty()) << c.name;
    }
}

// Inputs that change nothing: the file stays byte for byte.
TEST_F(IpListEditorTest, AddThatStoresNothing) {
    struct Case {
        const char* name;
        QStringList typed;
        const char* message;
    } cases[] = {
        {"all zero", {"0", "0", "0", "0"}, nullptr},
        {"empty box", {"1", "2", "", "4"}, nullptr},
        {"blank box", {"1", " ", "3", "4"}, nullptr},
        {"octet above 255", {"192", "168", "1", "256"}, "Each part of an IP address must be a number from 0 to 255, or *."},
        {"long octet", {"1", "99999999999", "1", "1"}, "Each part of an IP address must be a number from 0 to 255, or *."},
    };
    for (const Case& c : cases) {
        writeList({"1.2.3.4", "10.0.0.7"});
        const QByteArray before = list();
        ui::Script s;
        auto f = open();
        type(*f, c.typed);
        f->cmdAdd->click();
        EXPECT_EQ(list(), before) << c.name;
        EXPECT_EQ(f->lstIp->count(), 2) << c.name;
        EXPECT_EQ(s.messages(), c.message ? QStringList{c.message} : QStringList{}) << c.name;
        if (c.message) {
            EXPECT_EQ(s.asked[0].title, QStringLiteral("ZELK32 - Error"));
        }
    }
}

TEST_F(IpListEditorTest, AddStopsAt500) {
    QStringList entries;
    for (int i = 0; i < 499; ++i) entries << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
    writeList(entries);
    auto f = open();
    type(*f, {"11", "0", "0", "1"});
    f->cmdAdd->click();
    EXPECT_EQ(f->lstIp->count(), 500);
    EXPECT_EQ(list().size(), 500 * 15);
    type(*f, {"12", "0", "0", "1"});
    f->cmdAdd->click();
    EXPECT_EQ(f->lstIp->count(), 500);
    EXPECT_EQ(list().size(), 500 * 15);
    EXPECT_EQ(f->txtIp[0]->text(), QStringLiteral("12")) << "nothing was done";
}

TEST_F(IpListEditorTest, RemoveSelectsTheNeighbourAndTheEmptyFileGoesOnClose) {
    writeList({"1.1.1.1", "2.2.2.2", "3.3.3.3"});
    auto f = open();
    EXPECT_EQ(f->lstIp->currentRow(), 0);
    f->lstIp->setCurrentRow(2);
    f->cmdDelete->click();
    EXPECT_EQ(list(), records({"1.1.1.1", "2.2.2.2"}));
    EXPECT_EQ(f->lstIp->currentRow(), 1);
    f->lstIp->setCurrentRow(0);
    f->cmdDelete->click();
    EXPECT_EQ(lines(*f), QStringList{"2.2.2.2"});
    EXPECT_EQ(f->lstIp->currentRow(), 0);
    f->cmdDelete->click();
    EXPECT_EQ(f->lstIp->count(), 0);
    EXPECT_FALSE(f->cmdDelete->isEnabled());
    EXPECT_TRUE(listExists());
    EXPECT_EQ(list().size(), 0);
    f->cmdCancel->click();
    EXPECT_FALSE(listExists());
    EXPECT_TRUE(script.asked.empty());
}

// An empty list that may not go stays, and the refusal is told by name.
TEST_F(IpListEditorTest, AnEmptyListThatMayNotGoIsToldAtClose) {
    b.write("main/ZELK32IP.DAT", QByteArray());
    auto f = open();
    SystemMark mark(b.path("main", "ZELK32IP.DAT"), SystemMark::Immutable);
    if (!mark.ok()) GTEST_SKIP() << mark.why().toStdString();
    f->cmdCancel->click();
    mark.release();
    EXPECT_TRUE(listExists());
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("frmIpConfig Form_Unload - ") && log[0].contains("ZELK32IP.DAT is immutable"))
        << log[0].toStdString();
}

TEST_F(IpListEditorTest, OpeningWithoutAListLeavesNoFile) {
    auto f = open();
    EXPECT_EQ(f->lstIp->count(), 0);
    EXPECT_FALSE(f->cmdDelete->isEnabled());
    f->cmdCancel->click();
    EXPECT_FALSE(listExists());
}

// Choosing the mode writes it to ZELK32.CFG at once, however the choice
// was made: a click, or a screen reader toggling the button through the
// accessibility interface (no click at all). Read back from the file, the
// window shows the mode chosen.
TEST_F(IpListEditorTest, ModeIsSavedAtOnce) {
    enum class Way { Click, AccessibleToggle };
    for (const Way way : {Way::Click, Way::AccessibleToggle}) {
        for (const qint16 mode : {qint16(0), qint16(1)}) {
            SCOPED_TRACE(testing::Message() << (way == Way::Click ? "click" : "accessible toggle") << ", mode "
                                            << mode);
            ServerConfig.ipmode = mode;
            SaveCfg();
            auto f = open();
            f->show();
            EXPECT_EQ(f->optAllowBlock[0]->isChecked(), mode == 1);
            EXPECT_EQ(f->optAllowBlock[1]->isChecked(), mode == 0);
            EXPECT_EQ(b.read("main/ZELK32.CFG").mid(124, 2), QByteArray(mode == 1 ? "\x01\x00" : "\x00\x00", 2))
                << "loading writes nothing";
            QRadioButton* other = f->optAllowBlock[mode == 1 ? 1 : 0];
            if (way == Way::Click) {
                other->click();
            } else {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(other);
                ASSERT_NE(a, nullptr);
                QAccessibleActionInterface* actions = a->actionInterface();
                ASSERT_NE(actions, nullptr);
                ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                actions->doAction(QAccessibleActionInterface::toggleAction());
                ASSERT_TRUE(QTest::qWaitFor([&] { return other->isChecked(); }, 5000));
            }
            EXPECT_EQ(ServerConfig.ipmode, mode == 1 ? 0 : 1);
            const QByteArray stored = b.read("main/ZELK32.CFG");
            EXPECT_EQ(stored.mid(124, 2), QByteArray(mode == 1 ? "\x00\x00" : "\x01\x00", 2));
            f.reset();

            // Opened again on the settings as the file holds them.
            ServerConfig = rec::decodeRecord<Zelk32Cfg>(stored);
            auto again = open();
            EXPECT_EQ(again->optAllowBlock[0]->isChecked(), mode == 0) << "Allow";
            EXPECT_EQ(again->optAllowBlock[1]->isChecked(), mode == 1) << "Block";
        }
    }
}

TEST_F(IpListEditorTest, OctetKeys) {
    auto f = open();
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->txtIp[0]->setFocus();
    EXPECT_TRUE(f->cmdCancel->isDefault());

    QTest::keyClicks(f->txtIp[0], "1a92");  // the letter is swallowed, the third digit ends the octet
    EXPECT_EQ(f->txtIp[0]->text(), QStringLiteral("192"));
    EXPECT_TRUE(f->txtIp[1]->hasFocus());
    EXPECT_TRUE(f->cmdAdd->isDefault()) << "Enter now adds";

    QTest::keyClick(f->txtIp[1], '.');
    EXPECT_TRUE(f->txtIp[1]->text().isEmpty());
    EXPECT_TRUE(f->txtIp[2]->hasFocus());
    QTest::keyClick(f->txtIp[2], Qt::Key_Backspace);  // empty box: back to the one before
    EXPECT_TRUE(f->txtIp[1]->hasFocus());

    QTest::keyClick(f->txtIp[1], '*');
    EXPECT_EQ(f->txtIp[1]->text(), QStringLiteral("*"));
    EXPECT_TRUE(f->txtIp[2]->hasFocus());
    QTest::keyClicks(f->txtIp[2], "5.");
    EXPECT_EQ(f->txtIp[2]->text(), QStringLiteral("5"));
    EXPECT_TRUE(f->txtIp[3]->hasFocus());
    QTest::keyClicks(f->txtIp[3], "1.2");  // the last box keeps the focus; "." is swallowed
    EXPECT_EQ(f->txtIp[3]->text(), QStringLiteral("12"));
    QTest::keyClick(f->txtIp[3], '*');
    EXPECT_EQ(f->txtIp[3]->text(), QStringLiteral("*"));
    EXPECT_TRUE(f->txtIp[3]->hasFocus());

    QTest::keyClick(f->txtIp[3], Qt::Key_Return);
    EXPECT_EQ(list(), records({"192.*.5.*"}));
    EXPECT_TRUE(f->txtIp[0]->hasFocus());
    EXPECT_TRUE(f->cmdCancel->isDefault());
}

// "." right after the first octet leaves box 2 empty, and Add does nothing.
TEST_F(IpListEditorTest, SkippedOctetAddsNothing) {
    auto f = open();
    f->show();
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    f->txtIp[0]->setFocus();
    QTest::keyClicks(f->txtIp[0], "192");
    QTest::keyClick(f->txtIp[1], '.');
    QTest::keyClicks(f->txtIp[2], "1.1");
    f->cmdAdd->click();
    EXPECT_FALSE(listExists());
    EXPECT_EQ(f->lstIp->count(), 0);
}

// A rewrite that fails leaves the old list whole: the sysop is told which
// file and why, the error logged, and the window stays open with the list
// as it was and the address still typed - whether the file was made
// read-only or turned into a folder, and for an Add or a Remove alike.
TEST_F(IpListEditorTest, FailedRewriteKeepsTheOldList) {
    struct Case {
        const char* name;
        bool folder;  // a folder in the file's place, else a read-only file
        bool remove;  // a Remove, else an Add
    };
    for (const Case c : {Case{"read-only, add", false, false}, Case{"a folder, add", true, false},
                         Case{"a folder, remove", true, true}, Case{"read-only, remove", false, true}}) {
        SCOPED_TRACE(c.name);
        QDir().rmdir(b.path("main", "ZELK32IP.DAT"));
        QFile(b.path("main", "ZELK32IP.DAT")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(b.path("main", "ZELK32IP.DAT"));
        QFile::remove(b.path("main", "Z32ERROR.LOG"));
        writeList({"10.0.0.7", "1.2.3.4"});
        auto f = open();
        f->show();
        const QStringList shown = lines(*f);
        ASSERT_EQ(shown.size(), 2);
        if (c.folder) {
            // Turned into a folder while the window is open.
            ASSERT_TRUE(QFile::remove(b.path("main", "ZELK32IP.DAT")));
            ASSERT_TRUE(QDir().mkpath(b.path("main", "ZELK32IP.DAT")));
        } else {
            // The sysop made it read-only.
            QFile(b.path("main", "ZELK32IP.DAT")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        }
        const QByteArray before = c.folder ? QByteArray() : list();
        const qsizetype start = script.messages().size();
        type(*f, {"5", "5", "5", "5"});
        if (c.remove) {
            f->lstIp->setCurrentRow(1);
            f->cmdDelete->click();
        } else {
            f->cmdAdd->click();
        }
        if (!c.folder) {
            EXPECT_EQ(list(), before);
        }
        EXPECT_EQ(QFileInfo(b.path("main", "ZELK32IP.DAT")).isDir(), c.folder);
        const QStringList said = script.messages().mid(start);
        ASSERT_EQ(said.size(), 1) << said.join("\n---\n").toStdString();
        EXPECT_TRUE(said[0].startsWith("The settings could not be saved.\r\n")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("ZELK32IP")) << said[0].toStdString();
        ASSERT_EQ(b.errorLogLines().size(), 1);
        EXPECT_TRUE(b.errorLogLines()[0].contains("frmIpConfig SaveIps - ")) << b.errorLogLines()[0].toStdString();
        EXPECT_FALSE(f->closeRequested());
        EXPECT_FALSE(f->busy());
        EXPECT_TRUE(f->isVisible());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f->txtIp[i]->text(), "5");
        EXPECT_EQ(lines(*f), shown);
        f->hide();
    }
}

// The record codec of the list, used by the editor and by the server.
TEST_F(IpListEditorTest, ListFileHelpers) {
    b.write("main/ZELK32IP.DAT", records({"10.0.0.*", " 1.2.3.4 "}) + QByteArray("1.1.1"));  // partial record
    QStringList entries;
    QString error;
    ASSERT_TRUE(ReadIpList(entries, error));
    EXPECT_EQ(entries, (QStringList{"10.0.0.*", "1.2.3.4"}));
    ASSERT_TRUE(AppendIpEntry(QStringLiteral("203.0.113.9"), error));
    EXPECT_EQ(list(), records({"10.0.0.*", " 1.2.3.4 ", "203.0.113.9"}) ) << "appended after the last whole record";
    ASSERT_TRUE(AppendIpEntry(QStringLiteral("2001:db8::1234:5678"), error));
    EXPECT_EQ(list().right(15), QByteArray("2001:db8::1234:"));  // cut to 15

    QFile::remove(b.path("main", "ZELK32IP.DAT"));
    ASSERT_TRUE(ReadIpList(entries, error));
    EXPECT_TRUE(entries.isEmpty());
}

// The window opens on the first octet and tabs across the octets to Add and
// the list; the octet boxes, which have no label, have names.
TEST_F(IpListEditorTest, FirstFocusTabOrderAndOctetNames) {
    auto f = open();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    const QStringList order{"txtIp1", "txtIp2", "txtIp3", "txtIp4", "cmdAdd", "lstIp"};
    EXPECT_EQ(dlgcheck::tabWalk(int(order.size())), order);
    EXPECT_EQ(dlgcheck::unnamedOrShared(f.get()), QStringList());
    f->cmdCancel->click();
}

// Tab stops at the selected mode, never at the other one, where a Space
// would switch the mode; it follows the selection.
TEST_F(IpListEditorTest, TabLandsOnTheSelectedMode) {
    writeList({"10.0.0.1"});
    for (const qint16 mode : {qint16(0), qint16(1)}) {
        SCOPED_TRACE(mode);
        ServerConfig.ipmode = mode;
        auto f = open();
        f->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        int selected = mode == 1 ? 0 : 1;
        for (int round = 0; round < 2; ++round) {
            f->txtIp[0]->setFocus();
            const QStringList walk = dlgcheck::tabWalk(12);
            EXPECT_TRUE(walk.contains(f->optAllowBlock[selected]->objectName())) << walk.join(' ').toStdString();
            EXPECT_FALSE(walk.contains(f->optAllowBlock[1 - selected]->objectName())) << walk.join(' ').toStdString();
            // Space on the stop keeps the mode.
            f->optAllowBlock[selected]->setFocus();
            QTest::keyClick(f->optAllowBlock[selected], Qt::Key_Space);
            EXPECT_TRUE(f->optAllowBlock[selected]->isChecked());
            // The other mode picked with the mouse: Tab follows it.
            f->optAllowBlock[1 - selected]->click();
            ASSERT_TRUE(f->optAllowBlock[1 - selected]->isChecked());
            selected = 1 - selected;
        }
    }
}
