#!/usr/bin/env bash
# Speed of the user list on a full user file (32,760 users: from opening the
# window to the list shown) and of the purge of a user's mail from a base of
# 100,000 headers with 50 MB of text (none, 1 and 5,000 of the user's
# messages), offscreen. Builds an optimised copy of the server's tests into
# build-bench/ (or the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j 4 --target tests_server
export QT_QPA_PLATFORM=offscreen
"$dir/bin/tests_server" --gtest_also_run_disabled_tests --gtest_filter='UserBench.*' 2>&1 |
    grep -v "propagateSizeHints"
