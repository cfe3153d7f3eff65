/*
 * Converts between a type-1 network's NET.<n> lines and the RavlSettings and Connection values.
 * Numbers pass through plainNumber and connection texts through connectionText, so a value that is
 * read and then written again keeps the file's layout. parseConnection splits a "server", "client"
 * or "ext" value into a Connection, and formatConnection joins one back. ravlSettingLines builds
 * the six setting lines from a whole RavlSettings.
 */
#include "server/networks/RavlSettings.h"

#include <QStringList>
#include <cmath>

#include "shared/CommonFunctions.h"

namespace net {

// The value comes from ValNumber on the trimmed text. A whole value is written without a fraction
// ("0050" gives "50"). Any other value goes through 'g' with 15 significant digits ("2.5" gives
// "2.5").
QString plainNumber(const QString& text) {
    const double v = ValNumber(text.trimmed());
    // The 1e15 bound keeps the cast to qint64 in range and exact. A larger whole value such as
    // 1e16 falls through to 'g' and gives "1e+16".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString connectionText(const QString& text) {
    return text.trimmed().replace(QLatin1Char(' '), QLatin1Char('_')).toUpper();
}

Connection parseConnection(const QString& value, bool thresholdAsWritten) {
    Connection c;
    QString collapsed = value.trimmed();
    while (collapsed.contains(QStringLiteral("  "))) collapsed.replace(QStringLiteral("  "), QStringLiteral(" "));
    const QStringList f = Explode(QStringLiteral(" "), collapsed, 5, 5);
    c.node = plainNumber(f[0]);
    for (int i = 1; i < 5; ++i) {
        const QString field = f[i].trimmed();
        // An empty field is skipped, and a field with an unknown first character is ignored by the
        // switch. A later field with the same mark overwrites the earlier one.
        if (field.isEmpty()) continue;
        const QString rest = field.mid(1);
        switch (field[0].unicode()) {
        case '$': c.local = false; c.address = rest; break;
        case '+': c.local = true; c.address = rest; break;
        // The list rows pass true so they show the threshold exactly as the file holds it. The
        // edit dialog and the settings form get its numeric value instead.
        case '/': c.threshold = thresholdAsWritten ? rest : plainNumber(rest); break;
        case '!': c.macro = rest; break;
        case '^': c.password = rest; break;
        default: break;
        }
    }
    return c;
}

// Example: node "0012", long distance, address "555 1234", threshold "50", no macro or password
// gives "12 $555_1234 /50 ! ^". An empty macro or password leaves its mark standing alone.
QString formatConnection(const Connection& c) {
    return plainNumber(c.node) + QLatin1Char(' ') + (c.local ? QLatin1Char('+') : QLatin1Char('$')) +
           connectionText(c.address) + QStringLiteral(" /") + plainNumber(c.threshold) + QStringLiteral(" !") +
           connectionText(c.macro) + QStringLiteral(" ^") + connectionText(c.password);
}

RavlSettings defaultRavlSettings() {
    RavlSettings s;
    s.systemId = QStringLiteral("0");
    s.server.node = QStringLiteral("1");
    s.server.local = true;
    s.zip = QStringLiteral("100000");
    return s;
}

QString ravlNetDir(const QString& typed) {
    // A folder's blank stays a blank: "_" would name another folder.
    return withoutTrailingBackslashes(typed).toUpper();
}

// "Y" is always allowed; with Zmodem allowed and HS Link not, the line is "YZ". Any preferred
// value other than 1 or 2 writes "Y".
QList<Setting> ravlSettingLines(const RavlSettings& s) {
    QString allowed = QStringLiteral("Y");
    if (s.allowZmodem) allowed += QLatin1Char('Z');
    if (s.allowHslink) allowed += QLatin1Char('H');
    const QString preferred = s.preferred == 1 ? QStringLiteral("Z") : s.preferred == 2 ? QStringLiteral("H")
                                                                                        : QStringLiteral("Y");
    return {{QStringLiteral("systemid"), plainNumber(s.systemId)},
            {QStringLiteral("netdir"), ravlNetDir(s.netDir)},
            {QStringLiteral("protocols"), allowed},
            {QStringLiteral("protocol"), preferred},
            {QStringLiteral("server"), formatConnection(s.server)},
            {QStringLiteral("zip"), plainNumber(s.zip)}};
}

}  // namespace net
