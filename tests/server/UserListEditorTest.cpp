#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtEndian>

#include <sys/stat.h>

#include "server/console/ToolsMenu.h"
#include "server/core/ServerGlobals.h"
#include "server/users/UserListEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/TempBoard.h"
#include "tests/common/ToolsSupport.h"

namespace {

const QString kDat = QStringLiteral("dat/USERFILE.DAT");
const QString kIdx = QStringLiteral("dat/USERFILE.IDX");

// A slot as the board writes it, every byte not set here a pattern that
// shows whether it was kept.
QByteArray slot(const QByteArray& handle, qint16 level, const QByteArray& laston = "060711") {
    return ByteImage(1048, 7)
        .text(0, 40, handle)
        .text(40, 40, "Real " + handle)
        .i16(373, level)
        .text(375, 6, laston)
        .bytes();
}

QByteArray userFile(const QList<qint16>& levels) {
    QByteArray out;
    for (qsizetype i = 0; i < levels.size(); ++i) out += slot("User" + QByteArray::number(i + 1), levels[i]);
    return out;
}

QByteArray idxEntries(int n) {
    QByteArray out;
    for (int i = 1; i <= n; ++i) out += ByteImage(82).text(0, 40, "Real").text(40, 40, "H").i16(80, qint16(i)).bytes();
    return out;
}

bool enabled(const zelkusereditor& w, const char* name) {
    auto* b = w.findChild<QPushButton*>(QLatin1String(name));
    return b && b->isEnabled();
}

QString buttons(const zelkusereditor& w) {
    QString out;
    for (const char* name : {"cmdInsert", "cmdEdit", "cmdDelete", "cmdCompress"}) out += enabled(w, name) ? '1' : '0';
    return out;
}

}  // namespace

TEST(UserListEditor, AMissingUserFileIsCreatedEmpty) {
    TempBoard b;
    ui::Script script;
    zelkusereditor w;
    EXPECT_TRUE(b.exists(kDat));
    EXPECT_EQ(b.read(kDat).size(), 0);
    EXPECT_EQ(w.count(), 0);
    EXPECT_EQ(w.frame()->title(), "Users (0)");
    EXPECT_EQ(buttons(w), "1000");
    EXPECT_FALSE(w.busy());
    EXPECT_TRUE(script.asked.empty());
}

