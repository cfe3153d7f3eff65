#pragma once
// Searches of a board folder for the files a wildcard names ("SPOOL?.NET",
// "BBSLIST.???", "*.PK?"), for every job and editor whose "no such file"
// means nothing to do. A folder that is not there holds no file; one that is there
// but may not be listed (its rights, a folder on the way that may not be
// entered, a file in its place, an I/O error) is an error of the job that
// searches it, never an empty folder.
#include <QString>
#include <QStringList>

#include <functional>

#include "shared/ReadableFiles.h"

// Whether the board folder `dosDir` is there and may be listed: Missing when
// the system says there is no such folder, Unreadable (with `error` naming
// the folder and the reason, "Cannot read C:\DAT: Permission denied") when
// it is there but cannot be listed or is no folder.
BoardFile boardFolderState(const QString& dosDir, QString& error);

// The host paths of the files matching the last component of `dosPattern`
// (plat::dosFind), none when its folder is missing. False, with `error`
// from boardFolderState, when the folder cannot be listed.
bool findFiles(const QString& dosPattern, QStringList& found, QString& error);

// Removes every file matching the last component of `dosPattern` that
// `ours` takes for one of ours (by its name, no folder; unset: every one),
// each through plat::removeFile; none when its folder is missing. False,
// with `error`, when the folder cannot be listed or at the first file that
// cannot go. A program removes only what it can tell it made: a wildcard
// that a sysop's file may match as well is narrowed by `ours`.
bool removeMatching(const QString& dosPattern, QString& error,
                    const std::function<bool(const QString& name)>& ours = {});

// Removes the fresh temporaries of ours (plat::isReplacementTemporary:
// "<name>.~zk32~<six letters or digits>") that a killed save left in the
// board folder `dosDir`: nothing else, whatever its name, so the sysop's
// copies ("ZELK32.CFG.bak", "VOTE2.DAT.~zk32~old") stay, and a job's named
// files (VOTE.CFG.~zk32~JOB, EMAIL.~zk32~PKB) are left to that job's own
// recovery. Each goes through plat::removeTemporary: one that a running
// program holds (a save of Ferro's, Mopper's day under way) stays. A
// missing folder holds none; one that cannot be listed, or a temporary that
// cannot go, is an error (false, with `error` naming the first), the others
// still removed. With `of` given, only the temporaries of that file of the
// folder ("Z32DATA.DAT": "Z32DATA.DAT.~zk32~<six>"), whatever its case.
bool removeOwnTemporaries(const QString& dosDir, QString& error, const QString& of = QString());

// Whether a file is there, for a job to which a missing file means nothing
// to do: `there` is true for a file, false for a missing one. False, with
// `error` naming the file and the reason, when something is there that
// cannot be looked at or is no file: never taken for missing. fileThere
// takes a board path (boardFileState), hostFileThere a host path, shown
// as it is.
bool fileThere(const QString& dosPath, bool& there, QString& error);
bool hostFileThere(const QString& hostPath, bool& there, QString& error);

// The folder part of a board path: what is left of it before its last "\"
// or "/" ("C:\DAT\SPOOL?.NET" -> "C:\DAT", "\X" -> "\", "C:X" -> "C:",
// "X" -> ".").
QString folderOf(const QString& dosPath);
