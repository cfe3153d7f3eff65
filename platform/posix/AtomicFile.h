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
#include <string>
#include <string_view>
#include <sys/types.h>

namespace plat::posix {

// Why a file may not be changed.
enum class Refusal {
    None,              // it may (a missing file too: whether it can be made is the folder's matter)
    ReadOnly,          // its owner has no write bit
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

// The same for a change that goes through the folder: a rename over `path`
// (a replacement) or its removal. Its folder is judged too.
Refusal mayReplace(const std::string& path, int& error);

// Gives the new file open as `fd` the owner, group and permission bits of the
// existing file `like` (ownerOnly: mode 0600 whatever the old one's). Nothing
// to do when `like` does not exist. False with errno set when the system does
// not let the owner or group pass (not root, and the owner is another account
// or the group is not one of ours).
bool takeOwnerAndMode(int fd, const std::string& like, bool ownerOnly = false);

// Files belong to the board, not to whoever ran the program that made them:
// a file this system creates takes the owner and group of the folder it is
// created in, as far as the running account may give them (root gives both;
// an account of the folder's group gives the group), so that the board's own
// account can change it on the next run. In a group-writable folder a new
// file the group may read is group-writable too, so that the next member of
// the group can take and change it. A file created owner-only stays so.
// `fd` is the new file, `path` its name (its folder is the one looked at).
void fitNewFile(int fd, const std::string& path);

// Whether the running account may make, rename and remove files in the
// folder `dir` (the system's access check with the effective ids; an
// append-only or immutable folder refuses it). With false, `error` holds the
// system's error number.
bool mayCreateIn(const std::string& dir, int& error);

// open(2), and a file it creates (flags with O_CREAT) is given the rule
// above. An existing file is opened as it is.
int openFile(const std::string& path, int flags, mode_t mode = 0666);

// Removes `path` when the rule of who may change a file allows it (a file
// we may not change is not ours to delete either; mayReplace). True when it is gone or
// was never there; false with the system's error number in `error` and, for
// a refusal, `refusal` set.
bool removeFile(const std::string& path, int& error, Refusal* refusal = nullptr);

struct ReplaceOptions {
    bool ownerOnly = false;  // the new file is its owner's only, whatever the old one's mode
    bool sync = true;        // the new content reaches the disk before the rename
    std::string tempPath;    // the temporary file's name, when other programs know it; empty: a fresh unique one
};

// The step a failed replacement stopped at.
enum class ReplaceStep { None, Refused, Create, Write, Owner, Rename };

// Replaces `target` with `bytes`. An existing target's owner and group pass to
// the new file, and its permission bits unless ownerOnly; a new file is its
// owner's only (with a known temporary name, it gets the usual mode of a new
// file), and takes its owner and group from its folder (fitNewFile). A
// target that mayReplace refuses is not touched (step Refused, and `refusal`
// says why). On failure: false, the system's error number in `error`, the
// step in `step`; the temporary file is gone and the target is as it was.
bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step, Refusal* refusal = nullptr);

}  // namespace plat::posix