TEST(UserListEditor, LinesShowNumberHandleLevelAndLastCall) {
    const struct {
        int count;
        int row;
        QByteArray handle;
        qint16 level;
        QByteArray laston;
        QString line;
    } cases[] = {
        {12, 2, "Sysop", 255, "060711", " 3: Sysop                   - 255  06.07.11"},
        {9, 0, "A", 10, "060711", "1: A                       -  10  06.07.11"},
        {10, 0, "A", 10, "060711", " 1: A                       -  10  06.07.11"},
        {3, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", 1000, "991231", "2: ABCDEFGHIJKLMNOPQRSTUVW - 100  99.12.31"},
        {3, 2, "Gone", 0, "060711", "3: Gone                    -   0  (AVAILABLE)"},
        {3, 2, "Odd", -5, "0     ", "3: Odd                     -  -5  0 .  ."},
    };
    for (const auto& c : cases) {
        TempBoard b;
        QByteArray file = userFile(QList<qint16>(c.count, 20));
        file.replace(qsizetype(c.row) * 1048, 1048, slot(c.handle, c.level, c.laston));
        b.write(kDat, file);
        ui::Script script;
        zelkusereditor w;
        ASSERT_EQ(w.count(), c.count);
        EXPECT_EQ(w.line(c.row), c.line);
        EXPECT_EQ(w.frame()->title(), QStringLiteral("Users (%1)").arg(c.count));
        EXPECT_EQ(w.currentRow(), 0);
    }
}

TEST(UserListEditor, CompressIsOfferedWhenTheLastSlotIsFree) {
    const struct {
        QList<qint16> levels;
        QString buttons;
    } cases[] = {{{10, 20}, "1110"}, {{10, 0}, "1111"}, {{10, -5}, "1111"}, {{0, 10}, "1110"}};
    for (const auto& c : cases) {
        TempBoard b;
        b.write(kDat, userFile(c.levels));
        ui::Script script;
        zelkusereditor w;
        EXPECT_EQ(buttons(w), c.buttons);
    }
}

TEST(UserListEditor, InsertAppendsAFreshSlotAndPurgesItsNumber) {
    TempBoard b;
    b.write(kDat, userFile({255, 10, 10, 10, 10}));
    b.write(kIdx, idxEntries(5));
    b.write("dat/AB6.DAT", "an earlier holder's address book");
    ui::Script script;
    zelkusereditor w;
    w.findChild<QPushButton*>("cmdInsert")->click();

    QByteArray fresh = ByteImage(1048)
                           .text(0, 40, "").text(40, 40, "").text(80, 40, "").text(120, 32, "").text(152, 3, "")
                           .text(155, 10, "").text(165, 12, "").text(177, 12, "").text(189, 8, "").text(199, 40, "")
                           .text(243, 80, "0").i16(335, 24).text(343, 26, "").text(375, 6, "0").i16(393, 1)
                           .raw(399, QByteArray("\x07\x00\x02\x05\x05\x01\x02", 7)).text(406, 96, "")
                           .text(502, 160, "").text(662, 160, "").text(856, 16, "").text(872, 1, "Z")
                           .text(873, 3, "").text(876, 4, "").text(880, 22, "").text(902, 6, "").text(908, 6, "")
                           .i16(918, 2).text(920, 128, "")
                           .bytes();
    const QByteArray dat = b.read(kDat);
    ASSERT_EQ(dat.size(), 6 * 1048);
    EXPECT_EQ(dat.mid(5 * 1048), fresh);
    EXPECT_EQ(dat.left(5 * 1048), userFile({255, 10, 10, 10, 10}));
    EXPECT_EQ(b.read(kIdx).mid(5 * 82), ByteImage(82).text(0, 40, "'").text(40, 40, "").i16(80, 6).bytes());
    EXPECT_FALSE(b.exists("dat/AB6.DAT"));
    EXPECT_EQ(w.count(), 6);
    EXPECT_EQ(w.currentRow(), 5);
    EXPECT_TRUE(w.line(5).endsWith("(AVAILABLE)"));
    EXPECT_TRUE(script.asked.empty());
}

TEST(UserListEditor, InsertStopsAtTheSlotLimit) {
    TempBoard b;
    QFile f(b.path("dat", "USERFILE.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(users::kMaxSlots) * 1048));  // sparse: all slots free
    f.close();
    ui::Script script;
    zelkusereditor w;
    EXPECT_EQ(w.count(), users::kMaxSlots);
    EXPECT_FALSE(enabled(w, "cmdInsert"));
    w.cmdInsert_Click();
    EXPECT_EQ(QFileInfo(f).size(), qint64(users::kMaxSlots) * 1048);
}

TEST(UserListEditor, AUserFileBeyondTheCountCannotBeListed) {
    TempBoard b;
    QFile f(b.path("dat", "USERFILE.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(32768) * 1048));
    f.close();
    ui::Script script;
    zelkusereditor w;
    EXPECT_TRUE(w.closeRequested());
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(w.count(), 0);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK32 - Error");
    EXPECT_TRUE(script.asked[0].text.startsWith("An error occurred; closing configuration.")) << script.asked[0].text.toStdString();
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Critical);
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("zelkusereditor LoadUsers")) << log[0].toStdString();
}

TEST(UserListEditor, DeleteFreesTheSlotKeepingEverythingElse) {
    TempBoard b;
    b.write(kDat, userFile({255, 10, 10, 10}));
    QByteArray third = ByteImage(1048, 9).text(0, 40, "Zorro").text(40, 40, "Diego Vega").bytes();
    third.replace(343, 26, "AB  E                     ");
    qToLittleEndian<qint32>(0x13, third.data() + 369);
    qToLittleEndian<qint16>(50, third.data() + 373);
    qToLittleEndian<qint16>(90, third.data() + 381);
    b.patch(kDat, 2 * 1048, third);
    b.write(kIdx, idxEntries(4));
    b.write("dat/AB3.DAT", "book");
    ui::Script script;
    script.answer(ui::Answer::Yes);
    zelkusereditor w;
    w.select(2);
    w.findChild<QPushButton*>("cmdDelete")->click();

    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, "ZELK - Delete User Confirmation");
    EXPECT_EQ(script.asked[0].text, "Are you sure you want to delete this user (Zorro)?");
    EXPECT_EQ(script.asked[0].icon, ui::Icon::Question);
    EXPECT_EQ(script.asked[0].buttons, ui::Buttons::YesNo);
    QByteArray freed = third;
    freed.replace(343, 26, QByteArray(26, ' '));
    qToLittleEndian<qint32>(0, freed.data() + 369);
    qToLittleEndian<qint16>(0, freed.data() + 373);
    qToLittleEndian<qint16>(1, freed.data() + 381);
    EXPECT_EQ(b.read(kDat).mid(2 * 1048, 1048), freed);
    EXPECT_EQ(b.read(kIdx).mid(2 * 82, 82), third.mid(40, 40) + ByteImage(40).text(0, 40, "!-*<DELETED>*-!").bytes() +
                                                 QByteArray("\x03\x00", 2));
    EXPECT_EQ(b.read(kIdx).left(2 * 82), idxEntries(2));
    EXPECT_FALSE(b.exists("dat/AB3.DAT"));
    EXPECT_TRUE(w.line(2).endsWith("(AVAILABLE)"));
    EXPECT_EQ(w.currentRow(), 2);
}

TEST(UserListEditor, DeleteWithoutAYesOrWithoutAUserChangesNothing) {
    for (bool selected : {true, false}) {
        TempBoard b;
        b.write(kDat, userFile({255, 10}));
        b.write("dat/AB2.DAT", "book");
        ui::Script script;
        if (selected) script.answer(ui::Answer::No);  // without a user nothing is asked
        zelkusereditor w;
        if (selected)
            w.select(1);
        else
            w.list()->selectionModel()->clearSelection();
        w.cmdDelete_Click();
        EXPECT_EQ(b.read(kDat), userFile({255, 10}));
        EXPECT_TRUE(b.exists("dat/AB2.DAT"));
        EXPECT_FALSE(b.exists(kIdx));
        EXPECT_FALSE(w.busy());
        EXPECT_EQ(script.asked.size(), selected ? 1u : 0u);
    }
}

TEST(UserListEditor, CompressDropsOnlyTheFreeSlotsAtTheEnd) {
    const struct {
        QList<qint16> levels;
        int kept;
    } cases[] = {{{10, 0, 20, 0, 0}, 3}, {{0, 0, 0}, 0}, {{10, -5}, 1}, {{10, 20}, 2}};
    for (const auto& c : cases) {
        TempBoard b;
        b.write(kDat, userFile(c.levels));
        b.write(kIdx, idxEntries(int(c.levels.size()) - 1));  // one short: the missing entry reads empty
        struct stat st {};
        ::stat(QFile::encodeName(b.path("dat", "USERFILE.DAT")).constData(), &st);
        ui::Script script;
        zelkusereditor w;
        w.cmdCompress_Click();
        EXPECT_EQ(b.read(kDat), userFile(c.levels).left(c.kept * 1048)) << c.kept;
        QByteArray idx = idxEntries(int(c.levels.size()) - 1);
        idx.resize(qsizetype(c.levels.size()) * 82, '\0');
        if (c.kept < c.levels.size()) {
            EXPECT_EQ(b.read(kIdx), idx.left(c.kept * 82)) << c.kept;
        } else {
            struct stat now {};
            ::stat(QFile::encodeName(b.path("dat", "USERFILE.DAT")).constData(), &now);
            EXPECT_EQ(now.st_ino, st.st_ino) << "nothing dropped, nothing written";
            EXPECT_EQ(b.read(kIdx), idxEntries(int(c.levels.size()) - 1));
        }
        EXPECT_EQ(w.count(), c.kept);
        EXPECT_EQ(w.currentRow(), c.kept > 0 ? 0 : -1);
        EXPECT_TRUE(script.asked.empty());
    }
}

TEST(UserListEditor, EditOpensTheDialogForTheSlotAndKeepsTheLine) {
    TempBoard b;
    b.write(kDat, userFile({255, 10, 10}));
    qint32 opened = 0;
    users::setUserEditorOpener([&](QWidget*, qint32 user) {
        opened = user;
        b.patch(kDat, (user - 1) * 1048 + 373, QByteArray("\x00\x00", 2));  // the dialog freed the slot
    });
    ui::Script script;
    zelkusereditor w;
    w.select(1);
    w.cmdEdit_Click();
    users::setUserEditorOpener({});
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(RecordNumber, 2);
    EXPECT_TRUE(w.line(1).endsWith("(AVAILABLE)"));
    EXPECT_EQ(w.currentRow(), 1);
}

TEST(UserListEditor, WhileBusyNothingRunsAndTheWindowStays) {
    TempBoard b;
    b.write(kDat, userFile({255, 10}));
    ui::Script script;
    zelkusereditor w;
    w.show();
    w.select(1);
    bool inside = false;
    users::setUserEditorOpener([&](QWidget*, qint32) {
        inside = true;
        EXPECT_TRUE(w.busy());
        w.cmdInsert_Click();
        w.cmdCompress_Click();
        w.cmdDelete_Click();
        w.cmdCancel_Click();
        EXPECT_TRUE(w.isVisible());
    });
    w.cmdEdit_Click();
    users::setUserEditorOpener({});
    EXPECT_TRUE(inside);
    EXPECT_EQ(b.read(kDat), userFile({255, 10}));
    EXPECT_TRUE(script.asked.empty());
    w.cmdCancel_Click();
    EXPECT_FALSE(w.isVisible());
}

TEST(UserListEditor, TheToolsEntryOpensTheListModally) {
    TempBoard b;
    b.write(kDat, userFile({255}));
    QMainWindow main;
    ToolsMenu menu(main.menuBar()->addMenu(QStringLiteral("&Tools")), toolstest::menuContext(&main));
    QAction* entry = menu.action(QStringLiteral("mnuToolsUserEditor"));
    ASSERT_TRUE(entry->isEnabled());
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<zelkusereditor*>(QApplication::activeModalWidget());
        if (!w) return;
        seen = true;
        poll.stop();
        EXPECT_TRUE(DialogOpen);
        EXPECT_EQ(w->windowTitle(), "ZELK - User Editor");
        EXPECT_EQ(w->count(), 1);
        w->cmdCancel_Click();
    });
    poll.start();
    ui::Script script;
    entry->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(DialogOpen);
}
