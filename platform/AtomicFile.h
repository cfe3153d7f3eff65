#pragma once
// Whole-file rewrites. The new content goes into a temporary file in the
// target's own folder, is flushed and synced, and is then renamed over the
// target in one step: a reader (ours or the board's) sees the old file or the
// new one, whole, never a half-written one, and a failure leaves the old
// file as it was.
//
// A replacement keeps the old file's owner, group and mode. An account that
// may write the file but may not give it back its owner (a member of the
// board's group replacing the owner's file) keeps its group and mode, and the
// file is then that account's; where the group or the mode cannot pass, the
// file is not replaced. A new file is made by the one creation rule of
// posix::fitNewFile: its folder's owner and group as far as the account may
// give them, the umask's mode, and the group's read and write bits in a
// group-writable folder.
//
// Who may change a file is one rule (mayChange): the running account may
// write it in place, as the system's access check says, and its owner has the
// write bit (a file whose owner has none is one the sysop made read-only;
// root may write anything, but not that). A rename would replace a file the
// account may not write all the same, when its folder is writable, so every
// replacement, rename or removal of ours, and every record written in place,
// asks mayChange first and is refused for such a file: it stays byte for
// byte, with its owner and mode. The marks the system keeps on a file
// (append-only, immutable: chattr) refuse every change of ours but an
// append, for root too; in a folder so marked no file is replaced, renamed
// or removed (mayReplace).
#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace plat {

struct AtomicWriteOptions {
    // The file holds a password: whatever the old mode, it is the sysops' only
    // (its owner's; the group's too where the group shares its folder), and
    // keeps its group. Else a target keeps its bits, a new file the usual ones.
    bool sysopsOnly = false;
    // A new target takes the permission bits of this host file instead (a
    // log's next generation, those of the one it was made from).
    std::optional<QString> modeOf;
    // The temporary file's host path, in the target's folder, for files whose
    // temporary name other programs know (an editor's "<stem>.TMP"). Unset: a
    // fresh unique name beside the target.
    std::optional<QString> tempPath;
    // Whether the new content is forced to the disk before the rename. A
    // file that matters only while this run lasts (a node's files for one
    // call) need not wait for the disk: after a crash nobody reads it.
    bool sync = true;
    // The file is one the programs make and no sysop keeps (a job's record,
    // a node's files for a call, a generated batch): a link in its place is
    // replaced itself, never followed, so nothing outside is written. Unset:
    // a sysop's own file, a link followed as below.
    bool ownName = false;
};

// The options of a file of the programs' own (ownName).
inline AtomicWriteOptions ownFile(bool sync = true) {
    AtomicWriteOptions o;
    o.ownName = true;
    o.sync = sync;
    return o;
}

// A temporary file of ours beside the host file `hostPath`:
// "<hostPath>.~zk32~<word>" (posix::kTemporaryMark). A job that must know its
// temporary's name (to take it back after a kill) names it so; no board file
// and no copy a sysop makes takes that form.
QString temporaryPath(const QString& hostPath, const QString& word);

// Whether the file name `name` (no folder) is a temporary of ours, and with
// `of`, one made beside the file named `of` (letter case ignored). A cleanup
// removes only such files.
bool isOwnTemporary(const QString& name, const QString& of = {});

// Whether the file name `name` is a replacement's fresh temporary of ours
// (posix::isReplacementTemporary): what a killed save leaves, and all a
// general cleanup of a folder may remove. A job's named files (its record,
// its kept and held files) are its own recovery's.
bool isReplacementTemporary(const QString& name);

// A running program's temporary is never taken from it: its maker holds it
// (writeFileAtomic does, from its making to its rename; a job whose files
// live under a lock of its own holds that too), and every removal of a
// temporary of ours, by any program and any cleanup, goes through
// removeTemporary, which takes that hold without waiting and leaves a held
// file alone. layout.TemporariesThroughTheHold finds a removal around it.
enum class TemporaryRemoval {
    Gone,      // removed, or never there
    Held,      // a running program holds it: left alone
    NotAFile,  // a folder or a link under such a name, no file of ours: left alone
    Failed,    // it could not go (the rule of removeFile, or the system)
};

// Removes the temporary of ours `hostPath` unless a running program holds
// it, by the rule of removeFile. True when it is gone (or was never there);
// false with `error` naming the file and why (for a held one "a running
// program holds it"), and `how` saying which answer it was.
bool removeTemporary(const QString& hostPath, QString& error, TemporaryRemoval* how = nullptr);

// The options of a file that holds a password (`on`), else the defaults.
inline AtomicWriteOptions sysopsOnly(bool on = true) {
    AtomicWriteOptions o;
    o.sysopsOnly = on;
    return o;
}

// Replaces (or creates) the host file `hostPath` with `bytes`. A symbolic
// link is followed, so the link stays and the file it names is replaced
// (a sysop's MAIN.CFG kept elsewhere); with ownName the link itself is
// replaced. Without ownName a link to nothing, a channel, a device or a
// folder at the name is refused, naming the file (nothing is made where the
// link leads). A temporary of a fixed name (tempPath) is made anew, never
// through what stands at its name.
// False with `error` filled when anything failed, the file may not be changed
// (mayChange) or its group and mode could not pass to the new file; the
// target is then unchanged and no temporary file is left behind (one the
// system would not let go, its folder having turned read-only meanwhile, is
// emptied and named in `error`).
bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options = {});

