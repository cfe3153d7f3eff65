#pragma once
// How every failed file operation is told, in the error log and in a box: the
// operation, the file and the system's reason, in one line,
//     "Cannot write C:\DAT\USERFILE.DAT: Permission denied"
// so that the sysop knows which file to mend and what is wrong with it. A
// reason alone ("Permission denied") or a file alone is never a report.
#include <QString>

namespace plat {

// "<what> <file>: <reason>". `what` is the operation ("Cannot write"), `file`
// the file's name as the sysop knows it (its board path where it has one),
// `reason` the system's reason (systemReason, QFile::errorString, or the
// rule of who may change a file).
QString fileFault(const QString& what, const QString& file, const QString& reason);

// The system's text for the error number `error` ("Permission denied"); a
// channel or device where a file was to be, and a link where none is
// followed, said as such.
QString systemReason(int error);

// The host path of the file open as `fd`, for a report about a file known
// only by its descriptor ("descriptor <fd>" when the system does not say).
QString descriptorFile(int fd);

}  // namespace plat
