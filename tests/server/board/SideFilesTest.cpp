// The voting questions and the text sections keep their numbered files
// (VOTE<n>.DAT, TEXT<n>.DAT) in step with their records through insert,
// delete and move: after every step file n holds what belonged to the record
// that is now record n, and nothing else carries a number. A step that fails
// half-way leaves records and files as they were and reports once.
#include <gtest/gtest.h>

#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <functional>
#include <sys/stat.h>
#include <map>

#include "server/board/TextSections.h"
#include "server/board/VoteEditor.h"
#include "shared/ui/Ui.h"
#include "tests/common/Accounts.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace {

struct Editor {
    const char* name;
    std::function<forms::RecordEditor()> editor;
    const char* file;  // in main
    int length;
    int keyWidth;     // the name field at offset 0
    const char* stem;  // of the numbered files in dat
    QByteArray inserted;  // the name of a new record
};

const Editor kEditors[] = {
    {"Vote", board::voteEditor, "VOTE.CFG", 546, 64, "VOTE", "New Vote"},
    {"TextSections", board::textSectionsEditor, "TEXTSECT.CFG", 67, 32, "TEXT", "New Section"},
};

enum class Op { Delete, MoveUp, MoveDown, Insert };

struct Case {
    const char* name;
    QList<int> records;  // record names by number; 0 a record marked for removal
    QList<int> files;    // which records have a file (its content names the record)
    Op op;
    int row;
    QList<int> after;    // record names afterwards (-1 the new record)
    QList<int> folders;  // numbers where a folder stands in a file's place
    bool fails = false;
};

const Case kCases[] = {
    {"delete 2 of 4", {1, 2, 3, 4}, {1, 2, 3, 4}, Op::Delete, 1, {1, 3, 4}, {}},
    {"delete 2 of 4, only file 4", {1, 2, 3, 4}, {4}, Op::Delete, 1, {1, 3, 4}, {}},
    {"delete the last", {1, 2, 3}, {1, 2, 3}, Op::Delete, 2, {1, 2}, {}},
    // A record marked before goes with the delete, and its file with it.
    {"delete with one marked before", {1, 0, 3, 4}, {1, 2, 3, 4}, Op::Delete, 3, {1, 3}, {}},
    {"move 3 up, only file 3", {1, 2, 3, 4}, {3}, Op::MoveUp, 2, {1, 3, 2, 4}, {}},
    {"move 1 down, both files", {1, 2, 3}, {1, 2}, Op::MoveDown, 0, {2, 1, 3}, {}},
    {"insert over a stale file", {1, 2, 3, 4}, {1, 5}, Op::Insert, 0, {1, 2, 3, 4, -1}, {}},
    // A folder stands where file 3 would be: it is no missing file, so the
    // change is refused before the first rename, naming it.
    {"delete 1 fails half-way", {1, 2, 3, 4}, {1, 2, 4}, Op::Delete, 0, {1, 2, 3, 4}, {3}, true},
    {"move fails", {1, 2, 3}, {1}, Op::MoveDown, 0, {1, 2, 3}, {2}, true},
};

class SideFiles : public ::testing::TestWithParam<Editor> {
protected:
    const Editor& e() const { return GetParam(); }

    QByteArray record(int name) const {
        QByteArray r(e().length, ' ');
        if (name == 0) {
            r.fill('\0');
            putText(r, 0, e().keyWidth, "##$$##");
        } else {
            putText(r, 0, e().keyWidth, "R" + QByteArray::number(name));
        }
        return r;
    }
    QString numbered(int n) const { return QStringLiteral("%1%2.DAT").arg(QLatin1String(e().stem)).arg(n); }
    static QByteArray content(int name) { return "answers of " + QByteArray::number(name); }

};

