#!/usr/bin/env bash
# Speed of Ferro's message list on large bases (25,000 to 200,000 headers,
# a fifth of them to the listed user): the list's build and a sort on Size
# and on Subject, offscreen, best of three. Builds an optimised copy of the
# mail reader's tests into build-bench/ (or the folder given) first.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j "$(nproc)" --target tests_mailreader
export QT_QPA_PLATFORM=offscreen
"$dir/bin/tests_mailreader" --gtest_also_run_disabled_tests --gtest_filter='FerroBench.*' 2>&1 |
    grep -v "propagateSizeHints"
