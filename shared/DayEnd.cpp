#include "shared/DayEnd.h"

#include <limits>

namespace dayend {

namespace {
const QString kKind = QStringLiteral("DAYEND");
}

jobrec::Place place() { return {BoardDir::Dat, QStringLiteral("MOPPER.END"), QStringLiteral("end")}; }

bool isStamp(const QString& stamp) {
    if (stamp.size() != 6) return false;
    for (const QChar c : stamp)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

jobrec::Found read(jobrec::Reader& reader, Day& out, QString& error) {
    const jobrec::Found found = reader.read(kKind);
    if (found != jobrec::Found::Whole) {
        error = reader.error();
        return found;
    }
    const std::optional<QString> stamp = reader.text(QStringLiteral("DAY"));
    const std::optional<qint64> number = reader.number(QStringLiteral("DAYNO"));
    if (!stamp || !number) {
        error = reader.error();
        return jobrec::Found::Refused;
    }
    if (!isStamp(*stamp) || *number < 0 || *number > std::numeric_limits<qint32>::max()) {
        error = QStringLiteral("it names no day closed");
        return jobrec::Found::Refused;
    }
    out.stamp = *stamp;
    out.dayNo = qint32(*number);
    return jobrec::Found::Whole;
}

bool write(const Day& day, QString& error) {
    return jobrec::Writer(kKind).set(QStringLiteral("DAY"), day.stamp).set(QStringLiteral("DAYNO"), day.dayNo).write(place(), error);
}

}  // namespace dayend
