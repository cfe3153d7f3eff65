#pragma once
// The text sections: zelktextsect / zelktextsectedit over TEXTSECT.CFG, at
// most 200 sections, each a folder of text files with a security level and
// an access flag. The bulletins of section n are the records of
// <dat>\TEXT<n>.DAT, which follows its section through every insert, delete
// and move; Select opens them (zelktextsectbulletins, Bulletins.h) for a
// section whose folder exists.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "server/board/BoardPair.h"
#include "server/forms/NumberedFiles.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelktextsectedit : public TypedRecordEditDialog<TextSectCfg> {
public:
    explicit zelktextsectedit(QWidget* parent = nullptr);

    QLineEdit* textsectdesc = nullptr;
    QLineEdit* textsectpath = nullptr;
    QPushButton* cmdTextSectPathBrowse = nullptr;
    QLineEdit* textsectminsl = nullptr;
    QComboBox* textsectaccflag = nullptr;

protected:
    void fillCombos() override;
    bool display(const TextSectCfg& r, QString& error) override;
    bool collect(TextSectCfg& r) override;

private:
    QString storedFlag_;  // a flag outside the list, kept unless an entry is picked
};

// The bulletin files TEXT<n>.DAT.
NumberedFileSet bulletinFiles();

// The list line of a section after "n: ".
QString textSectLine(const TextSectCfg& r);

RecordEditor textSectionsEditor();

// The Settings menu's "&Text Sections".
void ShowTextSections(QWidget* owner);

}  // namespace board
