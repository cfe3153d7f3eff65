// Each board line editor opens from its Settings menu entry and leaves the
// exact file after one edit, headless.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <functional>

#include "server/console/SettingsMenu.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ToolsSupport.h"

namespace {

// One Settings entry: its action, the object names of the list window and the edit dialog, the
// file, its bytes before (empty means no file is written), the row to select, the edit to make,
// and the exact bytes expected after.
struct Entry {
    const char* action;
    const char* list;
    const char* dialog;
    const char* file;
    QByteArray before;
    int row;
    std::function<void(QWidget*)> edit;  // on the open edit dialog
    QByteArray after;
};

// The box is looked up by object name and used at once, so a wrong name dereferences null.
void setText(QWidget* d, const char* box, const QString& text) { d->findChild<QLineEdit*>(box)->setText(text); }

// A record of `length` blanks with texts and 16-bit numbers put in.
QByteArray rec(int length, std::initializer_list<std::pair<int, QByteArray>> texts,
               std::initializer_list<std::pair<int, qint16>> numbers = {}, char fill = ' ') {
    // The record is filled with blanks unless fill is given; texts go in at their offsets and
    // 16-bit numbers at theirs. rec(546, {{0,"Q"}}, {{64,0}}) is "Q", blanks, and two zero bytes
    // at offset 64.
    QByteArray r(length, fill);
    for (const auto& [off, t] : texts) putText(r, off, int(t.size()), t);
    for (const auto& [off, n] : numbers) putI16(r, off, n);
    return r;
}

// Expected bytes show what each dialog does to its input. " Yes " is stored trimmed at offset 126,
// with the value at 64 going from 0 to 1. "   there  " keeps its leading blanks but not its
// trailing ones. "Help" is written as "help". With no QUICKVAL.CFG, one zero-filled 72-byte record
// with 20 at offset 0 is written.
TEST(BoardSettingsEntries, EachEditorOpensFromItsEntryAndWritesOneEdit) {
    const Entry entries[] = {
        {"mnuSettingsZkconfigActions", "zelkactions", "zelkactionsedit", "main/ACTION.CFG", "WAVE waves\r\nBOW bows\r\n",
         1, [](QWidget* d) { setText(d, "actionaction", "bows to %s"); }, "WAVE waves\r\nBOW bows to %s\r\n"},
        {"mnuSettingsZkconfigIrc", "zelkirc", "zelkircedit", "main/IRC-S.CFG", "irc.example.net 6667 0\r\n", 0,
         [](QWidget* d) { d->findChild<QCheckBox*>("serverbusybot")->setChecked(true); },
         "irc.example.net 6667 2\r\n"},
        {"mnuSettingsZkconfigAutoresp", "zelkautoresp", "zelkautorespedit", "main/AUTORESP.CFG",
         "info,C:\\INFO.TXT\r\n", 0, [](QWidget* d) { setText(d, "autokeyword", "Help"); },
         "help,C:\\INFO.TXT\r\n"},
        {"mnuSettingsZkconfigVote", "zelkvote", "zelkvoteedit", "main/VOTE.CFG", rec(546, {{0, "Q"}}, {{64, 0}}), 0,
         [](QWidget* d) { setText(d, "voteresp2", " Yes "); }, rec(546, {{0, "Q"}, {126, "Yes"}}, {{64, 1}})},
        {"mnuSettingsZkconfigRandom", "zelkrandom", "zelkrandomedit", "main/RANDOM.CFG", rec(210, {{0, "Hi"}}), 0,
         [](QWidget* d) { setText(d, "randomline2", "   there  "); }, rec(210, {{0, "Hi"}, {70, "   there"}})},
        {"mnuSettingsZkconfigTextSect", "zelktextsect", "zelktextsectedit", "main/TEXTSECT.CFG",
         rec(67, {{0, "S"}}, {{64, 10}}), 0, [](QWidget* d) { setText(d, "textsectminsl", "30"); },
         rec(67, {{0, "S"}}, {{64, 30}})},
        {"mnuSettingsZkconfigMultifb", "zelkmultifb", "zelkmultifbedit", "main/MULTIFBX.CFG",
         rec(166, {{0, "D"}, {80, QByteArray(4, '\0')}}, {{164, 1}}), 0,
         [](QWidget* d) { setText(d, "multifbhandle", "Sysop"); },
         rec(166, {{0, "D"}, {40, "Sysop"}, {80, QByteArray(4, '\0')}}, {{164, 1}})},
        {"mnuSettingsZkconfigQuickval", "zelkquickval", "zelkquickvaledit", "main/QUICKVAL.CFG", {}, 0,
         [](QWidget* d) { setText(d, "seclevel", "20"); }, rec(72, {}, {{0, 20}}, '\0')},
        {"mnuSettingsZkconfigTelecon", "zelktelecon", "zelkteleconedit", "main/ROOM7.CFG", "", 6,
         [](QWidget* d) {
             setText(d, "roomname", "Name");
             setText(d, "roommod", "12");
         },
         "Name,12\r\n"},
    };
    toolstest::ToolBoard board;
    ui::Script script;
    QMainWindow w;
    SettingsMenu menu(w.menuBar()->addMenu(QStringLiteral("&Settings")), toolstest::menuContext(&w));
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.action);
        if (!e.before.isEmpty()) board.write(QLatin1String(e.file), e.before);
        bool dialogSeen = false;
        // Each ModalWait is set up before the click that opens its window, because that click
        // blocks inside the window's loop. The file is read only after the list's Cancel, so OK in
        // the edit dialog must already have written it.
        ModalWait list(QLatin1String(e.list), [&](QWidget* l) {
            l->findChild<QListWidget*>()->setCurrentRow(e.row);
            ModalWait dialog(QLatin1String(e.dialog), [&](QWidget* d) {
                e.edit(d);
                d->findChild<QPushButton*>("cmdOk")->click();
            });
            l->findChild<QPushButton*>("cmdEdit")->click();
            // dialog is local to the handler, so whether it was seen is copied out here.
            dialogSeen = dialog.seen();
            l->findChild<QPushButton*>("cmdCancel")->click();
        });
        QAction* a = menu.action(QLatin1String(e.action));
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        EXPECT_TRUE(list.seen());
        EXPECT_TRUE(dialogSeen);
        EXPECT_FALSE(DialogOpen);
        EXPECT_EQ(board.read(QLatin1String(e.file)), e.after);
    }
    EXPECT_TRUE(script.asked.empty());
}

}  // namespace
