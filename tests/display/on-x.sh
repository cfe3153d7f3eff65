#!/bin/bash
# Runs test cases on a real X display: a private Xvfb at 1024x768, the xcb
# platform, no window manager. Exits 77 (skipped) where Xvfb is not installed.
#
# Usage: on-x.sh <test binary> <gtest filter>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <test binary> <gtest filter>" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb picks a free display number and writes it once it accepts clients.
exec {fd}<>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log"; exit 1; }
    sleep 0.05
done
display=$(head -1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$1" --gtest_filter="$2"