// False, with `error` naming the file, when the host file (a link followed)
// exists and the running account may not write it, its mode gives its
// owner no write bit, or the system marks it append-only or immutable; true
// otherwise, a missing file included. The rule for a change in place.
bool mayChange(const QString& hostPath, QString& error);

// mayChange for an append: a file the system marks append-only passes.
bool mayAppend(const QString& hostPath, QString& error);

// mayChange, and for a change through the file's folder (a rename over it,
// its removal) the folder too: not one the system marks append-only or
// immutable. Every replacement, rename and removal asks this one.
bool mayReplace(const QString& hostPath, QString& error);

// False, with `error` naming the folder, when the running account may not
// make, rename or remove files in the host folder `dir`.
bool mayCreateIn(const QString& dir, QString& error);

// Removes the host file when mayReplace allows it: a file we may not change
// is not ours to delete. True when it is gone or was never there; false with
// `error` naming the file and the reason.
bool removeFile(const QString& hostPath, QString& error);

// Removes the host folder `dir` by the same rule when it is empty; one that
// holds anything stays (true all the same), and so does anything but a
// folder at its name (a file or a link, never followed). False with `error`
// naming the folder in the board's form and the reason.
bool removeEmptyFolder(const QString& dir, QString& error);

// Renames the host file `from` to `to` when mayReplace allows it for both
// (the one leaves its folder, the other is replaced). False with `error`
// naming the refused file and why, or the system's reason; both are then as
// they were.
bool renameFile(const QString& from, const QString& to, QString& error);

// Opens `file` (its name set) with `mode` by the one open of the programs
// (posix::openFile: nothing waited on, only a plain file; a channel, device
// or folder at the name refused at once); a file the open creates belongs
// to the board: it takes its folder's owner and group, the umask's mode, and
// is group-readable and -writable in a group-writable folder
// (posix::fitNewFile). False with the system's reason in `why` when it
// could not be opened.
bool openFile(QFile& file, QIODevice::OpenMode mode, QString* why = nullptr);

// Makes the host folder `dir` (and, with `parents`, the missing folders above
// it) by the creation rule (posix::makeFolder). True when it is there.
bool makeFolder(const QString& dir, bool parents = true);
// The host folder `dir` made (or found) as the board's sysops' only
// (posix::makeSysopsFolder): for the files that hold a password.
bool makeSysopsFolder(const QString& dir);

// Copies the host file `from` to `to`, a file the copy makes (by the rule of
// openFile; one that is there already is left alone, with errno EEXIST). A
// copy that fails leaves nothing at `to`. False with `error` set.
bool copyToNewFile(const QString& from, const QString& to, QString& error);

// A copy the programs make in a folder where a user keeps files of his own
// (a sender's attachments, whose copies take plain DOS names) is made with a
// second name of ours beside it, "<name>.~zk32~OWN", one file under both,
// for as long as the job that made it may take it back. Only a file still
// one with its mark is the job's to remove: a user's file of the name never
// is, whatever a record says.
QString ownCopyMark(const QString& hostPath);

// Copies the host file `from` to the new file `to` (never over one there:
// false with errno EEXIST) and its mark; a copy that fails leaves neither.
bool copyToOwnCopy(const QString& from, const QString& to, QString& error);

// Takes the copy back: `to` goes when it is the file its mark names, and
// the mark goes. A file at `to` that is not (`stayed` set) stays as it is.
// False with `error` when a removal failed.
bool removeOwnCopy(const QString& to, QString& error, bool* stayed = nullptr);

// The job keeps its copy for good: only the mark goes.
bool releaseOwnCopy(const QString& to, QString& error);

// Appends `bytes` to the host file `hostPath` in one write, in append mode
// so that a file the system lets only grow still grows (the file made by the
// rule of openFile when `create`); judged first by mayAppend; the write, the
// flush to the disk (with `sync`) and the close each checked. A failed append
// cuts the file back to where it was (but for one that may only grow). False
// with `error` naming the file and the system's reason. Every append of the
// programs goes through here.
bool appendToFile(const QString& hostPath, const QByteArray& bytes, QString& error, bool create = true,
                  bool sync = false);

// appendToFile for a file of the programs' own that grows from run to run
// and no sysop keeps (a node's queue of notices, the network spool the
// sends begin): only the plain file of one name there is added to; a link
// (whatever it leads to), a file with a second name elsewhere or a channel
// at the name goes as itself and the file is made anew
// (posix::openOwnFile), so nothing outside is written and nothing waits.
bool appendToOwnFile(const QString& hostPath, const QByteArray& bytes, QString& error);

// The same for a descriptor: open(2) with `flags` (O_CLOEXEC added); a
// `mode` that gives the group and others nothing makes an owner-only file.
int openFile(const QString& hostPath, int flags, int mode = 0666);

}  // namespace plat
