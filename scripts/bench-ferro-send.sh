#!/usr/bin/env bash
# Ferro's sends, this release beside the release before the send kept a
# record of its own (commit 671592d), measured alternating in one run.
#
# Builds the mail reader's test binary of this tree (a release build in
# build-bench/, or the build folder given as the first argument) and of
# 671592d (its tree taken out of this clone's history into <build>/<commit>-src,
# built in <build>/<commit>; both once, later runs reuse them). The cases that
# measure are the one file tests/mailreader/SendBench.cpp, copied into the
# older tree, so both builds run the same code. Then, for boards of 5,000,
# 10,000 and 20,000 users with 100 nodes: an 8 KB message to every fourth
# user, this release and 671592d in turn, BENCH_ROUNDS rounds each (default
# 2); and one message to a local user with the sent copy, as the composer
# sends it, ZELK_BENCH_SENDS times (default 300), the same way on the board
# of 5,000 users. Each line gives the time per message of both (the best of
# their rounds), the ratio, the floor (a bare append of a header and the
# text, measured in the same run), a bare synced write of a small new file
# of that size (what a send's record, synced once, costs at least on that
# disk: the best of all rounds) and the longest pause of each (the
# longest of their rounds): of the event loop during the send to all users,
# the longest send of the single ones.
#
# Holds when the send to all users takes at most 1.25 times 671592d's time
# per message at every size and stays flat from 5,000 to 20,000 users (at
# most 1.25 times its own time at 5,000) and its longest pause is under
# 100 ms; and when the single send takes at most 2 times 671592d's: its
# record, written and synced once per send, is what a send that survives a
# power cut costs (the README's "Benchmarks"). Exit status 1 when a send
# fails, or the send to all users is over 1.25 times, not flat, or pauses
# 100 ms or more, or the single send is over 2 times; 2 when
# this clone's history lacks 671592d (a shallow clone: `git fetch
# --unshallow`). EARLIER names another commit to measure against (a
# previous release, say); the bounds stay those against 671592d. Not part
# of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
earlier=${EARLIER:-671592d}
build=$(realpath -m "${1:-build-bench}")
old_src=$build/$earlier-src
old_build=$build/$earlier
rounds=${BENCH_ROUNDS:-2}
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
    echo "bench-ferro-send: BENCH_ROUNDS=$rounds is no whole number of at least 1." >&2
    exit 1
fi
if ! git rev-parse -q --verify "$earlier^{commit}" >/dev/null 2>&1; then
    echo "bench-ferro-send: commit $earlier, the release this one is measured against, is not in this" \
         "clone's history (a shallow clone?); fetch it (git fetch --unshallow) and run again." >&2
    exit 2
fi
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
mkdir -p "$build"

# quietly <what> <command...>: runs a step of the builds, its output in a
# log beside them; a failure shows the log's end and stops the benchmark.
quietly() {
    local what=$1 log=$build/bench-ferro-send.log
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "bench-ferro-send: $what failed (the whole output: $log)" >&2
        exit 1
    fi
}

if [ ! -f "$build/build.ninja" ]; then
    quietly "configuring this tree" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
quietly "building this tree" cmake --build "$build" --target tests_mailreader -j "$jobs"

# The earlier tree is taken out whole into a folder of its own name first,
# so a run cut short leaves no tree that looks complete.
if [ ! -d "$old_src" ]; then
    rm -rf "$old_src.part"
    mkdir -p "$old_src.part"
    git archive "$earlier" | tar -x -C "$old_src.part"
    mv "$old_src.part" "$old_src"
fi
cmp -s tests/mailreader/SendBench.cpp "$old_src/tests/mailreader/SendBench.cpp" ||
    cp tests/mailreader/SendBench.cpp "$old_src/tests/mailreader/SendBench.cpp"
if [ ! -f "$old_build/build.ninja" ]; then
    quietly "configuring $earlier" env CCACHE_BASEDIR="$build" \
        cmake -S "$old_src" -B "$old_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
quietly "building $earlier" env CCACHE_BASEDIR="$build" \
    cmake --build "$old_build" --target tests_mailreader -j "$jobs"

