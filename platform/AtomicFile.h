#pragma once
// Whole-file rewrites. The new content goes into a temporary file in the
// target's own folder, is flushed and synced, and is then renamed over the
// target in one step: a reader (ours or the board's) sees the old file or the
// new one, whole, never a half-written one, and a failure leaves the old
// file as it was.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace plat {

struct AtomicWriteOptions {
    // Permissions of the new file. Unset: an existing target's own, a new
    // file's the temporary file's (owner read and write only).
    std::optional<QFileDevice::Permissions> permissions;
    // The temporary file's host path, in the target's folder, for files whose
    // temporary name other programs know (an editor's "<stem>.TMP"). Unset: a
    // fresh unique name beside the target.
    std::optional<QString> tempPath;
    // Whether the new content is forced to the disk before the rename. A
    // file that matters only while this run lasts (a node's files for one
    // call) need not wait for the disk: after a crash nobody reads it.
    bool sync = true;
};

// Replaces (or creates) the host file `hostPath` with `bytes`. A symbolic
// link is followed, so the link stays and the file it names is replaced.
// False with `error` filled when anything failed; the target is then
// unchanged and no temporary file is left behind.
bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options = {});

}  // namespace plat
