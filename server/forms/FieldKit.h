#pragma once
// The small rules every board editor applies to its boxes, each written once:
//
// - Numbers: the number the text begins with (ValNumber: "2.5x" is 2.5, "abc"
//   is 0), rounded half to even into a 16- or 32-bit member. A value the
//   member cannot hold is refused, never stored wrapped or clamped.
//   A box of a field table reads its number through its row's kind, which
//   refuses on OK what the member cannot hold (tooLargeText):
//       forms::numberRow(QStringLiteral("doorminsl"), &DoorsCfg::doorminsl, QStringLiteral("Security Level:"), tip, 3)
//   and code of its own reads one the same way:
//       auto v = forms::wholeNumber(text, forms::Bits::B16);   // nullopt: too large
// - Floats (a Single member): shown as the shortest text that reads back as
//   the same float, so OK without an edit never changes the stored value.
// - Time of day: NormaliseTime (shared), run on a box when it loses the focus
//   or finishes editing (timeBox), and again by the dialog on OK.
// - Access flags: a mask as its letters (GetAccFlags / MakeAccFlags), and a
//   single flag letter as the entries "None", "A".."Z" of a drop-down list.
// - Key filters: KeyFilter (typed and pasted text); path boxes: EditBoxes.
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <optional>

class QLineEdit;

namespace forms {

enum class Bits { B16, B32 };

// The number `text` begins with, rounded half to even (2.5 -> 2, 3.5 -> 4,
// "7." -> 7, "" -> 0); nullopt when it does not fit a signed member of the
// width.
std::optional<qint32> wholeNumber(const QString& text, Bits width);

// A float as a box shows it: the shortest text (at most nine significant
// digits) that ValNumber reads back as exactly the same float.
QString floatText(float v);

// The refusal shown for a number too large for its member.
QString tooLargeText(const QString& caption, Bits width);

// Makes the box normalise its text to "hh:mm" whenever editing ends (focus
// lost or Enter). normaliseTimeBox does it at once (the dialog's OK).
void timeBox(QLineEdit* box);
void normaliseTimeBox(QLineEdit* box);

// --- access flags ------------------------------------------------------------

// A mask's letters, "ACZ"; and the mask of the letters in a text.
QString flagLetters(qint32 mask);
qint32 flagMask(const QString& letters);

// The entries "None", "A" .. "Z" (entry k stands for the letter 64 + k).
QStringList flagChoices();
// Entry of a stored flag character: 0 for a blank or the zero character,
// 1..26 for "A".."Z"; nullopt for any other character.
std::optional<int> flagEntry(QChar stored);
// The character stored for an entry: a blank for "None".
QChar flagOfEntry(int entry);

}  // namespace forms
