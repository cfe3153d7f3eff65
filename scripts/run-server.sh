#!/usr/bin/env bash
# Set-up, build, and run the telnet server on the sample board.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ ! -x build/bin/ZELK32 ]; then
  echo "The programs are built in build/bin; the telnet server ZELK32 is not there yet."
  exit 0
fi
exec bash scripts/sample-board.sh "$@"
