#!/bin/bash
# Fails when a test case of a binary is run by no CTest entry, or when an
# entry's name has a blank: CTest keeps its timings in a file of
# blank-separated fields, so such an entry never gets a time and always
# starts last. The entries are written from the binary's own list after
# each build: several suites together, a suite alone, or a few cases; what
# an entry runs is its --gtest_filter, read here from CTest's own listing of
# the commands. The binary's list is the file written with its entries:
# "# <binary>", then what the binary printed for --gtest_list_tests.
#
# Usage: every-case-registered.sh <build dir> <list of cases>...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build dir> <list of cases>..." >&2; exit 2; }
build="$1"
shift
# "<binary> <pattern>" for each pattern of each entry's filter.
declare -A registered
entries=0
blanks=()
while IFS= read -r line; do
    if [[ "$line" =~ ^\ *Test\ +#[0-9]+:\ (.*)$ ]]; then
        [[ "${BASH_REMATCH[1]}" == *" "* ]] && blanks+=("${BASH_REMATCH[1]}")
        continue
    fi
    [[ "$line" =~ Test\ command:\ ([^ ]+)\ \"?--gtest_filter=([^\"]*)\"? ]] || continue
    entries=$((entries + 1))
    exe="${BASH_REMATCH[1]}"
    IFS=':' read -r -a patterns <<< "${BASH_REMATCH[2]}"
    for p in "${patterns[@]}"; do registered["$exe $p"]=1; done
done < <(cd "$build" && ctest -N -V)
missing=()
count=0
for list in "$@"; do
    [ -f "$list" ] || { echo "$list is missing: build the tests first"; exit 1; }
    read -r _ bin < "$list"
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
    done < "$list"
done
if ((${#blanks[@]})); then
    echo "CTest entries whose name has a blank (CTest keeps no time for them):"
    printf '%s\n' "${blanks[@]}"
    exit 1
fi
if ((${#missing[@]})); then
    echo "Test cases no CTest entry runs:"
    printf '%s\n' "${missing[@]}"
    exit 1
fi
echo "Each of the $count test cases is run by one of $entries CTest entries."
