#pragma once
// What the editors of the board's line files share: numbers read from a
// line shown as plain decimal text, and the "ZELK - " notice of a line the
// sysop must complete before it can be stored.
#include <QString>

class QWidget;

namespace board {

// The leading number of a text (0 when there is none) as plain decimal
// text: "6667", "12.5".
QString numberText(const QString& text);

// The box telling the sysop why OK did not store the line.
void refuseLine(QWidget* owner, const QString& task, const QString& why);

}  // namespace board
