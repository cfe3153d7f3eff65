// What a field can store, however its text reached the box - typed, pasted,
// picked or set by the program: a text longer than its member, a separator
// of the field's line, a path outside every mapped drive or with a blank in
// a blank-separated line. Each is refused (at the box, or on OK with a
// message naming the field) and the file stays byte for byte as it was.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <functional>
#include <memory>

#include "server/board/AutoResponders.h"
#include "server/board/Bulletins.h"
#include "server/board/FunctionBlocks.h"
#include "server/board/TeleconActions.h"
#include "server/board/TeleconRooms.h"
#include "server/board/TextSections.h"
#include "server/core/ServerGlobals.h"
#include "server/databases/DatabaseEditors.h"
#include "server/networks/DialList.h"
#include "server/networks/FidoAkas.h"
#include "server/networks/FidoRoutes.h"
#include "server/networks/FidoSettings.h"
#include "server/networks/InternetSettings.h"
#include "server/networks/MailingLists.h"
#include "server/networks/NetworkWindows.h"
#include "server/networks/RavlWindows.h"
#include "server/networks/RemoteSystems.h"
#include "server/settings/ShortcutsEditor.h"
#include "server/users/UserEditDialog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogInput.h"
#include "tests/common/EnvScope.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

// --- a line of two blank-separated fields, the second a folder ---------------

struct FolderLine {
    // One line of FOLDERS.LST: a name and a folder separated by one blank.
    QString name, folder;
};

// Line source for FolderLineDialog, a plain line file named FOLDERS.LST; the cases put it under
// main/.
forms::TextLineSetup folderLines() {
    forms::TextLineSetup s;
    s.source = forms::PlainLineFile{.name = QStringLiteral("FOLDERS.LST")};
    return s;
}

// A line dialog built for these tests alone. Both rows declare the blank as their separator,
// because parse splits a line on blanks and a blank inside either field would move text into the
// wrong field. The constructor calls formLoad() itself, so the boxes are filled as soon as the
// dialog exists.
class FolderLineDialog : public forms::TableLineDialog<FolderLine> {
public:
    FolderLineDialog()
        : TableLineDialog({QStringLiteral("frmFolderLine"), QStringLiteral("ZELK - Folders"),
                           QStringLiteral("fraFolder"), QStringLiteral("Folder "), QStringLiteral("folder")},
                          folderLines(),
                          {
                              forms::textRow(QStringLiteral("name"), &FolderLine::name, QStringLiteral("Name:"),
                                             QStringLiteral("The name."), 8)
                                  .separatedBy(QStringLiteral(" ")),
                              forms::pathRow(QStringLiteral("folder"), &FolderLine::folder, QStringLiteral("Folder:"),
                                             QStringLiteral("The folder."), 40, forms::Pick::Folder,
                                             forms::Keys::Any)
                                  .separatedBy(QStringLiteral(" ")),
                          },
                          nullptr, 1) {
        formLoad();
    }

protected:
    // Trims, then splits on single blanks; value() turns a missing part into an empty string, and
    // any part after the second is dropped.
    FolderLine parse(const QString& line) const override {
        const QStringList p = line.trimmed().split(QLatin1Char(' '));
        return {p.value(0), p.value(1)};
    }
    // Joins the two fields with one blank and never refuses; keeping blanks out of the fields is
    // left to the rows' separatedBy rules.
    bool compose(const FolderLine& f, QString& line) override {
        line = f.name + QLatin1Char(' ') + f.folder;
        return true;
    }
};

// --- the table -------------------------------------------------------------------

enum class Way { Typed, Pasted, Picked, Set };

// One way of getting a value into a box that its field cannot store, together with the file the
// dialog edits and the words the refusal must contain.
struct KindCase {
    const char* name;
    const char* file;  // relative to the board's root
    QByteArray bytes;  // what it holds
    std::function<std::unique_ptr<QDialog>()> make;
    // Object name of the QLineEdit under test.
    const char* box;
    Way way;
    // Typed and pasted at the end of the box, set as the box's text, or -
    // picked - the path below the board's root the picker answers (a file
    // list's entry for a box filled from a list).
    QString value;
    // The message's words, empty when the box itself refuses.
    QStringList says;
    // Other files the dialog reads.
    std::function<void(TempBoard&)> prepare = {};
    // The button that stores the entry.
    const char* ok = "cmdOk";
};

// Section 1's folder is T:\TXT.
QByteArray section() {
    // 67 blank bytes with "News" at 0 and the folder text at 32.
    QByteArray r(67, ' ');
    r.replace(0, 4, "News");
    r.replace(32, 6, "T:\\TXT");
    return r;
}

// 44 blank bytes with the title at 0 and WELCOME.TXT at 32. That name has 11 characters, so typing
// "X.TXT" after it makes 16, against the 12 the Filename cases allow.
QByteArray bulletin() {
    QByteArray r(44, ' ');
    r.replace(0, 7, "Welcome");
    r.replace(32, 11, "WELCOME.TXT");
    return r;
}

auto bulletins() {
    return [] { return std::make_unique<board::zelktextsectbulletinsedit>(nullptr, 1, 1); };
}
// Same shape as editorsaves::entryOne, declared here in the unnamed namespace.
template <class D>
auto entryOne() {
    return [] { return std::make_unique<D>(nullptr, 1); };
}

