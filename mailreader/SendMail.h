#pragma once
// Sending mail: one e-mail to a local user or over a network, one message to
// every user matching an "all users" expression, the one-line notices on the
// screens of users on line, and the composer's network choices.
//
// Where mail goes:
// - local mail (network 0, or this board's own address on network 1) is
//   appended to the base EMAIL and announced in IN<node>.QUE of every node
//   the recipient is on;
// - network mail is appended to <dat>\SPOOL.NET (a header with MsgPos 0 and
//   the text right behind it) under the spool's lock, <dat>\SPOOL.LCK, taken
//   exclusively (flock) for the append; whoever removes or consumes the spool
//   takes the same lock;
// - the sender's copy goes to SNTEMAIL (read, without the attachment).
// An attachment is copied into <sysop>\<sender> under an 8.3 name of its
// own that no earlier attachment there has. The statistics (STATKORB.DAT)
// and the sender's totalemails count a message only once it is written.
//
// Nothing here shows a window except the message boxes of the sending
// rules (through shared/ui/Ui.h); the composer drives it.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include "shared/RecordsStatus.h"

class QWidget;

namespace ferro {

namespace outmail {

// Title of every message box of the sending rules.
inline const char* kSendTitle = "Ferro - Send Message";

// ---- network choices -------------------------------------------------------

// Entry 0 "0,0,Local", then "number,type,name" (each trimmed) of every line
// of NETWORKS.LST whose type is 1, 3, 4 or 9 and whose network has a
// SYSTEMID. A missing or unreadable list is logged ("FillNetList") and gives
// Local alone.
QStringList FillNetList();
// The network box's row of an entry: "name (number)".
QString netListRow(const QString& entry);

// ---- one e-mail ------------------------------------------------------------

// Sends one e-mail from user `fromUser` (decimal) to `to` ("handle@node*net"),
// with an optional attachment (a board or host path; a path naming no file
// means no attachment) and, with saveCopy, the copy in SNTEMAIL. Refusals
// are told in a message box over `parent` and give false; run-time failures
// are logged ("SendEmail", frmNewMessage) and give false.
void SendEmail(const QString& fromUser, const QString& to, const QString& subject, const QString& text,
               const QString& attachment, bool saveCopy, bool& success, QWidget* parent = nullptr);

// ---- notices ---------------------------------------------------------------

// Appends the notice line (colour 6 "*** ", colour 1 and the text cut to 75
// characters) to IN<n>.QUE: user 0 and node >= 0: that node; user > 0: every
// node 0..maxchannelno that user is on; otherwise every node with somebody
// on line. CONTROL.DAT is read once per call.
void SendOneLine(const QString& text, qint32 user, qint16 node, bool& success);

// ---- all users -------------------------------------------------------------

// An "all users" expression taken apart.
struct AllUsersRule {
    enum Kind { Above, Below, Equal, Flag, Access } kind = Above;
    double level = 0;  // Above / Below / Equal
    QChar letter;      // Flag / Access (upper case)
    QString refusal;   // not empty: the expression is refused with this text

    bool ok() const { return refusal.isEmpty(); }
    bool matches(const User& u) const;
};
// "all users" with an operator and a value, blanks anywhere.
AllUsersRule parseAllUsers(const QString& expression);

struct AllUsersResult {
    qint32 matched = 0;  // users the expression chose
    qint32 sent = 0;     // of them, mail written
    qint32 failed = 0;   // of them, mail not written
};

// Sends the message to every user (level 1 and up) that the expression
// matches, without sent copies, as one job (msgbase/SendAllJob.h): the
// recipients (each one's forwarding followed), the text, tag, own address
// and attachment copy are prepared once; `progress` is told how many of
// the recipients are done as it goes. Needs a sender level of 255. Tells the outcome in
// one message box: how many users matched, were sent to and failed.
// success: at least one message was written and none failed.
AllUsersResult SendAllUsers(qint32 fromUser, qint16 senderLevel, const QString& expression, const QString& subject,
                            const QString& text, const QString& attachment, bool& success,
                            QWidget* parent = nullptr,
                            const std::function<void(qint32 done, qint32 total)>& progress = {});

// ---- pieces the composer and the tests use ---------------------------------

// The user whose trimmed handle (realName: real name) equals the trimmed
// name, letter case ignored, skipping free records (level 0); 0 when none.
qint32 findActiveUser(const QString& name, bool realName, QString* error = nullptr);

// An 8.3 name for `fileName` that no file in the host folder `hostDir` has
// (letter case ignored): the name itself, upper case, when it already is a
// free 8.3 name; otherwise its first letters with "~" and a number.
QString uniqueShortName(const QString& hostDir, const QString& fileName);

}  // namespace outmail

}  // namespace ferro
