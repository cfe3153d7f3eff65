#pragma once
// The one whole-file replacement, in plain POSIX: the new content goes into a
// temporary file in the target's own folder, takes the old file's owner,
// group and mode, is synced when asked, and is renamed over the target in one
// step, so a reader sees the old file or the new one, whole. The Qt side's
// plat::writeFileAtomic adds its messages around it; the window registry uses
// it directly.
//
// Who may change a file is one rule, here: the running account must be able
// to write the file in place (as the system's access check says, with the
// effective ids), and the file's owner must have its write bit (a file whose
// owner has none is one the sysop made read-only; root is refused it too).
// A rename would replace a file the account may not write all the same, when
// its folder is writable: the check comes first. Above both stand the marks
// the system itself keeps on a file (chattr): an append-only file may only
// grow, an immutable one not change at all, whoever asks, root too. Neither
// is replaced, renamed, cut or removed; an append-only file is still
// appended to (which asks no such rule). In an append-only or immutable
// folder no file may be renamed over or removed (mayReplace).
#include <cerrno>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat::posix {

// Why a file may not be changed.
enum class Refusal {
    None,              // it may (a missing file too: whether it can be made is the folder's matter)
    ReadOnly,          // its owner may read it but has no write bit
    OwnerNoRights,     // its owner has neither a read nor a write bit (mode 000): not "read-only"
    NoAccess,          // the running account may not write it
    AppendOnly,        // the system lets it only grow
    Immutable,         // the system lets nothing change it
    FolderAppendOnly,  // its folder takes new files only: none is renamed over or removed there
    FolderImmutable,   // its folder may not change at all
};

// The marks the system keeps on a file or folder (a link followed). A file
// system that keeps none has none.
struct SystemMarks {
    bool appendOnly = false;
    bool immutable = false;
    bool any() const { return appendOnly || immutable; }
};
SystemMarks systemMarks(const std::string& path);

// The rule above for `path` (a link followed), for a change in place. With
// a refusal, `error` holds the system's error number.
Refusal mayChange(const std::string& path, int& error);

// The same for an append: a file the system lets only grow may still be
// appended to; every other refusal stands.
Refusal mayAppend(const std::string& path, int& error);

// The same for a change that goes through the folder: a rename over `path`
// (a replacement) or its removal. Its folder is judged too.
Refusal mayReplace(const std::string& path, int& error);

// Gives the new file open as `fd`, which is to replace the existing file
// `like`, that file's owner, group and permission bits (sysopsOnly: the
// group kept and sysopsMode's bits, whatever the old ones). An account that
// may not give the owner back (a
// member of the file's group replacing the owner's file) keeps the group and
// the mode, and the file is then its own (without a set-user-id bit, which
// was the old owner's). Nothing to do when `like` does not exist but the
// owner-only mode of a sysops' file. False with errno set when the group or
// the mode cannot be kept (the group is not one of ours), or the owner's
// change failed for another reason than the account's lack of right.
bool takeOwnerAndMode(int fd, const std::string& like, bool sysopsOnly = false);

// A file that holds a password or a board's secrets is the sysops' only: its
// owner's, and its group's too where its folder is group-writable and of the
// file's group `group` (a board its sysops share through a group), never
// anyone else's. The permission bits such a file `path` gets: 0660 or 0600.
mode_t sysopsMode(const std::string& path, gid_t group);

// How a new file's permission bits came about.
enum class NewMode {
    Usual,      // the running account's umask's: the folder's group may read and write it
    SysopsOnly,  // it holds a password: the sysops' only (sysopsMode), and stays so
    Given,      // taken over from the file it was made from: kept as they are
};

// Files belong to the board, not to whoever ran the program that made them:
// a file this system creates takes the owner and group of the folder it is
// created in, as far as the running account may give them (root gives both;
// an account of the folder's group gives the group), so that the board's own
// account can change it on the next run. A file of the usual mode made in a
// group-writable folder, whose group is that folder's, is readable and
// writable by the group too (a folder searchable as well), so that the next
// member of the group can change it. A sysops' file gets sysopsMode's bits. `fd` is the new file, `path` its name (its folder is the one looked at).
// False, errno set, when a change of owner, group or mode failed for another
// reason than the account's lack of right (EPERM): a replacement then fails.
bool fitNewFile(int fd, const std::string& path, NewMode mode = NewMode::Usual);

