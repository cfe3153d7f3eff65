#!/bin/bash
# Fails when a file of the server's core includes a header of the console,
# the timed jobs, the user editor, the editor framework or the editors: the core runs the
# server and reaches all of those only through the hooks they install.
#
# Usage: core-includes.sh <server/core folder>
set -euo pipefail
[ $# -eq 1 ] && [ -d "$1" ] || { echo "usage: $0 server/core" >&2; exit 2; }

found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*/)?(console|jobs|users|databases|forms|settings|board|networks)/' "$1" || true)
if [ -n "$found" ]; then
    echo "The core includes from a folder it must not depend on:"
    printf '%s\n' "$found"
    exit 1
fi
echo "The core includes nothing from the console or the editors."
