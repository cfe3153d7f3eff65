// The teleconference rooms editor: 100 rooms, one file each, moves that swap
// the files through a swap file without losing a room's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "server/board/TeleconRooms.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

QString room(int n) { return QStringLiteral("main/ROOM%1.CFG").arg(n); }
// The swap file: a temporary of ours beside the first room of the swap.
const QString kSwap = QStringLiteral("main/ROOM1.CFG.~zk32~SWP");

class Rooms : public ::testing::Test {
protected:
    std::unique_ptr<forms::ListEditForm> open() {
        auto f = forms::makeListForm(board::teleconRoomsEditor());
        form = f.get();
        f->show();
        return f;
    }
    QPushButton* button(const char* n) const { return form->findChild<QPushButton*>(QLatin1String(n)); }
    QString line(int row) const { return form->list()->item(row)->text(); }

    TempBoard board;
    ServerGlobalsGuard globals;
    ui::Script script;
    forms::ListEditForm* form = nullptr;
};

TEST_F(Rooms, NoFilesListAHundredEmptyRooms) {
    auto f = open();
    ASSERT_EQ(form->list()->count(), 100);
    EXPECT_EQ(line(0), QStringLiteral("  1: ") + QString(27, ' ') + " - 0");
    EXPECT_EQ(line(99), QStringLiteral("100: ") + QString(27, ' ') + " - 0");
    EXPECT_EQ(form->findChild<QGroupBox*>()->title(), "Teleconference Rooms (100)");
    EXPECT_EQ(button("cmdInsert"), nullptr);
    EXPECT_EQ(form->list()->currentRow(), 0);
    EXPECT_TRUE(QDir(board.path("main")).entryList({"ROOM*"}).isEmpty());
}

