/*
 * Builds the fixed-width texts of the Who's Online and Today's Callers views and hands them to a
 * caller-supplied text window. whosOnlineText scans the CONTROL.DAT node records up to
 * maxchannelno and adds a row for each busy node. It then adds the web visitors from
 * WEBCALLER.LST, but only when that list is recent and whole. todaysCallersText joins the two
 * caller list files under a header. The menu handlers wrap each build in a trap, log a failure,
 * and show nothing on error or when no window callback is given.
 */
#include "server/console/WhosOnline.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "server/console/ToolsContext.h"
#include "shared/CommonFunctions.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/WinHelpers.h"

namespace whos {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString padLeft(const QString& s, int n) { return StrPad(s, n, QStringLiteral(" "), QStringLiteral("PAD_LEFT")); }
QString padRight(const QString& s, int n) { return StrPad(s, n, QStringLiteral(" "), QStringLiteral("PAD_RIGHT")); }

// The web list counts while it was written at most 15 minute boundaries ago.
bool webListFresh(const QString& host) {
    const QFileInfo f(host);
    const qint64 written = f.lastModified().toSecsSinceEpoch();
    const qint64 now = plat::Clock::now().toSecsSinceEpoch();
    // Floors toward minus infinity for times before 1970, e.g. -1 s gives (-60)/60 = -1 rather
    // than 0.
    auto minute = [](qint64 s) { return s >= 0 ? s / 60 : (s - 59) / 60; };
    // Counts minute boundaries crossed, not elapsed seconds: written 10:00:59 and read 10:15:00 is
    // 15 and still fresh. An empty file, or one whose size is not a whole number of records, is
    // never used.
    return minute(now) - minute(written) <= 15 && f.size() > 0 && f.size() % WebCaller::kLength == 0;
}

QString webRows(const QString& host) {
    // The current time in seconds, from the time-zone offset, on the same scale as the record
    // stamps.
    const qint64 now = UnixTime(ValLong(GetTimeZoneOffset()));
    QString rows;
    const rec::ScanResult read = rec::scanHostRecords(
        host, WebCaller::kLength,
        [&](char* image, qint64) {
            const WebCaller w = rec::decodeRecord<WebCaller>(static_cast<const char*>(image));
            // A visitor stays listed for 900 seconds after its stamp. A stamp 100 s old leaves
            // 800, which is shown as the last column; 900 s or older is dropped.
            const qint64 left = 900 - (now - qint64(ValNumber(w.stamp)));
            if (left > 0)
                rows += padLeft(QStringLiteral("Web"), 4) + QLatin1Char(' ') + padLeft(QString::number(w.usernumber), 6) +
                        QLatin1Char(' ') + padRight(w.handle, 32) + QLatin1Char(' ') + padRight(w.action, 24) +
                        QStringLiteral(" ZELK-WEB : ") + padRight(w.address, 15) + QLatin1Char(' ') +
                        padRight(w.key, 32) + QLatin1Char(' ') + QString::number(left) + kCrLf;
            // Keeps the window responsive while a long list is scanned.
            QCoreApplication::processEvents();
            return true;
        });
    // A list that cannot be opened or is gone adds no rows. Any other fault keeps the rows read so
    // far.
    if (read.fault == rec::ScanFault::CannotOpen || read.fault == rec::ScanFault::Missing) return {};
    // The rows are sorted as CR LF separated lines, and the trailing line break is trimmed.
    return TrimCrLf(SortString(rows, kCrLf), true);
}

}  // namespace

QString rateText(qint32 rate) {
    if (rate == 0) return QStringLiteral("Local");
    // The stored value 11520 is shown as "115200".
    if (rate == 11520) return QStringLiteral("115200");
    // Positive rates get a leading blank, e.g. 2400 gives " 2400". Zero and negatives get none,
    // e.g. -1 gives "-1".
    return rate > 0 ? QLatin1Char(' ') + QString::number(rate) : QString::number(rate);
}

