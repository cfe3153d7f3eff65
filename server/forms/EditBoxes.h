#pragma once
// What the edit dialogs do with their path boxes: the light blue of a box
// whose path names no file (or, for a folder box, no folder), and the
// pickers behind the browse buttons.
//
//     edit::folderBox(box);                 // colours now and on every change
//     connect(browse, &QPushButton::clicked, [=] { edit::browseForFolder(this, box); });
#include <QChar>
#include <QColor>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

namespace edit {

// Background of a path box whose text names no existing file.
inline const QColor kNoFileColour(192, 192, 255);

// Light blue while the box's trimmed text names no existing file, the
// normal window background otherwise.
void colourFileBox(QLineEdit* box);

// The file picker titled "Please select a file.", starting at the box's
// file when it exists, else in the current directory; a chosen path goes,
// trimmed, into the box. Cancel leaves the box alone.
void browseForFile(QWidget* owner, QLineEdit* box);

// Light blue while the box's trimmed text names no existing folder.
void colourFolderBox(QLineEdit* box);
// Colours the box now and whenever its text changes.
void fileBox(QLineEdit* box);
void folderBox(QLineEdit* box);

// The folder picker titled `title`, starting at the box's folder when it
// exists, else in the current directory. A chosen folder goes into the box
// the way the board's files write it (plat::boardPath: below a mapped drive
// as "C:\BBS\DATA"), upper-cased (the board's path lookup finds each
// component whatever its case). Cancel leaves the box alone.
void browseForFolder(QWidget* owner, QLineEdit* box,
                     const QString& title = QStringLiteral("Please select a folder."));

// The same picker; the chosen path goes into the box in its short (8.3)
// form, upper-cased, as the board's own files name paths.
void browseForShortFile(QWidget* owner, QLineEdit* box);

}  // namespace edit
