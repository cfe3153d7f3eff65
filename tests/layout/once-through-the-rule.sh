#!/bin/bash
# A failure the programs meet again and again (at every tick of a timer, at
# every call, at every use of a file) is told once until it mends, by one
# rule: tellOnce / tellFileOnce of shared/FaultOnce.h, which both tells the
# failure once and mends it when the step goes through. The check names
# every line of the programs' sources, comments left out, that keeps the
# rule by hand instead: a call of ErrorLogOnce or faultMended anywhere but
# in the rule's own file, where a caller could tell without ever mending (or
# mend another key than it told), so that a failure that comes back would
# never be said again.
#
# Usage: once-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'shared/FaultOnce.cpp' \
    "Failures told once by hand, not through tellOnce / tellFileOnce:" \
    "Every failure told once goes through tellOnce / tellFileOnce (%d sources)." '
    push @why, "told once or mended by hand"
        if $file ne "shared/FaultOnce.h" && $bare =~ /\b(?:ErrorLogOnce|faultMended)\s*\(/;
'
