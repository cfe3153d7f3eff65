/*
 * Fetches one URL over HTTP with a nested event loop and a deadline on whole clock seconds, and
 * strips secrets from any error text it hands back. GetHtmlSource checks the URL and sends the
 * request through a network manager local to the call. It answers at most one authentication
 * challenge, then waits until the reply finishes or the timer fires. A reply with an HTTP status
 * is judged by its code alone. One without a status is judged by its network error, whose text
 * passes through safeErrorText and so through RedactUrls.
 */
#include "shared/Http.h"

#include <QAuthenticator>
#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "shared/WinHelpers.h"

QString RedactUrls(const QString& text) {
    // scheme://[userinfo@]host/path[?query][#fragment]
    static const QRegularExpression re(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)(?:[^\\s/?#@]*@)?([^\\s?#]*)(?:[?#]\\S*)?"));
    QString out = text;
    out.replace(re, QStringLiteral("\\1\\2"));
    return out;
}

namespace {

// An error text fit to leave this function: no URL parts that may carry a
// secret, and not the request's query or password in any other spelling.
QString safeErrorText(const QString& text, const QUrl& url, const HtmlRequest& req) {
    QString out = RedactUrls(text);
    const QString encoded = url.query(QUrl::FullyEncoded);
    const QString decoded = url.query(QUrl::FullyDecoded);
    // The error text may quote the query or password in a form RedactUrls does not catch (outside
    // a URL, decoded, or the password given only in the request), so every spelling is cut out by
    // plain replacement.
    for (const QString& secret : {encoded, decoded, url.password(QUrl::FullyDecoded), req.password})
        if (!secret.isEmpty()) out.replace(secret, QString());
    return out;
}

}  // namespace

bool GetHtmlSource(const QString& url, QString& result, qint32& errorNumber, QString& errorText,
                   const HtmlRequest& request) {
    errorNumber = 0;
    errorText.clear();
    result.clear();

    const QString trimmedUrl = url.trimmed();
    if (trimmedUrl.isEmpty()) {
        errorNumber = -1;
        errorText = QStringLiteral("No valid URL specified");
        return false;
    }
    const QUrl target(trimmedUrl, QUrl::StrictMode);
    // StrictMode refuses malformed percent-encoding and the like, and a URL without a scheme or
    // host (such as "example.org/x") is refused here as well, before any request is made.
    if (!target.isValid() || target.scheme().isEmpty() || target.host().isEmpty()) {
        errorNumber = qint32(QNetworkReply::ProtocolUnknownError);
        errorText = QStringLiteral("The URL is not valid");
        return false;
    }

    QString method = request.method.trimmed().toUpper();
    if (method.isEmpty()) method = QStringLiteral("GET");
    // A timeout of 0 or below becomes 10 seconds, as the header's field comment states.
    const int timeout = request.timeoutSeconds < 1 ? 10 : request.timeoutSeconds;

    QNetworkAccessManager manager;
    bool authAnswered = false;
    // The flag makes a second challenge for the same request go unanswered, so wrong credentials
    // end in a 401 status rather than a loop of retries; with neither user nor password set, no
    // challenge is answered at all.
    QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                     [&](QNetworkReply*, QAuthenticator* auth) {
                         // Answer the challenge once; wrong credentials then end in 401.
                         if (authAnswered || (request.user.isEmpty() && request.password.isEmpty())) return;
                         authAnswered = true;
                         auth->setUser(request.user);
                         auth->setPassword(request.password);
                     });

    QNetworkRequest req(target);
    if (!request.noIfModifiedSince)
        req.setRawHeader("If-Modified-Since", "Sat, 1 Jan 2000 00:00:00 GMT");

    // The time-out counts second boundaries of the clock since the start, so
    // it ends at the start of the timeout-th whole second after the start.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    // With a start 5.7 s into a second count and a timeout of 10, the deadline is (5 + 10) * 1000
    // = 15000 ms, so the wait is 9.3 s rather than 10.
    const qint64 deadlineMs = (startMs / 1000 + timeout) * 1000;

    QNetworkReply* reply = manager.sendCustomRequest(req, method.toLatin1(), request.body);
    // A reply can already be finished here (for instance a request refused at once), and then no
    // loop is run.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // qMax keeps the wait at zero when the deadline has already passed, which a negative
        // interval would not express.
        timer.start(int(qMax<qint64>(0, deadlineMs - QDateTime::currentMSecsSinceEpoch())));
        // Window, socket and timer events run while we wait.
        if (!reply->isFinished()) loop.exec(QEventLoop::AllEvents);
    }

    bool ok = false;
    // Still unfinished after the loop means the timer ended it; the request is aborted so nothing
    // more arrives on it.
    if (!reply->isFinished()) {
        reply->abort();
        errorNumber = qint32(QNetworkReply::TimeoutError);
        errorText = QStringLiteral("The server did not answer within %1 seconds").arg(timeout);
    } else {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Any HTTP status means the server answered: a code outside 200-299 gives false with
        // errorNumber 0 and an empty text, both cleared at the start.
        if (status.isValid()) {
            const int code = status.toInt();
            ok = code >= 200 && code <= 299;
            if (ok) result = BytesToString(reply->readAll());
        } else {
            // A reply with neither a status nor an error code is still given a nonzero error
            // number, so a failed call never reports 0.
            errorNumber = reply->error() == QNetworkReply::NoError ? qint32(QNetworkReply::UnknownNetworkError)
                                                                  : qint32(reply->error());
            errorText = safeErrorText(reply->errorString(), target, request);
        }
    }
    // The reply is freed here, before the manager local to this call goes at the return.
    delete reply;
    return ok;
}
