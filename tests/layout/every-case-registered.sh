#!/bin/bash
# Fails when a test case of a binary is run by no CTest entry. The entries
# are written from the binary's own list after each build: several suites
# together, or a suite case by case; what an entry runs is its
# --gtest_filter, read here from CTest's own listing of the commands.
#
# Usage: every-case-registered.sh <build dir> <test binary>...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build dir> <test binary>..." >&2; exit 2; }
build="$1"
shift
# "<binary> <pattern>" for each pattern of each entry's filter.
declare -A registered
entries=0
while IFS= read -r line; do
    [[ "$line" =~ Test\ command:\ ([^ ]+)\ \"?--gtest_filter=([^\"]*)\"? ]] || continue
    entries=$((entries + 1))
    exe="${BASH_REMATCH[1]}"
    IFS=':' read -r -a patterns <<< "${BASH_REMATCH[2]}"
    for p in "${patterns[@]}"; do registered["$exe $p"]=1; done
done < <(cd "$build" && ctest -N -V)
missing=()
count=0
for bin in "$@"; do
    suite=""
    while IFS= read -r line; do
        if [[ "$line" =~ ^([^\ #][^\ ]*)\.(\ .*)?$ ]]; then
            suite="${BASH_REMATCH[1]}"
        elif [[ "$line" =~ ^\ \ ([^\ ]+) ]]; then
            name="${BASH_REMATCH[1]}"
            [[ "$suite" == DISABLED_* || "$name" == DISABLED_* ]] && continue
            count=$((count + 1))
            [[ -n "${registered[$bin $suite.*]:-}" || -n "${registered[$bin $suite.$name]:-}" ]] ||
                missing+=("$(basename "$bin"): $suite.$name")
        fi
    done < <(QT_QPA_PLATFORM=offscreen "$bin" --gtest_list_tests 2>/dev/null)
done
if ((${#missing[@]})); then
    echo "Test cases no CTest entry runs:"
    printf '%s\n' "${missing[@]}"
    exit 1
fi
echo "Each of the $count test cases is run by one of $entries CTest entries."
