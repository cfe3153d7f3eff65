#!/usr/bin/env bash
# Speed of the database reports on generated boards: the duplicate check
# (5,000 databases, 10 % duplicates), the orphan check (20,000 files, 5,000
# databases) and deleting 1,000 selected orphans, and the file listing of
# 100,000 offered files; each output is first compared with a plain
# reference on a small board. Builds an optimised copy of the server's tests
# into build-bench/ (or the folder given) first.
set -euo pipefail
exec bash "$(dirname "$0")/bench-in-tests.sh" tests_server 'ReportsBench.*' "${1:-build-bench}"
