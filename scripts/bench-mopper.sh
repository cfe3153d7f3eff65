#!/usr/bin/env bash
# Times "Mopper /SUPERCLEAN /QUIET" on generated boards beside its floor, the
# copy of the same .DAT and .BIN files written to the disk (cp, then fsync),
# measured in the same run on the same files:
#   - one base of N messages for each N of SIZES (DELETED per thousand of
#     them deleted, scattered; U users with last-read pointers), to see that
#     it grows linearly;
#   - for each shape of MANY_SHAPES ("<bases>x<messages>", default
#     "20x1000 200x100"), that many bases of that many messages each.
# Each figure is the median of RUNS runs, each on a fresh board; the ratio is
# figure / floor. With BEFORE set to another Mopper binary, that one is
# timed the same way in the same run, on boards made alike, for comparison:
# the two alternate run by run (A B A B ...), each beside its own floor, and
# the last column is the ratio of the two medians.
#
#   bash scripts/bench-mopper.sh [build-dir]      (default: build-bench, Release)
#
# Environment: SIZES (default "50000 100000 200000"), USERS (default 20000),
# MANY_SHAPES (default "20x1000 200x100"; the older MANY and MANY_N give
# one shape), DELETED (default 199), RUNS (default 5), BEFORE, BENCH_TMP
# (folder for the boards).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
build="${1:-build-bench}"
sizes="${SIZES:-50000 100000 200000}"
users="${USERS:-20000}"
if [ -n "${MANY:-}${MANY_N:-}" ]; then
    shapes="${MANY_SHAPES:-${MANY:-20}x${MANY_N:-1000}}"
else
    shapes="${MANY_SHAPES:-20x1000 200x100}"
fi
runs="${RUNS:-5}"
deleted="${DELETED:-199}"
before="${BEFORE:-}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target Mopper tests_cleaner >/dev/null
bin="$(cd "$build/bin" && pwd)"

work="$(mktemp -d "$bench_tmp/bench-mopper.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/session"
chmod 700 "$work/session"

now_ms() { date +%s%3N; }

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)) }'; }

# make_board <messages per base> <bases>
make_board() {
    rm -rf "$work/board" "$work/copy"
    mkdir -p "$work/board" "$work/copy"
    # A board the maker refuses (a folder too long for SYSPATHS.CFG) ends
    # the benchmark with the maker's reason.
    if ! ZELK_BENCH_DIR="$work/board" ZELK_BENCH_N="$1" ZELK_BENCH_U="$users" ZELK_BENCH_BASES="$2" \
        ZELK_BENCH_DELETED="$deleted" QT_QPA_PLATFORM=offscreen "$bin/tests_cleaner" --gtest_also_run_disabled_tests \
        --gtest_filter=MopperBench.DISABLED_MakeBoard >/dev/null; then
        echo "bench-mopper: the board could not be made in $work/board" >&2
        exit 1
    fi
    sync
}

# The floor: the bases' .DAT and .BIN copied and written to the disk.
floor_ms() {
    local t0 t1
    t0=$(now_ms)
    cp "$work"/board/db/*.DAT "$work"/board/db/*.BIN "$work/copy/" || exit 1
    sync "$work"/copy/* || exit 1
    t1=$(now_ms)
    rm -f "$work"/copy/*
    echo $((t1 - t0))
}

# mopper_ms <binary>
mopper_ms() {
    local t0 t1
    t0=$(now_ms)
    # A clean that fails is no figure: the benchmark stops with it.
    if ! (cd "$work/board/main" && XDG_RUNTIME_DIR="$work/session" QT_QPA_PLATFORM=offscreen "$1" /SUPERCLEAN /QUIET); then
        echo "bench-mopper: $1 /SUPERCLEAN /QUIET failed" >&2
        exit 1
    fi
    t1=$(now_ms)
    if [ -s "$work/board/main/Z32ERROR.LOG" ]; then
        cat "$work/board/main/Z32ERROR.LOG" >&2
        exit 1
    fi
    echo $((t1 - t0))
}

# row <label> <messages per base> <bases>
row() {
    local label="$1" n="$2" bases="$3" r f m b bf
    local figs=() floors=() bfigs=() bfloors=()
    for ((r = 1; r <= runs; r++)); do
        make_board "$n" "$bases"
        floors+=("$(floor_ms)")
        figs+=("$(mopper_ms "$bin/Mopper")")
        if [ -n "$before" ]; then
            make_board "$n" "$bases"
            bfloors+=("$(floor_ms)")
            bfigs+=("$(mopper_ms "$before")")
        fi
    done
    size_mb=$(( $(cat "$work"/board/db/*.DAT "$work"/board/db/*.BIN 2>/dev/null | wc -c) / 1048576 ))
    f=$(printf '%s\n' "${floors[@]}" | median)
    m=$(printf '%s\n' "${figs[@]}" | median)
    printf '%-22s %8s %10s %10s %8s %10s' "$label" "$size_mb" "$m" "$f" \
        "$(awk -v a="$m" -v b="$f" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" \
        "$(awk -v a="$m" -v n="$n" -v k="$bases" 'BEGIN { printf "%.2f", a * 1000 / (n * k) }')"
    if [ -n "$before" ]; then
        b=$(printf '%s\n' "${bfigs[@]}" | median)
        bf=$(printf '%s\n' "${bfloors[@]}" | median)
        printf ' %10s %10s %8s %8s' "$b" "$bf" "$(awk -v a="$b" -v c="$bf" 'BEGIN { printf "%.2f", (c > 0 ? a / c : 0) }')" \
            "$(awk -v a="$m" -v c="$b" 'BEGIN { printf "%.2f", (c > 0 ? a / c : 0) }')"
    fi
    printf '\n'
}

printf '%-22s %8s %10s %10s %8s %10s' "board" "size MB" "mopper ms" "floor ms" ratio "ms/1000"
[ -n "$before" ] && printf ' %10s %10s %8s %8s' "before ms" "floor ms" ratio "vs before"
printf '\n'
for n in $sizes; do row "1 base of $n" "$n" 1; done
for shape in $shapes; do
    row "${shape%x*} bases of ${shape#*x}" "${shape#*x}" "${shape%x*}"
done