// A dialog of the entry a list hands over in RecordNumber.
template <class D>
auto opened() {
    // Sets only RecordNumber, leaving DialogParameter as it is, and returns the dialog as a
    // forms::EditDialog.
    return []() -> std::unique_ptr<forms::EditDialog> {
        RecordNumber = 1;
        return std::make_unique<D>();
    };
}

// A function block: its menu name, its topics and a command line.
const QByteArray kBlock = "MAIN\r\nAB\r\nA 001 1 go\r\n";

// The block editor comes from a factory given its file name; the cases lay that file down at
// script/MENU1.FB.
auto block() {
    return []() -> std::unique_ptr<QDialog> { return board::makeBlockEditor(QStringLiteral("MENU1.FB")); };
}

// A FIDOnet network of NETWORKS.LST, its fields parted by ",".
const QByteArray kFidoNetwork = "4,4,FidoNet,-,1-6,LIST,DIFF,1\r\n";
// An Internet remote system: its fields parted by blanks, the two folders
// of field 3 by ";".
const QByteArray kInternetRemote = "systemid=my.site\r\nremote=one one - - - - - ME NNXXXXXX news\r\n";

// A message database of group B, its path empty.
QByteArray database() {
    // 131 zero bytes with the first 72 then blanked. MAIL goes at 0, "General Chat" at 40, and
    // single letters at 74 and 103; every other byte from 72 on stays zero.
    QByteArray r(131, '\0');
    r.replace(0, 72, QByteArray(72, ' '));
    r.replace(0, 4, "MAIL");
    r.replace(40, 12, "General Chat");
    r[74] = 'B';
    r[103] = 'F';
    return r;
}

auto databaseDialog() {
    // Passes entry 1 and a default group described as General, and also sets RecordNumber to 1.
    return []() -> std::unique_ptr<forms::EditDialog> {
        RecordNumber = 1;
        DbGroupCfg g = rec::freshRecord<DbGroupCfg>();
        g.DbDesc = QStringLiteral("General");
        return std::make_unique<databases::zelkdatabaseedit>(databases::DatabaseEditArgs{1, 1, {1, g}});
    };
}

// A message group "A - General" of DBGROUP.CFG.
QByteArray databaseGroup() {
    // 128 zero bytes: "M" at 0, the group letter "A" at 1, and "General" blank-padded to 65 bytes
    // at 2. 65 is the width that the 66-character Description case exceeds.
    QByteArray r(128, '\0');
    r[0] = 'M';
    r[1] = 'A';
    r.replace(2, 65, QByteArray("General").leftJustified(65, ' '));
    return r;
}

auto groupDialog() {
    return []() -> std::unique_ptr<forms::EditDialog> {
        RecordNumber = 1;
        return std::make_unique<databases::zelkdatabasegroupedit>(databases::kindOf(QStringLiteral("message")));
    };
}

// The network link editor, opened for MAIL; its cases edit db/MAIL.NET.
auto linkDialog() {
    return []() -> std::unique_ptr<forms::EditDialog> {
        RecordNumber = 1;
        return std::make_unique<databases::zelkdatabasenetedit>(QStringLiteral("MAIL"));
    };
}

// A FIDOnet AKA: the AKAs are parted by blanks in their line.
const QByteArray kFidoAka = "systemid=1:1/1\r\nouralias=1:2/3\r\n";

auto fidoAka() { return opened<net::zelknetfidoakaedit>(); }

// A mailing list of LISTSERV.LST: its words parted by blanks.
const QByteArray kMailingList = "NEWS owner@my.site a@b.c d@e.f\r\n";

// Sets entry 1 and the parameter "1" before building the subscriber editor.
auto subscriber() {
    return []() -> std::unique_ptr<forms::EditDialog> {
        RecordNumber = 1;
        DialogParameter = QStringLiteral("1");
        return std::make_unique<net::zelkinetmaillistedit>();
    };
}

// Points NET.9's netdir at the board's spool folder, where the subscriber cases put LISTSERV.LST;
// QFile::encodeName turns the host path into bytes.
void spoolIn(TempBoard& b) {
    b.write(QStringLiteral("dat/NET.9"), "netdir=" + QFile::encodeName(b.path("spool")) + "\r\n");
}

// Nine shortcuts, the first a tool in a normal window.
QByteArray shortcuts() {
    // One 392-byte record repeated nine times: "Tool" at 0, C:\T.EXE at 40, and zero bytes over
    // 370..371 and 372..391, the rest blanks.
    QByteArray r(392, ' ');
    r.replace(0, 4, "Tool");
    r.replace(40, 8, "C:\\T.EXE");
    r.replace(370, 2, QByteArray(2, '\0'));
    r.replace(372, 20, QByteArray(20, '\0'));
    return r.repeated(9);
}

auto shortcut() { return opened<frmShortcutsEdit>(); }

auto internetRemote() { return opened<net::zelknetinetremoteedit>(); }

// User 1 of the user file, living in Springfield.
QByteArray userRecord() {
    // 1048 zero bytes: SYSOP in a 40-byte blank-padded field at 0 and Springfield in a 32-byte
    // field at 120; 32 is the limit that the 300-character City case exceeds.
    QByteArray r(1048, '\0');
    r.replace(0, 40, QByteArray("SYSOP").leftJustified(40, ' '));
    r.replace(120, 32, QByteArray("Springfield").leftJustified(32, ' '));
    return r;
}

auto userOne() {
    return []() -> std::unique_ptr<QDialog> { return std::make_unique<zelkusereditoredit>(1); };
}

