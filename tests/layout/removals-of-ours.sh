#!/bin/bash
# A program removes only what it can tell it made: a temporary of ours is
# told by our mark (plat::isOwnTemporary, plat::temporaryPath), never by the
# form of a name a sysop's copy may take as well ("BBS.LOG" and six letters
# or digits, "*.TMP"), and every removal by a wildcard says which of the
# matching files are ours (removeMatching's `ours`). The check reads each
# line of the programs' sources, comments left out, and names every line
# that tells a temporary by six characters or removes by a wildcard without
# saying which files are ours.
#
# Usage: removals-of-ours.sh <source tree>
set -euo pipefail
source "$(cd "$(dirname "$0")" && pwd)/program-sources.sh"
check_sources "$1" '' \
    "Files told for ours by the form of their name, not by our mark:" \
    "Every removal of the programs tells its files by our mark or by what the job made (%d sources)." '
    push @why, "a temporary told by six characters, not by our mark" if $code =~ /\[(?:A-Za-z0-9|a-zA-Z0-9|A-Z0-9a-z|0-9A-Za-z)\]\{6\}|\[\[:alnum:\]\]\{6\}|\\\\w\{6\}/;
    if ($bare =~ /\bremoveMatching\s*(\((?:[^()]++|(?1))*\))/) {
        my $args = substr($1, 1, -1);
        1 while $args =~ s/\([^()]*\)//g;
        push @why, "a removal by a wildcard that does not say which files are ours" if ($args =~ tr/,//) < 2;
    }
'
