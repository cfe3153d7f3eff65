#pragma once
// What the edit dialogs of the server's lists do with their path boxes: the
// light blue of a box whose path names
// no file, and the file picker behind the "..." buttons.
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

// The same picker; the chosen path goes into the box in its short (8.3)
// form, upper-cased, as the board's own files name paths.
void browseForShortFile(QWidget* owner, QLineEdit* box);

}  // namespace edit
