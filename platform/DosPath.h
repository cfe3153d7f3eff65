#pragma once
// Board paths as the data files and batch files write them ("C:\BBS\MAIN.CFG",
// "..\TXT", "/srv/bbs/dat") turned into host paths.
//
// - "\" and "/" both separate components.
// - A drive letter maps to a host folder through the environment variable
//   ZELK_DRIVE_<letter> (ZELK_DRIVE_C=/srv/bbs). An unmapped drive is an
//   error: nothing is ever read or written somewhere else instead.
// - A path starting with a separator is a host absolute path; any other path
//   is relative to the current directory.
// - Each existing component is found whatever its letter case, as DOS does;
//   components that do not exist yet keep the spelling given, so a new file
//   is created with the name as written.
#include <QString>
#include <QStringList>

namespace plat {

struct ResolvedPath {
    QString host;   // host path; empty when the path could not be mapped
    QString error;  // why it could not be mapped
    bool ok() const { return error.isEmpty(); }
};

ResolvedPath resolveDosPath(const QString& dosPath);

// resolveDosPath for callers that report in text: false with error
// "Path not found: <why>" when dosPath cannot be mapped.
bool hostOf(const QString& dosPath, QString& host, QString& error);

// Host path for dosPath, or an empty string when it cannot be mapped.
QString hostPath(const QString& dosPath);

// Host paths of several names in one host folder, each found whatever its
// letter case as hostPath finds the last component, with one listing of
// the folder at most.
QStringList hostPathsIn(const QString& hostDir, const QStringList& names);

// Host folder of a drive letter from ZELK_DRIVE_<letter>, or empty.
QString driveRoot(QChar letter);

// The drive letters that are mapped, upper case, in alphabetical order.
QString mappedDrives();

// Join a directory and a name with one backslash, as the board's names are
// made (no check for a trailing separator in the directory).
QString dosJoin(const QString& dir, const QString& name);

// A host path written the way the board's files name their folders: below
// a mapped drive's folder as that drive ("/srv/bbs/DATA" with
// ZELK_DRIVE_C=/srv/bbs is "C:\DATA", the folder itself "C:\"), the
// deepest mapping winning; any other path as it is.
QString boardPath(const QString& host);

}  // namespace plat
