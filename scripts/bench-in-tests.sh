#!/usr/bin/env bash
# Builds an optimised copy of a test binary into a folder of its own and runs
# the benchmarks of one suite in it (they are disabled in the suite),
# offscreen. The bench-*.sh scripts that measure inside a test binary call
# this.
#
#   bash scripts/bench-in-tests.sh <test target> <gtest filter> [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
target="$1"
filter="$2"
dir="${3:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "$target"
export QT_QPA_PLATFORM=offscreen
"$dir/bin/$target" --gtest_also_run_disabled_tests --gtest_filter="$filter" 2>&1 | grep -v "propagateSizeHints"
