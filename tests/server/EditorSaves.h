/*
 * Supplies parameter tables for tests of the editors' saves. kWindows gives, per window, a prepare
 * step that lays down the files the window reads, a factory that builds the window, the file whose
 * bytes the test compares, the OK button's object name and the expected message text.
 * replacements() gives Case entries whose act drives a list or settings form through a whole-file
 * rewrite. The small builders below produce the fixed-length records and text lines those files
 * hold. A test runs prepare, or writes Case::files, before calling make or act, so the window
 * finds its input on the board.
 */
#pragma once
// The editors' saves, as tables several tests go through: every window
// whose OK writes one file (opened on a board whose drive C: is the
// board's root, its OK pressed), and every path of the list and settings
// editors that replaces a file whole (a list's pack and move, a record
// written in place, the files that travel with a list's records, a
// text-line rewrite, the room swap, the database global edit, the server's
// settings, the INI and the network settings writers).
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <ostream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "server/board/ChannelEditor.h"
#include "server/board/DoorsEditor.h"
#include "server/board/EventsEditor.h"
#include "server/board/MainConfigEditor.h"
#include "server/board/ProtocolEditor.h"
#include "server/board/QuickValEditor.h"
#include "server/board/RandomEditor.h"
#include "server/board/TeleconActions.h"
#include "server/board/TeleconRooms.h"
#include "tests/server/DatabaseRecord.h"
#include "server/board/VoteEditor.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/forms/EditorDescription.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/NetworkWindows.h"
#include "server/settings/AddOnKit.h"
#include "server/settings/ServerConfigEditor.h"
#include "server/users/UserEditDialog.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsBoard.h"
#include "shared/RecordsDatabase.h"
#include "shared/RecordsStatus.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ModalWait.h"
#include "tests/common/TempBoard.h"

namespace editorsaves {

using dlginput::field;

// --- the windows whose OK writes one file ---------------------------------------

struct SaveWindow {
    // Label that PrintTo prints for this row in test output.
    const char* name;
    std::function<void(TempBoard&)> prepare;  // the files the window reads
    // Builds the window anew on each call; some factories set RecordNumber and DialogParameter
    // just before construction.
    std::function<std::unique_ptr<QDialog>()> make;
    const char* file;  // the file its OK writes, below the board's root
    const char* ok;    // its OK button
    // The expected message text; some rows give only its opening words, such as "Error saving ".
    const char* headline;
};

// Starts from length blanks and overwrites each text at its offset; where texts overlap, a later
// one wins. For example, record(74, {{0, "Game"}, {32, "GAME.BAT"}}) gives 74 bytes with "Game" at
// 0..3, "GAME.BAT" at 32..39, and blanks everywhere else. Callers keep each text inside length.
inline QByteArray record(int length, std::initializer_list<std::pair<int, QByteArray>> texts) {
    QByteArray r(length, ' ');
    for (const auto& [offset, text] : texts) r.replace(offset, text.size(), text);
    return r;
}

// Concatenates count encoded default records of R, so the file holds count entries; a count of 0
// gives an empty array.
template <class R>
inline QByteArray fresh(int count = 1) {
    QByteArray out;
    for (int k = 0; k < count; ++k) out += rec::encodeRecord(rec::freshRecord<R>());
    return out;
}

// Factory for an editor constructed from a parent and an entry number, here with no parent and
// entry 1.
template <class D>
inline std::function<std::unique_ptr<QDialog>()> entryOne() {
    return [] { return std::make_unique<D>(nullptr, 1); };
}

// Factory for editors built without arguments that take their entry from the RecordNumber and
// DialogParameter globals. The lambda sets both right before construction, so every make() call
// sees its own values even though the rows share the globals. parameter is captured as a pointer
// and must outlive the lambda; the string literals used here do.
template <class D>
inline std::function<std::unique_ptr<QDialog>()> opened(int record, const char* parameter = "") {
    return [record, parameter]() -> std::unique_ptr<QDialog> {
        // RecordNumber is 16 bits wide, so record is narrowed explicitly.
        RecordNumber = qint16(record);
        DialogParameter = QString::fromLatin1(parameter);
        return std::make_unique<D>();
    };
}

// Lines of the network list; their first fields are not in numeric order. The Sprigcast and
// QwkEntry rows lay this list down beside NET.2 and NET.7.
inline const QByteArray kNetworks = "3,1,Ravel,-\r\n4,4,FidoNet,-,1-6,NODELIST,NODEDIFF,1\r\n7,5,Seven,-\r\n"
                             "2,2,Sprig,-\r\n9,3,Inet,-\r\n";

// The OK button is "cmdOk" in most rows but "cmdOK" in MainConfiguration, Channels and Tarnkit, so
// the name must be copied exactly as the window spells it.
inline const SaveWindow kWindows[] = {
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
         b.write("main/DATABASE.CFG", generalChatDatabase());
     },
     []() -> std::unique_ptr<QDialog> {
         // Sets RecordNumber to 1 and also passes entry 1, with a default group record described
         // as General, straight to the editor's arguments.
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
         // The Channels window reads both files, each holding two default records; only
         // CHANNELX.CFG is the file the row compares after OK.
         b.write("main/CHANNELX.CFG", fresh<ChannelXCfg>(2));
         b.write("main/CHANNELS.CFG", fresh<ChannelsCfg>(2));
     },
     [] { return std::make_unique<board::zelkchannel>(); }, "main/CHANNELX.CFG", "cmdOK",
     "Error saving node 1; it was not saved."},
    {"User",
     [](TempBoard& b) {
         // A single user handled as SYSOP, with one default index record laid down beside it.
         User u = rec::freshRecord<User>();
         u.handle = QStringLiteral("SYSOP");
         b.write("dat/USERFILE.DAT", rec::encodeRecord(u));
         b.write("dat/USERFILE.IDX", fresh<UserIdx>());
     },
     [] { return std::make_unique<zelkusereditoredit>(1); }, "dat/USERFILE.DAT", "cmdOk",
     "Error saving user 1; it was not saved."},
    {"Sprigcast",
     [](TempBoard& b) {
         // Sprigcast opens with record 1 and an empty parameter; the QwkEntry row below passes
         // "7", matching the NET.7 file it prepares.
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

// --- the paths that replace a file whole ----------------------------------------

// A download protocol record: hot key, description, batch flag, command.
inline QByteArray protocol(char key, const QByteArray& desc) {
    // Field widths fill the record exactly: the key at 0, the description from 1 over 23 bytes
    // (ending at 24), a zero byte at 24, and the command from 25 over 48 bytes (ending at 73, the
    // record's length).
    QByteArray r(73, ' ');
    r[0] = key;
    putText(r, 1, 23, desc);
    r[24] = '\0';
    putText(r, 25, 48, "DSZ PORT 1");
    return r;
}

// A voting question with one answer.
inline QByteArray vote(const QByteArray& question) {
    // 546 blank bytes: the question in the 64 bytes from 0, the 16-bit value 1 at 64, and the
    // single answer "Yes" in the 60 bytes from 66.
    QByteArray r(546, ' ');
    putText(r, 0, 64, question);
    putI16(r, 64, 1);
    putText(r, 66, 60, "Yes");
    return r;
}

// A database of group B.
inline QByteArray database(const QByteArray& name) {
    // Writes an empty text over all 131 bytes first, then the name in 8 bytes at 0, "Chat" in 32
    // bytes at 40, and the single letters B at 74 and M at 103.
    return ByteImage(131).text(0, 131, "").text(0, 8, name).text(40, 32, "Chat").raw(74, "B").raw(103, "M");
}

// Searches every descendant of w; findChild returns null when no button has that name, and callers
// click the result without checking.
inline QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QLatin1String(name)); }

