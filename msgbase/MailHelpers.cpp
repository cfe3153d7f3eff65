#include "msgbase/MailHelpers.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"

QString ConvertCrLf(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return t;
}

bool WriteToFile(const QString& path, const QString& text, bool noLineEnd) {
    const QString p = path.trimmed();
    if (p.isEmpty()) return false;
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    QString error;
    if (!r.ok()) {
        error = QStringLiteral("Path not found: ") + r.error;
    } else {
        QByteArray bytes = plat::toCp1252(text);
        if (!noLineEnd) bytes += "\r\n";
        // One write per call, so lines of concurrent writers never merge.
        plat::appendToFile(r.host, bytes, error);
    }
    if (error.isEmpty()) return true;
    ErrorLog(QStringLiteral("WriteToFile"), ProgramVersion, QStringLiteral("modCommonFunctions"), error);
    return false;
}

namespace mb {

qint32 userFileCount(QString& why) {
    const QString board = userFileDatLayout().dosPath();
    const QString host = plat::hostPath(board);
    const QFileInfo fi(host);
    if (host.isEmpty() || !fi.exists()) {
        why = QStringLiteral("File not found: ") + plat::shownPath(board);
        return -1;
    }
    QFile f(host);
    const qint64 n = fi.isFile() && f.open(QIODevice::ReadOnly) ? userCount() : -1;
    if (n < 0) {
        why = QStringLiteral("Path/File access error: ") + board;
        return -1;
    }
    return n > 0x7fffffff ? 0x7fffffff : qint32(n);
}

}  // namespace mb

qint32 GetUserCount() {
    const QString host = plat::hostPath(userFileDatLayout().dosPath());
    if (host.isEmpty() || !QFileInfo::exists(host)) return 0;
    QString why;
    const qint32 n = mb::userFileCount(why);
    if (n >= 0) return n;
    ErrorLog(QStringLiteral("GetUserCount"), ProgramVersion, QStringLiteral("modZELK"), why);
    return 0;
}
