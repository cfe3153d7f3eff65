#!/bin/bash
# The upward-include check itself: on a small tree it passes when clean and
# fails for each kind of upward include put into it.
#
# Usage: upward-includes-check.sh <upward-includes.sh>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
clean() {  # clean <tree>
    mkdir -p "$1"/{server/console,server/jobs,server/board,server/users,server/databases,server/networks,server/settings,server/forms,shared,msgbase}
    printf '#include "server/core/ServerConfig.h"\n' > "$1/server/board/A.cpp"
    printf '#include "platform/DosPath.h"\n' > "$1/shared/B.cpp"
    printf '#include <QFile>\n#include "shared/Record.h"\n' > "$1/msgbase/C.cpp"
    printf '#include "server/board/A.h"\n' > "$1/server/console/D.cpp"
}
clean "$tree/clean"
bash "$check" "$tree/clean" >/dev/null || { echo "a clean tree fails"; exit 1; }
# Each injected include gets a tree of its own, and the checks run side by side.
i=0
for injected in 'server/board/A.cpp:#include "server/console/TimedJobs.h"' \
                'server/forms/E.cpp:#include "server/console/TextEditor.h"' \
                'server/jobs/E.cpp:#include "server/console/HelpMenu.h"' \
                'server/databases/E.cpp:#include "server/console/TextDisplay.h"' \
                'server/networks/E.cpp:  # include "server/console/X.h"' \
                'shared/B.cpp:#include "server/core/ServerGlobals.h"' \
                'msgbase/C.cpp:#include <QWidget>' \
                'msgbase/C.cpp:#include <QtWidgets/QDialog>' \
                'msgbase/C.cpp:#include <QMessageBox>'; do
    one="$tree/$i"
    clean "$one"
    printf '%s\n' "${injected#*:}" >> "$one/${injected%%:*}"
    ( if bash "$check" "$one" >/dev/null; then echo "not caught: ${injected}"; fi ) > "$one.out" &
    i=$((i + 1))
done
wait
missed=$(cat "$tree"/*.out)
if [ -n "$missed" ]; then
    printf '%s\n' "$missed"
    exit 1
fi
echo "Every injected upward include is caught."
