#pragma once
// The settings of a type-1 network in its NET.<n>, and the connection layout
// its "server", "client" and "ext" lines share: five fields separated by one
// blank, the node number, "+" (local call) or "$" (long distance) with the
// phone number or domain, "/" with the threshold in kilobytes, "!" with the
// login macro and "^" with the password ("server=12 $555-1234 /50 ! ^").
#include <QList>
#include <QString>

#include "server/networks/NetFile.h"

namespace net {

// A number as these files write it: the numeric value of the leading number
// of the text as a plain decimal number, "0" when there is none.
QString plainNumber(const QString& text);

// A text field as the connection layout writes it: trimmed, every blank an
// "_", upper case.
QString connectionText(const QString& text);

struct Connection {
    QString node = QStringLiteral("0");
    bool local = false;
    QString address;
    QString threshold = QStringLiteral("0");
    QString macro;
    QString password;
};

// Reads a connection value: runs of blanks collapsed, at most five fields,
// the first the node number, the others by their first character in any
// order (the later of two with the same mark wins; others are ignored).
// The threshold is its numeric value, or with `thresholdAsWritten` the text
// after "/" (as the list rows show it).
Connection parseConnection(const QString& value, bool thresholdAsWritten = false);

// The value as written: node, blank, "+" or "$" and the address, " /"
// threshold, " !" macro, " ^" password.
QString formatConnection(const Connection& c);

// The values of the settings form that NET.<n> holds.
struct RavlSettings {
    QString systemId;
    QString netDir;
    bool allowZmodem = false;
    bool allowHslink = false;
    int preferred = 0;  // 0 Ymodem, 1 Zmodem, 2 HS Link
    Connection server;
    QString zip;
};

// What the form shows for a network without NET.<n>.
RavlSettings defaultRavlSettings();

// The network directory as written: trimmed, upper case, without trailing
// backslashes; an inner blank stays (an "_" would name another folder).
QString ravlNetDir(const QString& typed);

// The six lines the settings form writes, in order.
QList<Setting> ravlSettingLines(const RavlSettings& s);

// The lines of the two connection lists.
inline const QString kClientKey = QStringLiteral("client");
inline const QString kExtKey = QStringLiteral("ext");

}  // namespace net
