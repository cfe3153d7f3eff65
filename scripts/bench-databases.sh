#!/usr/bin/env bash
# Speed of the database sort (16,383 and 32,767 databases in 2,500 and 5,000
# groups) and of the network-link compilation (2,500 and 5,000 databases
# with two links each), offscreen, best of three. Builds an optimised copy of
# the server's tests into build-bench/ (or the folder given) first.
set -euo pipefail
exec bash "$(dirname "$0")/bench-in-tests.sh" tests_server 'DatabaseBench.*' "${1:-build-bench}"