// A list window with row `row` selected, the button clicked.
inline void clickOnRow(std::unique_ptr<forms::ListEditForm> form, int row, const char* name) {
    form->show();
    form->list()->setCurrentRow(row);
    button(form.get(), name)->click();
}

// One whole-file replacement path: the files to lay down, which of them to make unwritable, and
// the action that tries to replace one of them. Only the last three cases fill sysopsOnly; the
// rest keep the empty default.
struct Case {
    const char* name;
    std::map<QString, QByteArray> files;  // relative path: bytes
    QStringList readOnly;                 // of those, the ones made 0444 (or another's)
    // Runs after the files are written and the read-only ones are set, and drives the editor
    // through the path under test.
    std::function<void()> act;
    QStringList sysopsOnly = {};          // of those, the ones that hold a password
};

// Builds a new vector on each call, so each test gets its own lambdas and bytes; the first three
// cases share the same two protocol records.
inline std::vector<Case> replacements() {
    const QByteArray twoProtocols = protocol('Z', "Zmodem") + protocol('X', "Xmodem");
    return {
        {"a list's pack (Delete)",
         {{"main/DOWNLOAD.CFG", twoProtocols}},
         {"main/DOWNLOAD.CFG"},
         [] { clickOnRow(forms::makeListForm(board::protocolEditor(board::downloadProtocols())), 0, "cmdDelete"); }},
        {"a list's move (Move Down)",
         {{"main/DOWNLOAD.CFG", twoProtocols}},
         {"main/DOWNLOAD.CFG"},
         [] { clickOnRow(forms::makeListForm(board::protocolEditor(board::downloadProtocols())), 0, "cmdMoveDown"); }},
        {"a record written in place (Edit, OK)",
         {{"main/DOWNLOAD.CFG", twoProtocols}},
         {"main/DOWNLOAD.CFG"},
         [] {
             // Registers a handler for the dialog named zelkdownloadedit before the Edit click
             // opens it, because the click does not return while that dialog is open.
             ModalWait edit("zelkdownloadedit", [](QWidget* d) {
                 d->findChild<QLineEdit*>("desc")->setText("Changed");
                 button(d, "cmdOk")->click();  // refused: the dialog stays
                 // Cancel closes the dialog that the refused OK left open, so the Edit click can
                 // return.
                 button(d, "cmdCancel")->click();
             });
             clickOnRow(forms::makeListForm(board::protocolEditor(board::downloadProtocols())), 0, "cmdEdit");
             // Confirms the handler ran, so the case cannot pass just because no dialog ever
             // appeared.
             EXPECT_TRUE(edit.seen());
         }},
        {"a side file renamed after a pack",
         {{"main/VOTE.CFG", vote("One?") + vote("Two?")}, {"dat/VOTE1.DAT", "results 1"}, {"dat/VOTE2.DAT", "results 2"}},
         {"dat/VOTE2.DAT"},
         [] { clickOnRow(forms::makeListForm(board::voteEditor()), 0, "cmdDelete"); }},
        {"a side file renamed by a move",
         {{"main/VOTE.CFG", vote("One?") + vote("Two?")}, {"dat/VOTE1.DAT", "results 1"}},
         {"dat/VOTE1.DAT"},
         [] { clickOnRow(forms::makeListForm(board::voteEditor()), 0, "cmdMoveDown"); }},
        {"a text-line rewrite (Move Up)",
         {{"main/ACTION.CFG", "WAVE waves at %s\r\nHUG hugs %s\r\n"}},
         {"main/ACTION.CFG"},
         [] { clickOnRow(forms::makeListForm(board::teleconActionsEditor()), 1, "cmdMoveUp"); }},
        {"a text-line rewrite (Delete)",
         {{"main/ACTION.CFG", "WAVE waves at %s\r\nHUG hugs %s\r\n"}},
         {"main/ACTION.CFG"},
         [] { clickOnRow(forms::makeListForm(board::teleconActionsEditor()), 0, "cmdDelete"); }},
        {"the room swap (Move Down onto no room)",
         {{"main/ROOM1.CFG", "Lobby,5\r\n"}},
         {"main/ROOM1.CFG"},
         [] { clickOnRow(forms::makeListForm(board::teleconRoomsEditor()), 0, "cmdMoveDown"); }},
        {"the room swap (Move Down onto a read-only room)",
         {{"main/ROOM1.CFG", "Lobby,5\r\n"}, {"main/ROOM2.CFG", "Bar,7\r\n"}},
         {"main/ROOM2.CFG"},
         [] { clickOnRow(forms::makeListForm(board::teleconRoomsEditor()), 0, "cmdMoveDown"); }},
        {"the room's Delete",
         {{"main/ROOM1.CFG", "Lobby,5\r\n"}},
         {"main/ROOM1.CFG"},
         [] { clickOnRow(forms::makeListForm(board::teleconRoomsEditor()), 0, "cmdDelete"); }},
        {"the database global edit",
         {{"main/DATABASE.CFG", database("ONE") + database("TWO")}},
         {"main/DATABASE.CFG"},
         [] {
             // The kind and topic letters match the single bytes that database() places at 103 and
             // 74 in both records, ONE and TWO.
             DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
             g.DbKind = QStringLiteral("M");
             g.DbTopic = QStringLiteral("B");
             g.DbDesc = QStringLiteral("Bees");
             databases::zelkdatabaseglobaledit dlg({1, g});
             // control() returns a widget pointer; the static_cast assumes the control named
             // DbMaxmsg is a line edit.
             static_cast<QLineEdit*>(dlg.control(QStringLiteral("DbMaxmsg")))->setText("12");
             // Calls the OK handler directly; this dialog is never shown.
             dlg.cmdOk_Click();
         }},
        {"the server's settings (OK)",
         {{"main/ZELK32.CFG", rec::encodeRecord(defaultZelk32Cfg())},
          {"main/MAIN.CFG", rec::encodeRecord(rec::freshRecord<MainCfg>())}},
         {"main/ZELK32.CFG"},
         [] {
             zelk32config form([] { return false; });
             form.show();
             // A changed port, so OK has a new value to write over the read-only file.
             form.telnetport->setText("2525");
             form.cmdOK->click();
         },
         {"main/ZELK32.CFG"}},
        {"the INI writer",
         {{"windows/KRT-INET.INI", "[TARN]\r\nSMTP=mail.example\r\n"}},
         {"windows/KRT-INET.INI"},
         [] {
             tarnconfig form;
             form.show();
             // A changed host, so OK tries to rewrite the read-only INI.
             field(form, "smtphost")->setText("other.example");
             form.cmdOK->click();
         },
         {"windows/KRT-INET.INI"}},
        {"the network settings writer",
         {{"dat/NET.2", "systemid=OLD\r\n"}, {"dat/NETWORKS.LST", ""}},
         {"dat/NET.2"},
         [] {
             // Built without setting either global, beside an empty network list, with only NET.2
             // holding settings.
             net::zelknetsprig d;
             d.show();
             field(d, "SystemId")->setText("NEW");
             d.cmdOk->click();
         },
         {"dat/NET.2"}},
    };
}

// gtest finds these overloads by argument-dependent lookup in namespace editorsaves and prints the
// row's name instead of dumping its bytes.
inline void PrintTo(const SaveWindow& w, std::ostream* os) { *os << w.name; }
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace editorsaves
