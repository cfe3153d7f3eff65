#pragma once
// A failure that comes back at every use of one file (a record written at
// every change of a node's state, a log that cannot be moved aside before
// each entry) is one failure: its error-log line is written the first time
// only, until the file works again.
#include <QString>

// ErrorLog, the first time for `key` only, until faultMended(`key`) says the
// file works again. `key` names the operation and the file ("write
// /board/ctl/CONTROL.DAT"). True when it wrote.
bool ErrorLogOnce(const QString& key, const QString& procedure, const QString& version, const QString& module,
                  const QString& description);
void faultMended(const QString& key);
// Whether any such failure stands (a cheap look before faultMended).
bool faultsTold();
