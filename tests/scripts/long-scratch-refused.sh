#!/usr/bin/env bash
# Each test binary run with a scratch folder (TMPDIR) so long that a test
# board's folders there no longer fit a directory of SYSPATHS.CFG (40
# characters): the binary refuses before any case runs, at once, with one
# line that names the folder (the suite's own entries show that a folder
# whose boards fit is taken).
#   long-scratch-refused.sh <test binary>...
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: long-scratch-refused.sh <test binary>..."; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QT_QPA_PLATFORM=offscreen
long=$scratch/x/ttt
mkdir -p "$long"
failed=0
for binary in "$@"; do
    name=$(basename "$binary")
    # The refusal comes before any case: the limit is one only a wait for a
    # box or a node would reach.
    TMPDIR=$long timeout 120 "$binary" >"$scratch/out" 2>"$scratch/err"
    status=$?
    bad=0
    if [ "$status" -ne 1 ]; then
        echo "FAILED: $name with TMPDIR=$long ended with $status, not its refusal"
        bad=1
    fi
    if grep -q '^\[ RUN' "$scratch/out"; then
        echo "FAILED: $name ran cases with TMPDIR=$long:"
        grep '^\[ RUN' "$scratch/out" | head -5
        bad=1
    fi
    if [ "$(grep -c . "$scratch/err")" -ne 1 ] || ! grep -qF "scratch folder $long is too long" "$scratch/err"; then
        echo "FAILED: $name with TMPDIR=$long did not refuse in one line naming the folder; it said:"
        head -20 "$scratch/err"
        bad=1
    fi
    # Nothing of the run is left in the folder.
    if [ -n "$(ls -A "$long")" ]; then
        echo "FAILED: $name left files in $long:"
        ls -A "$long" | head -5
        rm -rf "${long:?}"/* "${long:?}"/.[!.]*
        bad=1
    fi
    [ "$bad" -eq 0 ] && echo "$name: refused $long"
    failed=$((failed | bad))
done
exit "$failed"