// A FIDOnet route and a system of the dial list, in NET.4.
const QByteArray kFidoRoute = "systemid=1:2/3\r\nroute=1:2/3 1:*/*\r\n";
// NET.4 with one dial-list entry, which the phone and session password cases edit.
const QByteArray kFidoDial = "systemid=1:2/3\r\nremote=1:2/5 555-1234 EY NNXXXXXX\r\n";

// Network 3, a Ravelnode network, and its settings form.
void ravelnodeListed(TempBoard& b) { b.write(QStringLiteral("dat/NETWORKS.LST"), "3,1,Ravel,-\r\n"); }
// Clears DialogParameter so a parameter left by an earlier factory is not read when the form opens
// network 3's settings.
auto ravelnode() {
    return []() -> std::unique_ptr<QDialog> {
        RecordNumber = 1;
        DialogParameter.clear();
        return std::make_unique<net::zelknetravledit>();
    };
}

// Rows with an empty says expect the box itself to turn the value away: its text stays as it was
// and nothing is asked. Otherwise OK must show one warning holding every word listed. The limits
// appear in the messages; for example, "X.TXT" typed after WELCOME.TXT makes 16 characters against
// Filename's 12.
const KindCase kCases[] = {
    // A text longer than its member.
    {"over-long typed", "dat/TEXT1.DAT", bulletin(), bulletins(), "filename", Way::Typed, "X.TXT",
     {"\"Filename\"", "12 characters"}},
    {"over-long pasted", "dat/TEXT1.DAT", bulletin(), bulletins(), "filename", Way::Pasted, "X.TXT",
     {"\"Filename\"", "12 characters"}},
    {"over-long picked from the list", "dat/TEXT1.DAT", bulletin(), bulletins(), "filename", Way::Picked,
     "LONGERNAME.TXT", {"\"Filename\"", "12 characters"}},
    {"over-long folder picked", "main/TEXTSECT.CFG", section(), entryOne<board::zelktextsectedit>(), "textsectpath",
     Way::Picked, "txt/a folder with a longer name", {"\"Path\"", "32 characters"}},
    {"over-long set by the program", "main/TEXTSECT.CFG", section(), entryOne<board::zelktextsectedit>(),
     "textsectdesc", Way::Set, QString(33, QLatin1Char('n')), {"\"Name\"", "32 characters"}},
    {"over-long group name set by the program", "main/DBGROUP.CFG", databaseGroup(), groupDialog(), "DbDesc",
     Way::Set, QString(66, QLatin1Char('n')), {"\"Description\"", "65 characters"}},
    // A field of a line holds the box's limit, however its text arrived.
    {"over-long network name set", "dat/NETWORKS.LST", kFidoNetwork, entryOne<net::zelkneteditoredit>(), "NetName",
     Way::Set, QString(21, QLatin1Char('n')), {"\"Network Name\"", "20 characters"}},
    {"over-long network zone set", "dat/NETWORKS.LST", kFidoNetwork, entryOne<net::zelkneteditoredit>(), "NetZone",
     Way::Set, "1-234567", {"\"FIDOnet Zone\"", "7 characters"}},
    {"over-long nodelist set", "dat/NETWORKS.LST", kFidoNetwork, entryOne<net::zelkneteditoredit>(),
     "NetNodelist", Way::Set, "NODELIST1", {"\"FIDOnet Nodelist\"", "8 characters"}},
    {"over-long nodediff set", "dat/NETWORKS.LST", kFidoNetwork, entryOne<net::zelkneteditoredit>(),
     "NetNodediff", Way::Set, QString(300, QLatin1Char('D')), {"\"FIDOnet Nodediff\"", "8 characters"}},
    {"over-long twit entry set", "dat/TWIT.LST", "SPAMMER\r\n", opened<net::zelkinettwitedit>(), "twitentry",
     Way::Set, QString(300, QLatin1Char('t')), {"\"Entry\"", "80 characters"}},
    {"over-long auto-responder keyword set", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n",
     entryOne<board::zelkautorespedit>(), "autokeyword", Way::Set, QString(24, QLatin1Char('k')),
     {"\"Keyword\"", "23 characters"}},
    {"over-long auto-responder reply path set", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n",
     entryOne<board::zelkautorespedit>(), "autoreplypath", Way::Set,
     QStringLiteral("T:\\TXT\\") + QString(75, QLatin1Char('R')), {"\"Reply Filepath\"", "80 characters"}},
    {"over-long room name set", "main/ROOM1.CFG", "Lobby,1\r\n", entryOne<board::zelkteleconedit>(), "roomname",
     Way::Set, QString(33, QLatin1Char('r')), {"\"Room Name\"", "32 characters"}},
    {"over-long room moderator set", "main/ROOM1.CFG", "Lobby,1\r\n", entryOne<board::zelkteleconedit>(),
     "roommod", Way::Set, "12345", {"\"Moderator\"", "4 characters"}},
    {"over-long action command set", "main/ACTION.CFG", "WAVE waves\r\n", entryOne<board::zelkactionsedit>(),
     "actioncommand", Way::Set, QString(21, QLatin1Char('C')), {"\"Command\"", "20 characters"}},
    {"over-long action set", "main/ACTION.CFG", "WAVE waves\r\n", entryOne<board::zelkactionsedit>(),
     "actionaction", Way::Set, QString(300, QLatin1Char('a')), {"\"Action\"", "80 characters"}},
    {"over-long netmail destination set", "dat/NET.4", kFidoRoute, opened<net::zelknetfidoroutingedit>(),
     "Destination", Way::Set, "1:234/5678.90123456789012", {"\"Netmail Destination\"", "24 characters"}},
    {"over-long user city set", "dat/USERFILE.DAT", userRecord(), userOne(), "city", Way::Set,
     QString(300, QLatin1Char('c')), {"\"City\"", "32 characters"}},
    {"over-long user extra value set", "dat/USERFILE.DAT", userRecord(), userOne(), "extra8", Way::Set,
     QString(13, QLatin1Char('x')), {"\"Ex8\"", "12 characters"}},
    {"over-long route system address set", "dat/NET.4", kFidoRoute, opened<net::zelknetfidoroutingedit>(),
     "SystemId", Way::Set, QString(300, QLatin1Char('1')), {"\"System Address\"", "24 characters"}},
    {"over-long dial phone set", "dat/NET.4", kFidoDial, opened<net::zelknetfidodialedit>(), "FidoPhone", Way::Set,
     QString(33, QLatin1Char('5')), {"\"Phone/Domain\"", "32 characters"}},
    {"over-long dial password set", "dat/NET.4", kFidoDial, opened<net::zelknetfidodialedit>(), "FidoSession",
     Way::Set, "SECRET123", {"\"Session Password\"", "8 characters"}},
    {"over-long remote system name set", "dat/NET.9", kInternetRemote, internetRemote(), "RemoteSysName", Way::Set,
     QString(33, QLatin1Char('s')), {"\"Remote System Name\"", "32 characters"}},
    {"over-long remote SMTP folder set", "dat/NET.9", kInternetRemote, internetRemote(), "SmtpDir", Way::Set,
     "T:\\SPOOL\\OUTGOINGSMTP", {"\"Outgoing SMTP Dir\"", "19 characters"}},
    {"over-long remote password set", "dat/NET.9", kInternetRemote, internetRemote(), "PasswordSend", Way::Set,
     QString(21, QLatin1Char('p')), {"\"Send #2\"", "20 characters"}},
    // A file name given without its extension: the function block's menu.
    {"extension typed into a menu name", "script/MENU1.FB", kBlock, block(), "fbMenu", Way::Typed, ".", {}, {},
     "cmdSave"},
    {"menu name with an extension set", "script/MENU1.FB", kBlock, block(), "fbMenu", Way::Set,
     "VERYLONGMENUNAME.TXT", {"\"Menu Filename\"", "extension"}, {}, "cmdSave"},
    {"over-long menu name set", "script/MENU1.FB", kBlock, block(), "fbMenu", Way::Set, "VERYLONGMENU",
     {"\"Menu Filename\"", "at most 8 characters before its extension"}, {}, "cmdSave"},
    {"over-long database topics set", "script/MENU1.FB", kBlock, block(), "fbDb", Way::Set,
     QString(27, QLatin1Char('A')), {"\"Database Topics\"", "26 characters"}, {}, "cmdSave"},
    // A number wider than its member.
    {"network number too large for a database link, set", "db/MAIL.NET", "1=ECHO\r\n", linkDialog(), "NetNo",
     Way::Set, "99999", {"\"Network Number\"", "too large"}},
    // A separator of the field's line.
    {"separator typed", "main/ROOM1.CFG", "Lobby,1\r\n", entryOne<board::zelkteleconedit>(), "roomname", Way::Typed,
     ",", {}},
    {"separator pasted", "main/ROOM1.CFG", "Lobby,1\r\n", entryOne<board::zelkteleconedit>(), "roomname", Way::Pasted,
     "a,b", {}},
    {"separator picked", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n", entryOne<board::zelkautorespedit>(),
     "autoreplypath", Way::Picked, "txt/one,two.txt", {"\"Reply Filepath\"", "a comma"}},
    {"separator set by the program", "main/ACTION.CFG", "WAVE waves\r\n", entryOne<board::zelkactionsedit>(),
     "actioncommand", Way::Set, "MY WAVE", {"\"Command\"", "a blank"}},
    {"list separator typed into a network's nodelist", "dat/NETWORKS.LST", kFidoNetwork,
     entryOne<net::zelkneteditoredit>(), "NetNodelist", Way::Typed, ",", {}},
    {"list separator pasted into a network's nodediff", "dat/NETWORKS.LST", kFidoNetwork,
     entryOne<net::zelkneteditoredit>(), "NetNodediff", Way::Pasted, "a,b", {}},
    {"list separator set into a network's nodelist", "dat/NETWORKS.LST", kFidoNetwork,
     entryOne<net::zelkneteditoredit>(), "NetNodelist", Way::Set, "A,B", {"\"FIDOnet Nodelist\"", "a comma"}},
    {"list separator set into a network's zone", "dat/NETWORKS.LST", kFidoNetwork,
     entryOne<net::zelkneteditoredit>(), "NetZone", Way::Set, "1,2", {"\"FIDOnet Zone\"", "a comma"}},
    // Paths the field cannot store.
    {"over-long database folder picked", "main/DATABASE.CFG", database(), databaseDialog(), "DbFilepath",
     Way::Picked, "txt/a folder with a longer name", {"\"Files Path\"", "32 characters"}},
    {"over-long database folder set", "main/DATABASE.CFG", database(), databaseDialog(), "DbFilepath", Way::Set,
     "T:\\TXT\\A FOLDER WITH A LONGER NAME", {"\"Files Path\"", "32 characters"}},
    {"blank in a remote system's SMTP folder, picked", "dat/NET.9", kInternetRemote, internetRemote(), "SmtpDir",
     Way::Picked, "txt/my folder", {"\"Outgoing SMTP Dir\"", "a blank"}},
    {"blank in a remote system's NNTP folder, set", "dat/NET.9", kInternetRemote, internetRemote(), "NntpDir",
     Way::Set, "T:\\MY FOLDER", {"\"Outgoing NNTP Dir\"", "a blank"}},
    {"folder separator in a remote system's SMTP folder, set", "dat/NET.9", kInternetRemote, internetRemote(),
     "SmtpDir", Way::Set, "T:\\A;B", {"\"Outgoing SMTP Dir\"", "a semicolon"}},
    {"blank typed into a FIDOnet alias", "dat/NET.4", kFidoAka, fidoAka(), "Alias", Way::Typed, " ", {}},
    {"blank pasted into a FIDOnet alias", "dat/NET.4", kFidoAka, fidoAka(), "Alias", Way::Pasted, "1 2", {}},
    {"blank set into a FIDOnet alias", "dat/NET.4", kFidoAka, fidoAka(), "Alias", Way::Set, "1:2/3 4",
     {"\"System Alias\"", "a blank"}},
    {"folder separator typed into a remote system's phone", "dat/NET.9", kInternetRemote, internetRemote(), "RemotePhone",
     Way::Typed, ";", {}},
    {"folder separator set into a remote system's phone", "dat/NET.9", kInternetRemote, internetRemote(),
     "RemotePhone", Way::Set, "A;B", {"\"Remote Phone/Domain\"", "a semicolon"}},
    {"blank typed into a subscriber's address", "spool/LISTSERV.LST", kMailingList, subscriber(), "SubEmail",
     Way::Typed, " ", {}, spoolIn},
    {"blank set into a subscriber's address", "spool/LISTSERV.LST", kMailingList, subscriber(), "SubEmail",
     Way::Set, "x@y.z w@v.u", {"\"Email Address\"", "a blank"}, spoolIn},
    {"over-long command set into a shortcut", "main/ZELK32SH.DAT", shortcuts(), shortcut(), "command", Way::Set,
     QString(251, QLatin1Char('c')), {"\"Command\"", "250 characters"}},
    {"over-long command picked for a shortcut", "main/ZELK32SH.DAT", shortcuts(), shortcut(), "command",
     Way::Picked, QStringLiteral("txt/") + QString(250, QLatin1Char('p')), {"\"Command\"", "250 characters"}},
    {"double quote in a picked path", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n",
     entryOne<board::zelkautorespedit>(), "autoreplypath", Way::Picked, "txt/say\"hi\".txt",
     {"\"Reply Filepath\"", "cannot hold a double quote", "T:\\TXT\\SAY\"HI\".TXT"},
     [](TempBoard& b) { b.write(QStringLiteral("txt/say\"hi\".txt"), "x"); }},
    // A network's folder reaches the batch files that change to it.
    {"double quote in a Ravelnode network folder, set", "dat/NET.3", "netdir=T:\\TXT\r\n", ravelnode(), "NetDir",
     Way::Set, "T:\\PLAINP\\N\"ET 3", {"\"Network Directory\"", "cannot hold a double quote"}, ravelnodeListed},
    {"double quote in a FIDOnet network folder, set", "dat/NET.4", "netdir=T:\\TXT\r\n",
     [] { return std::make_unique<net::zelknetfido>(); }, "NetDir", Way::Set, "T:\\F\"D",
     {"\"Network Directory\"", "cannot hold a double quote"}},
    {"double quote in an Internet spool folder, set", "dat/NET.9", "netdir=T:\\TXT\r\n",
     [] { return std::make_unique<net::zelknetinet>(); }, "NetDir", Way::Set, "T:\\SP\"OOL",
     {"\"Spool Directory\"", "cannot hold a double quote"}},
    // A control character would end the folder's name in a batch file, or
    // (CR, LF) end the line that stores it.
    {"control character in a Ravelnode network folder, set", "dat/NET.3", "netdir=T:\\TXT\r\n", ravelnode(), "NetDir",
     Way::Set, "T:\\NET\x0b" "3", {"\"Network Directory\"", "cannot hold a control character (0x0B)", "T:\\NET<0x0B>3"},
     ravelnodeListed},
    {"line end in a FIDOnet network folder, set", "dat/NET.4", "netdir=T:\\TXT\r\n",
     [] { return std::make_unique<net::zelknetfido>(); }, "NetDir", Way::Set, "T:\\FD\r\nX",
     {"\"Network Directory\"", "cannot hold a control character (0x0D)"}},
    {"control character in an Internet spool folder, set", "dat/NET.9", "netdir=T:\\TXT\r\n",
     [] { return std::make_unique<net::zelknetinet>(); }, "NetDir", Way::Set, "T:\\SP\x7fOOL",
     {"\"Spool Directory\"", "cannot hold a control character (0x7F)"}},
    {"zero byte in a database folder, set", "main/DATABASE.CFG", database(), databaseDialog(), "DbFilepath", Way::Set,
     QStringLiteral("T:\\DB") + QChar(0) + QStringLiteral("JUNK"), {"\"Files Path\"", "cannot hold a zero byte"}},
    {"tab in a remote system's SMTP folder, set", "dat/NET.9", kInternetRemote, internetRemote(), "SmtpDir",
     Way::Set, "T:\\SM\tTP", {"\"Outgoing SMTP Dir\"", "cannot hold a control character (0x09)"}},
    {"control character in a picked file's folder", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n",
     entryOne<board::zelkautorespedit>(), "autoreplypath", Way::Picked, "txt/fo\x0bld/SAY.TXT",
     {"\"Reply Filepath\"", "cannot hold a control character (0x0B)", "T:\\TXT\\FO<0x0B>LD\\SAY.TXT"},
     [](TempBoard& b) { b.write(QStringLiteral("txt/fo\x0bld/SAY.TXT"), "x"); }},
    {"path outside every mapped drive", "main/AUTORESP.CFG", "info,T:\\TXT\\INFO.TXT\r\n",
     entryOne<board::zelkautorespedit>(), "autoreplypath", Way::Picked, "/outside", {"\"Reply Filepath\"",
     "outside every mapped drive"}},
    {"blank in a blank-separated line, picked", "main/FOLDERS.LST", "one T:\\TXT\r\n",
     [] { return std::make_unique<FolderLineDialog>(); }, "folder", Way::Picked, "txt/my folder",
     {"\"Folder\"", "a blank"}},
    {"blank in a blank-separated line, typed", "main/FOLDERS.LST", "one T:\\TXT\r\n",
     [] { return std::make_unique<FolderLineDialog>(); }, "folder", Way::Typed, " ", {}},
    {"blank in a blank-separated line, set", "main/FOLDERS.LST", "one T:\\TXT\r\n",
     [] { return std::make_unique<FolderLineDialog>(); }, "folder", Way::Set, "T:\\MY FOLDER",
     {"\"Folder\"", "a blank"}},
};

