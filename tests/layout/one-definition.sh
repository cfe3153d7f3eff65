#!/bin/bash
# Fails when a class or a function is defined in more than one of the given
# static libraries: each program's windows live in a namespace of their own,
# so that no two libraries carry a class of the same name.
#
# Usage: one-definition.sh lib1.a lib2.a ...
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 lib.a lib.a ..." >&2; exit 2; }

# One line per (name, library): the strong definitions' full names and the
# classes they belong to. Inline functions and templates are weak (W, V, u)
# and may stand in every library that uses them. One nm reads every library
# and names each line's library ("lib.a:member.o:address T name").
all=$(nm -A -C --defined-only "$@" 2>/dev/null | awk '
    {
        if ($2 !~ /^[TDBR]$/) next
        lib = $1
        sub(/:.*$/, "", lib)
        sub(/^.*\//, "", lib)
        name = $0
        sub(/^[^ ]+ [TDBR] /, "", name)
        print name "\t" lib
        scope = name
        sub(/^(vtable|typeinfo|typeinfo name|VTT|construction vtable) for /, "", scope)
        sub(/\(.*$/, "", scope)
        # The class (or namespace) a member belongs to.
        if (match(scope, /::[^:]*$/)) {
            scope = substr(scope, 1, RSTART - 1)
            if (scope !~ /anonymous namespace/) print "class " scope "\t" lib
        }
    }' | sort -u)
[ -n "$all" ] || { echo "the libraries could not be read" >&2; exit 2; }
# Namespaces are allowed to span libraries; their classes and functions are not.
namespaces='^class (plat|rec|mb|ferro|mopper|console|ui|help|fixture|std) :'
dupes=$(printf '%s\n' "$all" | awk -F'\t' '{ libs[$1] = libs[$1] " " $2; n[$1]++ }
    END { for (k in n) if (n[k] > 1) print k " :" libs[k] }' | grep -Ev "$namespaces" | sort || true)
if [ -n "$dupes" ]; then
    echo "Defined in more than one library:"
    printf '%s\n' "$dupes"
    exit 1
fi
echo "No class or function is defined in two of the $# libraries."
