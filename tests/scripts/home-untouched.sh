#!/usr/bin/env bash
# Test binaries run with HOME pointing at an empty scratch folder and none of
# the variables that name the programs' folders outside a board set (the
# runtime folder, node windows, registry, Windows directory): the test
# process's own folder for them is all that keeps the programs from their
# defaults under HOME. A run marked --on-x runs its cases on a private X
# display (tests/display/on-x.sh): a program on a display connects to a
# session bus, and one started for it on demand (dbus-launch, here a
# stand-in that only notes the call) keeps its address in ~/.dbus.
# Fails when a binary fails, when HOME is not empty after, when a session
# bus was asked to be started, or when the account's own ~/.dbus changed.
#   home-untouched.sh [--on-x] <test binary> <gtest filter> [[--on-x] <binary> <filter>]...
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { echo "usage: $0 [--on-x] <test binary> <gtest filter>..." >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelk-home.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/bin"

# The account's own home folders (HOME as given, and the account's), whose
# ~/.dbus nothing may change meanwhile.
homes=$( (printf '%s\n' "${HOME:-}"; getent passwd "$(id -u)" | cut -d: -f6) | grep . | sort -u)
dbus_state() {
    local h
    while read -r h; do
        [ -e "$h/.dbus" ] && find "$h/.dbus" -printf '%p %y %s %T@\n' 2>&1
    done <<<"$homes" | sort
}
before=$(dbus_state)

cat >"$scratch/bin/dbus-launch" <<STUB
#!/bin/sh
echo "\$0 \$*" >>"$scratch/autolaunch.txt"
exit 1
STUB
chmod +x "$scratch/bin/dbus-launch"

unset XDG_RUNTIME_DIR ZELK_WINDOWS ZELK_REGISTRY ZELK_WINDIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
unset DBUS_SESSION_BUS_ADDRESS ZELK_TEST_SESSION_BUS
export HOME=$scratch/home QT_QPA_PLATFORM=offscreen PATH=$scratch/bin:$PATH
failed=0
runs=0
while [ $# -gt 0 ]; do
    onx=()
    if [ "$1" = --on-x ]; then
        onx=(bash "$here/../display/on-x.sh")
        shift
    fi
    [ $# -ge 2 ] || { echo "usage: $0 [--on-x] <test binary> <gtest filter>..." >&2; exit 2; }
    binary=$1 filter=$2
    shift 2
    runs=$((runs + 1))
    out=$scratch/out-$runs.txt
    if [ ${#onx[@]} -gt 0 ]; then
        "${onx[@]}" "$binary" "$filter" >"$out" 2>&1
    else
        "$binary" --gtest_filter="$filter" >"$out" 2>&1
    fi
    status=$?
    if [ ${#onx[@]} -gt 0 ] && [ "$status" -eq 77 ]; then
        echo "skipped (no Xvfb): $binary on a display"
    elif [ "$status" -ne 0 ]; then
        tail -50 "$out"
        echo "FAILED: $binary ${onx:+on a display }exited with $status"
        failed=1
    fi
done

left=$(cd "$scratch/home" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
    echo "FAILED: the tests wrote into HOME:"
    echo "$left"
    failed=1
fi
if [ -e "$scratch/autolaunch.txt" ]; then
    echo "FAILED: a program asked for a session bus to be started (it keeps its address in ~/.dbus):"
    cat "$scratch/autolaunch.txt"
    failed=1
fi
after=$(dbus_state)
if [ "$before" != "$after" ]; then
    echo "FAILED: the account's ~/.dbus changed meanwhile:"
    diff <(echo "$before") <(echo "$after")
    failed=1
fi
[ "$failed" -eq 0 ] && echo "HOME left empty, no session bus started, ~/.dbus unchanged"
exit "$failed"
