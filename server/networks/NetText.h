#pragma once
// The small text rules of the network settings lines that the FidoNet
// lists and settings and the QWK settings share: a value read back with
// its blanks collapsed, and a typed text made one word of its line.
#include <QString>

namespace net {

// Every run of blanks made one blank.
QString collapseBlanks(const QString& text);
// The value of a keyed line (the text after its first "="), trimmed, every
// run of blanks one blank.
QString collapsedValue(const QString& line);

// A typed address or field as one word of its line: trimmed, every blank an
// "_" (trimmed first, so that a stray blank at either end is not kept as
// "_").
QString lineWord(const QString& typed);

}  // namespace net
