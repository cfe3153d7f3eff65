#!/bin/bash
# The command interpreter reads and sets every variable without regard to the
# letter case of its name, as DOS and Windows do, through the one pair of
# routines that do so (plat::posix::environmentVariable and
# setEnvironmentVariable): no source of the interpreter (standins/core,
# standins/cmd) reads, sets or removes a variable by its exact name with the
# system's calls, or looks one up in the environment's map. The check reads
# each line of code of those sources, comments left out, and names every
# line that does.
#
# Usage: interpreter-variables.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" 'platform/posix/Process.cpp' \
    "Variables of the interpreter named by their exact letter case:" \
    "Every variable of the interpreter is named without regard to letter case (%d sources read)." '
    if ($file =~ m{^standins/(?:core|cmd)/}) {
        push @why, "a variable read by its exact name" if $bare =~ /(?:^|[^\w.>])(?:std::|::)?(?:secure_)?getenv\s*\(/;
        push @why, "a variable set or removed by its exact name" if $bare =~ /(?:^|[^\w.>])(?:std::|::)?(?:setenv|unsetenv|putenv|clearenv)\s*\(/;
        push @why, "the environment read as it is" if $bare =~ /(?:^|[^\w.>:])environ\b/;
        push @why, "a variable looked up in the environment by its exact name" if $bare =~ /\benvironmentMap\s*\(\s*\)\s*(?:\.|\[)|\benvironmentMap\b.*\b(?:find|at|count|contains)\s*\(/;
    }
'
