#pragma once
// The server's event log ZELK32.LOG in the main directory: a header of four
// lines, then one line per entry, "Ddd yyyy-mm-dd hh:nn:ss  " and the text.
// When the log has grown beyond ServerConfig.maxlogsize bytes (0: never) it
// is renamed to ZELK32.OLD before the next entry, which starts a new log.
#include <QDateTime>
#include <QString>

#include "platform/Process.h"

void Zelk32Log(const QString& text);
// The same entry dated `at`: a day's line written only after that day (a day
// closed by a later start) goes under its own date.
void Zelk32Log(const QString& text, const QDateTime& at);

// The four header lines of a new log, each with CR LF.
QString zelk32LogHeader();
// One entry line as written, without the line end.
QString zelk32LogLine(const QString& text);
QString zelk32LogLine(const QString& text, const QDateTime& at);

// A batch the server starts in a window nobody reads (the timed jobs', the
// sysop's event batch, the tools'): what our command interpreter refuses in
// it would be gone with the window. The interpreter adds its reports to the
// file named in ZELK_REFUSED_LOG; the server names a file beside the batch
// ("<batch name>.RFS") and, when the batch has ended, moves each report into
// the event log and deletes the file.
// Starts `o` (the batch `batchHost`, given by its host path) with its
// refusals watched as above.
plat::StartedProcess startBatchWatchingRefusals(plat::StartOptions o, const QString& batchHost);
