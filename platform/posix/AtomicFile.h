#pragma once
// The one whole-file replacement, in plain POSIX: the new content goes into a
// temporary file in the target's own folder, is synced when asked and given
// its mode, and is renamed over the target in one step, so a reader sees the
// old file or the new one, whole. The Qt side's plat::writeFileAtomic adds
// its checks and messages around it; the window registry uses it directly.
#include <string>
#include <string_view>

namespace plat::posix {

struct ReplaceOptions {
    bool ownerOnly = false;  // the new file is its owner's only, whatever the old one's mode
    bool sync = true;        // the new content reaches the disk before the rename
    std::string tempPath;    // the temporary file's name, when other programs know it; empty: a fresh unique one
};

// The step a failed replacement stopped at.
enum class ReplaceStep { None, Create, Write, Rename };

// Replaces `target` with `bytes`. An existing target's permission bits pass
// to the new file unless ownerOnly; a new file is its owner's only (with a
// known temporary name, it gets the usual mode of a new file). On failure:
// false, the system's error number in `error`, the step in `step`; the
// temporary file is gone and the target is as it was.
bool replaceFile(const std::string& target, std::string_view bytes, const ReplaceOptions& options, int& error,
                 ReplaceStep& step);

}  // namespace plat::posix
