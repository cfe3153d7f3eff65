#!/bin/bash
# The layers of the tree, and a check of every #include against them.
#
# Each folder below is a layer with a rank; a file belongs to the layer of the
# longest folder that holds it. A file may include from its own layer and from
# layers of a lower rank only: never from a higher one, nor sideways from
# another layer of the same rank (the editors do not include each other, the
# programs do not include each other, the core reaches the editors and the
# console only through hooks). A layer marked noqt includes no Qt header (those
# parts run without Qt); one marked nowidgets includes no Qt Widgets header
# (the message bases serve the cleaner, which has no window). Every source file
# lies in a layer.
#
# Usage: upward-includes.sh <project root>
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1/server" ] || { echo "usage: $0 <project root>" >&2; exit 2; }
cd "$1"

# rank  folder              rule
layers='
0  platform/posix      noqt
1  platform
1  standins/core       noqt
2  shared
2  standins/common
3  shared/ui
3  msgbase             nowidgets
4  server/core
4  mailreader
4  cleaner
4  standins
5  cleaner/window
5  server/forms
5  server/jobs
6  server/board
6  server/users
6  server/databases
6  server/networks
6  server/settings
7  server/console
8  server
9  tests
'

# The source files: everything but the .git folder and build folders (those
# holding a CMakeCache.txt).
prune=(-name .git)
for d in */; do [ -f "${d}CMakeCache.txt" ] && prune+=(-o -path "./${d%/}"); done
mapfile -t files < <(find . \( "${prune[@]}" \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print | sed 's|^\./||' | sort)

inc='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]'
report=$(
    {
        for f in "${files[@]}"; do printf 'FILE %s\n' "$f"; done
        ((${#files[@]})) && grep -nHE "$inc" "${files[@]}" || true
    } | awk -v table="$layers" '
    function layerOf(path,    i, best) {
        best = ""
        for (i = 1; i <= n; ++i)
            if ((path == name[i] || index(path, name[i] "/") == 1) && length(name[i]) > length(best)) best = name[i]
        return best
    }
    BEGIN {
        split(table, rows, "\n")
        for (r in rows) {
            if (split(rows[r], c, " ") < 2) continue
            ++n
            name[n] = c[2]
            rankOf[c[2]] = c[1] + 0
            rule[c[2]] = c[3]
        }
        widgets = "^(QtWidgets/|Q(Widget|Dialog|MessageBox|Application|AbstractButton|PushButton|Label|LineEdit|ListWidget|ComboBox|CheckBox|MainWindow|ProgressBar|ProgressDialog|FileDialog|InputDialog)$)"
    }
    $1 == "FILE" {
        if (layerOf($2) == "") print $2 ": in no layer"
        next
    }
    {
        # file:line:text
        file = $0; sub(/:.*/, "", file)
        from = layerOf(file)
        if (from == "") next
        target = $0; sub(/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*["<]/, "", target); sub(/[">].*/, "", target)
        to = layerOf(target)
        if (to != "" && to != from && rankOf[to] >= rankOf[from])
            print $0 "    <- " from " (" rankOf[from] ") includes from " to " (" rankOf[to] ")"
        else if (to == "" && rule[from] == "noqt" && target ~ /^Q/)
            print $0 "    <- " from " includes no Qt"
        else if (to == "" && rule[from] == "nowidgets" && target ~ widgets)
            print $0 "    <- " from " includes no Qt Widgets"
    }'
)
if [ -n "$report" ]; then
    echo "Includes against the layer order:"
    printf '%s\n' "$report"
    exit 1
fi
echo "Every include keeps to the layer order (${#files[@]} files)."
