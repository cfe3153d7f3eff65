#pragma once
// Whether a board file may be written now, for a job that is about to: a
// file the rule of who may change a file refuses (its mode, the account, a
// mark of the system) is told as that, with its name and the reason, never
// as a file "in use by another program".
#include <QString>

enum class FileHold { Free, Refused, InUse };

// Refused: `refused` names the file and why (plat::mayChange); InUse:
// another program holds it (IsFileLocked).
FileHold fileHold(const QString& path, QString& refused);
