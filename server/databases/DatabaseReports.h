#pragma once
// The sysop's reports on the database configuration, each started from the
// Tools menu: duplicate file names, gated databases, message activity, the
// path diagnostics and the file listing BBSFILES.TXT.
//
// Each report reads its inputs once (the configuration records into memory,
// one listing per folder) and builds its text in memory; the text window
// shows it under "ZELK - " and the report's name. A failure while a report
// is built is written to the error log under the report's name and no report
// is shown.
#include <QString>

namespace dbrun {
class Progress;
}

namespace reports {

// The texts alone, built from the board's files as they are now; false with
// `error` when a file could not be read. `progress` (may be null) is stepped
// once per record of the configuration scanned.
bool duplicatesText(QString& text, QString& error, dbrun::Progress* progress = nullptr);
bool gatedText(QString& text, QString& error, dbrun::Progress* progress = nullptr);
bool activityText(QString& text, QString& error, dbrun::Progress* progress = nullptr);
bool diagnosticsText(QString& text, QString& error);
bool fileListText(bool requestableOnly, QString& text, QString& error, dbrun::Progress* progress = nullptr);

// The size of an offered file as the listing shows it: "0 bytes", "1024
// bytes", "1KB", "1024KB", "1GB".
QString sizeText(qint64 length);

}  // namespace reports

// The Tools menu's procedures: each runs what must run first (the sort, for
// the activity report the link compilation too), shows the progress window
// while it scans and then the text window.
void CheckDbDupes();
void CheckGatedDatabases();
void CheckMessageActivity();
void RunDiagnostics();

// Board path of the file listing, <main>\BBSFILES.TXT.
QString fileListPath();

// Writes <main>\BBSFILES.TXT whole (a copy beside it renamed over it), after
// the sort. False with `error` when it could not be built or written; the
// failure is logged under "CreateFileList" and an earlier listing stays as it
// was.
bool CreateFileList(bool requestableOnly, QString& error);