// mkdir(2) by the same rule: a new folder takes its parent's owner and group
// as far as the account may give them, the umask's mode, and the group's
// read, write and search bits in a group-writable parent (a set-group-id
// parent passes its bit on, as the system does). With `parents`, missing
// folders above it are made the same way. True when the folder is there;
// false (errno set) when it could not be made or its mode could not be set
// (the folder just made is then removed).
bool makeFolder(const std::string& path, bool parents = true);

// A folder of the board's sysops only, for files that hold a password: made
// by makeFolder's rule when it is missing, then (made now or found) given
// the sysops' mode, nothing for others and the group's bits only in a
// group-writable parent of its group (sysopsMode, with the search bits). A
// link or a file at the name is refused (ENOTDIR), so is a folder whose mode
// cannot be set. True when the folder is there with that mode.
bool makeSysopsFolder(const std::string& path);

// A folder of the account's alone (mode 0700, no group's bits whatever its
// parent), for the folders the programs fall back to: `path` itself, or with
// `fresh` a new one made from the pattern `path` ending in "XXXXXX" (the
// name made is written back into it). True when made; false with errno set
// (EEXIST when `path` is there already).
bool makePrivateFolder(std::string& path, bool fresh = false);

// The permission bits a new file gets from the running account's umask.
mode_t usualMode();

// Removes a temporary file of ours that is not wanted any more; where the
// system does not let it go (its folder turned read-only meanwhile), it is
// at least emptied. False when it is still there.
bool discardTemporary(const std::string& path);

// Whether the running account may make, rename and remove files in the
// folder `dir` (the system's access check with the effective ids; an
// append-only or immutable folder refuses it). With false, `error` holds the
// system's error number.
bool mayCreateIn(const std::string& dir, int& error);

// What an open of ours says of a name that holds no plain file, nor a
// folder (EISDIR): a channel, a socket or a device. plat::systemReason
// tells it so.
inline constexpr int kNotAPlainFile = ESPIPE;

// The one open of the programs' files, for writing and for reading alike:
// open(2) without waiting (O_NONBLOCK, O_NOCTTY), then the file looked at,
// and only a plain file goes on (the descriptor then waits as usual unless
// `flags` hold O_NONBLOCK). A channel, a socket or a device is refused at
// once (kNotAPlainFile), a folder with EISDIR: nothing hangs on a channel
// someone put at the name. A link is followed (a sysop's file kept
// elsewhere; O_NOFOLLOW in `flags` refuses one with ELOOP), but nothing is
// made where a link to nothing leads (ELOOP). A file it creates (flags with
// O_CREAT) is given the rule above: the usual mode, or the sysops'
// (sysopsMode) when `mode` gives the group and others nothing. An existing
// file is opened as it is.
int openFile(const std::string& path, int flags, mode_t mode = 0666);

// The system's empty device (DOS's NUL), for the command interpreter: the
// one device the programs write to. -1 with errno set.
int openNullDevice(int flags);

// A window's key channel, opened to write to without waiting: -1 (ENXIO)
// when nobody reads it, EINVAL for anything but a channel at the name (a
// link there is not followed).
int openChannelForWriting(const std::string& path);

// Writes all `len` bytes to `fd`, again after an interrupted or short write;
// false with errno set (EIO where the system wrote nothing) when it could not.
bool writeFull(int fd, const char* buf, size_t len);

// Appends all of `bytes` to `path` (a file the append makes, when `create`,
// by the creation rule). The write is checked whole, and so are the flush to
// the disk (with `sync`) and the close: a log that lacks the end of its line
// is a failure, never a success. A write that fails cuts the file back to
// the length it had before, so no part of the bytes stays behind. False with
// errno set. With `own` the file is one of the programs' own that grows
// from run to run (openOwnFile): only the plain file of one name there is
// added to; anything else at the name goes as itself and the file is made
// anew.
bool appendWhole(const std::string& path, std::string_view bytes, bool create = true, bool sync = false,
                 bool own = false);

// mkfifo(2) by the same rule, the channel then opened for reading and
// writing; -1 with errno set when either failed (nothing is left then).
int makeChannel(const std::string& path);

