#!/bin/bash
# The README example check itself: on a small tree it passes while the
# example is the file's text, and fails for each way the two can part.
#
# Usage: readme-examples-check.sh <readme-examples.sh>
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
make() {  # make <tree>: a source file and a README quoting it
    mkdir -p "$1/server/board"
    printf '#include "A.h"\n\nA::A(int n)\n    : B(n) {\n\n    load();\n}\n\nvoid A::f() {}\n' > "$1/server/board/A.cpp"
    printf 'An editor:\n\n1. Its dialog:\n\n       // server/board/A.cpp\n       A::A(int n)\n           : B(n) {\n\n           load();\n       }\n\n   Then the rest.\n' > "$1/README.md"
}
make "$tree/clean"
bash "$check" "$tree/clean" >/dev/null || { echo "a README quoting its file fails"; exit 1; }
fails() {  # fails <what> <edit of the tree>
    rm -rf "$tree/t"; make "$tree/t"
    (cd "$tree/t" && eval "$2")
    if bash "$check" "$tree/t" >/dev/null; then echo "not caught: $1"; exit 1; fi
}
fails "a line of the example changed" "sed -i 's/load();/formLoad();/' README.md"
fails "a line of the file changed" "sed -i 's/: B(n)/: C(n)/' server/board/A.cpp"
fails "a line missing from the file" "sed -i '/load();/d' server/board/A.cpp"
fails "a file that is not there" "rm server/board/A.cpp"
fails "an example that names no file" "sed -i 's|// server/board/A.cpp|A::A(int n) {}|' README.md"
echo "The README check passes on a quoted file and catches each change."