// Gives the case name in failure output; the name generator passed to INSTANTIATE_TEST_SUITE_P
// builds the test identifiers.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// Each instance gets its own board, a T: drive mapped to it through ZELK_DRIVE_T, a second
// temporary folder outside that drive, and a ui::Script that answers and records what the dialogs
// ask. Members are destroyed in reverse order, so globals goes last; board is declared before
// drive, so board.root() exists when drive is built.
class FieldRules : public ::testing::TestWithParam<KindCase> {
protected:
    // With ZELK_DRIVE_T set to the board's root, txt/ below it appears as T:\TXT, the form the
    // cases' paths use.
    FieldRules() : drive("ZELK_DRIVE_T", QFile::encodeName(board.root())) {
        // "T:\TXT\A FOLDER WITH A LONGER NAME" is 7 + 27 = 34 characters, over the 32 that the
        // Path and Files Path cases allow.
        QDir(board.root()).mkpath(QStringLiteral("txt/a folder with a longer name"));
        QDir(board.root()).mkpath(QStringLiteral("txt/my folder"));
        board.write(QStringLiteral("txt/WELCOME.TXT"), "hello");
        board.write(QStringLiteral("txt/LONGERNAME.TXT"), "longer");
        // The file exists so the picker can return it, letting its comma reach the rule of a
        // comma-separated line.
        board.write(QStringLiteral("txt/one,two.txt"), "x");
        // Written before each case's own file, which replaces it in the text section cases.
        board.write(QStringLiteral("main/TEXTSECT.CFG"), section());
    }

