/*
 * Edits the teleconference rooms, which are kept one file per room in the main directory, each
 * room a "name,moderator" first line. roomFiles describes those files for both the list and the
 * dialog. The list shows each room through roomListLine, and the dialog reads a room's first line
 * through rooms_ and writes a rebuilt line back through it. Delete is offered only for a room
 * whose file exists.
 */
#include "server/board/TeleconRooms.h"

#include <QLineEdit>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"

namespace board {

RoomLine parseRoomLine(const QString& line) {
    const QStringList p = Explode(QStringLiteral(","), trimBlanks(line), 2, 2);
    // The line is split at its first comma; "Lobby, 12" gives the name "Lobby", and the moderator
    // part goes through numberText.
    return {trimBlanks(p[0]), numberText(p[1])};
}

// The row number is not needed; the name fills 27 columns before " - " and the moderator.
QString roomListLine(int, const QString& line) {
    const RoomLine r = parseRoomLine(line);
    return StrPad(r.name, 27) + QStringLiteral(" - ") + r.moderator;
}

forms::FilePerEntrySetup roomFiles() {
    forms::FilePerEntrySetup s;
    s.dir = BoardDir::Main;
    s.stem = QStringLiteral("ROOM");
    s.extension = QStringLiteral(".CFG");
    // The 100 files match the range 1 to 100 that showEntry accepts.
    s.count = 100;
    s.lineText = roomListLine;
    s.module = QStringLiteral("zelktelecon");
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteRoom");
    return s;
}

namespace {

const QString kTask = QStringLiteral("Teleconference Rooms");
// What the list and its edit dialog share (the dialog's caption adds " - Edit").
const QString kFrame = QStringLiteral("fraTelecon");
const QString kItem = QStringLiteral("room");

}  // namespace

zelkteleconedit::zelkteleconedit(QWidget* parent, int entry)
    : forms::EditDialog({.formName = QStringLiteral("zelkteleconedit"),
                         .caption = QStringLiteral("ZELK - ") + kTask + QStringLiteral(" - Edit"),
                         .frameName = kFrame,
                         .frameWord = QStringLiteral("Room "),
                         .itemWord = kItem},
                 parent, entry),
      rooms_(roomFiles()),
      form_({
          // A comma would end the name in the room's line.
          forms::textRow(QStringLiteral("roomname"), &RoomLine::name, QStringLiteral("Room Name:"),
                         QStringLiteral("The room's name."), 32)
              .separatedBy(QStringLiteral(",")),
          forms::textRow(QStringLiteral("roommod"), &RoomLine::moderator, QStringLiteral("Moderator:"),
                         QStringLiteral("The user number of the room moderator."), 4, forms::Keys::Digits),
      }) {
    form_.build(frame(), frameGrid());
    setInputs(form_.inputs());
    roomname = form_.control<QLineEdit>(QStringLiteral("roomname"));
    roommod = form_.control<QLineEdit>(QStringLiteral("roommod"));
    formLoad();
}

bool zelkteleconedit::showEntry(int n, QString& error) {
    // n is the room number, counted from 1.
    if (n < 1 || n > 100) {
        error = QStringLiteral("Bad room number");
        return false;
    }
    QString line, why;
    // A room file that cannot be read is a room without settings.
    if (!rooms_.firstLine(n, line, why)) {
        ErrorLog(QStringLiteral("ReadEntries"), ProgramVersion, dialogSetup().formName, why);
        line.clear();
    }
    form_.show(parseRoomLine(line));
    return true;
}

bool zelkteleconedit::saveEntry(int n, bool& kept, QString& error) {
    RoomLine r;
    // When the fields cannot be taken, nothing is written and the save still counts as done, with
    // kept false.
    kept = forms::takeFields(this, windowTitle(), form_, r);
    if (!kept) return true;
    QString name = r.name;
    QString moderator = r.moderator;
    if (name.isEmpty() && moderator.isEmpty()) return true;  // the room stays as it was
    // The filled-in defaults are also put into the boxes, so room 7 with only moderator 3 is saved
    // and shown as "Room 7,3", and the name "Chat" alone becomes "Chat,0".
    if (name.isEmpty()) roomname->setText(name = QStringLiteral("Room ") + QString::number(n));
    if (moderator.isEmpty()) roommod->setText(moderator = QStringLiteral("0"));
    return rooms_.writeLine(n, name + QLatin1Char(',') + moderator, error);
}

forms::FilePerEntryEditor teleconRoomsEditor() {
    forms::FilePerEntryEditor d;
    d.files = roomFiles();
    d.form = boardLineForm(kTask);
    d.form.formName = QStringLiteral("zelktelecon");
    d.form.frameName = kFrame;
    d.form.listName = QStringLiteral("lstTelecon");
    d.form.title = QStringLiteral("Teleconference Rooms");
    d.form.itemWord = kItem;
    d.form.limit = 0;  // always 100 rooms
    d.form.failureText = QStringLiteral(
        "The room files could not be changed; Z32ERROR.LOG tells why. The list shows the rooms as they now stand.");
    // The selection stays where it was after a delete.
    d.form.selectAfterDelete = false;
    // A room without a file has nothing to delete: nothing happens, and the
    // room stays selected.
    d.form.mayDelete = [files = d.files](forms::ListEditForm&, int row) { return forms::EntryFiles(files).exists(row + 1); };
    d.form.openEditor = forms::editWith<zelkteleconedit>();
    return d;
}

void ShowTeleconRooms(QWidget* owner) { forms::showListEditor(teleconRoomsEditor(), owner); }

}  // namespace board
