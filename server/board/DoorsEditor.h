#pragma once
// The doors editor: zelkdoors / zelkdoorsedit over DOORS.CFG, at most 200
// doors.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkdoorsedit : public forms::TableRecordDialog<DoorsCfg> {
public:
    explicit zelkdoorsedit(QWidget* parent = nullptr, int entry = 0);
};

forms::RecordEditor doorsEditor();

// The Settings menu's "D&oors Configuration".
void ShowDoors(QWidget* owner);

}  // namespace board
