#!/usr/bin/env bash
# Times "Mopper /SUPERCLEAN /QUIET" on a generated board with one base of N
# messages (a tenth deleted, scattered) and U users with last-read pointers,
# beside the time of copying the same .DAT and .BIN once.
#
#   bash scripts/bench-mopper.sh [build-dir]      (default: build-bench, Release)
#
# Environment: SIZES (default "50000 200000"), USERS (default 20000), RUNS
# (default 3; the best run counts), BENCH_TMP (folder for the boards).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-bench}"
sizes="${SIZES:-50000 200000}"
users="${USERS:-20000}"
runs="${RUNS:-3}"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target Mopper tests_cleaner >/dev/null
bin="$(cd "$build/bin" && pwd)"

work="$(mktemp -d "${BENCH_TMP:-${TMPDIR:-/tmp}}/bench-mopper.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/session"
chmod 700 "$work/session"

now_ms() { date +%s%3N; }

printf '%10s %8s %10s %12s %10s %8s\n' messages users "size MB" "mopper ms" "copy ms" ratio
for n in $sizes; do
    best_mopper=""
    best_copy=""
    for ((r = 1; r <= runs; r++)); do
        rm -rf "$work/board" "$work/copy"
        mkdir -p "$work/board" "$work/copy"
        ZELK_BENCH_DIR="$work/board" ZELK_BENCH_N="$n" ZELK_BENCH_U="$users" QT_QPA_PLATFORM=offscreen \
            "$bin/tests_cleaner" --gtest_also_run_disabled_tests \
            --gtest_filter=MopperBench.DISABLED_MakeBoard >/dev/null
        size_mb=$(( ($(stat -c %s "$work/board/db/BENCH.DAT") + $(stat -c %s "$work/board/db/BENCH.BIN")) / 1048576 ))
        sync

        t0=$(now_ms)
        cp "$work/board/db/BENCH.DAT" "$work/board/db/BENCH.BIN" "$work/copy/"
        t1=$(now_ms)
        copy=$((t1 - t0))

        t0=$(now_ms)
        (cd "$work/board/main" && XDG_RUNTIME_DIR="$work/session" QT_QPA_PLATFORM=offscreen \
            "$bin/Mopper" /SUPERCLEAN /QUIET)
        t1=$(now_ms)
        mopper=$((t1 - t0))
        if [ -s "$work/board/main/Z32ERROR.LOG" ]; then
            cat "$work/board/main/Z32ERROR.LOG" >&2
            exit 1
        fi
        [ -z "$best_mopper" ] || [ "$mopper" -lt "$best_mopper" ] && best_mopper=$mopper
        [ -z "$best_copy" ] || [ "$copy" -lt "$best_copy" ] && best_copy=$copy
    done
    ratio=$(awk -v a="$best_mopper" -v b="$best_copy" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%10s %8s %10s %12s %10s %8s\n' "$n" "$users" "$size_mb" "$best_mopper" "$best_copy" "$ratio"
done
