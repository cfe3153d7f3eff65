#!/bin/bash
# The check of the fallback folders' rule itself: on a small tree it passes
# while only the rule's own file seeks such a folder (and look-alikes stand
# elsewhere), and it names each place put into the tree that seeks or makes
# one around it, and nothing else.
#
# Usage: fallback-folders-check.sh <fallback-folders.sh>
set -euo pipefail
source "$(dirname "$0")/injections.sh"
begin_check "$1"
clean() {  # clean <tree>: the rule used, and look-alikes
    local t="$1"
    mkdir -p "$t"/{platform/posix,shared,server/core,mailreader,cleaner,standins/core}
    printf 'const char* t = std::getenv("TMPDIR");\nconst char* x = std::getenv("XDG_RUNTIME_DIR");\n::mkdtemp(p.data());\n' \
        > "$t/platform/posix/Settings.cpp"
    printf 'plat::posix::runtimeFolder(true);\nreplace.tempPath = QFile::encodeName(*options.tempPath);\n' > "$t/cleaner/A.cpp"
    printf '// getenv("TMPDIR") in a comment\n/* QTemporaryDir dir; */\n' > "$t/server/core/B.cpp"
    printf 'const QString lock = plat::runtimeDir() + QStringLiteral("/ZELK32.lock");\n' > "$t/mailreader/C.h"
}
clean "$tree/clean"
expect_clean "$check" "$tree/clean"
injected=('server/core/I1.cpp:const QByteArray run = qgetenv("XDG_RUNTIME_DIR");'
          'mailreader/I2.cpp:    const char* t = getenv ("TMPDIR");'
          'cleaner/I3.cpp:if (!::mkdtemp(name)) return false;'
          'shared/I4.cpp:QTemporaryDir scratch(dir);'
          'platform/I5.h:inline QString tmp() { return QDir::tempPath(); }'
          'standins/core/I6.cpp:const QString r = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);'
          'server/core/I7.cpp:const QString lock = QStringLiteral("/tmp/zelk-") + uid;')
clean "$tree/all"
expect_each_caught "$check" "$tree/all" "fallback folders sought around the rule" ':[0-9]*: ' "${injected[@]}"
echo "Every fallback folder sought around the rule is caught."
