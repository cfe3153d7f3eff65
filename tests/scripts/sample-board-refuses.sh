#!/usr/bin/env bash
# sample-board.sh and run-server.sh leave a board whose server runs as it
# is, and say which process runs: the scripts are run from a copy in a
# scratch folder (its build/bin the built programs), on a sample board
# there, while a server they started runs on it; then on a second board in
# the same session. The server is stopped at the end.
#   sample-board-refuses.sh <source folder> <bin folder>
set -uo pipefail
src=${1:?source folder}
bin=${2:?bin folder}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelk-sample.XXXXXX")
server=
cleanup() {
    if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
        kill -KILL "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Waits up to a minute for a condition.
wait_for() {
    local i
    for ((i = 0; i < 600; i++)); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}
# A port nothing listens on, as /proc/net tells it.
free_port() {
    local p hex
    while :; do
        p=$((20000 + RANDOM % 20000))
        hex=$(printf ':%04X ' "$p")
        grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null || { echo "$p"; return; }
    done
}

# Two copies of the clone's scripts, each with the built programs.
for copy in one two; do
    mkdir -p "$scratch/$copy/scripts" "$scratch/$copy/build"
    cp "$src"/scripts/{run-server.sh,sample-board.sh,sample-env.sh,make-sample-board.sh} "$scratch/$copy/scripts/"
    ln -s "$bin" "$scratch/$copy/build/bin"
done
mkdir -p "$scratch/runtime" "$scratch/home"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR=$scratch/runtime HOME=$scratch/home QT_QPA_PLATFORM=offscreen
export ZELK_WINDOWS=$scratch/runtime/windows ZELK_REGISTRY=$scratch/home/registry.txt ZELK_WINDIR=$scratch/home/windows
unset DISPLAY WAYLAND_DISPLAY ZELK_DRIVE_C

board=$scratch/one/build/sample-board
port=$(free_port)
bash "$scratch/one/scripts/sample-board.sh" "$port" >"$scratch/server.out" 2>&1 &
server=$!
if ! wait_for "grep -q 'ZELK32 v3.0.060711 Loaded' '$board/MAIN/ZELK32.LOG' 2>/dev/null"; then
    echo "the sample board's server did not start:"; cat "$scratch/server.out"; exit 1
fi
grep -qxF "Making the sample board in $(cd "$board" && pwd -P) (a few seconds) ..." "$scratch/server.out" ||
    fail "nothing was said while the sample board was made: $(cat "$scratch/server.out")"
snapshot() { (cd "$board" && find . -name '*.CFG' -type f -exec sha1sum {} + | sort; find . -type l | sort); }
before=$(snapshot)

# Again on the same board, by either script: refused, and nothing changed.
for script in sample-board.sh run-server.sh; do
    other=$(free_port)
    out=$(bash "$scratch/one/scripts/$script" "$other" 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "$script on the running board ended with $status: $out"
    want="ZELK32 already runs on the sample board in $(cd "$board" && pwd -P) (process $server); nothing was changed."
    [ "$out" = "$want" ] || fail "$script said: $out (wanted: $want)"
    [ "$(snapshot)" = "$before" ] || fail "$script changed the running board"
done

# A board of its own in the same session: the server would refuse as a
# second copy, so that board is not even made.
out=$(bash "$scratch/two/scripts/sample-board.sh" "$(free_port)" 2>&1)
status=$?
[ "$status" = 1 ] || fail "the second board's script ended with $status: $out"
[[ "$out" == "ZELK32 already runs in this session (process $server, runtime folder $scratch/runtime); nothing was changed." ]] ||
    fail "the second board's script said: $out"
[ ! -e "$scratch/two/build/sample-board" ] || fail "the second board was made"

kill -TERM "$server"
wait "$server"
status=$?
server=
[ "$status" = 0 ] || fail "the server ended with $status after SIGTERM"

# Without a runtime folder of the session's, the scripts make none: the
# server falls back to its own. Where <tmp>/zelk-<uid> is not the
# account's own (here: anyone may write in it) the server says so once and
# uses another, which the scripts find it by.
mkdir -p "$scratch/tmp/zelk-$(id -u)"
chmod 777 "$scratch/tmp/zelk-$(id -u)"
refused=$scratch/tmp/zelk-$(id -u)
bash -c 'unset XDG_RUNTIME_DIR; export TMPDIR=$1; exec bash "$2" "$3"' _ "$scratch/tmp" \
    "$scratch/two/scripts/sample-board.sh" "$(free_port)" >"$scratch/server2.out" 2>&1 &
server=$!
board2=$scratch/two/build/sample-board
if ! wait_for "grep -q 'ZELK32 v3.0.060711 Loaded' '$board2/MAIN/ZELK32.LOG' 2>/dev/null"; then
    echo "the second sample board's server did not start:"; cat "$scratch/server2.out"; exit 1
fi
said=$(grep -c "^ZELK32: the runtime folder $refused may be written in by other accounts (mode 0777); $refused\.[A-Za-z0-9]\{6\} is used\.$" "$scratch/server2.out")
[ "$said" = 1 ] || fail "the refused runtime folder was said $said times: $(cat "$scratch/server2.out")"
other=$(ls -d "$refused".?????? 2>/dev/null)
[ -n "$other" ] && [ -e "$other/ZELK32.lock" ] || fail "no lock in another runtime folder: $(ls -la "$scratch/tmp")"
[ "$(stat -c '%a %u' "$other")" = "700 $(id -u)" ] || fail "the other runtime folder is $(stat -c '%a %u' "$other")"
[ -z "$(ls -A "$refused")" ] || fail "something was put in the refused folder: $(ls -A "$refused")"
[ -z "$(ls -d "$scratch"/tmp/runtime-* 2>/dev/null)" ] || fail "Qt made a runtime folder of its own"
out=$(bash -c 'unset XDG_RUNTIME_DIR; export TMPDIR=$1; exec bash "$2" "$3"' _ "$scratch/tmp" \
    "$scratch/one/scripts/sample-board.sh" "$(free_port)" 2>&1)
status=$?
[ "$status" = 1 ] || fail "a script beside the fallen-back server ended with $status: $out"
[[ "$out" == "ZELK32 already runs in this session (process $server, runtime folder $other); nothing was changed." ]] ||
    fail "a script beside the fallen-back server said: $out"
kill -TERM "$server"
wait "$server"
server=
[ "$failures" = 0 ] || exit 1
echo "The scripts left the running board as it was."
