#!/bin/bash
# Whether a caller is on line, as the sysop is asked or shown it (the node
# pop-up's entries for all nodes, the questions before a reset of all nodes
# or a clean of the bases, the Telnet Port box, a stop signal's question),
# is told by NodesInUse, which does not count the lock the start-up holds
# until its first housekeeping tick. The any-node test of IsUserOnline
# counts that lock and is left to the jobs that must wait for it: the timed
# jobs and the purge of users (Mopper's own test of the nodes knows no such
# lock). The check names every other line of the server's sources,
# comments left out, that asks IsUserOnline about any node (-1, or a number
# outside 0-100), where a question would count a caller nobody is.
#
# Usage: callers-asked-through-nodes-in-use.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'server/core/NodeTracking.cpp' \
    "Any node asked through IsUserOnline, not NodesInUse:" \
    "Every question of callers on any node goes through NodesInUse (%d sources)." '
    push @why, "any node asked through IsUserOnline"
        if $file =~ m{^server/} && $file !~ m{^server/(?:jobs/TimedJobs|users/UserPurge)\.cpp$}
           && $bare =~ /\bIsUserOnline\s*\(\s*(?:-\s*\d+|\d{3,}|qint16\s*\(\s*-\s*\d+\s*\))\s*\)/;
'
