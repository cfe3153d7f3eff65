// A delete mark the base's header file will not take (the system keeps it
// append-only or immutable): the sysop gets a box that names the file and
// the system's reason, the error log one line that says the same, and the
// base stays as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QTreeView>
#include <optional>

#include "mailreader/MessageListModel.h"
#include "mailreader/MessageListWindow.h"
#include "shared/ui/Ui.h"
#include "tests/common/SystemMark.h"
#include "tests/mailreader/FerroFixture.h"

using namespace ferro;
using ferrofx::Mail;

namespace {

// Runs four cases, each of the two system marks with Delete and with Delete All, every one on a
// fresh board whose EMAIL base holds two messages.
TEST(MarkFault, AMarkTheBaseRefusesIsToldInABoxAndOneLine) {
    struct Command {
        const char* what;
        // A pointer to a frmMain member, so one loop body can trigger either menu action through
        // (w.*c.action).
        QAction* frmMain::*action;
    };
    for (const SystemMark::Kind kind : {SystemMark::AppendOnly, SystemMark::Immutable}) {
        for (const Command& c : {Command{"Delete", &frmMain::mnuDelete}, Command{"Delete All", &frmMain::mnuDeleteAll}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + SystemMark::name(kind));
            TempBoard board;
            ferrofx::resetFerroState();
            ferrofx::writeUsers(board, 7);
            ferrofx::writeMainCfg(board);
            ferrofx::writeBase(board, "EMAIL", {Mail().Subject("a"), Mail().Subject("b")});
            const QByteArray before = board.read("db/EMAIL.DAT");
            ui::Script script;
            frmMain w;
            // With the one-second timer stopped, the list cannot read the base again between
            // setting the mark and giving the command.
            w.Timer1->stop();
            ASSERT_EQ(w.model()->rowCount(), 2);
            w.ListView1->selectionModel()->setCurrentIndex(w.model()->index(0, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Built only here, after the window has read the base, so the mark never stands while
            // the list is loaded.
            std::optional<SystemMark> mark;
            mark.emplace(board.path("db", "EMAIL.DAT"), kind);
            // Where the system will not set the mark, the case is skipped with its reason, not
            // failed.
            if (!mark->ok()) GTEST_SKIP() << "no system mark: " << mark->why().toStdString();
            // Drops any box asked while the window opened, so the count below sees only the
            // command's.
            script.asked.clear();

            (w.*c.action)->trigger();
            // Lifted before any check, since a failing ASSERT below leaves the scope early.
            mark->release();

            EXPECT_EQ(board.read("db/EMAIL.DAT"), before);
            ASSERT_EQ(script.asked.size(), 1u) << script.messages().join(" | ").toStdString();
            EXPECT_EQ(script.asked[0].title, QStringLiteral("Ferro Error"));
            // The box must name the file and carry the system's text for EPERM.
            for (const char* part : {"EMAIL.DAT", "Operation not permitted"})
                EXPECT_TRUE(script.asked[0].text.contains(QLatin1String(part))) << script.asked[0].text.toStdString();
            const QStringList log = board.errorLogLines();
            ASSERT_EQ(log.size(), 1) << log.join("\n").toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral("EMAIL.DAT"))) << log[0].toStdString();
            EXPECT_TRUE(log[0].contains(QStringLiteral("Operation not permitted"))) << log[0].toStdString();
        }
    }
}

}  // namespace
