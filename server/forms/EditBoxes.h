#pragma once
// What the edit dialogs do with their path boxes: the light blue of a box
// whose path names no file (or, for a folder box, no folder), and the one
// picker behind the browse buttons.
//
//     forms::folderBox(box);                 // colours now and on every change
//     connect(browse, &QPushButton::clicked, [=] { forms::browse(this, box); });
#include <QChar>
#include <QColor>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace forms {

// Background of a path box whose text names no existing file.
inline const QColor kNoFileColour(192, 192, 255);

// Light blue while the box's trimmed text names no existing file, the
// normal window background otherwise.
void colourFileBox(QLineEdit* box);

// Light blue while the box's trimmed text names no existing folder.
void colourFolderBox(QLineEdit* box);
// Colours the box now and whenever its text changes.
void fileBox(QLineEdit* box);
void folderBox(QLineEdit* box);

// The picker of a path box (ui::pickPath), ruled by the box's field rule
// (forms::FieldRule): it picks a file or a folder, titled "Please select a
// file." or "Please select a folder." unless `title` says otherwise, starting
// at the box's path when that exists; the chosen path goes into the box in
// the form the field stores. A path the field cannot store (outside every
// mapped drive, too long, holding a separator of its line) is refused in a
// message that says why, and the box stays as it was; so it does when the
// picker is cancelled.
void browse(QWidget* owner, QLineEdit* box, const QString& title = {});

}  // namespace forms
