#!/bin/bash
# Fails when a file includes from a folder above its own:
# - an editor (server/board, users, databases, networks, settings and the framework in
#   server/forms) or a timed job (server/jobs) from the console, which sits
#   on top of them;
# - shared/ from server/;
# - the message-base library from Qt Widgets: Ferro, Mopper and the server
#   share it, and the cleaner has no window.
#
# Usage: upward-includes.sh <project root>
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1/server" ] || { echo "usage: $0 <project root>" >&2; exit 2; }
cd "$1"

inc='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
status=0
report() {  # report <what> <matches>
    if [ -n "$2" ]; then
        echo "$1:"
        printf '%s\n' "$2"
        status=1
    fi
}
report "An editor or a timed job includes from the console" \
    "$(grep -rnE "${inc}server/console/" server/board server/users server/databases server/networks server/settings server/forms server/jobs || true)"
report "shared/ includes from server/" "$(grep -rnE "${inc}server/" shared || true)"
report "The message-base library includes Qt Widgets" \
    "$(grep -rnE "${inc}(QtWidgets/|Q(Widget|Dialog|MessageBox|Application|AbstractButton|PushButton|Label|LineEdit|ListWidget|ComboBox|CheckBox|MainWindow|ProgressBar|ProgressDialog|FileDialog|InputDialog)[>\"])" msgbase || true)"
[ $status -eq 0 ] && echo "No file includes from a folder above its own."
exit $status