    ServerGlobalsGuard globals;
    TempBoard board;
    EnvScope drive;
    QTemporaryDir elsewhere;
    ui::Script script;
};

TEST_P(FieldRules, RefusedAndTheFileStaysAsItWas) {
    const KindCase& c = GetParam();
    board.write(QLatin1String(c.file), c.bytes);
    if (c.prepare) c.prepare(board);
    std::unique_ptr<QDialog> d = c.make();
    d->show();
    auto* box = d->findChild<QLineEdit*>(QLatin1String(c.box));
    ASSERT_NE(box, nullptr);
    // Kept so a box that refuses by itself can be checked to hold exactly its old text.
    const QString before = box->text();
    switch (c.way) {
    case Way::Typed:
        // Sends real key events at the end of the text, so the box's own input rules see every
        // character.
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, c.value);
        break;
    case Way::Pasted:
        // Pastes through the system clipboard at the end of the text, as a user's paste would.
        QGuiApplication::clipboard()->setText(c.value);
        box->end(false);
        box->paste();
        break;
    case Way::Picked:
        // A dialog with a file list takes the pick from it: the value must match exactly one item,
        // ignoring case under Qt::MatchFixedString.
        if (auto* list = d->findChild<QListWidget*>()) {
            const QList<QListWidgetItem*> found = list->findItems(c.value, Qt::MatchFixedString);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found.front());
        } else {
            // Otherwise a picker dialog appears and the script answers it: a value starting with
            // "/" is placed in the elsewhere folder, outside the mapped drive, and anything else
            // below the board's root.
            const QString host = c.value.startsWith(QLatin1Char('/')) ? elsewhere.path() + c.value
                                                                     : board.root() + QLatin1Char('/') + c.value;
            script.answerText(host);
            // Collects every button named cmd…Browse, then keeps the one whose accessible name
            // ends with this box's field name, since one dialog can hold several.
            const QList<QPushButton*> browse =
                d->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^cmd.*Browse$")));
            ASSERT_FALSE(browse.isEmpty());
            // The button beside this box.
            QPushButton* mine = nullptr;
            for (QPushButton* b : browse)
                if (b->accessibleName().endsWith(forms::fieldRule(box).name)) mine = b;
            ASSERT_NE(mine, nullptr);
            mine->click();
        }
        break;
    case Way::Set: box->setText(c.value); break;
    }
    if (c.says.isEmpty()) {
        // The box took nothing of it.
        EXPECT_EQ(box->text(), before);
    }
    auto* ok = d->findChild<QPushButton*>(QLatin1String(c.ok));
    ASSERT_NE(ok, nullptr);
    ok->click();
    // Whether the value was refused at the box or on OK, the file keeps its exact bytes.
    EXPECT_EQ(board.read(QLatin1String(c.file)), c.bytes);
    if (c.says.isEmpty()) {
        // A refusal at the box asks nothing at all, not even a message.
        EXPECT_TRUE(script.asked.empty());
        return;
    }
    // Exactly one message; in asked, a picker question may come before it.
    ASSERT_EQ(script.messages().size(), 1) << script.messages().join(QLatin1Char('|')).toStdString();
    for (const QString& words : c.says)
        EXPECT_TRUE(script.messages()[0].contains(words)) << script.messages()[0].toStdString();
    const ui::Asked& message = script.asked.back();  // after the picker, when one was asked
    EXPECT_EQ(message.kind, ui::Asked::Message);
    EXPECT_EQ(message.icon, ui::Icon::Warning);
    // The warning carries the dialog's own title.
    EXPECT_EQ(message.title, d->windowTitle());
}

