#pragma once
// QPOLL<n>.BAT in the main directory: the example batch file with which the
// sysop exchanges a type-1 network's mail packets with the host over FTP.
// The server only writes it; the sysop runs and adapts it.
//
// Every value the sysop typed is written so that the command interpreter
// reads back exactly what was typed: its special characters (& | < > ^ " %)
// are escaped. The values that would change what ECHO does instead of being
// written (ON, OFF, a leading "/?") are refused. The file holds the FTP
// password, so it is readable by its owner only and nothing of it is logged.
//
// Nothing is lost, whatever stops a run: a packet waits in OUT\PACK until
// the archive that holds it (OUT\Z<host>, there only whole) was sent; a
// fetched file becomes the packet or update only once FTP said it came,
// and only then is it deleted on the host, in a session of its own; a
// packet RAVL could not import is never overwritten. The next run finishes
// what a stopped one began.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "server/core/BatchFile.h"
#include "shared/Written.h"

namespace net {

// The values taken from the settings form when the batch file is made.
struct PollBatchValues {
    QString mainDir;      // SysPaths main
    QString network;      // the network number
    QString netDir;       // as typed
    QString systemId;     // own node number, as typed
    QString serverId;     // host node number, as typed
    QString serverPhone;  // host address
    QString ftpUser;
    QString ftpPassword;
};

// A node number as a packet name: the trimmed text padded on the left with
// "0" to 10 characters (cut to its first 10), the first 7, ".", the last 3.
QString packetName(const QString& nodeNumber);

// Why values are refused; None when the file may be written. The folder
// check is left to the caller (writePollBatch).
enum class PollRefusal { None, Values };

PollRefusal checkPollValues(const PollBatchValues& v);

// The lines of the file (without line ends), at the moment given; nothing
// when the values are refused.
std::optional<jobs::BatchText> pollBatchLines(const PollBatchValues& v, const QDateTime& now);

// "QPOLL<n>": the folder in the main directory, the board's sysops' only,
// that holds the FTP script the batch writes when run (with the password)
// and what FTP says.
QString pollScriptFolderName(const QString& network);

// "QPOLL<n>.BAT" and its board path in the main directory.
QString pollBatchName(const QString& network);
QString pollBatchPath(const QString& mainDir, const QString& network);

// The messages of the Create FTP Batch button (title kPollTitle).
inline const QString kPollTitle = QStringLiteral("Ravelnode Information");
QString pollExistsQuestion(const QString& network);
QString pollCreatedMessage(const QString& network);
// Why values the batch cannot be made of are refused, after "The batch file
// could not be created.".
QString pollRefusalReason();

// Checks the values and the network directory, creates <netdir>\OUT when it
// is missing and the script's folder (pollScriptFolderName, the sysops'
// only, narrowed when it is there), and writes the file (CR LF, owner read
// and write only) through a temporary file. Not written: for values or a
// network directory it cannot use (pollRefusalReason), or when the folder or
// the file could not be made (the path and the reason, logged without any
// value).
Written writePollBatch(const PollBatchValues& v, const QDateTime& now);

}  // namespace net
