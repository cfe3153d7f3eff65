#!/bin/bash
# Shared by the layout checks' self-checks (sourced): writes each injected
# line into a tree that is clean otherwise, runs the check on it, and fails
# unless the check fails there, names every injected file and reports
# nothing more.
#
# expect_clean <check> <tree>: fails, showing the report, unless the check
#   passes on the clean tree.
# expect_each_caught <check> <tree> <what> <report line pattern> <file:line>...
#   <what> says what the injected lines do (for the messages); a report line
#   is one that matches <report line pattern> (grep); each file is named in
#   the report as "<file>:" at the start of a line's message.
# begin_check <check>: the check under test in `check` and an empty scratch
#   tree in `tree`, removed when the self-check ends.
begin_check() {
    check="$1"
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
}

expect_clean() {
    bash "$1" "$2" >/dev/null && return
    echo "a clean tree fails:"
    bash "$1" "$2"
    return 1
}

expect_each_caught() {
    local check="$1" tree="$2" what="$3" pattern="$4"
    shift 4
    local one file report
    for one in "$@"; do
        mkdir -p "$(dirname "$tree/${one%%:*}")"
        printf '%s\n' "${one#*:}" > "$tree/${one%%:*}"
    done
    if report=$(bash "$check" "$tree"); then
        echo "a tree with $what passes"
        return 1
    fi
    local missed=()
    for one in "$@"; do
        file="${one%%:*}"
        [[ "$report" == *"$file:"* ]] || missed+=("not caught: $one")
    done
    if ((${#missed[@]})); then
        printf '%s\n' "${missed[@]}"
        return 1
    fi
    # Nothing else: the clean files stay unreported beside the injected ones.
    if [ "$(grep -c -- "$pattern" <<<"$report")" -ne "$#" ]; then
        echo "more than $what reported:"
        printf '%s\n' "$report"
        return 1
    fi
}