// Test names are the case names with each non-alphanumeric character turned into '_' ("over-long
// typed" becomes "over_long_typed"), so the names must still differ after that mapping.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldRules, ::testing::ValuesIn(kCases), [](const auto& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// A line longer than its box's limit, as the file holds it, is kept when
// OK takes the entry unchanged: the limit judges what the box was given.
TEST(FieldRulesStored, AValueAsTheFileHoldsItIsKept) {
    const struct {
        const char* file;
        QByteArray bytes;
        std::function<std::unique_ptr<QDialog>()> make;
    } cases[] = {
        {"dat/TWIT.LST", QByteArray(300, 't') + "\r\n", opened<net::zelkinettwitedit>()},
        {"main/ROOM1.CFG", QByteArray(40, 'r') + ",1\r\n", entryOne<board::zelkteleconedit>()},
        {"script/MENU1.FB", "VERYLONGMENUNAME.TXT\r\nAB\r\nA 001 1 go\r\n", block()},
    };
    // Each case gets its own globals, board and script; no drive is mapped for these.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ServerGlobalsGuard globals;
        TempBoard board;
        ui::Script script;
        board.write(QLatin1String(c.file), c.bytes);
        std::unique_ptr<QDialog> d = c.make();
        d->show();
        QPushButton* ok = d->findChild<QPushButton*>(QStringLiteral("cmdOk"));
        // The function block editor stores with cmdSave instead of cmdOk.
        if (!ok) ok = d->findChild<QPushButton*>(QStringLiteral("cmdSave"));
        ASSERT_NE(ok, nullptr);
        ok->click();
        // Nothing is asked, and the over-long value is written back unchanged.
        EXPECT_TRUE(script.asked.empty()) << script.messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(board.read(QLatin1String(c.file)), c.bytes);
    }
}

