#!/usr/bin/env bash
# A build with AddressSanitizer and UndefinedBehaviorSanitizer in build-san/
# (beside build/, which it leaves alone), and a run of CTest entries under
# it: a memory error, a leak or undefined behaviour ends the program that
# met it with its report, and the entry fails.
#
#   scripts/sanitize.sh [<ctest -R pattern>]    default: the server's end-to-end entries
#
# JOBS sets the build's and the run's jobs (default: one per core). The
# build shares the compiler cache of build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
jobs="${JOBS:-$(nproc)}"
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# -O1 with line tables: the reports name function, file and line, and the
# instrumented build takes much less to compile than with -O2 -g. Its
# programs run several times slower: each entry has three times the time.
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELK_WERROR=OFF -DZELK_TEST_TIMEOUT=3600 \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build build-san -j "$jobs"
# Every report ends its program with a failure; the programs the tests start
# inherit these.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:exitcode=86}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:exitcode=87}"
# Leaks inside system libraries, each named and explained in the file.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/sanitize-leaks.supp}"
export QT_QPA_PLATFORM=offscreen
cd build-san
ctest -R "${1:-^e2e:}" --output-on-failure -j "$jobs" --timeout 3600
