#pragma once
// The doors editor: zelkdoors / zelkdoorsedit over DOORS.CFG, at most 200
// doors.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkdoorsedit : public TypedRecordEditDialog<DoorsCfg> {
public:
    explicit zelkdoorsedit(QWidget* parent = nullptr);

    QLineEdit* doordesc = nullptr;
    QLineEdit* doorcommand = nullptr;
    QLineEdit* doorminsl = nullptr;
    QComboBox* dooraccflag = nullptr;
    QCheckBox* doorsingleuser = nullptr;
    QLineEdit* doorcredits = nullptr;

protected:
    void fillCombos() override;
    bool display(const DoorsCfg& r, QString& error) override;
    bool collect(DoorsCfg& r) override;

private:
    QString storedFlag_;  // a flag outside the list, kept unless an entry is picked
};

RecordEditor doorsEditor();

// The Settings menu's "D&oors Configuration".
void ShowDoors(QWidget* owner);

}  // namespace board