// Removes `path` when the rule of who may change a file allows it (a file
// we may not change is not ours to delete either; mayReplace). True when it is gone or
// was never there; false with the system's error number in `error` and, for
// a refusal, `refusal` set.
bool removeFile(const std::string& path, int& error, Refusal* refusal = nullptr);

// Removes the empty folder `path` when the rule allows it. False with the
// system's error number (ENOTEMPTY for a folder that holds something, ENOENT
// for none) and, for a refusal, `refusal` set.
bool removeEmptyFolder(const std::string& path, int& error, Refusal* refusal = nullptr);

// Renames `from` to `to` when the same rule allows it for both: `from` leaves
// its folder and whatever is at `to` is replaced (mayReplace of each, `from`
// first). True when renamed; false with the system's error number in
// `error` and, for a refusal, `refusal` set, both files as they were.
bool renameFile(const std::string& from, const std::string& to, int& error, Refusal* refusal = nullptr);

// Every temporary file the programs make beside a file carries this mark
// after the file's own name: "<name>.~zk32~<six letters or digits>" for a
// replacement's fresh one, "<name>.~zk32~<word>" for one a job names in its
// record. No board file and no name a sysop gives a copy (BBS.LOG.261214,
// VOTE.CFG.bak, VOTE.TMP) takes it, so a cleanup that goes by this mark
// removes only what a run of ours left.
inline constexpr std::string_view kTemporaryMark = ".~zk32~";

// `target` with the mark and `word` after it.
std::string temporaryName(const std::string& target, std::string_view word);

// Whether the file name `name` (no folder) is one of our temporaries: a name
// of one or more characters, the mark, then a word of letters and digits.
// With `of`, only one made beside the file named `of` (letter case as DOS
// has it: ignored).
bool isOwnTemporary(std::string_view name, std::string_view of = {});

// Whether `name` is a replacement's fresh temporary (isOwnTemporary with a
// word of six letters or digits, as replaceFile makes them). Such a file is
// of no use once its save is over; one a job names in its record (a shorter
// word: JOB, KEP, HOLD, PKD, ...) is that job's to finish or take back, and
// no general cleanup touches it.
bool isReplacementTemporary(std::string_view name);

// A running program's temporary is never taken from it. Its maker holds it
// (an exclusive flock on the file itself, which the system drops when the
// maker ends, however it ends) from the moment it is made until it is
// renamed over its target or discarded; every removal of a temporary of
// ours, by any program, goes through removeTemporary, which takes that
// lock without waiting and leaves a held file alone. A job whose files
// live under a lock of its own (a base's lock) holds that lock as well.
//
// Makes the temporary `path` for writing and holds it; a fresh one's
// "XXXXXX" is filled in. With `fresh` false it is a name a job knows: what
// stands there goes first (a killed run's file once no running program
// holds it; a link as itself, never what it leads to), and the file is made
// exclusively by this open, never through a link; a folder there is refused
// (EISDIR). The hold is taken on the file that is still under the
// name, so a cleanup that removed it meanwhile is never written into.
// The descriptor, or -1 with errno set.
int makeHeldTemporary(std::string& path, bool fresh);

// How the making of a known name (makeHeldTemporary, makeOwnFile) waits
// for the hold a running maker has on the file that stands there: in one
// blocking call, unless the layer of the programs' lock waits sets its own
// (on a window's thread in steps of its events, saying what it waits for).
// The wait gets the file's descriptor and name, and is true once it holds
// the file.
using HeldFileWait = bool (*)(int fd, const std::string& path);
void setHeldFileWait(HeldFileWait wait);

// A file of a fixed name the programs own and write whole from nothing (a
// base's append mark): what stands at the name goes first as for a known
// temporary above (a link as itself), and the file is made exclusively by
// this open, by the creation rule (fitNewFile). The descriptor for writing,
// or -1 with errno set (EISDIR for a folder there).
int makeOwnFile(const std::string& path, mode_t mode = 0666);

// A record of a fixed name the programs own that is a link whose text is
// the record (a pack's record, whose few words fit in the link itself, so
// that it costs no file's content to write, sync and free). The link leads
// nowhere and is never followed: it is read as a text (readOwnLink). What
// stands at the name goes first as for makeOwnFile; a folder there is
// refused (EISDIR). False with errno set, also where the file system makes
// no links.
bool makeOwnLink(const std::string& path, const std::string& text);
// The text of the link `path` itself. False with errno set (EINVAL when it
// is no link).
bool readOwnLink(const std::string& path, std::string& text);

