#!/bin/bash
# Every code example of the README that names its file in its first line
# ("// server/board/DoorsEditor.cpp", indented as the example is) is that
# file's text: its other lines, less the example's indentation, stand in the
# file one after the other. An example ends at a line indented less than
# its first, or at the next example.
#
# Usage: readme-examples.sh <source tree>
set -euo pipefail
[ $# -eq 1 ] && [ -f "$1/README.md" ] || { echo "usage: $0 <tree with README.md>" >&2; exit 2; }
cd "$1"
awk '
function check(   text, line, n, ok) {
    if (path == "") return
    while (count > 0 && lines[count] == "") count--
    text = ""
    for (n = 1; n <= count; n++) text = text lines[n] "\n"
    file = ""
    ok = 0
    while ((getline line < path) > 0) { file = file line "\n"; ok = 1 }
    close(path)
    examples++
    if (!ok) { print "README: the example of " path " names no file of the tree"; failed++ }
    else if (count == 0 || index(file, text) == 0) { print "README: the example of " path " is not the file'"'"'s text"; failed++ }
    path = ""
}
{
    if (match($0, /^    +\/\/ [A-Za-z0-9_\/.]+\.(h|cpp)$/)) {
        check()
        indent = index($0, "//") - 1
        path = substr($0, indent + 4)
        count = 0
        next
    }
    if (path == "") next
    if ($0 ~ /^ *$/) { lines[++count] = ""; next }
    if (match($0, /^ */) && RLENGTH < indent) { check(); next }
    lines[++count] = substr($0, indent + 1)
}
END {
    check()
    if (failed > 0) exit 1
    if (examples == 0) { print "README: no example names its file"; exit 1 }
    print "README: " examples " examples, each the text of its file"
}' README.md