// The picker gives the board's form: below the mapped drive, upper-cased.
TEST(FieldRulesPicker, AutoResponderFilesInTheBoardsForm) {
    ServerGlobalsGuard globals;
    TempBoard board;
    EnvScope drive("ZELK_DRIVE_T", QFile::encodeName(board.root()));
    ui::Script script;
    QDir(board.root()).mkpath(QStringLiteral("txt/long folder"));
    board.write(QStringLiteral("txt/long folder/reply text.txt"), "x");
    board.write(QStringLiteral("main/AUTORESP.CFG"), "info,T:\\TXT\\INFO.TXT\r\n");
    board::zelkautorespedit d(nullptr, 1);
    // Both browse buttons get the same host file, and each fills its box with the path under T: in
    // upper case, blanks kept.
    script.answerText(board.root() + QStringLiteral("/txt/long folder/reply text.txt"));
    d.findChild<QPushButton*>(QStringLiteral("cmdAutoReplyPathBrowse"))->click();
    EXPECT_EQ(field(d, "autoreplypath")->text(), QStringLiteral("T:\\TXT\\LONG FOLDER\\REPLY TEXT.TXT"));
    script.answerText(board.root() + QStringLiteral("/txt/long folder/reply text.txt"));
    d.findChild<QPushButton*>(QStringLiteral("cmdAutoFilePathBrowse"))->click();
    EXPECT_EQ(field(d, "autofilepath")->text(), QStringLiteral("T:\\TXT\\LONG FOLDER\\REPLY TEXT.TXT"));
    // Two questions, both file pickers, and no message.
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("Please select a file."));
    d.cmdOk()->click();
    // OK writes both paths after the keyword, separated by commas.
    EXPECT_EQ(board.read(QStringLiteral("main/AUTORESP.CFG")),
              "info,T:\\TXT\\LONG FOLDER\\REPLY TEXT.TXT,T:\\TXT\\LONG FOLDER\\REPLY TEXT.TXT\r\n");
}

