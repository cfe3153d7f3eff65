#pragma once
// A failure that comes back at every use of one file (a record written at
// every change of a node's state, a log that cannot be moved aside before
// each entry, a file a timer reads at every tick, a line written at every
// call) is one failure: its error-log line is written the first time only,
// until the file works again.
//
// The one rule for every such place is tellOnce: the outcome of each try
// goes through it, a failure told under the operation's key, a success
// mending it, so that the same failure is said again when it comes back
// after it was mended.
#include <QString>

// ErrorLog, the first time for `key` only, until faultMended(`key`) says the
// file works again. `key` names the operation and the file ("write
// /board/ctl/CONTROL.DAT"). True when it wrote.
bool ErrorLogOnce(const QString& key, const QString& procedure, const QString& version, const QString& module,
                  const QString& description);
void faultMended(const QString& key);
// Whether any such failure stands (a cheap look before faultMended).
bool faultsTold();
// Whether the failure under `key` has been told and not mended since.
bool faultStands(const QString& key);

// The key of an operation on one file: the operation ("read", "write",
// "remove") and the file's host path (the board path as given when it maps
// to none), so that one file reached by two board paths is one failure.
QString faultKey(const QString& operation, const QString& file);

// The outcome of one try of an operation that is tried again and again:
// `ok` mends `key`; a failure is told once under `key` (ErrorLogOnce with
// the running program's version). Returns whether this call wrote a line,
// so that a caller's other reports of the same failure (the debug pane, the
// event log) follow the error log's rule.
bool tellOnce(bool ok, const QString& key, const QString& procedure, const QString& module,
              const QString& description);
// tellOnce under faultKey(`operation`, `file`), the key made only when there
// is something to tell or to mend (the look costs a walk of the path).
bool tellFileOnce(bool ok, const QString& operation, const QString& file, const QString& procedure,
                  const QString& module, const QString& description);
