/*
 * Text helpers for network settings lines: collapsing blanks in values read back, and turning
 * typed text into one word of a line.
 */
#include "server/networks/NetText.h"

namespace net {

QString collapseBlanks(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != QLatin1Char(' ') || !out.endsWith(QLatin1Char(' '))) out += c;
    return out;
}

QString collapsedValue(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : collapseBlanks(line.mid(eq + 1).trimmed());
}

QString lineWord(const QString& typed) { return typed.trimmed().replace(QLatin1Char(' '), QLatin1Char('_')); }

}  // namespace net
