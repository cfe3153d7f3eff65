#!/usr/bin/env bash
# Sending one message to all users: run time and responsiveness.
#
# Builds the mail reader's test binary (release build in build-bench/, or the
# build folder given as the first argument) and sends an 8 KB message to
# every fourth user of boards of 5,000, 10,000 and 20,000 users with 100
# nodes. Each line gives the time per message, which must stay the same as
# the board grows, beside its floor (a header and the text appended to a
# base of their own, measured in the same run) and the ratio, and the longest
# pause of the event loop, which must stay under 100 ms. A send that fails
# stops the benchmark with exit status 1. Not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bench-tmp.sh
build="${1:-build-bench}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tests_mailreader -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
status=0
for users in 5000 10000 20000; do
  if ! out=$(ZELK_BENCH_USERS=$users ZELK_BENCH_NODES=100 ZELK_BENCH_TEXT=8192 \
    "$build/bin/tests_mailreader" --gtest_also_run_disabled_tests \
    --gtest_filter='SendAllUsersBench.DISABLED_SendToAll' 2>&1); then
    printf '%s\n' "$out" >&2
    echo "bench-ferro-send: the send to $users users failed" >&2
    exit 1
  fi
  line=$(grep '^bench ' <<<"$out")
  echo "$line"
  pause=$(sed -n 's/.*longest_pause_ms=\([0-9]*\).*/\1/p' <<<"$line")
  if [ "${pause:-999}" -gt 100 ]; then
    echo "  longest pause over 100 ms" >&2
    status=1
  fi
done
exit $status
