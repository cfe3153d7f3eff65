#!/usr/bin/env bash
# Speed of the user list on a full user file (32,760 users: from opening the
# window to the list shown) and of the purge of a user's mail from a base of
# 100,000 headers with 50 MB of text (none, 1 and 5,000 of the user's
# messages), offscreen. Builds an optimised copy of the server's tests into
# build-bench/ (or the folder given) first.
set -euo pipefail
exec bash "$(dirname "$0")/bench-in-tests.sh" tests_server 'UserBench.*' "${1:-build-bench}"
