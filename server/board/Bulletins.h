#pragma once
// The bulletins of one text section: zelktextsectbulletins /
// zelktextsectbulletinsedit over <dat>\TEXT<s>.DAT, s the section (which
// RecordNumber keeps naming while these windows are open), at most 20
// bulletins. The edit form gets the section and the bulletin's number as
// arguments (the bulletin also in DialogParameter) and picks the file from a
// list of the section's folder: a click (or the arrow keys) on a file puts
// its name into the box; the focus entering the list changes nothing. A
// bulletin names a file inside that folder: a name with a folder in it is
// refused.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "server/board/BoardPair.h"
#include "shared/RecordsBoard.h"

namespace board {

class zelktextsectbulletinsedit : public forms::TableRecordDialog<TextDat> {
public:
    // `entry` 0: the bulletin in DialogParameter; `section` 0: RecordNumber.
    explicit zelktextsectbulletinsedit(QWidget* parent = nullptr, int entry = 0, int section = 0);

    QLineEdit* filename = nullptr;
    QLabel* lblPathValue = nullptr;
    QGroupBox* fraFileList = nullptr;
    QListWidget* flbFiles = nullptr;

protected:
    int entryNumber() const override;
    bool display(const TextDat& r, QString& error) override;

private:
    int section_ = 0;
    int bulletin_ = 0;
};

// Why a bulletin's file name cannot be stored (it names something outside
// the section's folder, or is longer than the 12 characters stored); empty
// when it can.
QString bulletinNameRefusal(const QString& name);

forms::RecordEditor bulletinsEditor(int section);

// The bulletin list of section RecordNumber, modally.
void ShowBulletins(QWidget* owner);

}  // namespace board
