#!/bin/bash
# Runs test cases on a real X display: a private Xvfb at 1024x768, the xcb
# platform, no window manager, and a private session bus for the programs on
# it (the accessibility bridge of each connects to the session bus, and
# without one would have one started that keeps its address in the user's
# home). Exits 77 (skipped) where Xvfb is not installed.
#
# Usage: on-x.sh <test binary> <gtest filter>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <test binary> <gtest filter>" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 77; }
work=$(mktemp -d)
xvfb=""
bus=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    [ -n "$bus" ] && kill "$bus" 2>/dev/null && wait "$bus" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Waits (30 s at most) until $1 holds a line, while process $2 runs; shows
# $3 and fails otherwise.
wait_for_line() {
    for _ in $(seq 600); do
        [ -s "$1" ] && grep -q . "$1" && return 0
        kill -0 "$2" 2>/dev/null || { cat "$3"; return 1; }
        sleep 0.05
    done
    cat "$3"
    return 1
}

# Xvfb picks a free display number and writes it once it accepts clients.
exec {fd}<>"$work/display"
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
wait_for_line "$work/display" "$xvfb" "$work/xvfb.log" || { echo "Xvfb did not start"; exit 1; }
display=$(head -1 "$work/display")
[ -n "$display" ] || { echo "Xvfb did not start"; exit 1; }

# The session bus: a dbus-daemon of this run, its socket in the scratch
# folder, starting no services (nothing that keeps files of its own). The
# test processes hand it to what they start (ZELK_TEST_SESSION_BUS,
# tests/common/test_main.cpp); where no dbus-daemon is installed, or the
# folder's name cannot stand in the bus's address, they get none at all.
session=""
if command -v dbus-daemon >/dev/null && [[ "$work" =~ ^[A-Za-z0-9/._-]+$ ]]; then
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address >"$work/bus-address" 2>"$work/bus.log" &
    bus=$!
    wait_for_line "$work/bus-address" "$bus" "$work/bus.log" || { echo "the session bus did not start"; exit 1; }
    session=$(head -1 "$work/bus-address")
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS="${session:-disabled:}" ZELK_TEST_SESSION_BUS="$session" \
    "$1" --gtest_filter="$2"
