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
# Every injected include goes into one tree, each into a file of its own: the
# check fails on that tree, and its report names each file.
injected=('server/board/E1.cpp:#include "server/console/TimedJobs.h"'
          'server/forms/E2.cpp:#include "server/console/TextEditor.h"'
          'server/jobs/E3.cpp:#include "server/console/HelpMenu.h"'
          'server/databases/E4.cpp:#include "server/console/TextDisplay.h"'
          'server/networks/E5.cpp:  # include "server/console/X.h"'
          'shared/E6.cpp:#include "server/core/ServerGlobals.h"'
          'msgbase/E7.cpp:#include <QWidget>'
          'msgbase/E8.cpp:#include <QtWidgets/QDialog>'
          'msgbase/E9.cpp:#include <QMessageBox>')
clean "$tree/all"
for one in "${injected[@]}"; do
    printf '%s\n' "${one#*:}" > "$tree/all/${one%%:*}"
done
if report=$(bash "$check" "$tree/all"); then
    echo "a tree with upward includes passes"
    exit 1
fi
missed=()
for one in "${injected[@]}"; do
    [[ "$report" == *"${one%%:*}:1:"* ]] || missed+=("not caught: $one")
done
if ((${#missed[@]})); then
    printf '%s\n' "${missed[@]}"
    exit 1
fi
echo "Every injected upward include is caught."