// A file of a fixed name the programs own and add to from run to run (a
// base's late messages saved beside it): the plain file there, of that one
// name, is opened for writing as it is, once the rule of who may change a
// file lets it (mayChange); anything else at the name (a link, as itself,
// whatever it leads to; a file that has another name elsewhere too; a
// channel) goes first and the file is made anew as by makeOwnFile. So what
// the file holds is only ever what the programs put there. The descriptor
// for writing, or -1 with errno set (EISDIR for a folder there).
int openOwnFile(const std::string& path, mode_t mode = 0666);

// A file of ours made without a name yet, in the folder of `path` (the name
// it is to take), by the creation rule: a job that must prove a file its own
// (a pack's new files) notes it in its record before it has a name, then
// names it (nameUnnamedFile), so no file of the job stands at its name
// unnoted, whenever the job is cut short; one cut short before the naming
// leaves nothing. Where the file system cannot make such a file, it is made
// under a fresh temporary name of ours, held while this program lives (the
// temporaries of `path` a run cut short left, that no program holds, go
// first), and named by a move that never goes over what stands at `path`.
// The descriptor for reading and writing, or -1 with errno set.
int makeUnnamedFile(const std::string& path, mode_t mode = 0666);

// Gives the file of makeUnnamedFile its name `path`, never over what stands
// there (false, errno EEXIST) nor through a link. False with errno set.
bool nameUnnamedFile(int fd, const std::string& path);

// Closes a file of makeUnnamedFile that is not to be named: one made under
// a temporary name of ours goes with it (while that name is still the
// file), so a job that did not need it leaves nothing behind.
void discardUnnamedFile(int fd);

// Moves what stands at `from` (a file, a link as itself, a channel) to the
// name `to` where nothing stands, never over anything: a name of ours found
// holding what is none of ours is so set aside, nothing of it lost. Where
// `to` is taken, a digit is put after it (1 to 9) and the name it got is
// written back into `to`. A link is never followed nor judged by what it
// leads to; anything else asks mayReplace. False with the system's error
// number (and, for a refusal, `refusal`).
bool setAsideName(const std::string& from, std::string& to, int& error, Refusal* refusal = nullptr);

// Removes the link `path` itself (never what it leads to), where the
// folder's marks allow it. False with the system's error number (EINVAL when
// `path` is no link).
bool removeLinkAt(const std::string& path, int& error);

// What came of a removal of a temporary of ours.
enum class TemporaryRemoval {
    Gone,      // removed, or never there
    Held,      // a running program holds it: left alone
    NotAFile,  // no file of ours (a folder or a link with such a name): left alone
    Failed,    // it stays: `error` (and `refusal`) say why
};

// Removes the temporary `path` unless a running program holds it (the
// rule above), by the rule of who may change a file (removeFile).
TemporaryRemoval removeTemporary(const std::string& path, int& error, Refusal* refusal = nullptr);

struct ReplaceOptions {
    bool sysopsOnly = false;  // the new file is the sysops' only (sysopsMode), whatever the old one's mode
    std::string modeOf;      // a new target takes this file's permission bits (a log's next generation)
    bool sync = true;        // the new content reaches the disk before the rename
    std::string tempPath;    // the temporary file's name, when other programs know it; empty: a fresh unique one
};

// The step a failed replacement stopped at.
enum class ReplaceStep { None, Refused, Create, Write, Owner, Rename };

// Replaces `target` with `bytes`. A link at `target` is replaced itself:
// what it leads to is neither judged, written nor copied (a caller that
// means a sysop's file kept elsewhere resolves the link first). An existing
// target's owner, group and
// permission bits pass to the new file as takeOwnerAndMode lets them; a new
// file gets the usual mode (or modeOf's, or sysopsMode's) and takes its owner
// and group from its folder (fitNewFile). The temporary file is its owner's
// only until its content is written. A target that mayReplace refuses (the file or its folder) is not
// touched (step Refused, and `refusal` says why). On failure: false, the
// system's error number in `error`, the step in `step`; the target is as it
// was and the temporary file is gone (discardTemporary; where it could only
// be emptied, `left` names it).
bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step, Refusal* refusal = nullptr, std::string* left = nullptr);

}  // namespace plat::posix
