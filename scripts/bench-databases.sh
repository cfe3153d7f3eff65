#!/usr/bin/env bash
# Speed of the database sort (16,383 and 32,767 databases in 2,500 and 5,000
# groups) and of the network-link compilation (2,500 and 5,000 databases
# with two links each), offscreen, best of three. Builds an optimised copy of
# the server's tests into build-bench/ (or the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tests_server
export QT_QPA_PLATFORM=offscreen
"$dir/bin/tests_server" --gtest_also_run_disabled_tests --gtest_filter='DatabaseBench.*' 2>&1 |
    grep -v "propagateSizeHints"
