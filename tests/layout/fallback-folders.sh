#!/bin/bash
# The folders the programs fall back to outside the board (the runtime
# folder of the one-copy locks and the node windows, with Qt's own runtime
# files) are sought by one rule: plat::posix::runtimeFolder and tempFolder
# of platform/posix/Settings.cpp, which take only a folder of the account's
# own and refuse (and say) any other. The check names every line of the
# programs' sources, comments left out, that seeks or makes such a folder
# around it: reading XDG_RUNTIME_DIR or TMPDIR, making a folder by mkdtemp
# or QTemporaryDir, asking Qt for its temporary or runtime folder, or
# naming /tmp.
#
# Usage: fallback-folders.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/posix/Settings.cpp' \
    "Fallback folders sought around the rule of platform/posix/Settings.cpp:" \
    "Every fallback folder is sought through the one rule (%d sources)." '
    push @why, "a fallback folder sought around the rule"
        if $code =~ /"(?:XDG_RUNTIME_DIR|TMPDIR)"|\bmkdtemp\s*\(|\bQTemporaryDir\b|\bQDir::tempPath\b|QStandardPaths::(?:RuntimeLocation|TempLocation)|"\/tmp\b/;
'
