// The listing-service update: every five minutes the Lodestar service is told
// that the board is up, with the sysop's account.
#include <QLocale>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/jobs/TimedJobs.h"
#include "server/core/ServerGlobals.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Http.h"

namespace {

// Starts each second line of the label: the time stamp, or "or Password".
const QString kDefaultService = QStringLiteral("https://lodestar.zelkboard.net/");
const QString kIndent = QStringLiteral("            ");  // twelve blanks

QString percentEncode(const QString& value) {
    // The value becomes Windows-1252 bytes first; then every byte but letters, digits and "-._~"
    // becomes %XX, so "a b" is sent as "a%20b".
    return QString::fromLatin1(plat::toCp1252(value).toPercentEncoding());
}

// Blanks and line ends around the answer are not part of it.
QString trimAnswer(const QString& body) {
    qsizetype from = 0, to = body.size();
    // Only spaces, CR and LF count as blank here, so a tab stays in the answer and " 0\t" is no
    // success.
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    while (from < to && blank(body[from])) ++from;
    while (to > from && blank(body[to - 1])) --to;
    return body.mid(from, to - from);
}

}  // namespace

namespace jobs {

QString lodestarBaseUrl() {
    QString base = qEnvironmentVariable("ZELK_LODESTAR_URL").trimmed();
    if (base.isEmpty()) return kDefaultService;
    if (!base.contains(QLatin1String("://"))) base = QStringLiteral("https://") + base;
    if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
    return base;
}

// Only the user and the password are encoded. The base is used as it is, and "update.asp" follows
// its trailing slash directly.
QString lodestarUrl(const QString& user, const QString& password) {
    return lodestarBaseUrl() + QStringLiteral("update.asp?un=") + percentEncode(user) + QStringLiteral("&pw=") +
           percentEncode(password);
}

// No response and an unknown answer keep the time stamp; the invalid-account label has none.
// Example: ok, body "0\r\n", time "12:00:05" gives "Lodestar: Successful Update", CR LF, twelve
// blanks and "(12:00:05)".
QString lodestarLabelFor(bool ok, const QString& body, const QString& time) {
    const QString stamp = kIndent + QLatin1Char('(') + time + QLatin1Char(')');
    if (!ok) return QStringLiteral("Lodestar: No Response\r\n") + stamp;
    const QString answer = trimAnswer(body);
    // The comparison is exact after trimming, so "00" or "0 OK" falls to Unknown Response.
    if (answer == QLatin1String("0")) return QStringLiteral("Lodestar: Successful Update\r\n") + stamp;
    if (answer == QLatin1String("1")) return QStringLiteral("Lodestar: Invalid Username\r\n") + kIndent + QStringLiteral("or Password");
    return QStringLiteral("Lodestar: Unknown Response\r\n") + stamp;
}

}  // namespace jobs

// The text is stored before the listener is told, so lodestarLabel() already returns it inside the
// callback. With no listener set, only the stored text changes.
void TimedJobs::setLodestarLabel(const QString& text) {
    lodestarLabel_ = text;
    if (onLodestarLabel) onLodestarLabel(text);
}

void TimedJobs::lodestarMinute() {
    if (ServerConfig.lodestarenable != 1) return;
    // Count 4 becomes 5 and calls UpdateLodestar, which resets the count after a request. While
    // the listing is off, this returns before counting.
    if (++lodestarTicks_ >= 5) UpdateLodestar();
}

void TimedJobs::UpdateLodestar() {
    const QString user = ServerConfig.lodestarusername.trimmed();
    const QString password = ServerConfig.lodestarpassword.trimmed();
    // From the minute timer the count is 5 or more here, so only a direct call with a count below
    // 5 shows "Disabled". That call sets the count to 4, so the next counted minute checks again.
    // At 5 or more the count stays 5, and each later minute checks again.
    if (user.isEmpty() || password.isEmpty() || ServerConfig.lodestarenable != 1) {
        if (lodestarTicks_ < 5) {
            setLodestarLabel(QStringLiteral("Lodestar: Disabled"));
            lodestarTicks_ = 4;
        } else {
            lodestarTicks_ = 5;
        }
        return;
    }

    setLodestarLabel(QStringLiteral("Lodestar: Updating..."));
    QString body, errorText;
    qint32 errorNumber = 0;
    // The label depends only on `ok`; the error number decides only whether a log line is written.
    const bool ok = fetchListing(jobs::lodestarUrl(user, password), body, errorNumber, errorText);
    if (errorNumber > 0) {
        // Neither the address with its query nor the password in any
        // spelling goes into the log.
        QString safe = RedactUrls(errorText);
        // The error text may carry the password raw or percent-encoded, so both forms are replaced
        // after RedactUrls.
        for (const QString& secret : {password, percentEncode(password)})
            if (!secret.isEmpty()) safe.replace(secret, QStringLiteral("*****"));
        ErrorLog(QStringLiteral("UpdateLodestar"), ProgramVersion, QStringLiteral("frmMain"),
                 QString::number(errorNumber) + QStringLiteral(": ") + safe);
    }
    // The C locale and the 24-hour format keep the stamp the same under any system locale.
    setLodestarLabel(jobs::lodestarLabelFor(ok, body, QLocale::c().toString(plat::Clock::time(), QStringLiteral("HH:mm:ss"))));
    // The count resets after every request, answered or not, so the next request comes five
    // counted minutes later.
    lodestarTicks_ = 0;
}
