# The sample board's places, and the check that no server runs on it; read
# by run-server.sh and sample-board.sh from the clone's top folder.
sample_board=$(pwd -P)/build/sample-board
sample_bin=$(pwd -P)/build/bin
# The programs' lock files: the session's runtime folder, else the folder
# the programs fall back to themselves (<tmp>/zelk-<uid>, or, where that is
# not the account's own, another <tmp>/zelk-<uid>.XXXXXX they make). The
# scripts make none of them: the programs judge and make their own.
sample_tmp=${TMPDIR:-/tmp}
{ [ -d "$sample_tmp" ] && [ -w "$sample_tmp" ]; } || sample_tmp=/tmp
sample_runtime=${XDG_RUNTIME_DIR:-$sample_tmp/zelk-$(id -u)}

# The runtime folders a server of this session may hold its lock in: the
# session's, or those the programs fall back to that are the account's own
# (a folder, no link, owned by it): a lock in any other proves nothing.
sample_runtime_folders() {
    local d
    if [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        echo "$XDG_RUNTIME_DIR"
        return
    fi
    for d in "$sample_runtime" "$sample_runtime".??????; do
        [ -d "$d" ] && [ ! -L "$d" ] && [ "$(stat -c %u "$d")" = "$(id -u)" ] && echo "$d"
    done
    return 0
}

# True (and says so on the standard error) when a ZELK32 runs on the sample
# board, or in the session whose runtime folder the server would use: a new
# server would refuse to start then, so nothing is to be built or changed.
# Looks only; it touches no file.
sample_server_running() {
    local d pid lock ino comm
    # The shell's own read: no process per process looked at, which on a
    # busy machine took seconds.
    for d in /proc/[0-9]*; do
        { read -r comm <"$d/comm"; } 2>/dev/null || continue
        [ "$comm" = ZELK32 ] || continue
        [ "$(readlink "$d/cwd" 2>/dev/null)" = "$sample_board/MAIN" ] || continue
        echo "ZELK32 already runs on the sample board in $sample_board (process ${d#/proc/}); nothing was changed." >&2
        return 0
    done
    while IFS= read -r d; do
        lock=$d/ZELK32.lock
        [ -e "$lock" ] || continue
        ino=$(stat -c %i "$lock")
        pid=$(awk -v ino="$ino" '$2 == "FLOCK" && $4 == "WRITE" { split($6, f, ":"); if (f[3] == ino) print $5 }' /proc/locks)
        [ -n "$pid" ] || continue
        echo "ZELK32 already runs in this session (process ${pid%%$'\n'*}, runtime folder $d); nothing was changed." >&2
        return 0
    done < <(sample_runtime_folders)
    return 1
}
