#include "server/jobs/CleanerOutcome.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/jobs/BatchNames.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"

namespace jobs {

namespace {

QString errorLogFile() { return dataFile(BoardDir::Main, QStringLiteral("Z32ERROR.LOG")); }

}  // namespace

int takeCleanerLevel(const QString& levelFile, QString& seen, const QString& trap) {
    const QString host = plat::hostPath(levelFile);
    if (host.isEmpty()) return -1;
    const plat::WholeFile f = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    if (f.ok() && f.bytes.isEmpty() && plat::pathState(host).missing()) return -1;
    static const QRegularExpression form(QStringLiteral("^MOPPER (\\d{1,5}) ?\r\n$"));
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(f.bytes.left(64)));
    if (!f.ok() || f.bytes.size() > 64 || !m.hasMatch()) {
        seen = f.ok() ? QStringLiteral("no error level of the batch's") : plat::readFailure(f, levelFile);
        return -2;
    }
    QString why;
    if (!plat::removeFile(host, why)) ErrorLog(trap, ProgramVersion, QStringLiteral("frmMain"), why);
    return m.captured(1).toInt();
}

bool clearLevelName(const QString& main, const QString& word, QString& told, QString& error) {
    told.clear();
    const QString name = word + QStringLiteral(".LVL");
    const QString host = plat::hostPath(plat::dosJoin(main, name));
    if (host.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), plat::dosJoin(main, name));
        return false;
    }
    const QString what = strangerAt(host);
    if (what.isEmpty()) return true;
    return setAside(main, name,
                    what + QStringLiteral(" at ") + plat::dosJoin(main, name) +
                        QStringLiteral(", a name of the cleaner's batch's own,"),
                    told, error);
}

void addLevelLine(BatchText& lines, const QString& main, const QString& word, bool onlyIfFailed) {
    if (onlyIfFailed) lines.line(u"IF ERRORLEVEL 1 ECHO MOPPER %ERRORLEVEL% > {path}\\{}.LVL", {main, word});
    else lines.line(u"ECHO MOPPER %ERRORLEVEL% > {path}\\{}.LVL", {main, word});
}

bool prepareCleanerRun(const QString& main, const QString& word, const QString& trap, const QDateTime& now,
                       qint64& mark, QString& error) {
    QString seen;
    takeCleanerLevel(plat::dosJoin(main, word + QStringLiteral(".LVL")), seen, trap);
    QString told;
    if (!clearLevelName(main, word, told, error)) return false;
    if (!told.isEmpty()) {
        DebugText(QLocale::c().toString(now.time(), QStringLiteral("HH:mm:ss")) + QStringLiteral(" : ") + told);
        Zelk32Log(told);
    }
    mark = errorLogLength();
    return true;
}

QString cleanerStatusMeaning(int level) {
    switch (level) {
    case 1: return QStringLiteral("SYSPATHS.CFG or a folder it names cannot be used");
    case 2: return QStringLiteral("MAIN.CFG could not be read");
    case 3: return QStringLiteral("another Mopper runs, or its lock cannot be taken");
    case 4: return QStringLiteral("a node is in use");
    case 5: return QStringLiteral("it logged an error");
    case 6: return QStringLiteral("another job holds the board's job lock, or it cannot be taken");
    default: break;
    }
    if (level > 128 && level < 128 + 65) return QStringLiteral("ended by signal %1").arg(level - 128);
    return QString();
}

namespace {

// The cleaner's own lines in the error log since `mark` (its length when
// the batch started), the log's text read as input: printable, each cut
// to a length. Empty when it wrote none.
QString cleanerLines(qint64 mark) {
    const QString host = plat::hostPath(errorLogFile());
    if (host.isEmpty() || mark < 0) return {};
    const plat::WholeFile log = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    if (!log.ok()) return {};
    const QByteArray tail = log.bytes.size() >= mark ? log.bytes.mid(mark) : log.bytes;
    QStringList out;
    for (const QByteArray& raw : plat::splitLineBytes(tail)) {
        // "Mon 2026-12-14 05:48:06 Mopper v3.0.060711  module procedure - what"
        const QList<QByteArray> words = raw.split(' ');
        if (words.size() < 4 || words[3] != "Mopper") continue;
        QString line;
        for (const char c : raw.mid(24)) line += (uchar(c) >= 32 && uchar(c) != 127) ? QChar::fromLatin1(c) : QChar(u'?');
        out << line.left(300).trimmed();
        if (out.size() == 3) break;
    }
    return out.join(QStringLiteral("; "));
}

// Why the error log cannot take a line, or empty when it can: by the rules
// its own append follows.
QString errorLogRefusal() {
    const QString host = plat::hostPath(errorLogFile());
    if (host.isEmpty()) return plat::pathFault(QStringLiteral("Cannot write"), errorLogFile());
    const plat::PathState state = plat::pathState(host);
    if (!state.missing() && !state.file()) return QStringLiteral("Cannot write %1: %2").arg(errorLogFile(), state.reason);
    QString why;
    const bool may = state.missing() ? plat::mayCreateIn(QFileInfo(host).absolutePath(), why) : plat::mayAppend(host, why);
    return may ? QString() : why;
}

}  // namespace

QString cleanerFailure(const QString& run, const QString& word, int level, const QString& seen, qint64 mark) {
    QString what;
    if (level == -2) what = word + QStringLiteral(".LVL holds ") + seen;
    else if (level < 0) what = word + QStringLiteral(".BAT was stopped before its end");
    else {
        what = run + QStringLiteral(" ended with status %1").arg(level);
        if (const QString meaning = cleanerStatusMeaning(level); !meaning.isEmpty()) what += QStringLiteral(" (") + meaning + u')';
    }
    if (const QString own = cleanerLines(mark); !own.isEmpty()) return what + QStringLiteral(": ") + own;
    if (const QString refusal = errorLogRefusal(); !refusal.isEmpty() && level > 0)
        what += QStringLiteral("; its error log cannot take its reason: ") + refusal;
    return what;
}

qint64 errorLogLength() {
    const QString host = plat::hostPath(errorLogFile());
    if (host.isEmpty()) return -1;
    const plat::PathState state = plat::pathState(host);
    if (state.missing()) return 0;
    return state.file() ? QFileInfo(host).size() : -1;
}

}  // namespace jobs
