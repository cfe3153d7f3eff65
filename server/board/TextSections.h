#pragma once
// The text sections: zelktextsect / zelktextsectedit over TEXTSECT.CFG, at
// most 200 sections, each a folder of text files with a security level and
// an access flag. The bulletins of section n are the records of
// <dat>\TEXT<n>.DAT, which follows its section through every insert, delete
// and move; Select opens them (zelktextsectbulletins, Bulletins.h) for a
// section whose folder exists.
#include <QComboBox>
#include <QLineEdit>

#include "server/board/BoardPair.h"
#include "server/forms/NumberedFiles.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelktextsectedit : public forms::TableRecordDialog<TextSectCfg> {
public:
    explicit zelktextsectedit(QWidget* parent = nullptr, int entry = 0);
};

// The bulletin files TEXT<n>.DAT.
forms::NumberedFileSet bulletinFiles();

// The list line of a section after "n: ".
QString textSectLine(const TextSectCfg& r);

forms::RecordEditor textSectionsEditor();

// The Settings menu's "&Text Sections".
void ShowTextSections(QWidget* owner);

}  // namespace board