TEST_P(SideFiles, FilesFollowTheirRecords) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempBoard fresh;  // each case on a board of its own
        QByteArray before;
        for (int r : c.records) before += record(r);
        fresh.write(QStringLiteral("main/") + QLatin1String(e().file), before);
        for (int n : c.files) {
            const int name = n <= c.records.size() ? c.records[n - 1] : 100 + n;
            fresh.write(QStringLiteral("dat/") + numbered(n), content(name));
        }
        for (int n : c.folders) QDir(fresh.path("dat")).mkdir(numbered(n));
        std::map<QString, QByteArray> filesBefore;
        for (int n : c.files) filesBefore[numbered(n)] = fresh.read(QStringLiteral("dat/") + numbered(n));

        ui::Script local;
        auto form = forms::makeListForm(e().editor());
        form->show();
        form->list()->setCurrentRow(c.row);
        const char* button = c.op == Op::Delete ? "cmdDelete"
                             : c.op == Op::MoveUp ? "cmdMoveUp"
                             : c.op == Op::MoveDown ? "cmdMoveDown"
                                                    : "cmdInsert";
        form->findChild<QPushButton*>(QLatin1String(button))->click();

        QByteArray expected;
        for (int r : c.after) expected += r < 0 ? [&] {
            QByteArray n = QByteArray(e().length, ' ');
            putText(n, 0, e().keyWidth, e().inserted);
            return n;
        }() : record(r);
        const QByteArray now = fresh.read(QStringLiteral("main/") + QLatin1String(e().file));
        if (c.op == Op::Insert) {
            ASSERT_EQ(now.size(), expected.size());
            EXPECT_EQ(now.left(before.size()), before);
            EXPECT_EQ(now.mid(before.size(), e().keyWidth), expected.mid(before.size(), e().keyWidth));
        } else {
            EXPECT_EQ(now, expected);
        }

        // File j holds what the record now numbered j had; no other file
        // carries a number, and nothing is left aside.
        std::map<QString, QByteArray> want;
        if (c.fails) {
            want = filesBefore;
        } else {
            for (qsizetype j = 0; j < c.after.size(); ++j) {
                const int name = c.after[j];
                const qsizetype was = c.records.indexOf(name);
                if (name > 0 && was >= 0 && c.files.contains(int(was + 1))) want[numbered(int(j + 1))] = content(name);
            }
        }
        std::map<QString, QByteArray> got;
        const QRegularExpression own(QStringLiteral("^%1\\d+\\.DAT$").arg(QLatin1String(e().stem)));
        for (const QString& f : QDir(fresh.path("dat")).entryList(QDir::Files))
            if (own.match(f).hasMatch() || f.contains(QLatin1String(".~zk32~")))
                got[f] = fresh.read(QStringLiteral("dat/") + f);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(QDir(fresh.path("temp")).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(fresh.path("main")).entryList({"*.~zk32~*"}, QDir::Files).isEmpty());

        if (c.fails) {
            // The box says what was and was not done.
            // The failure (the file and the reason) between them.
            ASSERT_EQ(local.messages().size(), 1);
            EXPECT_TRUE(local.messages()[0].startsWith("An error occurred; closing configuration.\n\n") &&
                        local.messages()[0].endsWith("\n\nNothing was changed."))
                << local.messages()[0].toStdString();
            const QStringList log = fresh.errorLogLines();
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].contains(numbered(c.folders[0])) && log[0].contains(QStringLiteral("Is a directory")))
                << log[0].toStdString();
            EXPECT_TRUE(form->closeRequested());
        } else {
            EXPECT_TRUE(local.asked.empty());
            EXPECT_TRUE(fresh.errorLogLines().isEmpty());
        }
        form->reject();
    }
}

// A step whose numbered file may not be moved (the system marks it
// immutable) is refused before its first change, run by a member of the
// board's group: the record file keeps its bytes, its very file and so its
// owner, group and mode, and no numbered file moves. Before, the record file
// was changed first and then rewritten to undo, and became the member's.
TEST_P(SideFiles, AStepThatCannotBeDoneWholeIsRefusedBeforeItsFirstChange) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as a member of the board's group needs root";
    const accounts::SharedGroup g = accounts::sharedGroup();
    struct Row {
        const char* name;
        Op op;
        int row;
        int marked;  // the numbered file the system marks
    };
    for (const Row& c : {Row{"delete 1", Op::Delete, 0, 2}, Row{"move 1 down", Op::MoveDown, 0, 2},
                         Row{"insert over a stale file", Op::Insert, 0, 5}}) {
        SCOPED_TRACE(c.name);
        TempBoard fresh;
        QByteArray before;
        for (int r : {1, 2, 3, 4}) before += record(r);
        const QString cfg = QStringLiteral("main/") + QLatin1String(e().file);
        fresh.write(cfg, before);
        for (int n : {1, 2, 3, 4, 5}) fresh.write(QStringLiteral("dat/") + numbered(n), content(n));
        ASSERT_TRUE(accounts::shareTree(fresh.root(), {g.owner.uid, g.group}));
        SystemMark mark(fresh.path("dat", numbered(c.marked)), SystemMark::Immutable);
        if (!mark.ok()) GTEST_SKIP() << mark.why().toStdString();
        const accounts::Owner owner = accounts::ownerOf(fresh.root() + '/' + cfg);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(fresh.root() + '/' + cfg).constData(), &st), 0);
        const ino_t inode = st.st_ino;

        const int rc = accounts::runAs(g.member, [&] {
            ui::Script local;
            auto form = forms::makeListForm(e().editor());
            form->show();
            form->list()->setCurrentRow(c.row);
            const char* button = c.op == Op::Delete ? "cmdDelete" : c.op == Op::MoveDown ? "cmdMoveDown" : "cmdInsert";
            form->findChild<QPushButton*>(QLatin1String(button))->click();
            return local.messages().size() == 1 ? 0 : 1;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(fresh.read(cfg), before);
        EXPECT_EQ(accounts::ownerOf(fresh.root() + '/' + cfg), owner);
        ASSERT_EQ(::stat(QFile::encodeName(fresh.root() + '/' + cfg).constData(), &st), 0);
        EXPECT_EQ(st.st_ino, inode);
        for (int n : {1, 2, 3, 4, 5}) EXPECT_EQ(fresh.read(QStringLiteral("dat/") + numbered(n)), content(n)) << n;
        const QStringList left = QDir(fresh.path("dat")).entryList(QDir::Files) + QDir(fresh.path("main")).entryList(QDir::Files);
        EXPECT_EQ(left.filter(QRegularExpression("\\$\\$\\$|KEP|~zk32~")), QStringList());
        const QStringList log = fresh.errorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(numbered(c.marked)) && log[0].contains("immutable")) << log[0].toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Board, SideFiles, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<Editor>& i) { return std::string(i.param.name); });

}  // namespace
