#!/bin/bash
# Whether a file is there is asked one way: plat::pathState (and the board's
# forms of it, boardFileState, CheckFileExists, CheckDirExists), which tells
# a missing file from one that is there but cannot be read. Qt's own answer
# is a plain no for both (a folder on the way that may not be entered, an I/O
# error), and a caller that takes that no as "missing" reads an unreadable
# settings file as absent, empty or default. The check reads each line of
# the programs' sources, comments left out, and names every line that asks
# Qt whether a path exists.
#
# Usage: existence-through-the-rule.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
# The rule's own code.
check_sources "$1" 'platform/WholeFile.cpp' \
    "Paths asked whether they exist around the rule that tells missing from unreadable:" \
    "Every question whether a path exists goes through the rule that tells missing from unreadable (%d sources)." '
    push @why, "an existence asked of Qt" if $bare =~ /\bQ(?:File|FileInfo|Dir)::exists\s*\(|(?:\.|->)exists\s*\(\s*\)/;
    # A wildcard search answers "none" for a folder it may not list as well:
    # the programs search through findFiles (shared/FileSearch.h), which
    # tells the two apart. The yes-or-no CheckFileExists and the stand-ins,
    # which answer as DOS does ("File Not Found"), search it directly.
    push @why, "a wildcard search that takes a folder it cannot list for an empty one (findFiles)"
        if $bare =~ /\bdosFind\s*\(/ && $file !~ m{^(?:shared/(?:FileSearch|CommonFunctions)\.cpp|platform/|standins/)};
'
