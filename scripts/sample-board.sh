#!/usr/bin/env bash
# Runs the telnet server on the sample board in build/sample-board (made
# when missing) on a port that needs no privilege:
#   sample-board.sh [port]      (default 2323)
# Callers reach it with: telnet 127.0.0.1 <port>
# Without a display the server runs offscreen; its message boxes then take
# their default answers and are written to the terminal. Ctrl+C ends it as
# File > Exit does.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-2323}
bin=$PWD/build/bin
board=$PWD/build/sample-board
bash scripts/make-sample-board.sh "$board" "$port" "$bin"
export ZELK_DRIVE_C=$board
export ZELK_BIN=$bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
echo "ZELK32 on the sample board in $board, telnet port $port: telnet 127.0.0.1 $port"
cd "$board/MAIN"
exec "$bin/ZELK32" "${@:2}"
