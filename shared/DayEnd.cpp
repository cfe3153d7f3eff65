/*
 * Reads and writes the DAYEND record that names the last day closed, and judges whether an
 * interrupted day is still open. read accepts a record only when its stamp is six digits, its day
 * number fits in 32 bits and it carries at most one SKIPPED mark with the value "1". record builds
 * the matching writer, adding SKIPPED only for a day not rotated, so what write stores is what
 * read accepts. stampedDayOpen asks three sources in order: the journal at journalPlace, then the
 * DAYEND record, then DAYSTATS.LOG when there is no DAYEND record.
 */
#include "shared/DayEnd.h"

#include <limits>

#include "platform/DosPath.h"
#include "platform/WholeFile.h"

namespace dayend {

namespace {
const QString kKind = QStringLiteral("DAYEND");
// Present on a day settled without a rotation.
const QString kSkipped = QStringLiteral("SKIPPED");
}

jobrec::Place place() { return {BoardDir::Dat, QStringLiteral("MOPPER.END"), QStringLiteral("end")}; }

jobrec::Place journalPlace() { return {BoardDir::Dat, QStringLiteral("MOPPER.DAY"), QStringLiteral("day")}; }

QString journalKind() { return QStringLiteral("DAY"); }

// Only the ASCII digits 0 to 9 count; a stamp of any other length, or with a blank or sign in it,
// is refused.
bool isStamp(const QString& stamp) {
    if (stamp.size() != 6) return false;
    for (const QChar c : stamp)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

QDate dayOf(const QString& stamp) {
    if (!isStamp(stamp)) return {};
    // Years are taken as 2000 plus yy, so "240229" is 2024-02-29 and valid, while "230229" or a
    // month of "13" gives an invalid QDate.
    return QDate(2000 + stamp.left(2).toInt(), stamp.mid(2, 2).toInt(), stamp.mid(4, 2).toInt());
}

bool stampedDayOpen(const QString& stamped, QString* why) {
    const QDate day = dayOf(stamped);
    if (!day.isValid()) return false;
    // A day begun is finished as its own day first.
    jobrec::Reader begun(journalPlace());
    // A journal with no LINE reads as empty, and an empty prefix never equals a valid six-digit
    // stamp, so it cannot match.
    if (begun.read(journalKind()) == jobrec::Found::Whole && begun.text(QStringLiteral("LINE")).value_or(QString()).left(6) == stamped)
        return true;
    QString error;
    Day last;
    jobrec::Reader closed(place());
    switch (read(closed, last, error)) {
    // With "240301" on record, day "240302" is open, but "240301" itself is already closed, so
    // false.
    case jobrec::Found::Whole: return dayOf(last.stamp).isValid() && dayOf(last.stamp) < day;
    case jobrec::Found::Refused:
    // These return false without setting why; only the DAYSTATS.LOG path below fills it.
    case jobrec::Found::Unreadable: return false;
    case jobrec::Found::None: break;
    }
    // No day closed with MOPPER.END yet: the history of the days closed
    // tells, where it holds any.
    const auto unknown = [&](const QString& reason) {
        // why is optional, so it is written only when the caller passed one.
        if (why) *why = reason;
        return false;
    };
    QString host;
    if (!plat::hostOf(dataFile(BoardDir::Dat, QStringLiteral("DAYSTATS.LOG")), host, error)) return unknown(error);
    const plat::WholeFile history = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    if (!history.ok())
        return unknown(QStringLiteral("DAYSTATS.LOG cannot be read (%1)").arg(history.reason));
    const QList<QByteArray> lines = plat::splitLineBytes(history.bytes);
    // Under its header, the newest day first; a line that names no day is
    // none closed, but the newest must name one.
    if (lines.size() < 2 || !dayOf(QString::fromLatin1(lines[1].left(6))).isValid())
        return unknown(QStringLiteral("no MOPPER.END, and DAYSTATS.LOG names no day closed"));
    // Lines that name no day are skipped; any day on or after the stamped one means it was already
    // closed.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QDate closedOn = dayOf(QString::fromLatin1(lines[i].left(6)));
        if (closedOn.isValid() && closedOn >= day) return false;
    }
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
    // Two SKIPPED marks are refused, and so is a single mark whose value is "0".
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
    // A rotated day carries no mark, which read takes as rotated.
    if (!day.rotated) w.set(kSkipped, QStringLiteral("1"));
    return w;
}
}  // namespace

bool write(const Day& day, QString& error) { return record(day).write(place(), error); }

}  // namespace dayend
