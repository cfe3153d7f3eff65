#pragma once
// The quick-validation profiles: zelkquickval / zelkquickvaledit over
// QUICKVAL.CFG, always nine profiles (security level, time limit, access
// flags) that the user editor offers in file order. No Insert or Delete:
// Clear resets a profile in place.
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkquickvaledit : public forms::TableRecordDialog<QuickValCfg> {
public:
    explicit zelkquickvaledit(QWidget* parent = nullptr, int entry = 0);

protected:
    void prepareFile() override {}  // the list made the file; the edit form never does
};

// The list line of a profile after "n: ".
QString quickValLine(const QuickValCfg& r);

forms::RecordEditor quickValEditor();

// The Settings menu's "User &Quick Validation".
void ShowQuickVal(QWidget* owner);

}  // namespace board
