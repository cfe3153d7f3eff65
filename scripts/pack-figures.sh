#!/usr/bin/env bash
# Runs the forced-clean test (forced cleans of a base while a writer outside
# the lock appends) many times for each order a writer may use, at most
# JOBS runs at once, and sums up per order: runs, messages appended,
# carried after the renames, missing, cut, twice, set aside, and the runs
# with any fault (a failed test or any message not there once and whole).
# A run that gives no figures at all (the test did not get to its count)
# makes the script end with exit status 1 after the table. With the defaults
# it takes about two minutes.
#
#   bash scripts/pack-figures.sh [build-dir]      (default: build)
#
# Environment: RUNS (default 15 of each order), JOBS (default 2), ORDERS
# (default "header text"), ROUNDS (forced cleans a run, default 20), KEEP
# (a folder: each faulty run's board is kept in KEEP/<order>-<run>), OUT
# (folder for the runs' output, default a temporary one, kept when KEEP is
# set).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
build="${1:-build}"
runs="${RUNS:-15}"
jobs="${JOBS:-2}"
orders="${ORDERS:-header text}"
[ -x "$build/bin/tests_e2e" ] && [ -x "$build/bin/Mopper" ] || { echo "no $build/bin/tests_e2e or Mopper: build first" >&2; exit 1; }

out="${OUT:-$(mktemp -d "$bench_tmp/pack-figures.XXXXXX")}"
mkdir -p "$out/bin"
[ -n "${KEEP:-}" ] || [ -n "${OUT:-}" ] || trap 'rm -rf "$out"' EXIT
# The runs use copies of the programs, so that a build meanwhile changes
# nothing under them.
cp "$build/bin/tests_e2e" "$build/bin/Mopper" "$out/bin/"
bin="$out/bin/tests_e2e"

for order in $orders; do
    case "$order" in
        header | text) ;;
        *) echo "unknown order $order" >&2; exit 1 ;;
    esac
done

# one <order> <run>
one() {
    local order="$1" run="$2" keep=""
    [ -n "${KEEP:-}" ] && keep="$KEEP/$order-$run"
    ZELK_PACK_ORDERS="$order" ZELK_PACK_BOARDS=1 ZELK_PACK_ROUNDS="${ROUNDS:-20}" ZELK_PACK_KEEP="$keep" \
        QT_QPA_PLATFORM=offscreen "$bin" --gtest_filter=PackSafetyForced.MailAppendedDuringForcedCleansIsAllKeptWhole \
        >"$out/$order-$run.log" 2>&1 || true
}

started=$(date +%s)
for order in $orders; do
    for ((r = 1; r <= runs; r++)); do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
        one "$order" "$r" &
    done
done
wait

printf '%-7s %5s %9s %8s %8s %5s %6s %10s %8s\n' order runs appended carried missing cut twice "set aside" damaged
# The runs that gave no figures line.
silent=0
for order in $orders; do
    for ((r = 1; r <= runs; r++)); do
        grep -q '^\[ figures  \]' "$out/$order-$r.log" || silent=$((silent + 1))
    done
done
for order in $orders; do
    for ((r = 1; r <= runs; r++)); do
        log="$out/$order-$r.log"
        line=$(grep -m1 '^\[ figures  \]' "$log" || true)
        ok=$(grep -c '^\[       OK \]' "$log" || true)
        # "<order> first: N messages appended during P forced cleans; C carried
        #  after the renames, S set aside; M missing, X cut, T twice"
        echo "$line" | awk -v ok="$ok" '{
            n = $6; c = $13; s = $18; m = $21; x = $23; t = $25
            gsub(/[^0-9]/, "", c); gsub(/[^0-9]/, "", s); gsub(/[^0-9]/, "", m); gsub(/[^0-9]/, "", x)
            if (n == "") { n = 0; c = 0; s = 0; m = 0; x = 0; t = 0 }
            print n, c, m, x, t, s, (ok == 1 && m == 0 && x == 0 && t == 0 && s == 0) ? 0 : 1
        }'
    done | awk -v order="$order" -v runs="$runs" '
        { n += $1; c += $2; m += $3; x += $4; t += $5; s += $6; d += $7 }
        END { printf "%-7s %5d %9d %8d %8d %5d %6d %10d %8d\n", order, runs, n, c, m, x, t, s, d }'
done
rm -rf "$out/bin"
took="$(( $(date +%s) - started )) s"
# The runs' output stays only where it was asked for (KEEP or OUT); else the
# exit removes it, and naming it would point nowhere.
if [ -n "${KEEP:-}" ] || [ -n "${OUT:-}" ]; then
    echo "($took; runs' output in $out)"
else
    echo "($took)"
fi
if ((silent)); then
    echo "pack-figures: $silent of the runs gave no figures (their output: set OUT or KEEP to keep it)" >&2
    exit 1
fi
