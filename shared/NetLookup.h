#pragma once
// Lookups in the network files (<dat>\NETWORKS.LST, <dat>\NET.<n>), the two
// address lists of the board's networks (HANDLES.FID, HANDLES.UIP), the
// board's log <dat>\BBS.LOG, and the names and paths of the networks'
// settings files. Every
// routine traps its own failures and writes them to the error log under its
// name and "modZELK".
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "shared/Written.h"

namespace netfiles {

// The highest network number: the records that carry one (message headers,
// the link lookups, a user's forwarding network) hold it in 16 bits.
inline constexpr int kMaxNetworkNumber = 32767;
// Network 1 is the board's own message network: the "SYSTEMID" of its
// settings file is this board's address there (network 0 is the board
// itself).
inline constexpr qint16 kOwnNetwork = 1;
// The network number a field stands for: the numeric value of its leading
// number when that is a whole number from 0 to 32767 (0: none); nothing for
// any other ("1.5", "99999999999999999999", "-3"). Only such a number names
// a file (NET.<n>, NETLIST.<n>) or is written into one.
std::optional<int> networkNumberValue(const QString& text);

// A network's settings file "NET.<n>" with the number normalised ("07" gives
// NET.7), and its board path in the data directory. Both are empty for a
// number that is no network number (networkNumberValue), so no file is named
// by it: a read or write of the empty path fails.
// With NetNumber::AsWritten a number of digits only keeps its spelling
// ("07" gives NET.07: the networked database report looks a listed network
// up by the number as the list writes it); anything else names nothing.
enum class NetNumber { Normalised, AsWritten };
QString netFileName(const QString& number, NetNumber form = NetNumber::Normalised);
QString netFilePath(const QString& number, NetNumber form = NetNumber::Normalised);
// The compiled nodelist NETLIST.<n> in the data directory (empty likewise).
QString netListPath(const QString& number);

// Three settings files belong to a type whatever number its entry carries:
// NET.2 the Sprigcast (type 2) network's, NET.4 the main FidoNet network's,
// NET.9 the Internet network's. Their numbers and board paths:
inline constexpr int kSprigcastNetFile = 2;
inline constexpr int kFidoNetFile = 4;
inline constexpr int kInternetNetFile = 9;
QString sprigcastNetFilePath();
QString fidoNetFilePath();
QString internetNetFilePath();

}  // namespace netfiles

// The line of NETWORKS.LST whose first field has the numeric value
// `network`: true, and `fields` holds its fields 1 to 8 at indexes 1 to 8
// (untrimmed; the eighth keeps the rest of the line, commas included;
// missing fields empty). Otherwise false. `fields` always ends up with nine
// entries, index 0 empty. A missing file or a number below 1 is no error; a
// file that cannot be read sets `flag` to -1.
bool GetNetworkInfo(qint16 network, QStringList& fields, qint16& flag);

// Every entry of NETWORKS.LST (its non-blank lines) in file order, each with
// its fields as GetNetworkInfo gives them: indexes 1 to 8, index 0 empty. A
// missing file is an empty list; false, with `error` saying why, when the
// file cannot be read. For a pass that looks up many networks at once.
bool ReadNetworkList(QList<QStringList>& entries, QString& error);

// The trimmed value of the first "KEY=value" line of <dat>\NET.<network>
// whose key matches (trimmed, any letter case). Empty when the number is
// below 1, the key is empty, the file is missing or no line matches; a file
// that cannot be read sets `flag` to -1.
QString GetNetEntry(qint16 network, const QString& key, qint16& flag);

// The same for a caller that must tell "no such network" from "cannot
// tell": true with the value (empty as above); false, with `error` naming
// the file and the system's reason, when NET.<network> is there but cannot
// be read (its rights, a folder in its place, an I/O error). Nothing is
// logged.
bool ReadNetEntry(qint16 network, const QString& key, QString& value, QString& error);

// Board path of <dat>\NETWORKS.LST, the list of networks.
QString networkListPath();

// The address lists the networks read: HANDLES.FID in the FidoNet folder,
// HANDLES.UIP in the main directory.
inline const QString kFidoHandlesFile = QStringLiteral("HANDLES.FID");
inline const QString kInternetHandlesFile = QStringLiteral("HANDLES.UIP");

// The auto-responder list of the main directory (one responder per line:
// keyword, reply file and, when there is one, the attached file); its
// editor and the address lists below find it under this name.
inline const QString kAutoResponderFile = QStringLiteral("AUTORESP.CFG");

// Rebuild the FidoNet address list HANDLES.FID in the folder named by NETDIR
// of NET.4 (nothing happens without NET.4 or that folder). One line
// "name,user,name,systemid,1" per active user; `user` (below 1 counts as 1)
// also gets the names of <main>\AUTORESP.CFG, and `aliases` ("name,user;...")
// adds names to the users they name. The previous list is kept as
// HANDLES.BAK; the new one replaces the old only once it is complete.
// Whether the new list was written; a failure is logged, a list not made
// for want of the network is not.
Written CreateHandlesFID(qint32 user, const QString& aliases);

// The same for the Internet address list <main>\HANDLES.UIP, lines
// "address,user,systemid,1" after a "system-daemon" line, an address being
// the name in lower case with blanks as dots. Without <dat>\NET.9 the list
// is deleted instead (and it is not written).
Written CreateHandlesUIP(qint32 user, const QString& aliases);

// Append one line to the board's log <dat>\BBS.LOG (the DOS nodes append to
// it too).
void BbsLog(const QString& text);
