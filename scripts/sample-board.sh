#!/usr/bin/env bash
# Runs the telnet server on the sample board in build/sample-board (made
# when missing) on a port that needs no privilege:
#   sample-board.sh [port]      (default 2323)
# Callers reach it with: telnet 127.0.0.1 <port>
# Without a display the server runs offscreen; its message boxes then take
# their default answers and are written to the terminal. Ctrl+C asks as
# File > Exit does (a second Ctrl+C within 5 seconds ends the nodes in use
# and shuts down); SIGTERM and SIGHUP (the terminal closed) shut down at
# once, ending the nodes in use. While a server runs on the board (or in
# this session) the board is left as it is: the script says which process
# it is and ends with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sample-env.sh
port=${1:-2323}
bin=$sample_bin
board=$sample_board
if sample_server_running; then exit 1; fi
# Making the board writes its files a field at a time: some seconds, said
# before they pass in silence.
if [ -f "$board/MAIN/SYSPATHS.CFG" ]; then
    echo "The sample board in $board: setting its telnet port to $port ..."
else
    echo "Making the sample board in $board (a few seconds) ..."
fi
bash scripts/make-sample-board.sh "$board" "$port" "$bin"
export ZELK_DRIVE_C=$board
# Without a runtime folder of the session's the server makes its own,
# a folder of the account's alone (see "Settings" in the README).
export ZELK_BIN=$bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export QT_QPA_PLATFORM=offscreen
fi
echo "ZELK32 on the sample board in $board, telnet port $port: telnet 127.0.0.1 $port"
cd "$board/MAIN"
exec "$bin/ZELK32" "${@:2}"
