#pragma once
// The server's event log ZELK32.LOG in the main directory: a header of four
// lines, then one line per entry, "Ddd yyyy-mm-dd hh:nn:ss  " and the text.
// When the log has grown beyond ServerConfig.maxlogsize bytes (0: never) it
// is renamed to ZELK32.OLD before the next entry, which starts a new log.
#include <QString>

void Zelk32Log(const QString& text);

// The four header lines of a new log, each with CR LF.
QString zelk32LogHeader();
// One entry line as written, without the line end.
QString zelk32LogLine(const QString& text);
