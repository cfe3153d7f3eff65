#include "shared/WinHelpers.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <cmath>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileLock.h"
#include "platform/WholeFile.h"
#include "platform/PathState.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"

QString BytesToString(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return plat::fromCp1252(nul < 0 ? bytes : bytes.left(nul));
}

QString ReadFileApi(const QString& dosPath) {
    const QString shown = dosPath.trimmed();
    const QString host = plat::hostPath(shown);
    if (host.isEmpty() || plat::pathState(host).missing()) return {};
    // The board opens this file without sharing: while anybody else has it
    // open, the read fails and gives nothing.
    if (plat::isOpenElsewhere(host, plat::OpenAccess::ReadWrite)) return {};
    // One that is there but cannot be read gives nothing too, but is told
    // (once while it stays so: the text may be asked for at every call).
    const plat::WholeFile file = plat::readWholeFile(host);
    tellFileOnce(file.ok(), QStringLiteral("read"), host, QStringLiteral("ReadFileApi"), QStringLiteral("modWinHelpers"),
                 plat::readFailure(file, shown));
    if (!file.ok()) return {};
    return BytesToString(file.bytes);
}

QString GetTimeZoneOffset() {
    // The wall-clock moment the programs call "now", interpreted in the
    // system's zone as it stands at this call (summer time included).
    const QDateTime clock = plat::Clock::now();
    const QDateTime local(clock.date(), clock.time(), Qt::LocalTime);
    if (!local.isValid()) return {};
    const int offset = local.offsetFromUtc();  // seconds east of UTC
    const int minutes = std::abs(offset) / 60;
    return QString(offset >= 0 ? QLatin1Char('+') : QLatin1Char('-')) +
           QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool RegKeyExists(plat::RegRoot root, const QString& subkey) { return plat::regKeyExists(root, subkey); }

QVariant RegReadValue(plat::RegRoot root, const QString& subkey, const QString& name) {
    const QVariant v = plat::regValue(root, subkey, name);
    if (!v.isValid()) return QString();
    return v;
}

qint32 DayNumber(qint32 month, qint32 day, qint32 year) {
    const qint64 m = (qint64(month) + 9) % 12;
    const qint64 y = qint64(year) - m / 10;
    return qint32(365 * y + y / 4 - y / 100 + y / 400 + (m * 306 + 5) / 10 + (qint64(day) - 1));
}

qint32 CalcAge(qint32 month, qint32 day, qint32 year) {
    const QDate today = plat::Clock::today();
    const qint32 d = DayNumber(today.month(), today.day(), today.year()) - DayNumber(month, day, year);
    return (d - (d / 365) / 4) / 365;
}

qint32 UnixTime(qint32 zoneOffset) {
    const QDateTime now = plat::Clock::now();
    const QDate today = now.date();
    const qint64 days = qint64(DayNumber(today.month(), today.day(), today.year())) - DayNumber(1, 1, 1970);
    const double sinceMidnight = now.time().msecsSinceStartOfDay() / 1000.0;
    const qint64 mag = std::llabs(qint64(zoneOffset));
    qint64 offsetSeconds = (mag / 100) * 3600 + (mag % 100) * 60;
    if (zoneOffset < 0) offsetSeconds = -offsetSeconds;
    return qint32(std::llround(double(days) * 86400.0 + sinceMidnight - double(offsetSeconds)));
}
