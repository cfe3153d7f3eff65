#pragma once
// The View menu's two read-only views of who is on the board: the busy nodes
// of CONTROL.DAT with the web interface's fresh visitors, and the day's
// caller lists of the DOS board. Both show a fixed-width text in the text
// window.
#include <QString>
#include <functional>

#include "shared/Record.h"

// A record of <dat>\WEBCALLER.LST, the web interface's list of its visitors.
struct WebCaller : rec::RecordImage<159> {
    QString key;          // shown at the end of the row
    QString address;
    QString stamp;        // seconds since 1970-01-01 00:00 UTC, decimal text
    qint16 usernumber = 0;
    QString handle;       // 40 characters; the view shows 32
    QString action;
    template <class V> void fields(V& v) {
        v.text(0, 32, key);
        v.text(32, 15, address);
        v.text(47, 12, stamp);
        v.i16(59, usernumber);
        v.text(61, 40, handle);
        v.text(101, 24, action);
    }
};

namespace whos {

// The texts of the two views. False (with `error`) when the node status
// file could not be read; `text` then holds what was built so far.
bool whosOnlineText(QString& text, QString& error);
QString todaysCallersText();

// The rate column of a node row: "Local", "115200" for 11520, else the
// number with a leading blank when it is positive.
QString rateText(qint32 rate);

}  // namespace whos

// mnuViewWhosOnline_Click and mnuViewCallers_Click: the text window with the
// caption "ZELK - Who's Online" / "ZELK - Today's Callers" and the view.
void mnuViewWhosOnline_Click(const std::function<void(const QString&, const QString&)>& showText);
void mnuViewCallers_Click(const std::function<void(const QString&, const QString&)>& showText);
