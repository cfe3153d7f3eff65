#!/bin/bash
# The layers of the tree, and a check of every #include against them.
#
# Each folder below is a layer with a rank; a file belongs to the layer of the
# longest folder that holds it. A folder written as "<folder>/*" makes each of
# its subfolders a layer of its own with that rank (the stand-in programs:
# each may include from the layers below it, never from another program). A
# file may include from its own layer and from layers of a lower rank only:
# never from a higher one, nor sideways from another layer of the same rank
# (the editors do not include each other, the programs do not include each
# other, the core reaches the editors and the console only through hooks). A
# layer marked noqt includes no Qt header (those parts run without Qt); one
# marked nowidgets includes no Qt Widgets header (the message bases serve the
# cleaner, which has no window). Every source file lies in a layer.
#
# An include is judged by the file it names, found as the compiler finds it:
# a quoted name beside the including file first, then from the top of the
# tree (the one include folder); an angle-bracketed name from the top of the
# tree. A name found in neither place is taken from the top of the tree,
# unless it starts with "./" or "../", which name the including file's
# folder. "a/../b" is folded to "b" first; an include that names a file
# outside the tree, or an absolute path, is refused: no layer could judge it.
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
4  server/launcher     noqt
4  standins/*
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
    # The layer of a path: the longest folder of the table that holds it; under
    # a "<folder>/*" row, the subfolder that holds it, with the rank of that row.
    function layerOf(path,    i, best, rest, part) {
        best = ""
        for (i = 1; i <= n; ++i)
            if ((path == name[i] || index(path, name[i] "/") == 1) && length(name[i]) > length(best)) best = name[i]
        for (i = 1; i <= w; ++i) {
            if (index(path, wild[i] "/") != 1) continue
            rest = substr(path, length(wild[i]) + 2)
            if (index(rest, "/") == 0) continue
            part = wild[i] "/" substr(rest, 1, index(rest, "/") - 1)
            if (length(part) > length(best)) {
                best = part
                rankOf[part] = wildRank[i]
                rule[part] = wildRule[i]
            }
        }
        return best
    }
    # A path with "." and "a/.." folded away; OUTSIDE when it leaves the tree.
    function fold(path,    parts, k, i, m, out) {
        if (substr(path, 1, 1) == "/") return OUTSIDE
        k = split(path, parts, "/")
        m = 0
        for (i = 1; i <= k; ++i) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") { if (m == 0) return OUTSIDE; --m; continue }
            kept[++m] = parts[i]
        }
        out = ""
        for (i = 1; i <= m; ++i) out = out (i > 1 ? "/" : "") kept[i]
        return out
    }
    # The file an include names, as the compiler finds it (see the top).
    function resolve(file, target, quoted,    dir, beside, top) {
        top = fold(target)
        if (!quoted) return top
        dir = file; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
        beside = fold((dir == "" ? "" : dir "/") target)
        if (beside != OUTSIDE && (beside in exists)) return beside
        if (top != OUTSIDE && (top in exists)) return top
        return (target ~ /^\.\.?\//) ? beside : top
    }
    BEGIN {
        OUTSIDE = "\001outside"
        split(table, rows, "\n")
        for (r in rows) {
            if (split(rows[r], c, " ") < 2) continue
            if (c[2] ~ /\/\*$/) {
                ++w
                wild[w] = substr(c[2], 1, length(c[2]) - 2)
                wildRank[w] = c[1] + 0
                wildRule[w] = c[3]
                continue
            }
            ++n
            name[n] = c[2]
            rankOf[c[2]] = c[1] + 0
            rule[c[2]] = c[3]
        }
        widgets = "^(QtWidgets/|Q(Widget|Dialog|MessageBox|Application|AbstractButton|PushButton|Label|LineEdit|ListWidget|ComboBox|CheckBox|MainWindow|ProgressBar|ProgressDialog|FileDialog|InputDialog)$)"
    }
    $1 == "FILE" {
        file = substr($0, 6)
        exists[file] = 1
        if (layerOf(file) == "") print file ": in no layer"
        next
    }
    {
        # file:line:text
        file = $0; sub(/:.*/, "", file)
        from = layerOf(file)
        if (from == "") next
        target = $0; sub(/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", target)
        quoted = substr(target, 1, 1) == "\""
        target = substr(target, 2); sub(/[">].*/, "", target)
        named = resolve(file, target, quoted)
        if (named == OUTSIDE) {
            print $0 "    <- " from " includes a file outside the tree"
            next
        }
        to = layerOf(named)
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