TEST_F(Rooms, OkWritesTheRoomsOneLine) {
    board.write(room(3), "Lobby,5\r\nsecond line\r\n");
    auto f = open();
    EXPECT_EQ(line(2), QStringLiteral("  3: Lobby") + QString(22, ' ') + " - 5");
    struct Case {
        int row;
        QString name, moderator;
        QByteArray file;  // "": no file
    } cases[] = {
        {6, "Name", "12", "Name,12\r\n"},
        {2, "", "", "Lobby,5\r\nsecond line\r\n"},  // both empty: untouched
        {2, "Lobby", "5", "Lobby,5\r\n"},          // rewritten as one line
        {9, "", "3", "Room 10,3\r\n"},
        {11, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        form->list()->setCurrentRow(c.row);
        ModalWait wait("zelkteleconedit", [&](QWidget* d) {
            EXPECT_EQ(d->findChild<QGroupBox*>()->title(), QStringLiteral("Room %1 / 100").arg(c.row + 1));
            d->findChild<QLineEdit*>("roomname")->setText(c.name);
            d->findChild<QLineEdit*>("roommod")->setText(c.moderator);
            d->findChild<QPushButton*>("cmdOk")->click();
        });
        button("cmdEdit")->click();
        EXPECT_TRUE(wait.seen());
        EXPECT_EQ(board.exists(room(c.row + 1)), !c.file.isEmpty());
        if (!c.file.isEmpty()) {
            EXPECT_EQ(board.read(room(c.row + 1)), c.file);
        }
        EXPECT_EQ(form->list()->currentRow(), c.row);
    }
    EXPECT_EQ(line(6), QStringLiteral("  7: Name") + QString(23, ' ') + " - 12");
}

TEST_F(Rooms, MovesSwapTheRoomFiles) {
    struct Case {
        const char* name;
        QByteArray one, two;  // ROOM1.CFG and ROOM2.CFG before ("": none)
        bool leftover;        // a swap file from an earlier run
        const char* button;
        int row;
        int selected;
        QByteArray oneAfter, twoAfter;
    } cases[] = {
        {"both rooms", "A,1\r\n", "B,2\r\n", false, "cmdMoveDown", 0, 1, "B,2\r\n", "A,1\r\n"},
        {"the lower room missing", "A,1\r\nmore\r\n", "", false, "cmdMoveDown", 0, 1, "", "A,1\r\nmore\r\n"},
        {"the upper room missing", "", "B,2\r\n", false, "cmdMoveUp", 1, 0, "B,2\r\n", ""},
        {"a leftover swap file", "A,1\r\n", "B,2\r\n", true, "cmdMoveUp", 1, 0, "B,2\r\n", "A,1\r\n"},
        {"room 1 cannot move up", "A,1\r\n", "B,2\r\n", false, "cmdMoveUp", 0, 0, "A,1\r\n", "B,2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int n : {1, 2}) QFile::remove(board.path("main", QStringLiteral("ROOM%1.CFG").arg(n)));
        if (!c.one.isEmpty()) board.write(room(1), c.one);
        if (!c.two.isEmpty()) board.write(room(2), c.two);
        if (c.leftover) board.write(kSwap, "stale");
        auto f = open();
        form->list()->setCurrentRow(c.row);
        button(c.button)->click();
        EXPECT_EQ(board.exists(room(1)), !c.oneAfter.isEmpty());
        EXPECT_EQ(board.exists(room(2)), !c.twoAfter.isEmpty());
        if (!c.oneAfter.isEmpty()) {
            EXPECT_EQ(board.read(room(1)), c.oneAfter);
        }
        if (!c.twoAfter.isEmpty()) {
            EXPECT_EQ(board.read(room(2)), c.twoAfter);
        }
        EXPECT_FALSE(board.exists(kSwap));
        EXPECT_EQ(form->list()->currentRow(), c.selected);
        EXPECT_TRUE(script.asked.empty());
    }
}

// The swap file is a name of ours: a link in its place (to a file outside
// the board, to a folder outside, to nothing, or to room 2 itself) is never
// written through. It goes as itself, the rooms swap, and nothing outside
// changes.
TEST_F(Rooms, ALinkAtTheSwapFileIsNeverWrittenThrough) {
    enum class Link { ToFile, ToFolder, Dangling, ToRoomTwo };
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling, Link::ToRoomTwo}) {
        SCOPED_TRACE(link == Link::ToFile     ? "a link to a file outside"
                     : link == Link::ToFolder ? "a link to a folder outside"
                     : link == Link::Dangling ? "a dangling link"
                                              : "a link to room 2");
        script.asked.clear();
        board.write(room(1), "A,1\r\n");
        board.write(room(2), "B,2\r\n");
        board.write("outside/VICTIM.TXT", "a file outside the board");
        ASSERT_TRUE(QDir().mkpath(board.path("outside/FOLDER")));
        const QString target = link == Link::ToFile     ? board.path("outside/VICTIM.TXT")
                               : link == Link::ToFolder ? board.path("outside/FOLDER")
                               : link == Link::Dangling ? board.path("outside/NOTHING")
                                                        : board.path(room(2));
        ASSERT_TRUE(QFile::link(target, board.path(kSwap)));
        auto f = open();
        form->list()->setCurrentRow(0);
        button("cmdMoveDown")->click();

        EXPECT_TRUE(script.asked.empty());
        EXPECT_EQ(board.read(room(1)), "B,2\r\n");
        EXPECT_EQ(board.read(room(2)), "A,1\r\n");
        EXPECT_FALSE(QFileInfo(board.path(kSwap)).exists() || QFileInfo(board.path(kSwap)).isSymLink());
        EXPECT_EQ(board.read("outside/VICTIM.TXT"), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(board.path("outside/FOLDER")).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(board.path("outside/NOTHING")));
        EXPECT_EQ(QDir(board.path("outside")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM.TXT"}));
        form->reject();
    }
}

// A folder where a file should be: in the swap file's place the swap cannot
// start; in ROOM2.CFG's place it fails after room 1 has been rewritten, and
// room 1 is put back.
TEST_F(Rooms, FailedSwapLosesNothingAndIsReported) {
    struct Case {
        const char* name;
        QString folder;
    } cases[] = {
        {"swap file taken", kSwap},
        {"room 2 taken, mid-swap", room(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.asked.clear();
        board.write(room(1), "Lobby,5\r\nsecond\r\n");
        ASSERT_TRUE(QDir(board.root()).mkpath(c.folder));
        auto f = open();
        form->list()->setCurrentRow(0);
        button("cmdMoveDown")->click();
        EXPECT_EQ(board.read(room(1)), "Lobby,5\r\nsecond\r\n");
        EXPECT_EQ(line(0), QStringLiteral("  1: Lobby") + QString(22, ' ') + " - 5");
        EXPECT_FALSE(form->busy());
        EXPECT_FALSE(form->closeRequested());
        EXPECT_EQ(form->list()->count(), 100);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].title, "ZELK - Teleconference Rooms");
        if (c.folder != kSwap) {
            EXPECT_FALSE(board.exists(kSwap));
        }
        ASSERT_TRUE(QDir(board.root() + "/" + c.folder).removeRecursively());
        form->reject();
    }
}

TEST_F(Rooms, DeleteRemovesTheFileAndLeavesNoSelection) {
    board.write(room(4), "Gone,1\r\n");
    auto f = open();
    form->list()->setCurrentRow(3);
    button("cmdDelete")->click();
    EXPECT_FALSE(board.exists(room(4)));
    EXPECT_EQ(line(3), QStringLiteral("  4: ") + QString(27, ' ') + " - 0");
    EXPECT_EQ(form->list()->currentRow(), -1);
    // Edit without a selection does nothing.
    button("cmdEdit")->click();
    EXPECT_TRUE(script.asked.empty());
}

// A room without a file has nothing to delete: the list stays as it is and
// so does the selection.
TEST_F(Rooms, DeleteOnARoomWithoutAFileDoesNothing) {
    board.write(room(5), "Kept,2\r\n");
    auto f = open();
    form->list()->setCurrentRow(3);
    button("cmdDelete")->click();
    EXPECT_EQ(form->list()->currentRow(), 3);
    EXPECT_EQ(board.read(room(5)), "Kept,2\r\n");
    EXPECT_EQ(QDir(board.path("main")).entryList({"ROOM*"}), QStringList{"ROOM5.CFG"});
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(script.asked.empty());
}

}  // namespace
