#pragma once
// The one HTTP request of the server (the listing-service update). The call
// waits for the answer while the event loop keeps running, so timers, socket
// events and the windows stay alive during the wait (and may run nested
// inside it).
#include <QByteArray>
#include <QString>

struct HtmlRequest {
    QString method;            // trimmed and upper-cased; empty means GET
    QByteArray body;           // request body; empty for none
    QString user, password;    // answered to the server's authentication challenge
    int timeoutSeconds = 10;   // below 1 means 10
    bool noIfModifiedSince = false;  // false: send "If-Modified-Since: Sat, 1 Jan 2000 00:00:00 GMT"
};

// True when the server answered with a status from 200 to 299; `result` is
// then the body as Windows-1252 text cut before the first byte 0. Any other
// status gives false with error 0. A failure without an answer (empty URL,
// malformed URL, no connection, time-out) gives false with a positive error
// number and a text (an empty URL: -1 and "No valid URL specified"). The
// error text never carries a URL's user, password or query.
//
// The wait ends at the answer or when `timeoutSeconds` second boundaries of
// the clock have passed since the start, whichever comes first.
bool GetHtmlSource(const QString& url, QString& result, qint32& errorNumber, QString& errorText,
                   const HtmlRequest& request = {});

// The text with every URL in it cut to scheme, host and path: user, password,
// query and fragment removed. Passwords travel in queries, so any URL or
// network error text goes through this before it is logged or shown.
QString RedactUrls(const QString& text);