new_bin=$build/bin/tests_mailreader
old_bin=$old_build/bin/tests_mailreader
# Each binary has both cases, and no case twice.
for bin in "$new_bin" "$old_bin"; do
    cases=$("$bin" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
    for c in SendBench.DISABLED_ToAll SendBench.DISABLED_One; do
        grep -qxF "$c" <<<"$cases" || { echo "bench-ferro-send: $bin has no case $c" >&2; exit 1; }
    done
    twice=$(sort <<<"$cases" | uniq -d)
    [ -z "$twice" ] || { echo "bench-ferro-send: $bin has cases twice: $twice" >&2; exit 1; }
done

export QT_QPA_PLATFORM=offscreen
# measure <binary> <case> <users>: the case's figures line. The disk is
# settled first (sync), so that each measurement begins with nothing that
# programs run before it (the benchmark's own builds among them) left still
# to be written.
measure() {
    local out
    sync
    if ! out=$(ZELK_BENCH_USERS=$3 ZELK_BENCH_NODES=100 ZELK_BENCH_TEXT=8192 \
        "$1" --gtest_also_run_disabled_tests --gtest_filter="SendBench.$2" 2>&1); then
        printf '%s\n' "$out" >&2
        echo "bench-ferro-send: $2 on $3 users failed ($1)" >&2
        exit 1
    fi
    grep '^bench ' <<<"$out"
}
field() { sed -n "s/.* $1=\([0-9.]*\).*/\1/p" <<<"$2"; }

# One line of figures from the lines of the rounds: "new" lines first,
# then "old" lines, each "<ms> <floor> <pause> <sync>". Prints
# "<new> <old> <ratio> <floor> <new pause> <old pause> <sync>".
summarise() {
    awk '
        function best(a, b) { return a == "" || b < a ? b : a }
        function most(a, b) { return a == "" || b > a ? b : a }
        { s = best(s, $5) }
        $1 == "new" { n = best(n, $2); f = best(f, $3); np = most(np, $4) }
        $1 == "old" { o = best(o, $2); op = most(op, $4) }
        END { printf "%.3f %.3f %.2f %.3f %d %d %.3f\n", n, o, n / o, f, np, op, s }'
}

printf 'Ferro'"'"'s sends: this release beside %s, alternating, best of %d rounds each (ms per message)\n' \
    "$earlier" "$rounds"
printf '%-14s %7s %9s %9s %7s %7s %7s %12s %12s\n' send users this "$earlier" ratio floor sync pause_this \
    "pause_$earlier"
declare -A this_ms ratio_of pause_of sync_of
send_line() {
    local what=$1 kind=$2 key=$3 users=$4 rows=() line r
    for ((r = 1; r <= rounds; r++)); do
        line=$(measure "$new_bin" "$kind" "$users")
        rows+=("new $(field "$key" "$line") $(field floor_ms "$line") $(field longest_pause_ms "$line")"\
" $(field sync_ms "$line")")
        line=$(measure "$old_bin" "$kind" "$users")
        rows+=("old $(field "$key" "$line") $(field floor_ms "$line") $(field longest_pause_ms "$line")"\
" $(field sync_ms "$line")")
    done
    read -r n o q f np op sy < <(printf '%s\n' "${rows[@]}" | summarise)
    printf '%-14s %7d %9s %9s %7s %7s %7s %12s %12s\n' "$what" "$users" "$n" "$o" "$q" "$f" "$sy" "$np" "$op"
    this_ms[$what$users]=$n
    ratio_of[$what$users]=$q
    pause_of[$what$users]=$np
    sync_of[$what$users]=$sy
}
for users in 5000 10000 20000; do
    send_line all-users DISABLED_ToAll ms_per_message "$users"
done
send_line single DISABLED_One ms_per_send 5000

# holds <expression>: awk's answer, yes or no.
holds() { awk "BEGIN { exit !($1) }" && echo yes || echo no; }
status=0
worst=0
longest_pause=0
for users in 5000 10000 20000; do
    worst=$(awk -v a="$worst" -v b="${ratio_of[all-users$users]}" 'BEGIN { print (b > a ? b : a) }')
    [ "${pause_of[all-users$users]}" -le "$longest_pause" ] || longest_pause=${pause_of[all-users$users]}
done
all_ok=$(holds "$worst <= 1.25")
flat=$(awk -v a="${this_ms[all-users5000]}" -v b="${this_ms[all-users20000]}" 'BEGIN { printf "%.2f", b / a }')
pause_ok=$(holds "$longest_pause < 100")
single=${ratio_of[single5000]}
single_ok=$(holds "$single <= 2")
echo "all users within 1.25 x $earlier at every size: $all_ok (worst ratio $worst)"
flat_ok=$(holds "$flat <= 1.25")
echo "all users flat from 5,000 to 20,000 users (at most 1.25 x): $flat_ok (20,000 / 5,000: $flat)"
echo "longest pause of this release's send to all users under 100 ms: $pause_ok ($longest_pause ms)"
echo "single send within 2 x $earlier: $single_ok (ratio $single; its longest send ${pause_of[single5000]} ms;" \
    "one bare synced write ${sync_of[single5000]} ms, $(awk -v a="${sync_of[single5000]}" \
    -v b="${this_ms[single5000]}" 'BEGIN { printf "%.2f", a / b }') of this release's send)"
[ "$single_ok" = yes ] || status=1
[ "$all_ok" = yes ] || status=1
[ "$flat_ok" = yes ] || status=1
[ "$pause_ok" = yes ] || status=1
exit $status
