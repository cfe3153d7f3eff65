/*
 * Finds control characters in folder values and shows them: controlCharIn tests the value's local
 * 8-bit bytes, and hexCode writes a code for both the refusal text and the shown value.
 */
#include "platform/FolderValue.h"

#include <QFile>

#include "platform/posix/Path.h"

namespace plat {

namespace {
// Pads to two upper-case hex digits, e.g. 11 gives "0x0B".
QString hexCode(int c) { return QStringLiteral("0x") + QString::number(c, 16).toUpper().rightJustified(2, QLatin1Char('0')); }
}  // namespace

int controlCharIn(const QString& value) { return posix::controlByteIn(QFile::encodeName(value).toStdString()); }

QString controlCharName(int c) {
    return c == 0 ? QStringLiteral("a zero byte") : QStringLiteral("a control character (%1)").arg(hexCode(c));
}

QString shownControls(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        const char16_t u = ch.unicode();
        // Each UTF-16 unit below 0x20, and 0x7F, is replaced, e.g. a tab becomes "<0x09>".
        if (u < 0x20 || u == 0x7F)
            out += QLatin1Char('<') + hexCode(u) + QLatin1Char('>');
        else
            out += ch;
    }
    return out;
}

}  // namespace plat
