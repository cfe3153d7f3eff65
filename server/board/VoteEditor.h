#pragma once
// The voting booth: zelkvote / zelkvoteedit over VOTE.CFG, at most 200
// questions. The answers to question n lie in <dat>\VOTE<n>.DAT; they follow
// their question through every insert, delete and move.
#include <QLineEdit>
#include <array>

#include "server/board/BoardPair.h"
#include "server/forms/NumberedFiles.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelkvoteedit : public forms::TableRecordDialog<VoteCfg> {
public:
    explicit zelkvoteedit(QWidget* parent = nullptr, int entry = 0);

protected:
    bool check(VoteCfg& r) override;
};

// The results files VOTE<n>.DAT.
forms::NumberedFileSet voteResults();

forms::RecordEditor voteEditor();

// The Settings menu's "&Voting Booth".
void ShowVote(QWidget* owner);

}  // namespace board
