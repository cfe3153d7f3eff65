#!/bin/bash
# Fails when a test case of a binary is run by no CTest entry: each suite is
# registered whole ("Suite") or case by case ("Suite.Case"), and the
# registration is written from the binary's own list after each build.
#
# Usage: every-case-registered.sh <build dir> <test binary>...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 <build dir> <test binary>..." >&2; exit 2; }
build="$1"
shift
declare -A registered
while IFS= read -r name; do
    registered["$name"]=1
done < <(cd "$build" && ctest -N | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p')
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
            [[ -n "${registered[$suite]:-}" || -n "${registered[$suite.$name]:-}" ]] ||
                missing+=("$(basename "$bin"): $suite.$name")
        fi
    done < <(QT_QPA_PLATFORM=offscreen "$bin" --gtest_list_tests 2>/dev/null)
done
if ((${#missing[@]})); then
    echo "Test cases no CTest entry runs:"
    printf '%s\n' "${missing[@]}"
    exit 1
fi
echo "Each of the $count test cases is run by a CTest entry."