// A settings form's network folder is a line of its own ("netdir=..."): a
// picked folder keeps its blank - an "_" would name another folder - and is
// written in the board's form.
struct FolderForm {
    const char* name;
    const char* file;
    std::function<void(TempBoard&)> prepare;
    std::function<std::unique_ptr<QDialog>()> make;
};

const QByteArray kRavelnode = "3,1,Ravel,-\r\n";

// One row per network settings form; only the Ravelnode form needs the network list and its
// globals set first.
const FolderForm kFolderForms[] = {
    {"FIDOnet", "dat/NET.4", {}, [] { return std::make_unique<net::zelknetfido>(); }},
    {"Internet", "dat/NET.9", {}, [] { return std::make_unique<net::zelknetinet>(); }},
    {"Ravelnode", "dat/NET.3", [](TempBoard& b) { b.write(QStringLiteral("dat/NETWORKS.LST"), kRavelnode); },
     []() -> std::unique_ptr<QDialog> {
         RecordNumber = 1;
         DialogParameter.clear();
         return std::make_unique<net::zelknetravledit>();
     }},
};

void PrintTo(const FolderForm& f, std::ostream* os) { *os << f.name; }

class NetworkFolders : public ::testing::TestWithParam<FolderForm> {};

TEST_P(NetworkFolders, APickedFolderKeepsItsBlank) {
    const FolderForm& c = GetParam();
    ServerGlobalsGuard globals;
    TempBoard board;
    EnvScope drive("ZELK_DRIVE_T", QFile::encodeName(board.root()));
    ui::Script script;
    QDir(board.root()).mkpath(QStringLiteral("txt/my folder"));
    if (c.prepare) c.prepare(board);
    std::unique_ptr<QDialog> d = c.make();
    d->show();
    script.answerText(board.root() + QStringLiteral("/txt/my folder"));
    auto* browse = d->findChild<QPushButton*>(QStringLiteral("cmdNetDirBrowse"));
    ASSERT_NE(browse, nullptr);
    browse->click();
    // The host folder txt/my folder appears as T:\TXT\MY FOLDER, with its blank kept.
    EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("NetDir"))->text(), QStringLiteral("T:\\TXT\\MY FOLDER"));
    d->findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
    // The form closed on OK, so the save was not refused.
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(board.read(QLatin1String(c.file)).contains("netdir=T:\\TXT\\MY FOLDER\r\n"))
        << board.read(QLatin1String(c.file)).toStdString();
    ASSERT_EQ(script.asked.size(), 1u);  // the picker alone
}

INSTANTIATE_TEST_SUITE_P(SettingsForms, NetworkFolders, ::testing::ValuesIn(kFolderForms),
                         [](const auto& i) { return std::string(i.param.name); });

// The poll batch takes the folder as the box holds it, saved or not, even
// as the file held it: the box's rule judges it before a line is written or
// a folder made.
TEST(FieldRulesPollBatch, AFolderTheBatchCannotNameWritesNoBatch) {
    const struct {
        const char* name;
        QByteArray folder;  // below the drive, as the host names it
        const char* says;
    } values[] = {
        {"double quote", "plainp/n\"et 3", "cannot hold a double quote"},
        {"control character", "plainp/n\x0b" "et 3", "cannot hold a control character (0x0B)"},
    };
    // Each bad folder is tried twice: once set into the box, and once already stored in NET.3 and
    // left untouched in the box.
    for (const auto& value : values)
        for (const bool stored : {false, true}) {
            SCOPED_TRACE(std::string(value.name) + (stored ? ", as the file holds it" : ", set"));
            ServerGlobalsGuard globals;
            TempBoard board;
            EnvScope drive("ZELK_DRIVE_T", QFile::encodeName(board.root()));
            ui::Script script;
            // The folder really exists on the host, so only the box's rule can stop the batch.
            QDir(board.root()).mkpath(QString::fromLatin1(value.folder));
            ravelnodeListed(board);
            const QByteArray dos = "T:\\" + value.folder.toUpper().replace('/', '\\');
            // When the folder is not stored, the file holds T:\TXT and the bad folder exists only
            // in the box.
            const QByteArray net = "netdir=" + (stored ? dos : QByteArray("T:\\TXT")) + "\r\nsystemid=1\r\n";
            board.write(QStringLiteral("dat/NET.3"), net);
            // ravelnode() returns the factory, and the second call builds the form at once.
            std::unique_ptr<QDialog> d = ravelnode()();
            d->show();
            auto* box = d->findChild<QLineEdit*>(QStringLiteral("NetDir"));
            ASSERT_NE(box, nullptr);
            if (!stored) box->setText(QString::fromLatin1(dos));
            auto* create = d->findChild<QPushButton*>(QStringLiteral("cmdCreateBatch"));
            ASSERT_NE(create, nullptr);
            create->click();
            ASSERT_EQ(script.messages().size(), 1) << script.messages().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(script.messages()[0].contains(QLatin1String(value.says))) << script.messages()[0].toStdString();
            // Neither the poll batch nor the folder's OUT subfolder is created, and NET.3 keeps
            // its bytes.
            EXPECT_FALSE(board.exists(QStringLiteral("main/QPOLL3.BAT")));
            EXPECT_FALSE(board.exists(QString::fromLatin1(value.folder) + QStringLiteral("/OUT")));
            EXPECT_EQ(board.read(QStringLiteral("dat/NET.3")), net);
        }
}

}  // namespace
