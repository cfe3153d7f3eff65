# The sample board's places, and the check that no server runs on it; read
# by run-server.sh and sample-board.sh from the clone's top folder.
sample_board=$(pwd -P)/build/sample-board
sample_bin=$(pwd -P)/build/bin
# The programs' lock files: the session's runtime folder, or a private one.
sample_runtime=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}/zelk-runtime-$(id -u)}

# True (and says so on the standard error) when a ZELK32 runs on the sample
# board, or in the session whose runtime folder the server would use: a new
# server would refuse to start then, so nothing is to be built or changed.
# Looks only; it touches no file.
sample_server_running() {
    local d pid lock ino
    for d in /proc/[0-9]*; do
        [ "$(cat "$d/comm" 2>/dev/null)" = ZELK32 ] || continue
        [ "$(readlink "$d/cwd" 2>/dev/null)" = "$sample_board/MAIN" ] || continue
        echo "ZELK32 already runs on the sample board in $sample_board (process ${d#/proc/}); nothing was changed." >&2
        return 0
    done
    lock=$sample_runtime/ZELK32.lock
    [ -e "$lock" ] || return 1
    ino=$(stat -c %i "$lock")
    pid=$(awk -v ino="$ino" '$2 == "FLOCK" && $4 == "WRITE" { split($6, f, ":"); if (f[3] == ino) print $5 }' /proc/locks)
    [ -n "$pid" ] || return 1
    echo "ZELK32 already runs in this session (process ${pid%%$'\n'*}, runtime folder $sample_runtime); nothing was changed." >&2
    return 0
}
