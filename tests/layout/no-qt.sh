#!/bin/bash
# Fails when a program loads a Qt library (directly or through another
# library): the programs that run on every node start load none, since
# loading Qt costs a process start several times over.
#
# Usage: no-qt.sh <program>...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <program>..." >&2; exit 2; }
failed=0
for program in "$@"; do
    [ -x "$program" ] || { echo "$program is missing"; failed=1; continue; }
    # A program linked whole (no program interpreter) loads no library at
    # all; only the others are asked of the loader, which costs several
    # process starts each.
    if ! LC_ALL=C readelf -l "$program" 2>/dev/null | grep -q 'INTERP'; then
        echo "$(basename "$program") loads no Qt."
        continue
    fi
    libs=$( (ldd "$program" 2>/dev/null || true) | awk '{ print $1 }' | grep -i 'libQt' || true)
    if [ -n "$libs" ]; then
        echo "$(basename "$program") loads Qt: $(echo $libs)"
        failed=1
    else
        echo "$(basename "$program") loads no Qt."
    fi
done
exit $failed
