#pragma once
// Whole-file rewrites. The new content goes into a temporary file in the
// target's own folder, is flushed and synced, and is then renamed over the
// target in one step: a reader (ours or the board's) sees the old file or the
// new one, whole, never a half-written one, and a failure leaves the old
// file as it was.
//
// A file whose mode gives its owner no write bit is one the sysop made
// read-only. A rename would replace it all the same (and root may write
// anything), so every replacement, rename or removal of ours asks
// ownerMayWrite first and is refused for such a file: it stays byte for
// byte, with its mode.
#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <optional>

namespace plat {

struct AtomicWriteOptions {
    // The file holds a password: whatever the old file's mode, the new one is
    // readable and writable by its owner only. Otherwise an existing target
    // keeps its own permission bits, and a new file gets the temporary file's
    // (owner read and write only).
    bool ownerOnly = false;
    // The temporary file's host path, in the target's folder, for files whose
    // temporary name other programs know (an editor's "<stem>.TMP"). Unset: a
    // fresh unique name beside the target.
    std::optional<QString> tempPath;
    // Whether the new content is forced to the disk before the rename. A
    // file that matters only while this run lasts (a node's files for one
    // call) need not wait for the disk: after a crash nobody reads it.
    bool sync = true;
};

// The options of a file that holds a password (`on`), else the defaults.
inline AtomicWriteOptions ownerOnly(bool on = true) {
    AtomicWriteOptions o;
    o.ownerOnly = on;
    return o;
}

// Replaces (or creates) the host file `hostPath` with `bytes`. A symbolic
// link is followed, so the link stays and the file it names is replaced.
// False with `error` filled when anything failed or the file is read-only
// (ownerMayWrite); the target is then unchanged and no temporary file is
// left behind.
bool writeFileAtomic(const QString& hostPath, const QByteArray& bytes, QString& error,
                     const AtomicWriteOptions& options = {});

// False, with `error` naming the file, when the host file (a link followed)
// exists and its mode gives its owner no write bit; true otherwise, a
// missing file included.
bool ownerMayWrite(const QString& hostPath, QString& error);

}  // namespace plat
