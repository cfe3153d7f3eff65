#!/bin/bash
# Fails when a list of the libraries a target links (all of them, through
# every library it links) holds Qt Widgets.
#
# Usage: no-widgets.sh <file of the target's link closure> <target name>
set -euo pipefail
[ $# -eq 2 ] && [ -f "$1" ] || { echo "usage: $0 <link list file> <target>" >&2; exit 2; }
if tr ';' '\n' < "$1" | grep -qx 'Qt6::Widgets'; then
    echo "$2 links Qt Widgets: $(tr ';' ' ' < "$1")"
    exit 1
fi
echo "$2 links no Qt Widgets."
