#pragma once
// The multi-feedback profiles: zelkmultifb / zelkmultifbedit over
// MULTIFBX.CFG, at most 200 recipients of feedback (a user by handle and
// number, and the network address and network the messages go to). What
// the sysop types is stored; nothing is looked up.
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkmultifbedit : public forms::TableRecordDialog<MultiFBXCfg> {
public:
    explicit zelkmultifbedit(QWidget* parent = nullptr, int entry = 0);
};

forms::RecordEditor multiFeedbackEditor();

// The Settings menu's "Multi-&Feeback Configuration".
void ShowMultiFeedback(QWidget* owner);

}  // namespace board
