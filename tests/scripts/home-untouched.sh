#!/usr/bin/env bash
# A test binary run with HOME pointing at an empty scratch folder and none of
# the variables that name the programs' folders outside a board set (the
# runtime folder, node windows, registry, Windows directory): the test
# process's own folder for them is all that keeps the programs from their
# defaults under HOME. Fails when the binary fails or HOME is not empty after.
#   home-untouched.sh <test binary> [<gtest filter>]
set -uo pipefail
binary=${1:?test binary}
filter=${2:-*}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelk-home.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home"
unset XDG_RUNTIME_DIR ZELK_WINDOWS ZELK_REGISTRY ZELK_WINDIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_STATE_HOME
export HOME=$scratch/home QT_QPA_PLATFORM=offscreen
"$binary" --gtest_filter="$filter" >"$scratch/out.txt" 2>&1
status=$?
failed=0
if [ "$status" -ne 0 ]; then
    tail -50 "$scratch/out.txt"
    echo "FAILED: $binary exited with $status"
    failed=1
fi
left=$(cd "$scratch/home" && find . -mindepth 1 | sort)
if [ -n "$left" ]; then
    echo "FAILED: the tests wrote into HOME:"
    echo "$left"
    failed=1
fi
[ "$failed" -eq 0 ] && echo "HOME left empty"
exit "$failed"
