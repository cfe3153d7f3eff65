#!/usr/bin/env bash
# Speed of Ferro's message list on large bases (250,000 to 1,000,000
# headers, a fifth of them to the listed user), offscreen: the load, the
# rebuild under each saved sort and each column's sort, every figure from the
# first round, beside a bare read of the header file measured in the same run.
# Builds an optimised copy of the mail reader's tests into build-bench/ (or
# the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
dir="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tests_mailreader
export QT_QPA_PLATFORM=offscreen
"$dir/bin/tests_mailreader" --gtest_also_run_disabled_tests --gtest_filter='FerroBench.*' 2>&1 |
    grep -v "propagateSizeHints"