bool whosOnlineText(QString& text, QString& error) {
    text = QStringLiteral("Zelkboard Who's Online") + kCrLf + QString(29, QLatin1Char('-')) + kCrLf + kCrLf +
           QStringLiteral("Ch # User # Handle                           Action                   Baud") + kCrLf +
           QStringLiteral("---- ------ -------------------------------- ------------------------ --------") + kCrLf;

    // Nodes past the end of the file are idle: they have no row.
    const rec::ScanResult read = rec::scanBoardRecords(
        controlDatLayout().dosPath(), Node::kLength,
        [&text](char* image, qint64 n) {
            // Returning false stops the scan at the first record past the configured channel
            // count. Later records in the file are never shown.
            if (n > MainConfig.maxchannelno) return false;
            const Node node = rec::decodeRecord<Node>(static_cast<const char*>(image));
            const QString status = node.status.trimmed();
            // A node reporting "Waiting..." or a blank status is idle and has no row.
            if (status != QLatin1String("Waiting...") && !status.isEmpty())
                text += padLeft(QString::number(n), 4) + QLatin1Char(' ') + padLeft(QString::number(node.usernumber), 6) +
                        QLatin1Char(' ') + padRight(node.handle, 32) + QLatin1Char(' ') + padRight(node.status, 24) +
                        QLatin1Char(' ') + padRight(rateText(node.baudrate), 8) + kCrLf;
            QCoreApplication::processEvents();
            return true;
        });
    // A file cut short while it is read: the nodes after the cut are idle.
    if (!read.ok() && read.fault != rec::ScanFault::CannotRead) {
        // A bad path error carries its own reason; any other fault is described with the file's
        // DOS path.
        error = read.fault == rec::ScanFault::BadPath ? read.reason : read.message(controlDatLayout().dosPath());
        return false;
    }

    const QString web = dataFile(BoardDir::Dat, QStringLiteral("WEBCALLER.LST"));
    if (CheckFileExists(web)) {
        const QString host = plat::hostPath(web);
        // Web rows follow after one blank line, and only when the list counts as fresh.
        if (webListFresh(host)) text += kCrLf + webRows(host);
    }
    return true;
}

QString todaysCallersText() {
    QString text = QStringLiteral("Zelkboard Today's Callers") + kCrLf + QString(32, QLatin1Char('-')) + kCrLf + kCrLf +
                   QStringLiteral(" Call #  User No.   User Name                     Ch  # Time   Baud") + kCrLf +
                   QStringLiteral("-------- ---------- ----------------------------- ----- ------ ---------") + kCrLf;
    const QString callers = dataFile(BoardDir::Dat, kCallersListFile);
    // Heart codes are stripped from each list before it is shown. A missing file adds nothing, and
    // the netcalls list is set off from the callers list by a line break.
    if (CheckFileExists(callers)) text += StripHeartCodes(ReadFileApi(callers));
    const QString netcalls = dataFile(BoardDir::Dat, kNetCallsListFile);
    if (CheckFileExists(netcalls)) text += kCrLf + StripHeartCodes(ReadFileApi(netcalls));
    return text;
}

}  // namespace whos

void mnuViewWhosOnline_Click(const std::function<void(const QString&, const QString&)>& showText) {
    console::trapped(QStringLiteral("mnuViewWhosOnline_Click"), [&] {
        QString text, error;
        if (!whos::whosOnlineText(text, error)) {
            // A failure goes to the error log only; no text window is opened.
            ErrorLog(QStringLiteral("mnuViewWhosOnline_Click"), ProgramVersion, QStringLiteral("frmMain"), error);
            return;
        }
        if (showText) showText(QStringLiteral("ZELK - Who's Online"), text);
    });
}

void mnuViewCallers_Click(const std::function<void(const QString&, const QString&)>& showText) {
    console::trapped(QStringLiteral("mnuViewCallers_Click"), [&] {
        const QString text = whos::todaysCallersText();
        if (showText) showText(QStringLiteral("ZELK - Today's Callers"), text);
    });
}
