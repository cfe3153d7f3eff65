#pragma once
// What lies at a path, by the one rule every reader of a settings or data
// file goes by: a file is missing only when the system says there is no
// such file (or no such folder on its way). A path the system will not look
// at (a folder on the way that may not be entered, an I/O error) is not a
// missing file but an unreadable one, and so is a folder in a file's place:
// neither may be read as missing, empty or default.
#include <QString>

#include "platform/WholeFile.h"

namespace plat {

enum class PathKind { Missing, File, Folder, Other, Unknown };

struct PathState {
    PathKind kind = PathKind::Missing;
    // Why it is no file: the system's reason for Unknown ("Permission
    // denied"), "Is a directory" for a folder.
    QString reason;
    bool missing() const { return kind == PathKind::Missing; }
    bool file() const { return kind == PathKind::File; }
    // Neither missing nor a file that can be opened: a folder, a device or
    // socket, or a path the system refused to look at.
    bool unusable() const { return !missing() && !file(); }
};

// The state of a host path (a symbolic link followed; a link to nothing is
// Unknown, there but unreadable). An empty path is missing: the callers
// refuse a blank path before it gets here.
PathState pathState(const QString& hostPath);

// Which regular file a path names now, and its length: a file replaced by a
// rename is another file (device and inode), though its name stays. Not
// there (`there` false) when the path names no regular file.
struct FileId {
    bool there = false;
    quint64 dev = 0, ino = 0;
    qint64 size = 0;
    bool sameFile(const FileId& o) const { return there && o.there && dev == o.dev && ino == o.ino; }
};
FileId fileId(const QString& hostPath);

// "Cannot read <shown>: <reason>": a file that cannot be read, reported as
// every failed file operation is (plat::fileFault), naming the file as the
// caller shows it.
QString unreadableText(const QString& reason, const QString& shown);

// Why a folder that must be there already cannot be used, in the form of
// every file fault ("Cannot write C:\BBS\SCRIPTS: No such file or
// directory"): empty when `hostDir` is a folder; else the system's reason,
// whether nothing is there, a file stands in its place or the path cannot
// be looked at. `shown` names the folder (or the file wanted in it) as the
// sysop knows it.
QString folderFault(const QString& what, const QString& shown, const QString& hostDir);

// A failed whole-file read in that form ("Cannot read C:\DAT\NET.1:
// Permission denied"); empty when the file was read.
QString readFailure(const WholeFile& file, const QString& shown);

}  // namespace plat
