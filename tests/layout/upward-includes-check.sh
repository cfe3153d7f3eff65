#!/bin/bash
# The upward-include check itself: on a small tree it passes when clean and
# fails for each kind of upward include put into it.
#
# Usage: upward-includes-check.sh <upward-includes.sh>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{server/console,server/jobs,server/board,server/users,server/databases,server/networks,server/settings,server/forms,shared,msgbase}
clean() {
    printf '#include "server/core/ServerConfig.h"\n' > "$tree/server/board/A.cpp"
    printf '#include "platform/DosPath.h"\n' > "$tree/shared/B.cpp"
    printf '#include <QFile>\n#include "shared/Record.h"\n' > "$tree/msgbase/C.cpp"
    printf '#include "server/board/A.h"\n' > "$tree/server/console/D.cpp"
}
clean
bash "$check" "$tree" >/dev/null || { echo "a clean tree fails"; exit 1; }
fails=0
for injected in 'server/board/A.cpp:#include "server/console/TimedJobs.h"' \
                'server/forms/E.cpp:#include "server/console/TextEditor.h"' \
                'server/jobs/E.cpp:#include "server/console/HelpMenu.h"' \
                'server/databases/E.cpp:#include "server/console/TextDisplay.h"' \
                'server/networks/E.cpp:  # include "server/console/X.h"' \
                'shared/B.cpp:#include "server/core/ServerGlobals.h"' \
                'msgbase/C.cpp:#include <QWidget>' \
                'msgbase/C.cpp:#include <QtWidgets/QDialog>' \
                'msgbase/C.cpp:#include <QMessageBox>'; do
    clean
    printf '%s\n' "${injected#*:}" >> "$tree/${injected%%:*}"
    if bash "$check" "$tree" >/dev/null; then
        echo "not caught: ${injected}"
        fails=1
    fi
done
[ $fails -eq 0 ] && echo "Every injected upward include is caught."
exit $fails
