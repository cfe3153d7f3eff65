#pragma once
// The random messages: zelkrandom / zelkrandomedit over RANDOM.CFG, at most
// 200 messages of three lines. Leading blanks indent a line and are kept;
// there are no moves.
#include <QLineEdit>
#include <array>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkrandomedit : public forms::TableRecordDialog<RandomCfg> {
public:
    explicit zelkrandomedit(QWidget* parent = nullptr, int entry = 0);
};

forms::RecordEditor randomEditor();

// The Settings menu's "&Random Messages".
void ShowRandom(QWidget* owner);

}  // namespace board
