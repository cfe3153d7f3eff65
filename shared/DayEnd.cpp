#include "shared/DayEnd.h"

#include <limits>

namespace dayend {

namespace {
const QString kKind = QStringLiteral("DAYEND");
// Present on a day settled without a rotation.
const QString kSkipped = QStringLiteral("SKIPPED");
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
    // Any day number the statistics can hold is one the writer writes.
    if (!isStamp(*stamp) || *number < std::numeric_limits<qint32>::min() || *number > std::numeric_limits<qint32>::max()) {
        error = QStringLiteral("it names no day closed");
        return jobrec::Found::Refused;
    }
    const int marks = reader.count(kSkipped);
    if (marks > 1 || (marks == 1 && reader.text(kSkipped) != QStringLiteral("1"))) {
        error = QStringLiteral("its %1 is not one mark").arg(kSkipped);
        return jobrec::Found::Refused;
    }
    out.stamp = *stamp;
    out.dayNo = qint32(*number);
    out.rotated = marks == 0;
    return jobrec::Found::Whole;
}

namespace {
jobrec::Writer record(const Day& day) {
    jobrec::Writer w(kKind);
    w.set(QStringLiteral("DAY"), day.stamp).set(QStringLiteral("DAYNO"), day.dayNo);
    if (!day.rotated) w.set(kSkipped, QStringLiteral("1"));
    return w;
}
}  // namespace

bool write(const Day& day, QString& error) { return record(day).write(place(), error); }

}  // namespace dayend
