#!/usr/bin/env bash
# Speed of the database reports on generated boards: the duplicate check
# (5,000 databases, 10 % duplicates), the orphan check (20,000 files, 5,000
# databases) and deleting 1,000 selected orphans, and the file listing of
# 100,000 offered files; each output is first compared with a plain
# reference on a small board. Builds an optimised copy of the server's tests
# into build-bench/ (or the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tests_server
export QT_QPA_PLATFORM=offscreen
"$dir/bin/tests_server" --gtest_also_run_disabled_tests --gtest_filter='ReportsBench.*' 2>&1 |
    grep -v "propagateSizeHints"
