#include "server/board/TeleconRooms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"

namespace board {

RoomLine parseRoomLine(const QString& line) {
    const QStringList p = Explode(QStringLiteral(","), trimBlanks(line), 2, 2);
    return {trimBlanks(p[0]), numberText(p[1])};
}

QString roomListLine(int, const QString& line) {
    const RoomLine r = parseRoomLine(line);
    return StrPad(r.name, 27) + QStringLiteral(" - ") + r.moderator;
}

FilePerEntrySetup roomFiles() {
    FilePerEntrySetup s;
    s.dir = BoardDir::Main;
    s.stem = QStringLiteral("ROOM");
    s.extension = QStringLiteral(".CFG");
    s.count = 100;
    s.swapDir = BoardDir::Temp;
    s.swapName = QStringLiteral("ROOM.TMP");
    s.lineText = roomListLine;
    s.module = QStringLiteral("zelktelecon");
    s.loadName = QStringLiteral("ReadEntries");
    s.saveName = QStringLiteral("WriteRoom");
    return s;
}

}  // namespace board

namespace {
const QString kTask = QStringLiteral("Teleconference Rooms");
}

zelkteleconedit::zelkteleconedit(QWidget* parent)
    : EditDialog({QStringLiteral("zelkteleconedit"), QStringLiteral("ZELK - ") + kTask + QStringLiteral(" - Edit"),
                  QStringLiteral("fraTelecon"), QStringLiteral("Room "), QStringLiteral("room")},
                 parent),
      rooms_(board::roomFiles()) {
    QGroupBox* f = frame();
    roomname = new QLineEdit(f);
    roomname->setObjectName(QStringLiteral("roomname"));
    roomname->setToolTip(QStringLiteral("The room's name."));
    roommod = new QLineEdit(f);
    roommod->setObjectName(QStringLiteral("roommod"));
    roommod->setToolTip(QStringLiteral("The user number of the room moderator."));
    // A comma would end the name in the room's line.
    forms::setKeyFilter(roomname, forms::Keys::Any, 32);
    forms::refuseKeys(roomname, QStringLiteral(","));
    forms::setKeyFilter(roommod, forms::Keys::Digits, 4);

    auto* g = new QGridLayout(f);
    auto* ln = new QLabel(QStringLiteral("Room Name:"), f);
    ln->setBuddy(roomname);
    auto* lm = new QLabel(QStringLiteral("Moderator:"), f);
    lm->setBuddy(roommod);
    g->addWidget(ln, 0, 0);
    g->addWidget(roomname, 0, 1);
    g->addWidget(lm, 1, 0);
    g->addWidget(roommod, 1, 1);
    resize(420, 150);
    setTabOrder(roomname, roommod);
    setTabOrder(roommod, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());

    formLoad();
}

bool zelkteleconedit::showEntry(int n, QString& error) {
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
    const board::RoomLine r = board::parseRoomLine(line);
    roomname->setText(r.name);
    roommod->setText(r.moderator);
    return true;
}

bool zelkteleconedit::saveEntry(int n, bool& kept, QString& error) {
    kept = true;
    QString name = trimBlanks(roomname->text());
    QString moderator = trimBlanks(roommod->text());
    if (name.isEmpty() && moderator.isEmpty()) return true;  // the room stays as it was
    if (name.isEmpty()) roomname->setText(name = QStringLiteral("Room ") + QString::number(n));
    if (moderator.isEmpty()) roommod->setText(moderator = QStringLiteral("0"));
    return rooms_.writeLine(n, name + QLatin1Char(',') + moderator, error);
}

FilePerEntryEditor teleconRoomsEditor() {
    FilePerEntryEditor d;
    d.files = board::roomFiles();
    ListFormSetup& f = d.form;
    f = board::boardLineForm(QStringLiteral("zelktelecon"), kTask, QStringLiteral("fraTelecon"),
                             QStringLiteral("lstTelecon"), QStringLiteral("Teleconference Rooms"),
                             QStringLiteral("room"), 0 /* always 100 rooms */,
                             QStringLiteral("The room files could not be changed; Z32ERROR.LOG tells why. The list "
                                            "shows the rooms as they now stand."));
    f.selectAfterDelete = false;
    // A room without a file has nothing to delete: nothing happens, and the
    // room stays selected.
    f.mayDelete = [files = d.files](ListEditForm&, int row) { return EntryFiles(files).exists(row + 1); };
    f.openEditor = editWith<zelkteleconedit>();
    return d;
}

void ShowTeleconRooms(QWidget* owner) { showListEditor(teleconRoomsEditor(), owner); }
