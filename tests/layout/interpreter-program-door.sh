#!/bin/bash
# No command name of the interpreter's own table reaches a host program: in
# the interpreter's sources (standins/core, standins/cmd) every look-up of a
# program (findProgram) and every start of one (startProcess) stands on a
# line that asks first whether the name is one of the table's
# (CommandTable::isOwnName), as the interpreter's one door to the host's
# programs does. The check reads each line of code of those sources,
# comments left out, and names every line that goes around it.
#
# Usage: interpreter-program-door.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/posix/Process.cpp' \
    "Programs looked up or started by the interpreter without asking the table of its own names:" \
    "Every program the interpreter looks up or starts is asked of its own names first (%d sources read)." '
    if ($file =~ m{^standins/(?:core|cmd)/}) {
        push @why, "a program looked up around the table of its own names"
            if $bare =~ /\bfindProgram\s*\(/ && $bare !~ /\bisOwnName\s*\(/;
        push @why, "a program started around the table of its own names"
            if $bare =~ /\bstartProcess\s*\(/ && $bare !~ /\bisOwnName\s*\(/;
    }
'
