#!/usr/bin/env bash
# Set-up, build, and run the telnet server on the sample board. While a
# server runs on that board (or in this session), nothing is built or
# changed: the script says which process it is and ends with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sample-env.sh
if sample_server_running; then exit 1; fi
bash scripts/setup.sh
# Only the programs the server runs: the tests are built by test.sh.
bash scripts/build.sh zelk_programs
if [ ! -x build/bin/ZELK32 ]; then
  echo "The programs are built in build/bin; the telnet server ZELK32 is not there yet."
  exit 0
fi
exec bash scripts/sample-board.sh "$@"
