#pragma once
// What the edit dialogs of the server's lists do with their path boxes: the
// keystroke filter of file names, the light blue of a box whose path names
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

// Blanks trimmed at both ends (tabs and other characters stay).
QString trimBlanks(const QString& s);

// The file-name keys: Backspace, "!", "'", "-", digits, ":", A-Z, "\",
// "_", "`", a-z, "~", and "." unless extensions are forbidden. No blank.
bool validFileKey(QChar c, bool allowExtension = true);

// Typed characters the predicate refuses never reach the box. Editing and
// control keys (arrows, Delete, Ctrl shortcuts) are not filtered.
void filterKeys(QLineEdit* box, std::function<bool(QChar)> allowed);

// True when the trimmed board path names an existing file (not a folder);
// with "*" or "?" in it, when any ordinary file matches.
bool checkFileExists(const QString& boardPath);

// Light blue while the box's trimmed text names no existing file, the
// normal window background otherwise.
void colourFileBox(QLineEdit* box);

// The file picker titled "Please select a file.", starting at the box's
// file when it exists, else in the current directory; a chosen path goes,
// trimmed, into the box. Cancel leaves the box alone.
void browseForFile(QWidget* owner, QLineEdit* box);

}  // namespace edit
