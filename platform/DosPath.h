#pragma once
// Board paths as the data files and batch files write them ("C:\BBS\MAIN.CFG",
// "..\TXT", "/srv/bbs/dat") turned into host paths.
//
// - "\" and "/" both separate components.
// - A drive letter maps to a host folder through the environment variable
//   ZELK_DRIVE_<letter> (ZELK_DRIVE_C=/srv/bbs). An unmapped drive is an
//   error: nothing is ever read or written somewhere else instead.
// - A path starting with "/" is a host absolute path ("/srv/bbs/dat"). One
//   starting with "\" and no drive letter is the root of the current
//   folder's drive, as DOS reads it: the drive whose folder holds the
//   current folder; an error when the current folder lies on no mapped
//   drive. Any other path is relative to the current folder, an error when
//   that folder cannot be read (it was removed).
// - A directory that was blank where a name was to be put behind it is an
//   error (blankDirectory), never the root of anything.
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

// How a board path that names no place on this host is reported, the way
// every failed file operation is (plat::fileFault): "<what> <file>: <why>",
// naming the file as the sysop wrote it (for a path made from a blank
// directory, the file that was wanted) and why it cannot be mapped:
//     "Cannot read D:\DAT\NET.1: drive D: is not mapped (set ZELK_DRIVE_D)"
//     "Cannot write USERFILE.DAT: the dat directory of SYSPATHS.CFG is blank"
// Empty when the path can be mapped.
QString pathFault(const QString& what, const QString& dosPath);

// resolveDosPath for callers that report in text: false with error
// pathFault("Cannot find", dosPath) when dosPath cannot be mapped.
bool hostOf(const QString& dosPath, QString& host, QString& error);

// Host path for dosPath, or an empty string when it cannot be mapped.
QString hostPath(const QString& dosPath);

// Host paths of several names in one host folder, each found whatever its
// letter case as hostPath finds the last component, with one listing of
// the folder at most.
QStringList hostPathsIn(const QString& hostDir, const QStringList& names);

// Host paths of names this system makes itself in one host folder (a job's
// record, a mark, a temporary of ours), which it only ever writes in the one
// spelling given: each is taken as it is written, so looking for one that
// is not there costs no listing of the folder, however many files it holds.
// A name a sysop or the DOS board may have written goes through hostPathsIn.
QStringList ownPathsIn(const QString& hostDir, const QStringList& names);

// Host folder of a drive letter from ZELK_DRIVE_<letter>, or empty when it
// is not mapped (unset, or set to something that is no folder), and why
// not (posix::driveFault; empty when it is mapped).
QString driveRoot(QChar letter);
QString driveFault(QChar letter);

// What a directory that is blank stands for in the paths made from it:
// no file can have this name, and resolveDosPath refuses it, and every
// path made by putting a name behind it, with "<what> is blank". `what`
// names the directory without a separator ("the dat directory of
// SYSPATHS.CFG").
QString blankDirectory(const QString& what);
// Whether a path was made from a blank directory.
bool isFromBlankDirectory(const QString& path);
// A path as a message shows it: one made from a blank directory as the
// reason ("the dat directory of SYSPATHS.CFG is blank").
QString shownPath(const QString& path);

// A text with every path made from a blank directory in it written as the
// reason, for the logs, which drop the mark: the name of a blank entry is
// never shown joined with a file name.
QString shownText(const QString& text);

// Whether a folder value is blank: nothing but blanks, tabs, zero bytes and
// other control characters (posix::isBlankValue). The one test of blank of
// every reader of a folder value; no path is made from one.
bool isBlankFolder(const QString& value);

// The drive letters that are mapped, upper case, in alphabetical order.
QString mappedDrives();

// Join a directory and a name with one backslash, as the board's names are
// made (no check for a trailing separator in the directory); a blank
// directory (isBlankFolder) gives a path every reader refuses.
QString dosJoin(const QString& dir, const QString& name);

// A host path written the way the board's files name their folders: below
// a mapped drive's folder as that drive ("/srv/bbs/DATA" with
// ZELK_DRIVE_C=/srv/bbs is "C:\DATA", the folder itself "C:\"), the
// deepest mapping winning; any other path as it is.
QString boardPath(const QString& host);

}  // namespace plat
