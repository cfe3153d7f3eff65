#pragma once
// The teleconference rooms editor: the list zelktelecon and the edit dialog
// zelkteleconedit over the 100 room files ROOM<n>.CFG in the main
// directory, each holding the room's name, a comma and its moderator's user
// number. Moves swap room files through ROOM.TMP in the temp directory.
#include <QString>

#include "server/forms/EditDialog.h"
#include "server/forms/EditorDescription.h"
#include "server/forms/FieldForm.h"

class QLineEdit;

namespace board {

struct RoomLine {
    QString name;       // trimmed
    QString moderator;  // its number, as plain decimal text ("0" when none)
};
// The trimmed line split at its first comma.
RoomLine parseRoomLine(const QString& line);
// "n: " follows; the name in 27 columns, " - ", the moderator.
QString roomListLine(int room, const QString& line);

forms::FilePerEntrySetup roomFiles();

class zelkteleconedit : public forms::EditDialog {
public:
    explicit zelkteleconedit(QWidget* parent = nullptr, int entry = 0);

    QLineEdit* roomname = nullptr;
    QLineEdit* roommod = nullptr;

protected:
    int entryCount() const override { return 100; }
    bool showEntry(int n, QString& error) override;
    bool saveEntry(int n, bool& kept, QString& error) override;

private:
    forms::EntryFiles rooms_;
    forms::FieldForm<RoomLine> form_;
};

forms::FilePerEntryEditor teleconRoomsEditor();
// The Settings menu's "Teleconference Rooms".
void ShowTeleconRooms(QWidget* owner);

}  // namespace board
