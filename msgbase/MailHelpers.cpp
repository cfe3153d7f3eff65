#include "msgbase/MailHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "shared/ReadableFiles.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"

QString ConvertCrLf(const QString& text) {
    // Every line end, CR LF, a lone CR or a lone LF, becomes CR LF, in one
    // pass over the text into a string of the size it will have.
    const QChar* in = text.constData();
    const qsizetype n = text.size();
    const QChar cr(u'\r'), lf(u'\n');
    qsizetype lone = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == cr && (i + 1 == n || in[i + 1] != lf)) ++lone;
        else if (in[i] == lf && (i == 0 || in[i - 1] != cr)) ++lone;
    }
    QString t(n + lone, Qt::Uninitialized);
    QChar* out = t.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] == cr || in[i] == lf) {
            *out++ = cr;
            *out++ = lf;
            if (in[i] == cr && i + 1 < n && in[i + 1] == lf) ++i;
        } else {
            *out++ = in[i];
        }
    }
    return t;
}

bool WriteToFile(const QString& path, const QString& text, bool noLineEnd) {
    const QString p = path.trimmed();
    if (p.isEmpty()) return false;
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    QString error;
    if (!r.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), p);
    } else {
        QByteArray bytes = plat::toCp1252(text);
        if (!noLineEnd) bytes += "\r\n";
        // One write per call, so lines of concurrent writers never merge.
        plat::appendToOwnFile(r.host, bytes, error);
    }
    if (error.isEmpty()) return true;
    ErrorLog(QStringLiteral("WriteToFile"), ProgramVersion, QStringLiteral("modCommonFunctions"), error);
    return false;
}

namespace mb {

qint32 userFileCount(QString& why) {
    const QString board = userFileDatLayout().dosPath();
    const plat::ResolvedPath r = plat::resolveDosPath(board);
    if (!r.ok()) {
        why = plat::pathFault(QStringLiteral("Cannot read"), board);
        return -1;
    }
    const plat::PathState state = plat::pathState(r.host);
    if (state.missing()) {
        why = QStringLiteral("File not found: ") + plat::shownPath(board);
        return -1;
    }
    if (state.unusable()) {
        why = plat::unreadableText(state.reason, board);
        return -1;
    }
    QFile f(r.host);
    QString reason;
    if (!plat::openFile(f, QIODevice::ReadOnly, &reason)) {
        why = plat::unreadableText(reason, board);
        return -1;
    }
    const rec::RecordCount users = userCount();
    if (!users.counted()) {
        why = users.missing() ? plat::unreadableText(plat::systemReason(ENOENT), board) : users.error;
        return -1;
    }
    const qint64 n = users.value;
    return n > 0x7fffffff ? 0x7fffffff : qint32(n);
}

}  // namespace mb

qint32 GetUserCount() {
    // No user file yet: no users. One that is there but cannot be read is
    // logged: its count is not known.
    QString why;
    if (boardFileState(userFileDatLayout().dosPath(), why) == BoardFile::Missing) return 0;
    const qint32 n = mb::userFileCount(why);
    if (n >= 0) return n;
    ErrorLog(QStringLiteral("GetUserCount"), ProgramVersion, QStringLiteral("modZELK"), why);
    return 0;
}
